-- strings: concatenation with numbers, length, sub, comparison, escapes
local s = "hello" .. " " .. "world"
printh(s)
printh(#s)
printh(sub(s, 1, 5))
printh(sub(s, -5))
printh(sub(s, 3, -3))
printh(sub(s, 0))
printh("[" .. sub(s, 8, 2) .. "]")
printh(sub(s, -100, 2))
printh(sub(s, 10, 100))
printh(sub(12345, 2, 3))
printh(1 .. 2)
printh(10 .. "")
printh(-7 .. "x")
printh(tostring("a" < "b") .. tostring("abc" < "abd") .. tostring("Z" < "a") .. tostring("" < "a"))
printh(tostring("a" == "a") .. tostring("a" ~= "b"))
printh("tab\tnew\\line\"q\"" .. '\65\066' .. "\x41")
local parts = {}
for i = 1, 10 do parts[#parts + 1] = i end
local acc = ""
for i = 1, #parts do acc = acc .. parts[i] .. (i < #parts and "," or "") end
printh(acc)
printh(#acc)
local long = [[
line one
line two]]
printh(long)
printh(#long)
printh("10" + 5)
printh("3" * "4")
local rev = ""
local w = "stressed"
for i = #w, 1, -1 do rev = rev .. sub(w, i, i) end
printh(rev)
