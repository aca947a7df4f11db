local function pack(...) return {...} end
local function first(a, ...) return a end
local function rest(a, ...) return ... end
local function count(...) local t = {...} return #t end
rec(count(1, 2, 3), count(), first(9, 8, 7))
rec(rest(1, 2, 3))
local t = pack(rest(1, 2, 3, 4))
rec(#t, t[1], t[3])
local function tail(n, ...) if n == 0 then return ... end return tail(n - 1, n, ...) end
rec(tail(4))
local a, b, c = (rest(1, 2, 3))
rec(a, b, c)
local function mid() return 1, 2 end
rec(mid(), mid())
local x, y, z, w = mid(), mid()
rec(x, y, z, w)
