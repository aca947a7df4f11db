f(g(h(1)))
local a = f(g(), h())
print(string.format('%d', 1))
(f or g)(1)
