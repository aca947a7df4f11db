local a, b
if a and b then f() end
if a or b then f() end
if not a then f() end
if a and (b or c) then f() end
if nil then f() end
if true then f() end
if 1 then f() end
