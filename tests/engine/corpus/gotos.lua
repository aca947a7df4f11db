-- goto: continue, nested loop exit, backward jumps, closures in loops with goto
for i = 1, 6 do
  if i % 2 == 0 then goto continue end
  printh(i)
  ::continue::
end
for i = 1, 3 do
  for j = 1, 3 do
    if i * j == 4 then goto out end
    printh(i .. "x" .. j)
  end
end
::out::
local n = 0
::top::
n = n + 1
if n < 5 then goto top end
printh(n)
local fs = {}
do
  local i = 1
  ::again::
  local k = i
  fs[#fs + 1] = function() return k end
  i = i + 1
  if i <= 3 then goto again end
end
printh(fs[1]() + fs[2]() * 10 + fs[3]() * 100)
do goto skip printh("never") ::skip:: end
printh("done")
