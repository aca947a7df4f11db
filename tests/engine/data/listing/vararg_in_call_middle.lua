local function f(...) print(..., 1); print(1, ...) ; local t = {..., 2} end
