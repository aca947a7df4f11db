local t = {10, 20, 30, x = 1, ['y'] = 2, [5] = 50}
rec(#t, t[1], t.x, t.y, t[5], t[4])
t[4] = 40
rec(#t)
local n = {}
for i = 1, 60 do n[i] = i end
rec(#n, n[60])
local m = {1, 2, 3, nil}
rec(#m)
local nested = {a = {b = {c = 7}}}
rec(nested.a.b.c)
nested.a.b.c = nested.a.b.c + 1
rec(nested['a']['b']['c'])
local k = {}
k[1], k[2], k[3] = 3, 2, 1
local i = 1
i, k[i] = i + 1, 20
rec(i, k[1], k[2])
