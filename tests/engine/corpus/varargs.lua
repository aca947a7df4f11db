-- varargs: counts, holes, forwarding, select-like helpers built on pack
local function count(...) return pack(...).n end
printh(count())
printh(count(nil))
printh(count(1, nil, 3, nil))
local function first(a, ...) return a end
printh(first(9, 8, 7))
local function rest(a, ...) return ... end
printh(tostring((rest(1))))
local x, y, z = rest(1, 2, 3)
printh(x .. y .. tostring(z))
local function sum(...)
  local s = 0
  local t = {...}
  for i = 1, #t do s = s + t[i] end
  return s
end
printh(sum(1, 2, 3, 4, 5, 6, 7, 8, 9, 10))
local function fwd(...) return sum(...), count(...) end
local s, n = fwd(5, 6, 7)
printh(s .. " " .. n)
local t = {unpack({1, 2, 3})}
printh(#t)
printh(#{unpack({1, 2, 3}), 10})
local function tail(n, ...) if n == 0 then return ... end return tail(n - 1, n, ...) end

local p = pack(tail(5))
for i = 1, p.n do printh(p[i]) end
printh(unpack({1, 2, 3}, 2))
printh(unpack({1, 2, 3}, 2, 3))
local u = pack(unpack({}, 1, 3))
printh(u.n .. tostring(u[1]))
local function varmid(...) local a, b = ..., "last" return a, b end
printh(varmid(4, 5, 6))
