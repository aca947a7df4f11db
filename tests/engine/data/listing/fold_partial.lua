local x = 2
local y = x + 1 + 2
local z = 1 + 2 + x
local w = x * (3 + 4)
