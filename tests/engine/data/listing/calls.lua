f()
f(1)
f(1, 2, 3)
local a = f()
local b, c = f()
f(g())
f(1, g())
f(g(), 1)
f'str'
f{1, 2}
f(...)
