local a, b, c
x = a and b
x = a or b
x = a and b or c and a
x = (a or b) or c
local t = {}
t.v = a or {}
t[a or 1] = b and c
