function f(n) if n > 0 then return f(n - 1) end return 0 end
function g(o) return o:m(1) end
