local a, b, c = 'x', 'y', 'z'
local d = a .. b
d = a .. b .. c
d = (a .. b) .. c
d = a .. 1 .. 2
d = 'p' .. a .. 'q'
