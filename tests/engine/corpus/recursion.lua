-- recursion: fibonacci, mutual recursion, tail calls, hanoi, ackermann
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
printh(fib(20))
local even, odd
function even(n) if n == 0 then return true end return odd(n - 1) end
function odd(n) if n == 0 then return false end return even(n - 1) end
printh(tostring(even(100)) .. " " .. tostring(odd(77)))
local function loop(n, acc) if n == 0 then return acc end return loop(n - 1, acc + 1) end
printh(loop(30000, 0))
local moves = 0
local function hanoi(n, a, b, c)
  if n == 0 then return end
  hanoi(n - 1, a, c, b)
  moves = moves + 1
  hanoi(n - 1, c, b, a)
end
hanoi(10, 1, 2, 3)
printh(moves)
local function ack(m, n)
  if m == 0 then return n + 1 end
  if n == 0 then return ack(m - 1, 1) end
  return ack(m - 1, ack(m, n - 1))
end
printh(ack(2, 3))
local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
printh(fact(7))
local function gcd(a, b) if b == 0 then return a end return gcd(b, a % b) end
printh(gcd(1071, 462))
local function depth(t) if type(t) ~= "table" then return 0 end return 1 + depth(t[1]) end
printh(depth({{{{{}}}}}))
