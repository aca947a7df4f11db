local a, b = 1, 2
local c = not (a == b)
if not (a < b) then f() end
while not a do a = 1 end
local d = not not a
