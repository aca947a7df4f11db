local function f(a, b, ...)
  return a + b, ...
end
local function g(a, ...) local x = ... return x end
