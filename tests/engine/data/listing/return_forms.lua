local function a() return end
local function b() return 1 end
local function c() return 1, 2 end
local function d() return f() end
local function e(...) return ... end
local function g() return f(), 1 end
local function h() return 1, f() end
local function i() return (f()) end
local function j(x) return x end
