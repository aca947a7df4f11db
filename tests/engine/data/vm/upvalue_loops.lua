local fns = {}
for i = 1, 3 do
  local j = i
  fns[#fns + 1] = function() j = j + i return j end
end
rec(fns[1](), fns[1](), fns[2](), fns[3]())
local k = 0
local out = {}
repeat
  local m = k
  out[#out + 1] = function() return m end
  k = k + 1
until m >= 2
rec(out[1](), out[2](), out[3]())
local w = {}
local n = 0
while n < 3 do
  n = n + 1
  local captured = n * 5
  w[n] = function() return captured end
  if n == 2 then break end
end
rec(w[1](), w[2](), w[3])
