local V = {}
V.__index = V
V.__add = function(a, b) return setmt({x = a.x + b.x}, V) end
V.__sub = function(a, b) return setmt({x = a.x - b.x}, V) end
V.__unm = function(a) return setmt({x = -a.x}, V) end
V.__eq = function(a, b) return a.x == b.x end
V.__lt = function(a, b) return a.x < b.x end
V.__le = function(a, b) return a.x <= b.x end
V.__len = function(a) return a.x end
V.__concat = function(a, b) if a == 'q' then return 'q|' .. b.x end return a.x .. '|' .. b end
V.__call = function(self, y) return self.x + y end
function V.get(self) return self.x end
local a, b = setmt({x = 3}, V), setmt({x = 5}, V)
rec((a + b).x, (b - a).x, (-a).x, a == b, a ~= b, a < b, a <= b, b < a, b <= a, #a)
rec(a .. 'q', 'q' .. b, a(4), a:get())
local log = {}
local P = setmt({}, {__index = function(t, k) return k .. '?' end,
                     __newindex = function(t, k, v) rawlog = k end})
rec(P.hello, P[1])
P.z = 1
rec(rawlog)
local chain = setmt({}, {__index = setmt({}, {__index = {deep = 'yes'}})})
rec(chain.deep)
