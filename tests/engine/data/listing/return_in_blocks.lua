local function f(x)
  if x then return 1 end
  do return 2 end
end
local function g() while true do return 3 end end
