local a, b, c, d = 1, 2, 3, 4
local r = a and b and c and d
r = a or b or c or d
r = (a and b) or (c and d)
r = a and (b or c) and d
