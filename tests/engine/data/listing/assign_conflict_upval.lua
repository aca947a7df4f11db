local a = {}
function f() a, a.x = 1, 2 end
function g() local k = 1; a[k], k = 3, 4 end
