-- making closures over fresh locals and calling them once
local s = 0
for r = 1, 100 do
  for i = 1, 30000 do
    local k = i % 100
    local f = function(d) return k + d end
    s = (s + f(r)) % 30011
  end
end
printh(s)
