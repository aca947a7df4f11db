-- tables: array part, holes, length, next over arrays, nested, ipairs order
local t = {}
for i = 1, 100 do t[i] = i * 3 end
printh(#t)
local s = 0
for i, v in ipairs(t) do s = s + v end
printh(s)
t[101] = nil
t[50] = nil
local c = 0
for _ in pairs(t) do c = c + 1 end
printh(c)
local m = {{1, 2}, {3, 4}, {5, 6}}
local acc = 0
for i = 1, #m do for j = 1, #m[i] do acc = acc + m[i][j] * i end end
printh(acc)
local keys = {"a", "b", "c"}
local h = {}
for i, k in ipairs(keys) do h[k] = i end
printh(h.a + h.b * 10 + h.c * 100)
local arr = {10, 20, 30, nil, 50}
local n = 0
for i, v in ipairs(arr) do n = n + 1 end
printh(n)
local q = {}
q[1] = "x" q[2] = "y" q[3] = "z"
local k, v = next(q)
printh(k .. v)
k, v = next(q, k)
printh(k .. v)
printh(tostring(next({})))
local stack = {}
for i = 1, 10 do stack[#stack + 1] = i end
while #stack > 3 do stack[#stack] = nil end
printh(#stack)
local p = pack(1, nil, 3)
printh(p.n .. " " .. p[1] .. " " .. tostring(p[2]) .. " " .. p[3])
printh(pack().n)
local grid = {}
for y = 1, 8 do grid[y] = {} for x = 1, 8 do grid[y][x] = (x + y) % 2 end end
local ones = 0
for y = 1, 8 do for x = 1, 8 do ones = ones + grid[y][x] end end
printh(ones)
local nested = {a = {b = {c = {d = "deep"}}}}
printh(nested.a.b.c.d)
local mixed = {1, 2, 3, x = "x", [10] = 10}
printh(#mixed .. mixed.x .. mixed[10])
printh(rawget(mixed, 2) .. " " .. tostring(rawget(mixed, "zz")))
rawset(mixed, "zz", 7)
printh(mixed.zz)
printh(type(mixed) .. type(nil) .. type(1) .. type("s") .. type(print_absent) .. type(printh) .. type(true))
for i = 10, 1, -3 do printh(i) end
for i = 1, 3 do local t2 = {i, i + 1} printh(t2[1] + t2[2]) end
