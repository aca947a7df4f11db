local _ENV = {print = print}
x = 1
print(x)
local function f() return y end
