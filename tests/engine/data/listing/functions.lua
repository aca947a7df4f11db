function f(a) return a end
function t.g(a) return a end
function t.u.v(a) return a end
function t:m(a) return self end
local function h() end
local k = function(x) return x * 2 end
