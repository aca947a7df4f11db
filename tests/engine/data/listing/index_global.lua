x.y = 1
local a = x.y.z
x[1] = y[2]
x.y.z = a
print(x.a.b)
