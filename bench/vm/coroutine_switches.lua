-- resume and yield between the main thread and a generator
local gen = cocreate(function()
  local v = 0
  while true do v = (v + 1) % 1000 yield(v) end
end)
local s = 0
for _ = 1, 100 do
  for _ = 1, 30000 do
    local _, v = coresume(gen)
    s = (s + v) % 30011
  end
end
printh(s)
