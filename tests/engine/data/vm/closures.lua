local function counter()
  local n = 0
  return function() n = n + 1 return n end, function() return n end
end
local inc, get = counter()
inc() inc() inc()
rec(get())
local fs = {}
for i = 1, 5 do fs[i] = function() return i * 10 end end
for i = 1, 5 do rec(fs[i]()) end
local shared = {}
do
  local x = 1
  shared.a = function() x = x + 1 return x end
  shared.b = function() return x end
end
shared.a() shared.a()
rec(shared.b())
local acc = {}
local j = 0
while j < 3 do
  j = j + 1
  local k = j
  acc[j] = function() k = k + 100 return k end
end
rec(acc[1](), acc[1](), acc[2](), acc[3]())
