local a = 1
function f()
  return function()
    return function() a = a + 1; return a end
  end
end
