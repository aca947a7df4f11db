local a, b = 1, 2
local c = a < b and b < 3
c = a == b or a ~= 3
c = not (a < b)
c = (a < b) == (b < a)
