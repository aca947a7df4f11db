local fs = {}
for i = 1, 3 do fs[i] = function() return i end end
for k, v in pairs(t) do fs[k] = function() return v end end
