local a = 3 + 4 * 2
local b = (1 + 2) * 3 - 4 / 2
local c = 2 ^ 3
local d = -5
local e = - -5
local f = 1 / 0
local g = 7 % 0
local h = 10 % 3
