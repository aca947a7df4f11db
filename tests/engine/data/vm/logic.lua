local a, b, c = 1, nil, false
rec(a and b, a or b, b or c, c or 'd', a and 'e' or 'f', b and 'g' or 'h')
rec(not a, not b, not not c, a == 1 and b == nil, nil == false)
local x = 0
if a and not b then x = x + 1 end
if b or c then x = x + 10 elseif a then x = x + 100 else x = x + 1000 end
while x < 200 and (a or b) do x = x + 50 end
repeat x = x - 7 until x < 100 or c
rec(x)
local t = {}
t.v = b or {}
rec(t.v ~= nil)
local y = a and (b or 5) or 6
rec(y)
