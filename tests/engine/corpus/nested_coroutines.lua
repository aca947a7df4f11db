-- three levels of coroutines passing values up and down, with metamethods,
-- for-in iterators and closures running inside them
local M = {__add = function(a, b) return a.v + b.v end,
           __index = function(t, k) return k * 3 end,
           __concat = function(a, b) return "c" .. (type(a) == "table" and a.v or a) end}
local function obj(v) return setmetatable({v = v}, M) end
local function level3(n)
  return cocreate(function()
    for i = 1, n do
      local o = obj(i)
      yield(o + obj(10), o[i], o .. "!")
    end
    return "l3 done"
  end)
end
local function level2(n)
  return cocreate(function()
    local inner = level3(n)
    local acc = 0
    while true do
      local ok, a, b, c = coresume(inner)
      if costatus(inner) == "dead" then break end
      acc = acc + a + b
      yield(acc, c)
    end
    return "l2 done", acc
  end)
end
local top = cocreate(function()
  local mid = level2(4)
  local seen = {}
  for step = 1, 10 do
    local ok, x, y = coresume(mid)
    seen[#seen + 1] = tostring(x) .. "/" .. tostring(y)
    if costatus(mid) == "dead" then break end
    yield(step)
  end
  local s = ""
  for i, v in ipairs(seen) do s = s .. i .. ":" .. v .. " " end
  return s
end)
while true do
  local ok, v = coresume(top)
  printh(tostring(ok) .. " " .. tostring(v))
  if costatus(top) == "dead" then break end
end
-- a generator driven by a for-in loop through a closure over the coroutine
local function range(n)
  local co = cocreate(function() for i = 1, n do yield(i) end end)
  return function() local _, v = coresume(co) return v end
end
local total = 0
for v in range(50) do total = total + v end
printh(total)
