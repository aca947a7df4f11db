local a, b = 17, 5
rec(a + b, a - b, a * b, a / 4, a % b, 2 ^ 10, -a, a / 8)
local s = 0
for i = 1, 100 do s = s + i * i % 7 end
rec(s)
for i = 10, 1, -3 do rec(i) end
for i = 1, 2, 0.25 do rec(i) end
rec(1 < 2, 2 <= 2, 3 > 4, 'a' < 'b', 'abc' < 'abd', 'Z' < 'a', 'a' == 'a', 1 == 1, 1 ~= 2)
rec('x' .. 1 .. 'y' .. 2.5, 10 .. '', '3' + 4, '0x10' * 1, ' 12 ' + 0)
