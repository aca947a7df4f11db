/*
** The auxiliary library: integer arguments as whole parts of 16.16 values,
** argument errors with names and positions, luaL_where, the traceback's
** shape, buffers, references and loading.
*/
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "ldo.h"
#include "lstate.h"
#include "test_api_support.h"
#include "test_files.h"

namespace
{

// Returns argument 2 through luaL_checknumber and never looks at argument 1, so every "bad
// argument #2" message in these tests comes from its check of that one slot.
int native_second(lua_State *L)
{
    lua_pushnumber(L, luaL_checknumber(L, 2));
    return 1;
}

// Pushes luaL_where for the level given as argument 1: level 0 is this native itself, level 1 its
// script caller.
int native_where(lua_State *L)
{
    luaL_where(L, (int)luaL_checkinteger(L, 1));
    return 1;
}

// Pushes luaL_len of argument 1 as an unsigned, so a "__len" result of 7.5 reaches the script as
// 7.
int native_len(lua_State *L)
{
    lua_pushunsigned(L, (lua_Unsigned)luaL_len(L, 1));
    return 1;
}

class Aux : public ScriptTest
{
  protected:
    // ScriptTest::SetUp must run first, since it creates L; the three natives are then added as
    // globals beside the shared ones.
    void SetUp() override
    {
        ScriptTest::SetUp();
        lua_register(L, "second", native_second);
        lua_register(L, "where", native_where);
        lua_register(L, "len", native_len);
    }
};

TEST_F(Aux, IntegerArgumentsAreWholeParts)
{
    // The expected results are floors of the argument: 3.75 gives 3, -3.25 gives -4 and -0.5 gives
    // -1, and a numeric string such as '12' is converted first.
    struct Case {
        const char *arg;
        const char *result; /* checkunsigned and checkinteger, or the error */
    } cases[] = {
        {"3.75", "3,3"},
        {"-3.25", "-4,-4"},
        {"'12'", "12,12"},
        {"-0.5", "-1,-1"},
        {"0x7fff.ffff", "32767,32767"},
        {"-32768", "-32768,-32768"},
        {"{}", "[string \"return checkint({})\"]:1: bad argument #1 to 'checkint' (number "
               "expected, got table)"},
        {"'x1'", "[string \"return checkint('x1')\"]:1: bad argument #1 to 'checkint' (number "
                 "expected, got string)"},
        {"", "[string \"return checkint()\"]:1: bad argument #1 to 'checkint' (number expected, "
             "got no value)"},
    };
    for (const Case &c : cases) {
        // run leaves its results on the stack, so each case starts from an empty stack for
        // values() to show only its own results.
        lua_settop(L, 0);
        std::string src = std::string("return checkint(") + c.arg + ")";
        std::string e = run(src);
        // On success the comparison is against the results joined by commas; on failure it is
        // against the error, whose prefix is the chunk name made from the source.
        EXPECT_EQ(e.empty() ? values() : e, c.result) << c.arg;
    }
}

TEST_F(Aux, ArgumentErrorMessages)
{
    struct Case {
        const char *src;
        const char *message;
    } cases[] = {
        {"second(1, {})", "bad argument #2 to 'second' (number expected, got table)"},
        {"local t = {f = second} t.f(1, true)",
         "bad argument #2 to 'f' (number expected, got boolean)"},
        /* a method call does not count self */
        {"local o = {m = second} o:m(nil)", "bad argument #1 to 'm' (number expected, got nil)"},
        {"local o = {m = checkint} o:m()", "calling 'm' on bad self (number expected, got table)"},
        {"local p = second p(1, 'z')", "bad argument #2 to 'p' (number expected, got string)"},
        /* called as a metamethod: the event's name */
        {"local t = setmt({}, {__index = checkint}) return t.k",
         "bad argument #1 to '__index' (number expected, got table)"},
        {"return checkopt('three')", "bad argument #1 to 'checkopt' (invalid option 'three')"},
    };
    for (const Case &c : cases) {
        std::string e = run(c.src);
        // Every source is a single line, so the text after "]:1: " is the message alone; if a case
        // raised no error, or a differently shaped one, the ASSERT stops the test.
        std::string::size_type colon = e.find("]:1: ");
        ASSERT_NE(colon, std::string::npos) << e;
        EXPECT_EQ(e.substr(colon + 5), c.message) << c.src;
    }
    lua_settop(L, 0);
    // With 'one' the option index is 0; with no argument a default is taken, and the results show
    // it sits at index 1.
    EXPECT_EQ(run("return checkopt('one'), checkopt()"), "");
    EXPECT_EQ(values(), "0,1");
}

/* with no script caller the name comes from the global that holds the function */
TEST_F(Aux, ArgumentErrorOfAFunctionCalledFromNativeCode)
{
    // Calling from C leaves no script frame to name the callee, yet the expected message still
    // says 'second', found through the global that holds it.
    lua_getglobal(L, "second");
    lua_pushnumber(L, 1);
    lua_pushboolean(L, 0);
    EXPECT_EQ(lua_pcall(L, 2, 1, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "bad argument #2 to 'second' (number expected, got boolean)");
    lua_pop(L, 1);
    /* and with no call at all, no name */
    lua_State *co = lua_newthread(L);
    struct Bare {
        static void f(lua_State *co, void *)
        {
            luaL_argerror(co, 2, "msg");
        }
    };
    // luaD_rawrunprotected catches the raised error without any pcall frame; the message then has
    // no "to '...'" part.
    EXPECT_EQ(luaD_rawrunprotected(co, Bare::f, NULL), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(co, -1), "bad argument #2 (msg)");
}

TEST_F(Aux, WhereReportsScriptLinesOnly)
{
    // A script level also stores its line in zorbel_runtime_line, while a native level leaves it
    // alone; the starting value 5 makes both outcomes visible.
    zorbel_runtime_line = 5;
    /* level 0 is where itself, a native function: nothing */
    EXPECT_EQ(run("return where(0)"), "");
    EXPECT_EQ(values(), "");
    EXPECT_EQ(zorbel_runtime_line, 5);
    lua_settop(L, 0);
    std::string src = "-- first\n";
    for (int i = 2; i < 57; i++)
        src += "\n";
    src += "return where(1)\n";
    EXPECT_EQ(run(src), "");
    // The chunk name keeps only the first source line, followed by "...".
    EXPECT_EQ(values(), "[string \"-- first...\"]:57: ");
    EXPECT_EQ(zorbel_runtime_line, 57);
}

TEST_F(Aux, TracebackText)
{
    const char *src = "local function f()\n"
                      "  local t = traceback('m')\n"
                      "  return t\n"
                      "end\n"
                      "local function g() return f() end\n"
                      "local r = (function() return (g()) end)()\n"
                      "return r\n";
    ASSERT_EQ(run(src), "");
    EXPECT_EQ(values(), "m\n"
                        "stack traceback:\n"
                        "\t[string \"local function f()...\"]:2: in function <[string "
                        "\"local function f()...\"]:1>\n"
                        "\t(...tail calls...)\n"
                        "\t[string \"local function f()...\"]:6: in function <[string "
                        "\"local function f()...\"]:6>\n"
                        "\t[string \"local function f()...\"]:6: in main chunk");
    lua_settop(L, 0);
    /* a native function in the middle, named by its caller */
    ASSERT_EQ(run("local ok, t = pcall(traceback) return t"), "");
    EXPECT_EQ(values(), "stack traceback:\n"
                        "\t[C]: in function 'pcall'\n"
                        "\t[string \"local ok, t = pcall(traceback) return t\"]:1: in main chunk");
}

/* more than 23 levels: the first 12, a mark, the last 11 */
TEST_F(Aux, LongTracebackShowsBothEnds)
{
    // The parentheses in (r(n - 1)) stop tail calls, so r(28) leaves 29 frames of r under the main
    // chunk, 30 levels in all; only the middle 7 give way to "\t...".
    const char *src = "local function r(n)\n"
                      "  if n == 0 then local t = traceback() return t end\n"
                      "  return (r(n - 1))\n"
                      "end\n"
                      "local t = r(28) return t\n";
    ASSERT_EQ(run(src), "");
    std::string t = values();
    /* levels 1-29 are r, level 30 the main chunk */
    std::vector<std::string> lines;
    // The text has no trailing newline, so the piece after the last newline is pushed after the
    // loop.
    size_t p = 0, q;
    while ((q = t.find('\n', p)) != std::string::npos) {
        lines.push_back(t.substr(p, q - p));
        p = q + 1;
    }
    lines.push_back(t.substr(p));
    // That is the header, 12 levels, the "\t..." mark and 11 levels: 25 lines.
    ASSERT_EQ(lines.size(), 1u + 12 + 1 + 11);
    EXPECT_EQ(lines[0], "stack traceback:");
    EXPECT_EQ(lines[1], "\t[string \"local function r(n)...\"]:2: in function 'r'");
    for (int i = 2; i <= 12; i++)
        EXPECT_EQ(lines[i], "\t[string \"local function r(n)...\"]:3: in function 'r'") << i;
    EXPECT_EQ(lines[13], "\t...");
    for (int i = 14; i <= 23; i++)
        EXPECT_EQ(lines[i], "\t[string \"local function r(n)...\"]:3: in function 'r'") << i;
    EXPECT_EQ(lines[24], "\t[string \"local function r(n)...\"]:5: in main chunk");
}

TEST_F(Aux, BuffersGrowOutOfTheRecord)
{
    // The top is kept so that, after the buffer work, exactly one result is shown above it.
    int top = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    std::string want;
    // Each piece is six digits from "%06d" plus a comma, 7 bytes, for 21000 bytes in all; piece
    // has room for the six digits and the terminator.
    for (int i = 0; i < 3000; i++) { /* 3000 * 7 bytes, past the inline area */
        char piece[8];
        snprintf(piece, sizeof piece, "%06d", i);
        luaL_addstring(&b, piece);
        luaL_addchar(&b, ',');
        want += piece;
        want += ',';
    }
    // The raw value 3 << 16 becomes the text "3", as the expected string shows.
    lua_pushnumber(L, 3 << 16);
    luaL_addvalue(&b); /* a number goes in as its text */
    want += "3";
    luaL_pushresult(&b);
    EXPECT_EQ(lua_gettop(L), top + 1);
    size_t len;
    const char *s = lua_tolstring(L, -1, &len);
    EXPECT_EQ(std::string(s, len), want);
    lua_pop(L, 1);
    /* a sized start and the result of a given size */
    char *p = luaL_buffinitsize(L, &b, 20000);
    memset(p, 'x', 20000);
    luaL_pushresultsize(&b, 20000);
    EXPECT_EQ(lua_rawlen(L, -1), 20000u);
    EXPECT_EQ(lua_gettop(L), top + 1);
    EXPECT_STREQ(luaL_gsub(L, "a.b.c", ".", "::"), "a::b::c");
}

TEST_F(Aux, ReferencesReuseFreedSlots)
{
    lua_newtable(L);
    int t = lua_gettop(L);
    lua_pushliteral(L, "one");
    // luaL_ref pops the value and stores it under a fresh integer key; in an empty table the first
    // two keys are 1 and 2.
    int r1 = luaL_ref(L, t);
    lua_pushliteral(L, "two");
    int r2 = luaL_ref(L, t);
    EXPECT_EQ(r1, 1);
    EXPECT_EQ(r2, 2);
    lua_pushnil(L);
    // A nil is not stored at all and gets LUA_REFNIL; it is still popped, as the top check below
    // shows.
    EXPECT_EQ(luaL_ref(L, t), LUA_REFNIL);
    // The freed key r1 is handed out again by the next luaL_ref, before any new key.
    luaL_unref(L, t, r1);
    lua_pushliteral(L, "three");
    EXPECT_EQ(luaL_ref(L, t), r1); /* the freed one comes back */
    lua_pushliteral(L, "four");
    // With no freed key left, the next key is 3.
    EXPECT_EQ(luaL_ref(L, t), 3);
    lua_rawgeti(L, t, r1);
    EXPECT_STREQ(lua_tostring(L, -1), "three");
    // After rawgeti only one value sits above t, so each luaL_ref, the nil one included, popped
    // its value.
    EXPECT_EQ(lua_gettop(L), t + 1);
    lua_pop(L, 1);
    /* the references are the table's whole-number keys */
    EXPECT_EQ(lua_rawlen(L, t), 3u);
    /* in the registry, past its array part */
    int refs[5];
    // The registry already holds entries, so these keys start at whatever is free; the checks only
    // ask that each key reads back its value and that no two keys are equal.
    for (int i = 0; i < 5; i++) {
        lua_pushunsigned(L, (lua_Unsigned)(100 + i));
        refs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    for (int i = 0; i < 5; i++) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, refs[i]);
        EXPECT_EQ(lua_tointeger(L, -1), 100 + i);
        lua_pop(L, 1);
        for (int j = 0; j < i; j++)
            EXPECT_NE(refs[i], refs[j]);
    }
}

TEST_F(Aux, ToLStringAndLen)
{
    // The six results stay at indices 1 to 6 for the luaL_tolstring calls below.
    ASSERT_EQ(run("return 1.5, true, nil, 'str', setmt({}, {__tostring = function() return 'T' "
                  "end}), {}"),
              "");
    EXPECT_STREQ(luaL_tolstring(L, 1, NULL), "1.5");
    EXPECT_STREQ(luaL_tolstring(L, 2, NULL), "true");
    EXPECT_STREQ(luaL_tolstring(L, 3, NULL), "nil");
    EXPECT_STREQ(luaL_tolstring(L, 4, NULL), "str");
    EXPECT_STREQ(luaL_tolstring(L, 5, NULL), "T");
    // A table with no "__tostring" gets its address text; rfind at position 0 tests only for the
    // "table: 0x" prefix.
    EXPECT_EQ(std::string(luaL_tolstring(L, 6, NULL)).rfind("table: 0x", 0), 0u);
    lua_settop(L, 0);
    EXPECT_EQ(run("return len({1, 2, 3}), len('abcd'), len(setmt({}, {__len = function() "
                  "return 7.5 end}))"),
              "");
    // The "__len" result of 7.5 becomes 7 through native_len's unsigned push.
    EXPECT_EQ(values(), "3,4,7");
    std::string e = run("return len(setmt({}, {__len = function() return {} end}))");
    // A "__len" that returns a table raises; the text after the first ": " is the message without
    // its position.
    EXPECT_EQ(e.substr(e.find(": ") + 2), "object length is not a number");
}

TEST_F(Aux, StackChecksAndVersion)
{
    struct Big {
        static int f(lua_State *L)
        {
            // LUAI_MAXSTACK more slots can never fit, so luaL_checkstack raises and adds its
            // message in parentheses.
            luaL_checkstack(L, LUAI_MAXSTACK, "too many");
            return 0;
        }
    };
    lua_register(L, "big", Big::f);
    std::string e = run("big()");
    EXPECT_EQ(e.substr(e.find(": ") + 2), "stack overflow (too many)");
    luaL_checkversion(L); /* passes */
    // The failed run left nothing on the stack, and luaL_checkversion pushes nothing.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Aux, LoadingFiles)
{
    // The file starts with a UTF-8 byte order mark and a '#' line, which luaL_loadfile skips; the
    // chunk left is "return 6 * 7".
    TempFile file("\xEF\xBB\xBF#!/usr/bin/zorbel\nreturn 6 * 7\n");
    // The pointer stays valid only while file is alive, which covers the whole test.
    const char *path = file.path().c_str();
    ASSERT_EQ(luaL_loadfile(L, path), LUA_OK) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
    // The expected value is given in its raw form, 42 << 16.
    EXPECT_EQ(lua_tonumber(L, -1), 42 << 16);
    lua_pop(L, 1);
    // With the file deleted, the second load fails with LUA_ERRFILE and the system's error text
    // after the path.
    unlink(path);
    EXPECT_EQ(luaL_loadfile(L, path), LUA_ERRFILE);
    EXPECT_EQ(std::string(lua_tostring(L, -1)),
              std::string("cannot open ") + path + ": No such file or directory");
    // The load error message is the only value left on the stack.
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(Aux, UserdataTypes)
{
    EXPECT_EQ(luaL_newmetatable(L, "Point"), 1);
    // luaL_newmetatable returns 1 when it creates the table and 0 when the name is taken; both
    // calls push a table, which the settop clears.
    EXPECT_EQ(luaL_newmetatable(L, "Point"), 0); /* taken */
    lua_settop(L, 0);
    lua_newuserdata(L, 8);
    luaL_setmetatable(L, "Point");
    lua_setglobal(L, "pt");
    lua_newuserdata(L, 8);
    lua_setglobal(L, "plain");
    struct Check {
        static int f(lua_State *L)
        {
            // luaL_checkudata raises for anything that is not a "Point" userdata, so wherever the
            // next line is reached, the pushed boolean is true.
            luaL_checkudata(L, 1, "Point");
            lua_pushboolean(L, luaL_testudata(L, 1, "Point") != NULL);
            return 1;
        }
    };
    lua_register(L, "ispoint", Check::f);
    EXPECT_EQ(run("return ispoint(pt)"), "");
    EXPECT_EQ(values(), "true");
    lua_settop(L, 0);
    // plain has no metatable, so the error names "Point" as the expected type.
    std::string e = run("return ispoint(plain)");
    EXPECT_EQ(e.substr(e.find(": ") + 2),
              "bad argument #1 to 'ispoint' (Point expected, got userdata)");
}

TEST_F(Aux, RegistrationHelpers)
{
    // The list ends with a NULL entry, which luaL_newlib needs to find its end.
    static const luaL_Reg fns[] = {{"second", native_second}, {NULL, NULL}};
    luaL_newlib(L, fns);
    lua_setglobal(L, "lib");
    EXPECT_EQ(run("return lib.second(0, 9)"), "");
    EXPECT_EQ(values(), "9");
    lua_settop(L, 0);
    // The first call creates the subtable and returns 0; the second finds it and returns 1; both
    // push the same table.
    EXPECT_EQ(luaL_getsubtable(L, LUA_REGISTRYINDEX, "sub"), 0);
    EXPECT_EQ(luaL_getsubtable(L, LUA_REGISTRYINDEX, "sub"), 1);
    EXPECT_TRUE(lua_rawequal(L, 1, 2));
    lua_settop(L, 0);
    luaL_requiref(
        L, "mod", [](lua_State *L) -> int { return luaL_newmetatable(L, "M"), 1; }, 1);
    EXPECT_EQ(run("return mod == nil"), "");
    // Index 1 still holds the module, so the script's result is read from index 2 on.
    EXPECT_EQ(values(2), "false");
    luaL_getmetatable(L, "M");
    EXPECT_TRUE(lua_rawequal(L, 1, -1));
}

} // namespace
