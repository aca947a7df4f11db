/*
** The base, coroutine, string, table and traceback functions as the console
** registers them: examples and edge cases, each a snippet and the text of
** its results (or the end of its error message).
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lauxlib.h"
#include "lbudget.h"
#include "lhooks.h"
#include "lualib.h"
#include "test_lib_support.h"

namespace
{

// One snippet and the text its results should print as.
struct Case {
    const char *src;
    const char *expected; /* results joined by ","; "error: X" matches an error ending in X */
};

// Runs each case through S.eval when as_expr is set, which the traces show wraps the snippet in a
// return. Otherwise it uses S.run for whole statements. An "error: " expectation only has to match
// the end of the message, so chunk names and line prefixes need not be spelled out.
void check_cases(LibState &S, const std::vector<Case> &cases, bool as_expr = true)
{
    for (const Case &c : cases) {
        std::string got = as_expr ? S.eval(c.src) : S.run(c.src);
        std::string want = c.expected;
        if (want.compare(0, 7, "error: ") == 0) {
            std::string tail = want.substr(7);
            // The size check must come first: with got shorter than tail the start position
            // underflows, and std::string::compare throws when the start lies past the end.
            bool ok = got.compare(0, 7, "error: ") == 0 && got.size() >= tail.size() &&
                      got.compare(got.size() - tail.size(), tail.size(), tail) == 0;
            EXPECT_TRUE(ok) << c.src << "\n  got:  " << got << "\n  want: ..." << tail;
        } else {
            EXPECT_EQ(got, want) << c.src;
        }
    }
}

// The raw functions bypass __len, __index and __newindex. error_absent and print_absent are unset
// globals that read as nil, so __newindex is nil and tostring gives "nil". A table prints as an
// address beginning "table: 0x".
TEST(LibBase, TypesLengthsAndRawAccess)
{
    LibState S;
    check_cases(
        S, {
               {"type(1), type('s'), type({}), type(nil), type(type), type(true)",
                "number,string,table,nil,function,boolean"},
               {"type()", "error: bad argument #1 to 'type' (value expected)"},
               {"rawlen('hello'), rawlen({1, 2, 3}), rawlen(''), rawlen({})", "5,3,0,0"},
               {"rawlen(setmetatable({1}, {__len = function() return 9 end}))", "1"},
               {"rawlen(5)", "error: bad argument #1 to 'rawlen' (table or string expected)"},
               {"rawequal(1, 1), rawequal('a', 'a'), rawequal({}, {}), rawequal(1, '1')",
                "true,true,false,false"},
               {"rawequal(1)", "error: bad argument #2 to 'rawequal' (value expected)"},
               {"rawget(setmetatable({}, {__index = function() return 1 end}), 'x')", "nil"},
               {"rawget({5, 6}, 2), rawget({a = 'b'}, 'a')", "6,b"},
               {"rawget(1, 2)", "error: bad argument #1 to 'rawget' (table expected, got number)"},
               {"rawget({})", "error: bad argument #2 to 'rawget' (value expected)"},
               {"rawset(setmetatable({}, {__newindex = error_absent}), 'k', 4).k", "4"},
               {"rawset({}, 'k')", "error: bad argument #3 to 'rawset' (value expected)"},
               {"tostring(1.5), tostring(-0.5), tostring(nil), tostring(true), tostring('x')",
                "1.5,-0.5,nil,true,x"},
               {"tostring(setmetatable({}, {__tostring = function() return 'T' end}))", "T"},
               {"tostring()", "error: bad argument #1 to 'tostring' (value expected)"},
               {"sub(tostring({}), 1, 9), sub(tostring(print_absent), 1, 3)", "table: 0x,nil"},
           });
}

// getmetatable returns a __metatable field in place of the real metatable, and that field makes
// setmetatable fail. A nil second argument removes the metatable.
TEST(LibBase, Metatables)
{
    LibState S;
    check_cases(
        S, {
               {"getmetatable({}), getmetatable(1), getmetatable('s')", "nil,nil,nil"},
               {"getmetatable(setmetatable({}, {__metatable = 'locked'}))", "locked"},
               {"getmetatable()", "error: bad argument #1 to 'getmetatable' (value expected)"},
               {"(function() local m = {} return getmetatable(setmetatable({}, m)) == m end)()",
                "true"},
               {"getmetatable(setmetatable(setmetatable({}, {}), nil))", "nil"},
               {"setmetatable({}, 5)",
                "error: bad argument #2 to 'setmetatable' (nil or table expected)"},
               {"setmetatable(5, {})",
                "error: bad argument #1 to 'setmetatable' (table expected, got number)"},
               {"setmetatable(setmetatable({}, {__metatable = 1}), {})",
                "error: cannot change a protected metatable"},
           });
}

// ipairs stops at the first nil, and pairs hands back next with a nil start key. The ipairs
// iterator steps from its control value rounded down, so 1.75 and the numeral '2' continue at 2
// and 3. __pairs is cut to three results and __ipairs padded with nils to three.
TEST(LibBase, NextPairsIpairs)
{
    LibState S;
    check_cases(
        S, {
               {"next({})", "nil"},
               {"next({7})", "1,7"},
               {"next({7, 8}, 1)", "2,8"},
               {"next({7}, 1)", "nil"},
               {"next(1)", "error: bad argument #1 to 'next' (table expected, got number)"},
               {"(function() local s = '' for i, v in ipairs({10, 20, 30, nil, 50}) do "
                "s = s .. i .. '=' .. v .. ';' end return s end)()",
                "1=10;2=20;3=30;"},
               {"(function() local n = 0 for k, v in pairs({1, 2, x = 3}) do n = n + v end "
                "return n end)()",
                "6"},
               {"(function() local f, t, z = ipairs({}) return type(f), z end)()", "function,0"},
               {"(function() local f, t, z = pairs({}) return f == next, z end)()", "true,nil"},
               {"ipairs(nil)", "error: bad argument #1 to 'ipairs' (table expected, got nil)"},
               {"pairs()", "error: bad argument #1 to 'pairs' (table expected, got no value)"},
               /* the iterator reads the integer part of a number or a numeral */
               {"(function() local f = ipairs({}) return f({1, 2, 3}, 1.75) end)()", "2,2"},
               {"(function() local f = ipairs({}) return f({1, 2, 3}, '2') end)()", "3,3"},
               {"(function() local f = ipairs({}) return f({1, 2, 3}, 3) end)()", "nil"},
               {"(function() local f = ipairs({}) return f({}, {}) end)()",
                "error: bad argument #2 to 'f' (number expected, got table)"},
               {"(function() local f = ipairs({}) return f(nil, 0) end)()",
                "error: bad argument #1 to 'f' (table expected, got nil)"},
               /* __pairs gives its first three results, __ipairs likewise */
               {"pairs(setmetatable({}, {__pairs = function(t) return 1, 2, 3, 4 end}))", "1,2,3"},
               {"ipairs(setmetatable({}, {__ipairs = function(t) return 'a' end}))", "a,nil,nil"},
           });
}

// Messages the assert hook received, in order; each case clears it first.
std::vector<std::string> kept;
// A null text is stored as "<cleared>" so it stays distinct from an empty message.
void keep_assert_message(const char *text)
{
    kept.push_back(text ? text : "<cleared>");
}

// The hook fires only when assert fails. It gets the message text, with a number converted as 5
// shows, or "" when no message is given. It gets null when the message is nil or a bad-argument
// error replaces it.
TEST(LibBase, AssertKeepsItsMessageForTheReport)
{
    LibState S;
    zb_hooks.assert_message = keep_assert_message;
    struct {
        const char *src;
        const char *result;
        const char *kept; /* null: the hook is not called */
    } cases[] = {
        {"assert(1, 2, 3)", "1,2,3", nullptr},
        {"assert(false, 'boom')", "error: [string \"return assert(false, 'boom')\"]:1: boom",
         "boom"},
        {"assert(nil)", "error: [string \"return assert(nil)\"]:1: assertion failed!", ""},
        {"assert(false, nil)", "error: [string \"return assert(false, nil)\"]:1: assertion failed!",
         "<cleared>"},
        {"assert(false, 5)", "error: [string \"return assert(false, 5)\"]:1: 5", "5"},
        {"assert(false, {})",
         "error: [string \"return assert(false, {})\"]:1: bad argument #2 to 'assert' (string "
         "expected, got table)",
         "<cleared>"},
    };
    for (const auto &c : cases) {
        kept.clear();
        EXPECT_EQ(S.eval(c.src), c.result) << c.src;
        if (c.kept) {
            ASSERT_EQ(kept.size(), 1u) << c.src;
            EXPECT_EQ(kept[0], c.kept) << c.src;
        } else {
            EXPECT_TRUE(kept.empty()) << c.src;
        }
    }
    // zb_hooks is shared by every test, so the hook installed here is removed before others run.
    zb_hooks_reset();
}

// Values pass both ways through resume and yield. A coroutine reports running from inside itself
// and normal while it has resumed another. The expected texts fix where the "corolib: " prefix
// appears: on resuming one that returned normally, but not one that died by error or one already
// running. The snippets are statements, so as_expr is false.
TEST(LibCoroutine, ResumeStatusAndMessages)
{
    LibState S;
    check_cases(
        S,
        {
            {"local co = cocreate(function(a, b) local c = yield(a + b) return c * 2 end) "
             "local r = pack(coresume(co, 1, 2)) local s = costatus(co) "
             "local r2 = pack(coresume(co, 5)) "
             "return r[1], r[2], s, r2[1], r2[2], costatus(co)",
             "true,3,suspended,true,10,dead"},
            {"local co = cocreate(function() end) return costatus(co)", "suspended"},
            {"local co = cocreate(function() end) coresume(co) return coresume(co)",
             "false,corolib: cannot resume dead coroutine"},
            {"local co = cocreate(function() local x = nil return x.y end) "
             "local ok, m = coresume(co) local ok2, m2 = coresume(co) "
             "return ok, m, costatus(co), ok2, m2",
             "false,attempt to index local 'x' (a nil value),dead,false,cannot resume dead "
             "coroutine"},
            {"local co co = cocreate(function() return costatus(co) end) return coresume(co)",
             "true,running"},
            {"local outer outer = cocreate(function() local inner = cocreate(function() "
             "return costatus(outer) end) return coresume(inner) end) return coresume(outer)",
             "true,true,normal"},
            {"local co co = cocreate(function() return coresume(co) end) return coresume(co)",
             "true,false,cannot resume non-suspended coroutine"},
            {"return cocreate(1)",
             "error: bad argument #1 to 'cocreate' (function expected, got number)"},
            {"return coresume(1)", "error: bad argument #1 to 'coresume' (coroutine expected)"},
            {"return costatus({})", "error: bad argument #1 to 'costatus' (coroutine expected)"},
            {"return yield(1)", "error: attempt to yield from outside a coroutine"},
        },
        false);
}

/* a resume whose values the other stack cannot hold is refused, and both
   threads are left as they were: the resumer recurses until its stack is
   almost full, the resumed coroutine likewise */
TEST(LibCoroutine, ResumeRefusesWhatAStackCannotHold)
{
    LibState S;
    // In the first case each level of deep passes 4000 values down until a coroutine's 32000
    // results are refused, after which that coroutine is dead. In the second the coroutine
    // recurses 4000 values per level and yields each time until the 32000 arguments are refused.
    // It stays suspended, so setting stop lets it return 'back'.
    check_cases(S,
                {
                    {"local t = {} for i = 1, 32000 do t[i] = i end\n"
                     "local function deep(...)\n"
                     "  local co = cocreate(function() return unpack(t) end)\n"
                     "  local ok, m = coresume(co)\n"
                     "  if not ok then return m, costatus(co), coresume(co) end\n"
                     "  local a, b, c, d = deep(...) return a, b, c, d\n"
                     "end\n"
                     "return deep(unpack(t, 1, 4000))",
                     "corolib: too many results to resume,dead,false,corolib: cannot resume dead "
                     "coroutine"},
                    {"local t = {} for i = 1, 32000 do t[i] = i end\n"
                     "local stop\n"
                     "local co = cocreate(function()\n"
                     "  local function d(...) yield() if stop then return 'back' end\n"
                     "    local a = d(...) return a end\n"
                     "  return d(unpack(t, 1, 4000))\n"
                     "end)\n"
                     "local ok, e repeat ok, e = coresume(co, unpack(t)) until not ok\n"
                     "local s = costatus(co) stop = true\n"
                     "return ok, e, s, coresume(co)",
                     "false,corolib: too many arguments to resume,suspended,true,back"},
                },
                false);
}

/* the outer program runs as a thread; a small budget interrupts the inner
   coroutine's loop, which comes back as true alone and stays suspended */
TEST(LibCoroutine, BudgetInterruptedCoroutineIsSuspended)
{
    LibState S;
    lua_State *L = S.L;
    // The snippet runs on its own thread so that budget interrupts reach this loop as LUA_YIELD
    // from lua_resume; lua_newthread leaves T on L's stack, which keeps it alive.
    lua_State *T = lua_newthread(L);
    const char *src = "local co = cocreate(function() local s = 0 for i = 1, 5000 do s = s + i end "
                      "return 'finished' end) "
                      "r = pack(coresume(co)) st = costatus(co) "
                      "while costatus(co) == 'suspended' do last = pack(coresume(co)) end";
    ASSERT_EQ(luaL_loadstring(T, src), LUA_OK);
    // The budget is reset and each slice capped at 2000, small enough that the run takes more than
    // the two slices the later check requires.
    lua_reset_cpu_cycles();
    lua_set_cpu_cycles_slice_max(2000);
    lua_cpu_prepare_for_resume();
    int status;
    int slices = 0;
    // Each LUA_YIELD ends a slice. T's stack is emptied and the same preparation runs before the
    // next resume, and the 1000-slice limit stops an endless run from hanging the test.
    while ((status = lua_resume(T, L, 0)) == LUA_YIELD && slices < 1000) {
        lua_settop(T, 0);
        lua_cpu_prepare_for_slice();
        lua_cpu_prepare_for_resume();
        slices++;
    }
    // The cap is lifted again so the evaluations that follow on S are not interrupted.
    lua_set_cpu_cycles_slice_max(INT32_MAX);
    ASSERT_EQ(status, LUA_OK);
    EXPECT_GT(slices, 2);
    // An interrupted coresume returns true alone, so n is 1, and it leaves the coroutine
    // suspended; only the last resume carries 'finished'.
    EXPECT_EQ(S.eval("r.n, r[1], st"), "1,true,suspended");
    EXPECT_EQ(S.eval("last.n, last[1], last[2]"), "2,true,finished");
}

// Indices round down, so 2.9 gives 2 and -1.5 gives -2, which yields "lo". Negative indices count
// from the end, while 0 and out-of-range bounds are clamped. A start after the end gives "",
// numbers are converted to strings, and embedded NULs are kept.
TEST(LibString, Sub)
{
    LibState S;
    check_cases(
        S,
        {
            {"sub('hello', 2)", "ello"},
            {"sub('hello', 2, 3)", "el"},
            {"sub('hello', -3)", "llo"},
            {"sub('hello', 0)", "hello"},
            {"'[' .. sub('hello', 4, 2) .. ']'", "[]"},
            {"sub('hello', 2.9)", "ello"},
            {"sub('hello', -1.5)", "lo"},
            {"sub(12345, 2, 3)", "23"},
            {"sub(1.5, 2)", ".5"},
            {"sub('hello', -100, 2)", "he"},
            {"sub('hello', 3, 100)", "llo"},
            {"sub('hello', 2, nil)", "ello"},
            {"sub('hello', '2', '-2')", "ell"},
            {"sub('a\\0b', 2, 3) == '\\0b'", "true"},
            {"'[' .. sub('', 1) .. ']'", "[]"},
            {"sub('hello')", "error: bad argument #2 to 'sub' (number expected, got no value)"},
            {"sub({}, 1)", "error: bad argument #1 to 'sub' (string expected, got table)"},
            {"sub('hello', 1, {})", "error: bad argument #3 to 'sub' (number expected, got table)"},
        });
}

// pack records the argument count in n, holes included. unpack takes its default end from __len
// but reads elements without __index, so that case gives nil,nil. Bounds round down, a nil start
// means 1 and an empty range gives no values.
TEST(LibTable, PackAndUnpack)
{
    LibState S;
    check_cases(
        S,
        {
            {"pack(1, nil, 3).n, pack(1, nil, 3)[1], pack(1, nil, 3)[3]", "3,1,3"},
            {"pack(1, nil, 3)[2]", "nil"},
            {"pack().n, next(pack(), 'n')", "0,nil"},
            {"rawlen(pack(4, 5, 6, 7))", "4"},
            {"unpack({1, 2, 3})", "1,2,3"},
            {"unpack({1, 2, 3}, 2)", "2,3"},
            {"pack(unpack({1, 2, 3}, 3, 2)).n", "0"},
            {"unpack({}, 1, 2)", "nil,nil"},
            {"unpack({1, 2, 3}, -1, 1)", "nil,nil,1"},
            {"unpack({1, 2, 3}, 1.5, 2.5)", "1,2"},
            {"unpack({1, 2, 3}, nil, 2)", "1,2"},
            {"unpack(setmetatable({}, {__len = function() return 2 end, "
             "__index = function() return 'x' end}))",
             "nil,nil"},
            {"unpack(setmetatable({5, 6, 7}, {__len = function() return 2 end}))", "5,6"},
            {"unpack(setmetatable({}, {__len = function() return 'x' end}))",
             "error: object length is not a number"},
            {"unpack(1)", "error: bad argument #1 to 'unpack' (table expected, got number)"},
            {"unpack({}, 'a')", "error: bad argument #2 to 'unpack' (number expected, got string)"},
        });
}

// trace returns a table message unchanged and gives only the header when the level lies past the
// stack. With a thread first, it traces that thread's stack.
TEST(LibDebug, Traceback)
{
    LibState S;
    check_cases(
        S,
        {
            {"trace()", "stack traceback:\n\t[string \"return trace()\"]:1: in main chunk"},
            {"trace('boom')",
             "boom\nstack traceback:\n\t[string \"return trace('boom')\"]:1: in main "
             "chunk"},
            {"trace(12)", "12\nstack traceback:\n\t[string \"return trace(12)\"]:1: in main chunk"},
            {"trace(nil, 5)", "stack traceback:"},
            {"(function() local t = {} return trace(t) == t end)()", "true"},
            {"trace('m', {})", "error: bad argument #2 to 'trace' (number expected, got table)"},
        });
    /* lines as whole numbers, named functions, another thread's stack */
    EXPECT_EQ(S.run("local function inner()\n return trace('x')\nend\nlocal r = inner()\nreturn r"),
              "x\nstack traceback:\n\t[string \"local function inner()...\"]:2: in function "
              "'inner'\n\t[string \"local function inner()...\"]:4: in main chunk");
    // Both levels must give the same text, since 2.9 rounds down to 2 and level 2 skips f's own
    // frame.
    for (const char *level : {"2", "2.9"})
        EXPECT_EQ(S.run(std::string("local function f()\n return trace('m', ") + level +
                        ")\nend\nlocal r = f()\nreturn r"),
                  "m\nstack traceback:\n\t[string \"local function f()...\"]:4: in main chunk")
            << level;
    // A suspended coroutine's trace starts at the C function yield, and level 1 in the next case
    // drops that frame.
    EXPECT_EQ(
        S.run("local co = cocreate(function()\n yield()\nend)\ncoresume(co)\nreturn trace(co)"),
        "stack traceback:\n\t[C]: in function 'yield'\n\t[string \"local co = "
        "cocreate(function()...\"]:2: in function <[string \"local co = "
        "cocreate(function()...\"]:1>");
    EXPECT_EQ(
        S.run("local co = cocreate(function()\n yield()\nend)\ncoresume(co)\nreturn trace(co, 'm', "
              "1)"),
        "m\nstack traceback:\n\t[string \"local co = cocreate(function()...\"]:2: in function "
        "<[string \"local co = cocreate(function()...\"]:1>");
}

// luaL_openlibs adds no globals, not even _G or _VERSION, yet leaves a _PRELOAD table in the
// registry. Strings get no indexing, so a method call on one fails.
TEST(LibInit, OpenlibsOpensNothing)
{
    LibState S;
    luaL_openlibs(S.L);
    EXPECT_EQ(S.eval("string, table, math, os, io, coroutine, bit32, debug, package, _G, _VERSION"),
              "nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil");
    lua_getfield(S.L, LUA_REGISTRYINDEX, "_PRELOAD");
    EXPECT_TRUE(lua_istable(S.L, -1));
    lua_pop(S.L, 1);
    EXPECT_EQ(S.run("local s = 'x' return s:sub(1)"),
              "error: attempt to index local 's' (a string value)");
}

} // namespace
