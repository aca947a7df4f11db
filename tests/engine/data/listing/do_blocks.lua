do local a = 1 end
do local b = 2; do local c = b end end
do local d; f(function() return d end) end
