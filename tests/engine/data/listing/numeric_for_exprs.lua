local t = {n = 5}
for i = t.n, t.n * 2, t.n - 4 do print(i) end
for i = #t, 1, -1 do end
