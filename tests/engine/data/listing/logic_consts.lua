local a = true and 1
local b = nil or 2
local c = false and x
local d = not nil
local e = not 1
local f = 1 and 2 or 3
local g = x or y or z
