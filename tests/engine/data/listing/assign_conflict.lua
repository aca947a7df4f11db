local t, i = {}, 1
i, t[i] = i + 1, 20
local u = {}
u, u.x = {}, 3
t[i], i = 4, 5
