local a = 5
local b = a + 1
b = 1 + a
b = a * 2 + 3
b = 2 ^ a
b = a % 3
b = a / 0
b = a % 0
