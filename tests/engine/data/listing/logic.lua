local a, b, c = 1, 2, 3
local d = a and b
d = a or b
d = a and b or c
d = not a
d = not (a and b)
d = a and not b or c
d = (a or b) and (b or c)
