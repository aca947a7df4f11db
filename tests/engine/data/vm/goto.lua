local i = 1
::top::
if i <= 3 then rec(i) i = i + 1 goto top end
for a = 1, 3 do
  for b = 1, 3 do
    if b == 2 then goto next end
    rec(a * 10 + b)
    ::next::
  end
end
do
  local fs = {}
  local k = 1
  ::again::
  local v = k * 2
  fs[k] = function() return v end
  k = k + 1
  if k <= 3 then goto again end
  rec(fs[1](), fs[2](), fs[3]())
end
