-- metamethods called from native functions: __tostring from tostring,
-- __pairs and __ipairs from pairs and ipairs, __len from unpack
local V = {__tostring = function(v) return "vec(" .. v.x .. "," .. v.y .. ")" end}
printh(tostring(setmetatable({x = 3, y = 4}, V)))
-- __pairs and __ipairs
local pp = setmetatable({}, {__pairs = function(t)
  local i = 0
  return function() i = i + 1 if i <= 3 then return i, i * i end end, t, nil
end})
for k, v in pairs(pp) do printh(k .. "=" .. v) end
local ip = setmetatable({}, {__ipairs = function(t)
  return function(_, i) if i < 2 then return i + 1, "v" .. (i + 1) end end, t, 0
end})
for i, v in ipairs(ip) do printh(i .. v) end
local L = setmetatable({5, 6, 7}, {__len = function() return 2 end})
printh(pack(unpack(L)).n)
