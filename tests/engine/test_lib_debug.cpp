/*
** The debug and package libraries, opened here the way a host could open
** them (the console never does).
*/
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "lauxlib.h"
#include "lualib.h"
#include "test_files.h"
#include "test_lib_support.h"

namespace
{

// Opens one library under the given global name through luaL_requiref, then pops the copy it
// leaves on the stack so the next run starts from a balanced stack.
void open(LibState &S, const char *name, lua_CFunction f)
{
    luaL_requiref(S.L, name, f, 1);
    lua_pop(S.L, 1);
}

struct Case {
    const char *src;
    const char *expected;
};

// Runs every case, because EXPECT_EQ keeps going after a failure, and tags each failure with its
// source.
void check(LibState &S, std::initializer_list<Case> cases)
{
    for (const Case &c : cases)
        EXPECT_EQ(S.run(c.src), c.expected) << c.src;
}

// Level 1 is the chunk that calls getinfo, and a level beyond the stack, such as 100, gives nil.
// getlocal numbers locals from 1 in declaration order, so (1, 2) gives b and 'x'. On a function
// rather than a level, getlocal gives only the parameter name. In the setupvalue case, 'u' is the
// name set, f() then returns 7, and getupvalue(f, 2) adds nothing because f has one upvalue.
// Before upvaluejoin, f and g hold distinct upvalues. After it, f reads g's y, so f() returns 2.
TEST(LibDebugTable, InfoLocalsAndUpvalues)
{
    LibState S;
    open(S, "debug", luaopen_debug);
    check(
        S,
        {
            /* integer results are raw words: line 2 is 0x0.0002 */
            {"local x\nlocal i = debug.getinfo(1, 'Sl')\nreturn i.what, i.short_src, i.currentline "
             "== 0x0.0002",
             "main,[string \"local x...\"],true"},
            {"local function f(a, b) end\nlocal i = debug.getinfo(f, 'Su')\n"
             "return i.what, i.linedefined == 0x0.0001, i.nparams == 0x0.0002, i.isvararg, i.nups",
             "Lua,true,true,false,0"},
            {"local function f() return debug.getinfo(1, 'nf') end\nlocal i = f()\n"
             "return i.name, i.namewhat, i.func == f",
             "f,local,true"},
            {"return debug.getinfo(100)", "nil"},
            {"return debug.getinfo(debug.getinfo, 'S').what", "C"},
            {"return debug.getinfo('x')",
             "error: [string \"return debug.getinfo('x')\"]:1: bad argument #1 to 'getinfo' "
             "(function or level expected)"},
            {"return debug.getinfo(1, 'q')",
             "error: [string \"return debug.getinfo(1, 'q')\"]:1: bad argument #2 to 'getinfo' "
             "(invalid option)"},
            {"local a = 5\nlocal b = 'x'\nreturn debug.getlocal(1, 2)", "b,x"},
            {"local a = 5\nreturn debug.getlocal(1, 9)", "nil"},
            {"return debug.getlocal(function(p, q) end, 2)", "q"},
            {"return debug.getlocal(50, 1)",
             "error: [string \"return debug.getlocal(50, 1)\"]:1: bad argument #1 to "
             "'getlocal' (level out of range)"},
            {"local a = 1\nlocal n = debug.setlocal(1, 1, 9)\nreturn n, a", "a,9"},
            {"local u = 3\nlocal function f() return u end\nreturn debug.getupvalue(f, 1)", "u,3"},
            {"local u = 3\nlocal function f() return u end\n"
             "return debug.setupvalue(f, 1, 7), f(), debug.getupvalue(f, 2)",
             "u,7"},
            {"local x, y = 1, 2\nlocal function f() return x end\nlocal function g() return y end\n"
             "local same = debug.upvalueid(f, 1) == debug.upvalueid(g, 1)\n"
             "debug.upvaluejoin(f, 1, g, 1)\n"
             "return same, f(), debug.upvalueid(f, 1) == debug.upvalueid(g, 1)",
             "false,2,true"},
            {"return debug.upvalueid(function() end, 1)",
             "error: [string \"return debug.upvalueid(function() end, 1)\"]:1: bad argument #2 "
             "to 'upvalueid' (invalid upvalue index)"},
        });
}

TEST(LibDebugTable, HooksMetatablesAndRegistry)
{
    LibState S;
    open(S, "debug", luaopen_debug);
    check(
        S,
        {
            {"local n = 0\ndebug.sethook(function(e) n = n + 1 end, 'c')\n"
             "local function g() end\ng() g()\ndebug.sethook()\nreturn n",
             "3"},
            {"local events = ''\n"
             "debug.sethook(function(e) events = events .. sub(e, 1, 1) end, 'cr')\n"
             "local function g() end\ng()\ndebug.sethook()\nreturn events",
             "rcrc"},
            {"local h = function() end\ndebug.sethook(h, 'cr', 5)\n"
             "local f, m, c = debug.gethook()\ndebug.sethook()\n"
             "return f == h, m, c == 0x0.0005",
             "true,cr,true"},
            {"return debug.gethook()", "nil,,0"},
            {"debug.setmetatable(0, {__index = function(n, k) return k end})\n"
             "local r = (7).abc\ndebug.setmetatable(0, nil)\nreturn r, debug.getmetatable(1)",
             "abc,nil"},
            {"return type(debug.getregistry()), debug.getuservalue(1)", "table,nil"},
            {"return debug.traceback('m', 1)",
             "m\nstack traceback:\n\t[string \"return debug.traceback('m', 1)\"]:1: in main chunk"},
        });
}

TEST(LibPackage, RequireAndSearchers)
{
    // A short name: the messages below quote the folder within a chunk name
    // of at most 60 bytes.
    TempDir dir("zb_pkg");
    // The subfolder lets the dotted name 'a.b' resolve to a/b.lua.
    ASSERT_EQ(mkdir(dir.file("a").c_str(), 0755), 0);
    write_file(dir.file("mod.lua"), "return {v = 42, name = ...}");
    write_file(dir.file("a/b.lua"), "return 'sub'");
    // The chunk returns nothing, so require records true in package.loaded and returns true.
    write_file(dir.file("quiet.lua"), "x_loaded = true");
    write_file(dir.file("bad.lua"), "return +");
    // An empty file is enough: the C searcher only has to find it, and loading it then fails.
    write_file(dir.file("native.so"), "");
    LibState S;
    open(S, "package", luaopen_package);
    std::string setup =
        "package.path = '" + dir.path() + "/?.lua'\npackage.cpath = '" + dir.path() + "/?.so'\n";
    std::string d = dir.path();
    // A loader from package.preload receives the module name and nothing else, so a[2] is nil. The
    // second require returns the value cached in package.loaded without calling the loader again.
    check(
        S,
        {
            {"return package.config", "/\n;\n?\n!\n-\n"},
            {"return package.loaded == debug_absent, type(package.loaded), type(package.preload), "
             "#package.searchers",
             "false,table,table,4"},
            {"package.preload.m = function(name, extra) return {name, extra} end\n"
             "local a = require('m') local b = require('m')\n"
             "return a[1], a[2], a == b, package.loaded.m == a",
             "m,nil,true,true"},
        });
    // The Lua searcher passes the module name as the chunk's vararg, so name is 'mod'.
    EXPECT_EQ(
        S.run(setup + "local m = require('mod')\nreturn m.v, m.name, package.loaded.mod == m"),
        "42,mod,true");
    EXPECT_EQ(S.run(setup + "return require('a.b')"), "sub");
    EXPECT_EQ(S.run(setup + "return require('quiet'), x_loaded, package.loaded.quiet"),
              "true,true,true");
    // The message lists one line for each place searched: the preload field, then each template of
    // path and cpath with the name filled in.
    EXPECT_EQ(S.run(setup + "return require('nope')"),
              "error: [string \"package.path = '" + d +
                  "/?.lua'...\"]:3: module 'nope' not found:"
                  "\n\tno field package.preload['nope']\n\tno file '" +
                  d + "/nope.lua'\n\tno file '" + d + "/nope.so'");
    // Only the prefix is checked, because the syntax message after the tab is not pinned down
    // here.
    std::string bad = S.run(setup + "return require('bad')");
    EXPECT_EQ(bad.find("error: error loading module 'bad' from file '" + d + "/bad.lua':\n\t"), 0u)
        << bad;
    /* raised from a searcher that require calls: no script position */
    EXPECT_EQ(S.run(setup + "return require('native')"),
              "error: error loading module "
              "'native' from file '" +
                  d +
                  "/native.so':\n\tdynamic libraries not enabled; check "
                  "your Lua installation");
    // loadlib reports failure as nil, a message and "absent" rather than raising an error.
    check(S, {
                 {"return package.loadlib('a', 'b')",
                  "nil,dynamic libraries not enabled; check your Lua installation,absent"},
             });
    // By default searchpath turns each '.' into '/' and returns the first template that names an
    // existing file.
    EXPECT_EQ(S.run("return package.searchpath('a.b', '" + d + "/?.lua')"), d + "/a/b.lua");
    // Here '.' is replaced by '+', so a.b becomes a+b, and every file tried is listed after a
    // newline and a tab.
    EXPECT_EQ(S.run("return package.searchpath('a.b', '" + d + "/?.x;" + d + "/?/y', '.', '+')"),
              "nil,\n\tno file '" + d + "/a+b.x'\n\tno file '" + d + "/a+b/y'");
}

TEST(LibPackage, PathsFromTheEnvironment)
{
    // The versioned variable is read here. The expected path shows ';;' replaced by the default
    // path between the two given entries.
    setenv("LUA_PATH_5_2", "first/?.lua;;last/?.lua", 1);
    // With no LUA_CPATH_5_2 set, LUA_CPATH supplies cpath unchanged.
    setenv("LUA_CPATH", "c/?.so", 1);
    {
        LibState S;
        open(S, "package", luaopen_package);
        EXPECT_EQ(
            S.run("return package.path, package.cpath"),
            "first/?.lua;/usr/local/share/lua/5.2/?.lua;/usr/local/share/lua/5.2/?/init.lua;"
            "/usr/local/lib/lua/5.2/?.lua;/usr/local/lib/lua/5.2/?/init.lua;./?.lua;last/?.lua,"
            "c/?.so");
    }
    {
        LibState S;
        // LUA_NOENV must be in the registry before the library opens. It makes luaopen_package
        // ignore the environment, so cpath gets the default even though LUA_CPATH is still set.
        lua_pushboolean(S.L, 1);
        lua_setfield(S.L, LUA_REGISTRYINDEX, "LUA_NOENV");
        open(S, "package", luaopen_package);
        EXPECT_EQ(S.run("return package.cpath"),
                  "/usr/local/lib/lua/5.2/?.so;/usr/local/lib/lua/5.2/loadall.so;./?.so");
    }
    // The variables belong to the whole process, so they are removed to keep them from reaching
    // later tests.
    unsetenv("LUA_PATH_5_2");
    unsetenv("LUA_CPATH");
}

} // namespace
