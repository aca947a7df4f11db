/*
** Run-time error messages: the texts with the variable kinds and names,
** no position in front, and the line kept aside in zorbel_runtime_line.
*/
#include <gtest/gtest.h>

#include <string>

#include "test_api_support.h"

namespace
{

class Errors : public ScriptTest
{
};

TEST_F(Errors, TypeErrorsNameTheVariable)
{
    struct Case {
        const char *src;
        const char *message;
    } cases[] = {
        {"x.y = 1", "attempt to index global 'x' (a nil value)"},
        {"local t; t.x = 1", "attempt to index local 't' (a nil value)"},
        {"a = {} a.b.c = 1", "attempt to index field 'b' (a nil value)"},
        {"local u; return (function() return u.x end)()",
         "attempt to index upvalue 'u' (a nil value)"},
        {"local o = {} o:m()", "attempt to call method 'm' (a nil value)"},
        {"return ('abc')()", "attempt to call constant 'abc' (a string value)"},
        {"return ({}) + 1", "attempt to perform arithmetic on a table value"},
        {"local t = {} return t.x + 1", "attempt to perform arithmetic on field 'x' (a nil value)"},
        {"return {} .. 'x'", "attempt to concatenate a table value"},
        {"local t = {} return 'x' .. t", "attempt to concatenate local 't' (a table value)"},
        {"local n = 1 return #n", "attempt to get length of local 'n' (a number value)"},
        {"return #nil", "attempt to get length of a nil value"},
        {"return {} < {}", "attempt to compare two table values"},
        {"return 1 < nil", "attempt to compare number with nil"},
        {"return 'a' <= 1", "attempt to compare string with number"},
        {"return (1)()", "attempt to call a number value"},
        {"g()", "attempt to call global 'g' (a nil value)"},
        {"local t = {} t.f.g()", "attempt to index field 'f' (a nil value)"},
        {"local t = {} t.nothing()", "attempt to call field 'nothing' (a nil value)"},
        {"for i = 'a', 2 do end", "'for' initial value must be a number"},
        {"for i = 1, {} do end", "'for' limit must be a number"},
        {"for i = 1, 2, nil do end", "'for' step must be a number"},
        {"local t = setmt({}, {}) getmetatable = nil setmt(t, {__index = t}) return t.x",
         "loop in gettable"},
        {"local t = setmt({}, {}) setmt(t, {__newindex = t}) t.x = 1", "loop in settable"},
        /* the console's operators */
        {"local t = {} return t & 1", "attempt to perform arithmetic on local 't' (a table value)"},
        {"return 1 >>> x", "attempt to perform arithmetic on global 'x' (a nil value)"},
        {"local s = {} return ~s", "attempt to perform arithmetic on local 's' (a table value)"},
        {"return @{}", "attempt to perform arithmetic on a table value"},
        {"local v = 'z' return v \\ 2",
         "attempt to perform arithmetic on local 'v' (a string value)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run(c.src), c.message) << c.src;
}

/* the line goes aside, counted in the program text, and nothing is put in
   front of the message */
TEST_F(Errors, RuntimeLineOfTheFailingStatement)
{
    struct Case {
        const char *src;
        int32_t line;
    } cases[] = {
        {"x = 1\n\nlocal y = z.w\n", 3},
        {"local function f()\n  return nil + 1\nend\n\n\nf()\n", 2},
        /* a native error through luaL_error: the line of the calling script function */
        {"\n\n\n\nfail('no')\n", 5},
        /* a metamethod's own line */
        {"local t = setmt({}, {__add = function(a, b)\n return a.q.r\n end})\nreturn t + 1\n", 2},
    };
    for (const Case &c : cases) {
        zorbel_runtime_line = 0;
        std::string e = run(c.src);
        EXPECT_NE(e, "") << c.src;
        EXPECT_EQ(zorbel_runtime_line, c.line) << c.src;
    }
}

TEST_F(Errors, NativeErrorsCarryTheirPositionAndLeaveTheLineAlone)
{
    /* luaL_error puts luaL_where in front; the chunk name is the program's first line */
    EXPECT_EQ(run("-- prog\nfail('bad')"), "[string \"-- prog...\"]:2: bad");
    /* raise gives the value as it is, and a native error leaves the line as it was */
    zorbel_runtime_line = 77;
    EXPECT_EQ(run("raise('plain')"), "plain");
    EXPECT_EQ(zorbel_runtime_line, 77);
    /* an error raised while a native call is current leaves it too */
    zorbel_runtime_line = 77;
    EXPECT_EQ(run("\nreturn pcall(nil)"), "");
    EXPECT_EQ(values(), "false,attempt to call a nil value");
    EXPECT_EQ(zorbel_runtime_line, 77);
}

TEST_F(Errors, StackLimits)
{
    lua_gc(L, LUA_GCSTOP, 0); /* a collector step would walk the whole deep stack */
    EXPECT_EQ(run("local function f() return 1 + f() end return f()"), "stack overflow");
    lua_gc(L, LUA_GCRESTART, 0);
    /* the state is still usable */
    EXPECT_EQ(run("return 1 + 1"), "");
    /* native calls nest at most 200 deep */
    std::string e = run("local function f() return pcall(f) end return f()");
    EXPECT_EQ(e, "");
    EXPECT_EQ(run("local t = setmt({}, {}) setmt(t, {__index = function(t, k) return t[k] end})"
                  " return t.x"),
              "C stack overflow");
}

/* a message handler that fails calls itself again until the native-call
   limit's margin runs out */
TEST_F(Errors, FailingMessageHandler)
{
    ASSERT_EQ(run("function h(m) raise(m) end function f() raise('first') end"), "");
    lua_getglobal(L, "h");
    lua_getglobal(L, "f");
    EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
    EXPECT_STREQ(lua_tostring(L, -1), "error in error handling");
    lua_settop(L, 0);
    EXPECT_EQ(run("return 'still usable'"), "");
    EXPECT_EQ(values(), "still usable");
}

TEST_F(Errors, ErrorObjectsOtherThanStrings)
{
    EXPECT_EQ(run("local ok, e = pcall(raise, {code = 7}) return e.code"), "");
    EXPECT_EQ(values(), "7");
    lua_settop(L, 0);
    EXPECT_EQ(run("local ok, e = pcall(raise) return ok, e"), "");
    EXPECT_EQ(values(), "false,nil");
}

} // namespace
