-- every metamethod the stock language has, apart from __gc and __mode
local V = {}
V.__index = V
local function vec(x, y) return setmetatable({x = x, y = y}, V) end
function V.show(v) return "(" .. v.x .. "," .. v.y .. ")" end
V.__add = function(a, b) return vec(a.x + b.x, a.y + b.y) end
V.__sub = function(a, b) return vec(a.x - b.x, a.y - b.y) end
V.__mul = function(a, b)
  if type(a) == "number" then return vec(a * b.x, a * b.y) end
  if type(b) == "number" then return vec(a.x * b, a.y * b) end
  return a.x * b.x + a.y * b.y
end
V.__div = function(a, b) return vec(a.x / b, a.y / b) end
V.__mod = function(a, b) return vec(a.x % b, a.y % b) end
V.__pow = function(a, b) return vec(a.x ^ b, a.y ^ b) end
V.__unm = function(a) return vec(-a.x, -a.y) end
V.__len = function(a) return a.x + a.y end
V.__concat = function(a, b)
  local l = type(a) == "table" and a:show() or a
  local r = type(b) == "table" and b:show() or b
  return l .. r
end
V.__eq = function(a, b) return a.x == b.x and a.y == b.y end
V.__lt = function(a, b) return a.x < b.x end
V.__le = function(a, b) return a.x <= b.x end
V.__call = function(self, d) return self.x * d + self.y end
V.__tostring = function(v) return "vec" .. v:show() end
local a, b = vec(1, 2), vec(3, 4)
printh((a + b):show())
printh((b - a):show())
printh(a * b)
printh((a * 3):show() .. (2 * b):show())
printh((vec(8, 6) / 2):show())
printh((vec(7, 9) % 4):show())
printh((vec(2, 3) ^ 3):show())
printh((-a):show())
printh(#b)
printh(a .. b)
printh("<" .. a)
printh(a .. ">")
printh(tostring(a == vec(1, 2)) .. tostring(a ~= b) .. tostring(a == a))
printh(tostring(a < b) .. tostring(b < a) .. tostring(a <= b) .. tostring(b >= a) .. tostring(a > b))
printh(a(10))
-- __index as a function and as a chain
local base = {greet = function() return "hi" end}
local mid = setmetatable({}, {__index = base})
local top = setmetatable({}, {__index = mid})
printh(top.greet())
local computed = setmetatable({}, {__index = function(t, k) return k * 2 end})
printh(computed[21])
-- __newindex as a table and as a function
local store = {}
local proxy = setmetatable({}, {__newindex = store})
proxy.a = 5
printh(tostring(rawget(proxy, "a")) .. " " .. store.a)
local log = {}
local watched = setmetatable({}, {__newindex = function(t, k, v) log[#log + 1] = k rawset(t, k, v * 10) end})
watched.p = 1
watched.q = 2
watched.p = 3
printh(#log .. " " .. watched.p .. " " .. watched.q)
-- __metatable protects
local locked = setmetatable({}, {__metatable = "locked"})
printh(getmetatable(locked))
-- rawequal, rawlen skip the metamethods
printh(tostring(rawequal(a, vec(1, 2))) .. " " .. rawlen({1, 2, 3}) .. " " .. rawlen("abcd"))
-- __eq is not asked for different types or raw-equal values
local eqcalls = 0
local E = {__eq = function() eqcalls = eqcalls + 1 return true end}
local e1, e2 = setmetatable({}, E), setmetatable({}, E)
printh(tostring(e1 == e2) .. tostring(e1 == 1) .. tostring(e1 == e1) .. eqcalls)
-- __le falls back to not __lt with swapped operands
local L = {__lt = function(x, y) return x.v < y.v end}
local l1, l2 = setmetatable({v = 1}, L), setmetatable({v = 2}, L)
printh(tostring(l1 <= l2) .. tostring(l2 <= l1))
-- __index on strings of a table key and numeric keys
local defaults = setmetatable({}, {__index = {[1] = "one", two = "two"}})
printh(defaults[1] .. defaults.two)
