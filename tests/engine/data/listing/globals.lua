x = 1
y = x
z = y + x
x, y = y, x
print(x, y, z)
