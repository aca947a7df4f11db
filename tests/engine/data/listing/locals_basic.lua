local a
local b, c = 1, 2
local d, e, f = 3
local g = nil
local h, i = true, false
