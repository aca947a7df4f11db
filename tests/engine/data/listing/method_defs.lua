local obj = {}
function obj:get() return self.v end
function obj:set(v) self.v = v end
function obj.new(v) local o = setmetatable({}, {__index = obj}); o:set(v); return o end
