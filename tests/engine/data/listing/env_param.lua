local function f(_ENV) return a + b end
local function g() local _ENV = {} ; z = 1 end
