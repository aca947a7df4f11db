local function iter(t, i)
  i = i + 1
  local v = t[i]
  if v then return i, v end
end
local function ipairs_(t) return iter, t, 0 end
local s = 0
for i, v in ipairs_({5, 6, 7}) do s = s + i * v rec(i, v) end
rec(s)
local function keys(n)
  local i = 0
  return function() i = i + 1 if i <= n then return i, i * i, i * i * i end end
end
for a, b, c in keys(3) do rec(a, b, c) end
for a in keys(2) do rec(a) end
