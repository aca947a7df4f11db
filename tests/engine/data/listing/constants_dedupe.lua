local a = 'k'
local b = 'k'
local c = 1
local d = 1
x = 'k'
y = 1
z = x.k
