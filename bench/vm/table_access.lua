-- array-part and hash-part reads and writes
local arr = {}
for i = 1, 1000 do arr[i] = i % 97 end
local h = {}
local keys = {}
for i = 1, 200 do keys[i] = "k" .. i h[keys[i]] = i end
local s = 0
for r = 1, 4000 do
  for i = 1, 1000 do
    arr[i] = (arr[i] + s) % 1009
    s = (s + arr[i]) % 30011
  end
  for i = 1, 200 do
    local k = keys[i]
    h[k] = (h[k] + r) % 1013
    s = (s + h[k]) % 30011
  end
end
printh(s)
