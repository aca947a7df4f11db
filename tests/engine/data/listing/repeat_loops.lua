local i = 0
repeat i = i + 1 until i >= 10
repeat local j = i; i = i - 1 until j < 5
repeat local k = 1; f(function() return k end) until k
