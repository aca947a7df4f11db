-- method calls resolved through __index on a class table
local Counter = {}
Counter.__index = Counter
function Counter.new(step) return setmetatable({n = 0, step = step}, Counter) end
function Counter:inc() self.n = (self.n + self.step) % 30011 return self end
function Counter:get() return self.n end
local a, b = Counter.new(3), Counter.new(7)
for _ = 1, 100 do
  for _ = 1, 20000 do
    a:inc()
    b:inc()
  end
end
printh(a:get() % 1000 + b:get() % 1000)
