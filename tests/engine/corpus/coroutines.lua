-- coroutines: generators, passing values both ways, status, nesting, errors
local gen = cocreate(function(a, b)
  printh("start " .. a .. " " .. b)
  local c = yield(a + b)
  printh("got " .. c)
  local d, e = yield(c * 2)
  printh("got " .. d .. " " .. e)
  return "end", 99
end)
printh(costatus(gen))
local ok, v = coresume(gen, 1, 2)
printh(tostring(ok) .. " " .. v)
printh(costatus(gen))
ok, v = coresume(gen, 10)
printh(tostring(ok) .. " " .. v)
local ok2, r1, r2 = coresume(gen, 5, 6)
printh(tostring(ok2) .. " " .. r1 .. " " .. r2)
printh(costatus(gen))
local okd, msg = coresume(gen)
printh(tostring(okd) .. " " .. sub(msg, -24))
-- a generator of squares
local function squares(n)
  return cocreate(function() for i = 1, n do yield(i * i) end end)
end
local sq = squares(6)
local total = 0
while true do
  local ok3, x = coresume(sq)
  if x == nil then break end
  total = total + x
end
printh(total)
-- nested: an inner coroutine resumed from an outer one
local inner = cocreate(function()
  for i = 1, 3 do yield("in" .. i) end
  return "in-done"
end)
local outer = cocreate(function()
  while true do
    local ok4, s = coresume(inner)
    printh("outer sees " .. s .. " inner is " .. costatus(inner))
    if costatus(inner) == "dead" then break end
    yield("out")
  end
  return "out-done"
end)
for _ = 1, 4 do
  local ok5, s = coresume(outer)
  printh(tostring(ok5) .. " " .. tostring(s) .. " " .. costatus(outer))
end
-- status from inside: running, and normal for the resumer
local co1
local co2 = cocreate(function() printh("co1 is " .. costatus(co1)) end)
co1 = cocreate(function() printh("self is " .. costatus(co1)) coresume(co2) end)
coresume(co1)
-- yield across pcall-free recursion inside a coroutine
local rec = cocreate(function()
  local function walk(n) if n == 0 then return end yield(n) walk(n - 1) end
  walk(4)
end)
local seen = ""
for _ = 1, 5 do local _, x = coresume(rec) seen = seen .. tostring(x) end
printh(seen)
-- many coroutines alive at once
local cs = {}
for i = 1, 20 do cs[i] = cocreate(function() local s = 0 while true do s = s + i yield(s) end end) end
local sum = 0
for _ = 1, 3 do for i = 1, 20 do local _, x = coresume(cs[i]) sum = sum + x end end
printh(sum)
-- a failing coroutine is dead and reports its error as a result
local bad = cocreate(function() local t = nil return t.x end)
local okb = coresume(bad)
printh(tostring(okb) .. " " .. costatus(bad))
