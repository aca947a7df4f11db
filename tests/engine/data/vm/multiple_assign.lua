local a, b, c = 1, 2
rec(a, b, c)
a, b, c = c, a, b
rec(a, b, c)
local t = {1, 2, 3}
local i = 1
i, t[i], t[i + 1] = 3, 10, 20
rec(i, t[1], t[2], t[3])
local function two() return 'p', 'q' end
local x, y, z = two()
rec(x, y, z)
x, y, z = 0, two()
rec(x, y, z)
x, y = two(), 5
rec(x, y)
