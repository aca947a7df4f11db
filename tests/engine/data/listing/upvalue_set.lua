local x, y = 1, 2
function f() x = y; y = 3; x, y = y, x end
