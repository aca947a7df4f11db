/*
** The string functions that the console leaves unregistered, opened here
** with luaopen_string the way a host could.
*/
#include <gtest/gtest.h>

#include "lauxlib.h"
#include "lualib.h"
#include "test_lib_support.h"

namespace
{

TEST(LibStringOpened, ByteCharLengthsAndCase)
{
    LibState S;
    luaL_requiref(S.L, "string", luaopen_string, 1);
    lua_pop(S.L, 1);
    luaL_requiref(S.L, "_G", luaopen_base, 1); /* for select */
    lua_pop(S.L, 1);
    struct {
        const char *src;
        const char *expected;
    } cases[] = {
        {"string.len('hello'), string.len(''), string.len('a\\0b')", "5,0,3"},
        {"string.byte('ABC'), string.byte('ABC', 2), string.byte('ABC', -1)", "65,66,67"},
        {"string.byte('ABC', 1, 3)", "65,66,67"},
        {"string.byte('ABC', 2.9, 10)", "66,67"},
        {"select('#', string.byte('ABC', 3, 2)), select('#', string.byte(''))", "0,0"},
        {"string.byte('\\255')", "255"},
        {"string.char(72, 105), string.char(), string.char(255):byte()", "Hi,,255"},
        {"string.char(256)", "error: [string \"return string.char(256)\"]:1: bad argument #1 to "
                             "'char' (value out of range)"},
        {"string.char(-1)", "error: [string \"return string.char(-1)\"]:1: bad argument #1 to "
                            "'char' (value out of range)"},
        {"string.rep('ab', 3), string.rep('ab', 3, ','), string.rep('x', 0), string.rep('x', -2)",
         "ababab,ab,ab,ab,,"},
        {"string.rep('', 30000)", ""},
        {"string.reverse('hello'), string.reverse('')", "olleh,"},
        {"string.upper('MiXed 1!'), string.lower('MiXed 1!')", "MIXED 1!,mixed 1!"},
        /* strings index the library through their metatable */
        {"('abc'):upper(), ('xyz'):len(), ('hello'):sub(2, 3)", "ABC,3,el"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(S.eval(c.src), c.expected) << c.src;
}

} // namespace
