-- counters, shared upvalues, upvalues captured in loops, nested closures
local function counter(start, step)
  local n = start
  return function() n = n + step return n end, function() return n end
end
local inc, get = counter(10, 3)
inc() inc()
printh(get())
local fs = {}
for i = 1, 5 do fs[i] = function() return i * i end end
for i = 1, 5 do printh(fs[i]()) end
local gs = {}
local j = 0
while j < 4 do
  j = j + 1
  local k = j
  gs[j] = function(d) k = k + d return k end
end
printh(gs[1](10) .. " " .. gs[2](20) .. " " .. gs[1](1) .. " " .. gs[4](0))
local function adder(a) return function(b) return function(c) return a + b + c end end end
printh(adder(1)(2)(3))
local a, b = 1, 2
local function swap() a, b = b, a end
swap()
printh(a .. "," .. b)
-- upvalue shared by two closures after the enclosing function returned
local function pair()
  local v = 0
  return function() v = v + 1 end, function() return v end
end
local bump, read = pair()
for _ = 1, 7 do bump() end
printh(read())
-- closures in repeat-until see the body's locals in the condition
local r = 0
repeat local z = r * 2 r = r + 1 until z >= 8
printh(r)
