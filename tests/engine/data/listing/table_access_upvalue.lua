local t = {}
function f() return t.x, t[1], t.x.y end
function g(v) t.x = v; t[v] = t end
