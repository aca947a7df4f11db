local a = 1
local function f()
  local b = 2
  return function() return a + b end
end
local g = function() a = a + 1 end
