local s = 'hello'
local n = s:len()
local u = s:upper():lower()
local p = ('x'):rep(3)
