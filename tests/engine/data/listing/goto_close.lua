do
  local x = 1
  ::l1::
  local y = function() return x end
  if y() then goto l1 end
end
while true do
  local z
  f(function() return z end)
  goto out
end
::out::
