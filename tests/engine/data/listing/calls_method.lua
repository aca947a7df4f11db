local o = {}
o:m()
o:m(1, 2)
local r = o:m()
o.p:m()
o:m():n()
o:m 'x'
o:m {}
