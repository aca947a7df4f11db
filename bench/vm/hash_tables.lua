-- hash-part inserts, lookups and removals with string keys and with
-- number keys that are not array indices; every round builds its tables anew
local names = {}
for i = 1, 512 do names[i] = "n" .. i .. "_" .. (i * 7) % 13 end
local s = 0
for r = 1, 1200 do
  local h = {}
  for i = 1, 512 do h[names[i]] = i + r end
  for i = 1, 512, 3 do h[names[i]] = nil end
  for i = 1, 512 do
    local v = h[names[i]]
    if v then s = (s + v) % 30011 end
  end
  local g = {}
  for i = 1, 1000 do g[i * 13 % 4099 + 0.5] = i end
  for i = 1, 1000 do s = (s + g[i * 13 % 4099 + 0.5]) % 30011 end
  for k, v in pairs(g) do s = (s + v) % 30011 end
end
printh(s)
