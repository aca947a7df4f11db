-- arithmetic and comparisons in nested numeric for loops
local s = 0
for k = 1, 1000 do
  for i = 1, 100 do
    for j = 1, 100 do
      s = (s + i * j + k) % 10007
      if s > 5000 then s = s - 17 end
    end
  end
end
printh(s)
