local a = 1
local b = ((((a + 1) * 2) - 3) / 4) % 5
local c = a + (a + (a + (a + (a + (a + a)))))
local d = a .. (a .. (a .. a))
