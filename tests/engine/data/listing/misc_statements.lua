local a = {}
a.b = function(...) return select('#', ...) end
local n = a.b(1, 2, 3)
if n == 3 then print('three') elseif n then print(n) end
