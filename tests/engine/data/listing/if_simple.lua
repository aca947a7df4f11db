local a = 1
if a then a = 2 end
if a == 1 then a = 3 else a = 4 end
if a < 2 then a = 5 elseif a < 3 then a = 6 elseif a < 4 then a = 7 else a = 8 end
