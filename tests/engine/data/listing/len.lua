local t = {}
local n = #t
n = #'abc'
n = #t + 1
n = -#t
