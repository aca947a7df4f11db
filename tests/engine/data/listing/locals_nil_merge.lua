local a, b
local c
local d = nil
local e, f = nil, nil
x = a
