local i, j = 0, 10
while i < j and not done do i = i + 1; j = j - 1 end
while i > 0 or j > 0 do i = i - 1; j = j - 1 end
