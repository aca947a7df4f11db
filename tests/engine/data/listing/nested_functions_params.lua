local function outer(a, b)
  local function inner(c)
    return a + b + c
  end
  return inner(a), inner(b)
end
