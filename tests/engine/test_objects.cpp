/*
** Generic value functions: the message formatter, chunk names and the small
** integer codecs.
*/
#include <gtest/gtest.h>

#include <string>

#include "engine_state_fixture.h"
#include "lobject.h"

// %q is not a supported conversion, so the formatter raises an error. run_protected catches it as
// LUA_ERRRUN.
static void push_invalid_option(lua_State *L, void *)
{
    luaO_pushfstring(L, "bad %q here");
}

// Checks that the returned pointer is the string now on top, copies its full length, and pops it,
// so every check leaves the stack where it started.
static std::string pushed(lua_State *L, const char *msg)
{
    EXPECT_TRUE(ttisstring(L->top - 1));
    EXPECT_EQ(svalue(L->top - 1), msg); /* the result is the string on the top */
    std::string s(msg, tsvalue(L->top - 1)->len);
    L->top--;
    return s;
}

TEST(EngineFormat, Conversions)
{
    EngineState s;
    StkId base = s.L->top;
    lua_State *L = s.L;
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "plain")), "plain");
    // %d takes a 16.16 value and writes its whole part, so 12 << 16 prints as "12".
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "line %d", 12 << 16)), "line 12");
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "%d", 5)), "0"); /* an unshifted count */
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "%d", -(3 << 16))), "-3");
    // %f writes the fraction with the same rounding as number text, so 0x5555 gives "0.3333".
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "%f", 0x18000)), "1.5");
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "%f", 0x5555)), "0.3333");
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "%p", (void *)NULL)), "0x0");
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "%p", (void *)0xbeef)), "0xbeef");
    // A null %s argument prints "(null)".
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "[%s]", (const char *)NULL)), "[(null)]");
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "%s=%c", "key", 'v')), "key=v");
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "100%%")), "100%");
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "%s%s%s", "", "", "")), "");
    EXPECT_EQ(
        pushed(L, luaO_pushfstring(L, "attempt to %s a %s value (%d)", "index", "nil", 7 << 16)),
        "attempt to index a nil value (7)");
    std::string longtext(300, 'w');
    // A 300-character piece must come through whole.
    EXPECT_EQ(pushed(L, luaO_pushfstring(L, "<%s>", longtext.c_str())), "<" + longtext + ">");
    // Every pushed result was popped, so the top is back at its start.
    EXPECT_EQ(s.L->top, base);
}

TEST(EngineFormat, ManyConversionsGrowTheStack)
{
    EngineState s;
    std::string fmt, want;
    // Forty %s conversions, each writing "ab,", to check that one call with many pieces still
    // gives the full text.
    for (int i = 0; i < 40; i++) {
        fmt += "%s,";
        want += "ab,";
    }
    const char *a = "ab";
    const char *got =
        luaO_pushfstring(s.L, fmt.c_str(), a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a,
                         a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a);
    EXPECT_EQ(std::string(got), want);
}

TEST(EngineFormat, InvalidOption)
{
    EngineState s;
    // The error message is left on top of the stack.
    EXPECT_EQ(run_protected(s.L, push_invalid_option), LUA_ERRRUN);
    EXPECT_STREQ(svalue(s.L->top - 1), "invalid option '%q' to 'lua_pushfstring'");
}

TEST(EngineChunkId, Forms)
{
    // Names longer than the id buffer: "=" sources keep their first 59 characters, "@" sources
    // keep the last 56 behind "...". String sources stop at the first newline, or after 45
    // characters with "..." added, while 44 characters fit whole.
    std::string n70(70, 'n'), abc;
    for (int i = 0; i < 7; i++)
        abc += "abcdefghij";
    struct Case {
        std::string source;
        std::string want;
    } cases[] = {
        {"=stdin", "stdin"},
        {"=" + n70, std::string(59, 'n')},
        {"@file.lua", "file.lua"},
        {"@" + abc, "..." + abc.substr(abc.size() - 56)},
        {"print(1)", "[string \"print(1)\"]"},
        {"line1\nline2", "[string \"line1...\"]"},
        {std::string(80, 's'), "[string \"" + std::string(45, 's') + "...\"]"},
        {std::string(44, 't'), "[string \"" + std::string(44, 't') + "\"]"},
        {std::string(45, 'u'), "[string \"" + std::string(45, 'u') + "...\"]"},
        {"=", ""},
        {"@", ""},
        {"", "[string \"\"]"},
        {"-- zorbel header\ncode", "[string \"-- zorbel header...\"]"},
    };
    for (const Case &c : cases) {
        char out[LUA_IDSIZE];
        // Filling the buffer with 'X' makes a missing terminator show up in the compared string.
        memset(out, 'X', sizeof out);
        luaO_chunkid(out, c.source.c_str(), LUA_IDSIZE);
        EXPECT_EQ(std::string(out), c.want) << c.source;
    }
}

TEST(EngineObjectCodecs, FloatingByte)
{
    struct Case {
        unsigned int x;
        int fb;
    } cases[] = {{0, 0}, {7, 7}, {8, 8}, {15, 15}, {16, 16}, {17, 17}, {100, 37}, {50, 0x1d}};
    for (const Case &c : cases)
        EXPECT_EQ(luaO_int2fb(c.x), c.fb) << c.x;
    /* the encoding rounds up, to the smallest size it can hold */
    for (unsigned int x = 0; x < 200000; x += 7) {
        int fb = luaO_int2fb(x);
        ASSERT_GE((unsigned int)luaO_fb2int(fb), x) << x;
        if (fb > 0) {
            ASSERT_LT((unsigned int)luaO_fb2int(fb - 1), x) << x;
        }
    }
}

TEST(EngineObjectCodecs, CeilLog2AndHexDigits)
{
    struct Case {
        // The smallest k with 2^k at least x, so 256 gives 8 and 257 gives 9.
        unsigned int x;
        int log;
    } cases[] = {{1, 0},           {2, 1},
                 {3, 2},           {4, 2},
                 {5, 3},           {255, 8},
                 {256, 8},         {257, 9},
                 {32767, 15},      {32768, 15},
                 {32769, 16},      {65536, 16},
                 {1u << 30, 30},   {0x80000000u, 31},
                 {0x80000001u, 32}};
    for (const Case &c : cases)
        EXPECT_EQ(luaO_ceillog2(c.x), c.log) << c.x;
    const char *digits = "0123456789abcdef";
    const char *upper = "0123456789ABCDEF";
    // Both lowercase and uppercase digits map to 0 to 15.
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(luaO_hexavalue(digits[i]), i);
        EXPECT_EQ(luaO_hexavalue(upper[i]), i);
    }
}
