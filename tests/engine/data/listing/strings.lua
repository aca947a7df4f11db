local a = 'single'
local b = "double"
local c = [[long
string]]
local d = [==[with ]] inside]==]
local e = 'esc \n \t \\ \" \65 \x41 \z
     end'
