local i = 1
repeat local j = i; i = i + 1; local h = function() return j end until h() > 3
