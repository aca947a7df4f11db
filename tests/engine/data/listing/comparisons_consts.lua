local a
if a == 1 then end
if 1 == a then end
if a < 1 then end
if 1 < a then end
if a >= 'x' then end
if a ~= nil then end
if a == true then end
