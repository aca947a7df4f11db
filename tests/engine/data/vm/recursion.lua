local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
rec(fib(14))
local function ack(m, n)
  if m == 0 then return n + 1 end
  if n == 0 then return ack(m - 1, 1) end
  return ack(m - 1, ack(m, n - 1))
end
rec(ack(2, 3))
local function sum(n, acc) if n == 0 then return acc end return sum(n - 1, acc + n) end
rec(sum(200, 0))
local even, odd
function even(n) if n == 0 then return true end return odd(n - 1) end
function odd(n) if n == 0 then return false end return even(n - 1) end
rec(even(10), odd(7), even(3))
