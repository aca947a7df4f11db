local a
::l:: local b
local c, d
if a then goto l end
