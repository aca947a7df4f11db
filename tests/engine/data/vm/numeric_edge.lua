rec(7 % 3, -7 % 3, 7.5 % 2, 2 ^ 0, 2 ^ 3, 4 ^ 0.5, 1 / 4, 3 / 4)
rec(100 * 100, 32767 - 1, -32768 + 1, 0x7fff, 0x10 + 0x1)
local h = 0.5
rec(h + h, h * h, h - 1, -h)
for i = -3, 3, 2 do rec(i) end
for i = 3, -3, -2 do rec(i) end
