local s = 'hello'
rec(#s, s .. ' ' .. 'world', #'', 'a\tb', 'q\'x', [[raw\n]])
rec('abc' < 'abd', 'ab' < 'abc', '' < 'a', 'B' < 'a', 'a\0b' < 'a\0c')
local parts = {}
for i = 1, 5 do parts[#parts + 1] = i .. '' end
rec(parts[1] .. parts[5])
local long = ''
for i = 1, 10 do long = long .. i end
rec(long, #long)
