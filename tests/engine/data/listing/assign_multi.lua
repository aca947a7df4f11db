local a, b, c = 1
a, b, c = c, b, a
local t = {}
t.x, t.y = 1, 2
t[1], t[2], a = a, b
