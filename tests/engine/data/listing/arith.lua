local a, b = 3, 4
local c = a + b - a * b / a % b ^ a
c = -a
c = a - -b
c = (a + b) * (a - b)
