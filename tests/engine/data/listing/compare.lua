local a, b = 1, 2
local c = a < b
c = a <= b
c = a > b
c = a >= b
c = a == b
c = a ~= b
c = 1 < a
c = a == nil
c = a ~= 'x'
