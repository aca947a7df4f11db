for i = 1, 10 do if i > 5 then break end end
while true do break end
repeat break until false
for k in pairs(t) do local x = k; f(function() return x end); if x then break end end
