do goto a; ::a:: end
local i = 1
::top::
i = i + 1
if i < 5 then goto top end
for j = 1, 3 do
  for k = 1, 3 do if k == 2 then goto continue end f(j, k) end
  ::continue::
end
