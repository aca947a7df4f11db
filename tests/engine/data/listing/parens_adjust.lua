local a, b = (f())
local c = (...)
return (f())
