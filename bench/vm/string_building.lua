-- concatenation of numbers and strings, sub, length
local total = 0
for r = 1, 3000 do
  local parts = {}
  for i = 1, 100 do parts[i] = "item" .. i .. ":" .. r end
  local line = ""
  for i = 1, 100, 10 do line = line .. parts[i] .. "," end
  total = (total + #line + #sub(line, 5, 20)) % 30011
  for i = 1, 100 do total = (total + #(parts[i] .. "x")) % 30011 end
end
printh(total)
