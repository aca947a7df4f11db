for i = 1, 10 do f(i) end
for i = 10, 1, -1 do f(i) end
for i = 1, n, 2 do end
local s = 0
for i = 1, 100 do s = s + i end
