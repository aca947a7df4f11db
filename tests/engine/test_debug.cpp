/*
** Debug information: function names from the calling instruction (the
** console's operators included), source and line facts, locals, hooks, and
** the stack of a thread suspended by the budget or by a yield.
*/
#include <gtest/gtest.h>

#include <string>

#include "ldebug.h"
#include "lhooks.h"
#include "lvm.h"
#include "test_api_support.h"

namespace
{

/* myname(): "namewhat:name" of the function that called it */
int native_myname(lua_State *L)
{
    // Level 0 is myname itself and level 1 its caller; "n" names the caller as its own caller's
    // instruction saw it. With no level 1 it returns no results.
    lua_Debug ar;
    if (!lua_getstack(L, 1, &ar))
        return 0;
    lua_getinfo(L, "n", &ar);
    lua_pushfstring(L, "%s:%s", ar.namewhat, ar.name ? ar.name : "nil");
    return 1;
}

/* facts(f): what, short source, first and last line, upvalues, parameters, vararg */
int native_facts(lua_State *L)
{
    lua_Debug ar;
    lua_settop(L, 1);
    // '>' takes the function from the top, which lua_settop(L, 1) makes the argument, and pops it.
    // Each count is multiplied by 65536, and the tests expect the plain count: linedefined 2 is
    // passed as 131072 and appears as 2.
    lua_getinfo(L, ">Su", &ar);
    lua_pushfstring(L, "%s|%s|%d|%d|%d|%d|%d", ar.what, ar.short_src, ar.linedefined * 65536,
                    ar.lastlinedefined * 65536, ar.nups * 65536, ar.nparams * 65536,
                    ar.isvararg * 65536);
    return 1;
}

/* lines(f): the table of the function's active lines */
int native_lines(lua_State *L)
{
    lua_Debug ar;
    lua_settop(L, 1);
    // '>' pops the argument and "L" pushes the table of active lines, so that table is the one
    // result.
    lua_getinfo(L, ">L", &ar);
    return 1;
}

/* localnames(): the caller's locals 1, 2, ... then its extra arguments -1, -2, ... */
int native_localnames(lua_State *L)
{
    lua_Debug ar;
    lua_getstack(L, 1, &ar);
    std::string out;
    const char *name;
    // Positive indices walk the active locals until lua_getlocal returns NULL, and negative ones
    // walk the extra arguments. Each step pops two values, the local pushed by lua_getlocal and
    // the string luaL_tolstring pushed; the name is copied before the pop.
    for (int n = 1; (name = lua_getlocal(L, &ar, n)) != NULL; n++) {
        out += std::string(name) + "=" + luaL_tolstring(L, -1, NULL) + " ";
        lua_pop(L, 2);
    }
    for (int n = -1; (name = lua_getlocal(L, &ar, n)) != NULL; n--) {
        out += std::string(name) + "=" + luaL_tolstring(L, -1, NULL) + " ";
        lua_pop(L, 2);
    }
    lua_pushstring(L, out.c_str());
    return 1;
}

/* setlocal1(v): the caller's first local := v */
int native_setlocal1(lua_State *L)
{
    lua_Debug ar;
    lua_getstack(L, 1, &ar);
    // Trims the stack to v, which lua_setlocal pops into the caller's first local; the local's
    // name is returned as the result.
    lua_settop(L, 1);
    lua_pushstring(L, lua_setlocal(L, &ar, 1));
    return 1;
}

// Registers the debug natives as globals on top of the ScriptTest state.
class Debug : public ScriptTest
{
  protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        lua_register(L, "myname", native_myname);
        lua_register(L, "facts", native_facts);
        lua_register(L, "lines", native_lines);
        lua_register(L, "localnames", native_localnames);
        lua_register(L, "setlocal1", native_setlocal1);
    }
};

// Each snippet stores the name in the global r and gets "return r" appended. A call through __call
// is named after the called value, hence "local:t".
TEST_F(Debug, NamesFromTheCallingInstruction)
{
    struct Case {
        const char *src; /* sets r */
        const char *name;
    } cases[] = {
        {"function gf() local n = myname() return n end r = gf()", "global:gf"},
        {"local function lf() local n = myname() return n end r = lf()", "local:lf"},
        {"local o = {} function o:m() local n = myname() return n end r = o:m()", "method:m"},
        {"local o = {} o.fld = function() local n = myname() return n end r = o.fld()",
         "field:fld"},
        {"local uf = function() local n = myname() return n end\n"
         "local function g() local x = uf() return x end r = g()",
         "upvalue:uf"},
        {"local function it(s, i) if not i then local n = myname() return n end end\n"
         "for k in it do r = k end",
         "for iterator:for iterator"},
        /* a tail call leaves no caller to name it */
        {"local function tc() local n = myname() return n end\n"
         "local function w() return tc() end r = w()",
         ":nil"},
        {"local t = setmt({}, {__call = function() local n = myname() return n end}) r = t()",
         "local:t"},
    };
    // The stack is cleared after each case so values() sees only the next case's results.
    for (const Case &c : cases) {
        ASSERT_EQ(run(std::string(c.src) + " return r"), "") << c.src;
        EXPECT_EQ(values(), c.name) << c.src;
        lua_settop(L, 0);
    }
}

// One function, mm, serves as the metamethod for every event and stores myname() in the global r.
// Each case then fires one operator, the console's own ones included, and must be named
// "metamethod:" plus its event. The last case assigns to a global instead of a local.
TEST_F(Debug, MetamethodNamesOfEveryOperator)
{
    ASSERT_EQ(run("local function mm() r = myname() return 0 end\n"
                  "mt = {}\n"
                  "local ev = {'__index', '__newindex', '__eq', '__lt', '__le', '__len',\n"
                  "  '__concat', '__add', '__sub', '__mul', '__div', '__mod', '__pow', '__and',\n"
                  "  '__or', '__xor', '__shl', '__shr', '__lshr', '__rotl', '__rotr', '__not',\n"
                  "  '__idiv', '__peek', '__peek2', '__peek4', '__unm'}\n"
                  "for i = 1, #ev do mt[ev[i]] = mm end\n"
                  "t = setmt({}, mt) u = setmt({}, mt)"),
              "");
    struct Case {
        const char *expr;
        const char *event;
    } cases[] = {
        {"local x = t.k", "__index"},       {"t.k = 1", "__newindex"},
        {"local x = t == u", "__eq"},       {"local x = t < u", "__lt"},
        {"local x = t <= u", "__le"},       {"local x = #t", "__len"},
        {"local x = t .. 'a'", "__concat"}, {"local x = t + 1", "__add"},
        {"local x = 1 - t", "__sub"},       {"local x = t * 2", "__mul"},
        {"local x = t / 2", "__div"},       {"local x = t % 2", "__mod"},
        {"local x = t ^ 2", "__pow"},       {"local x = t & 1", "__and"},
        {"local x = t | 1", "__or"},        {"local x = t ^^ 1", "__xor"},
        {"local x = t << 1", "__shl"},      {"local x = t >> 1", "__shr"},
        {"local x = t >>> 1", "__lshr"},    {"local x = t <<> 1", "__rotl"},
        {"local x = t >>< 1", "__rotr"},    {"local x = ~t", "__not"},
        {"local x = t \\ 2", "__idiv"},     {"local x = @t", "__peek"},
        {"local x = %t", "__peek2"},        {"local x = $t", "__peek4"},
        {"local x = -t", "__unm"},          {"x = t.k", "__index"},
    };
    for (const Case &c : cases) {
        lua_settop(L, 0);
        ASSERT_EQ(run(std::string(c.expr) + " return r"), "") << c.expr;
        EXPECT_EQ(values(), std::string("metamethod:") + c.event) << c.expr;
    }
}

TEST_F(Debug, FunctionFacts)
{
    // f captures a and b as upvalues, so nups is 2; v is vararg. For a native function linedefined
    // is -1 and isvararg is 1. The short source shows the first line followed by "..." because the
    // chunk has more lines.
    ASSERT_EQ(run("local a, b = 1, 2\n"
                  "local function f(x, y)\n"
                  "  return a + b\n"
                  "end\n"
                  "local function v(...) end\n"
                  "return facts(f), facts(v), facts(facts)"),
              "");
    EXPECT_EQ(values(), "Lua|[string \"local a, b = 1, 2...\"]|2|4|2|2|0,"
                        "Lua|[string \"local a, b = 1, 2...\"]|5|5|0|0|1,"
                        "C|[C]|-1|-1|0|0|1");
    lua_settop(L, 0);
    // A chunk that is loaded but not called sits on top; ">S" reports it as "main", with the
    // loaded text itself as its source.
    ASSERT_EQ(luaL_loadstring(L, "return 1"), LUA_OK);
    lua_Debug ar;
    lua_getinfo(L, ">S", &ar);
    EXPECT_STREQ(ar.what, "main");
    EXPECT_STREQ(ar.source, "return 1");
    EXPECT_EQ(ar.linedefined, 0);
}

TEST_F(Debug, ActiveLinesAreKeyedByNumber)
{
    ASSERT_EQ(run("local function f()\n"
                  "  local a = 1\n"
                  "  return a\n"
                  "end\n"
                  "local t = lines(f)\n"
                  "return t[1], t[2], t[3], t[4], t[5]"),
              "");
    EXPECT_EQ(values(), "nil,true,true,true,nil");
}

// In g, tmp's block has ended and s is not yet active during the call, so only a, b and c appear
// before the two varargs.
TEST_F(Debug, LocalsTemporariesAndVarargs)
{
    ASSERT_EQ(run("local function g(a, b, ...)\n"
                  "  local c = a + b\n"
                  "  do local tmp = 5 end\n"
                  "  local s = localnames()\n"
                  "  return s\n"
                  "end\n"
                  "return g(1, 2, 'x', 'y')"),
              "");
    EXPECT_EQ(values(), "a=1 b=2 c=3 (*vararg)=x (*vararg)=y ");
    lua_settop(L, 0);
    /* a value being built is a temporary of its function */
    ASSERT_EQ(run("local function h(p)\n"
                  "  local t = {p, localnames()}\n"
                  "  return t[2]\n"
                  "end\n"
                  "return h(7)"),
              "");
    // Only the first 18 characters are compared; the rest is the table's text, which holds an
    // address.
    EXPECT_EQ(values().substr(0, 18), "p=7 (*temporary)=t");
    lua_settop(L, 0);
    // setlocal1 stores q + 1 = 2 into q and returns the name "q".
    ASSERT_EQ(run("local function k(q) local old = setlocal1(q + 1) return q, old end return k(1)"),
              "");
    EXPECT_EQ(values(), "2,q");
    /* the parameters of a function that is not running */
    lua_settop(L, 0);
    // With a NULL lua_Debug, lua_getlocal names the parameters of the function on top of the
    // stack, and only those; a third index gives NULL.
    ASSERT_EQ(luaL_loadstring(L, "local function f(first, second) end return f"), LUA_OK);
    lua_call(L, 0, 1);
    EXPECT_STREQ(lua_getlocal(L, NULL, 1), "first");
    EXPECT_STREQ(lua_getlocal(L, NULL, 2), "second");
    EXPECT_EQ(lua_getlocal(L, NULL, 3), nullptr);
}

// The counts live in a global because count_hook receives no user data; the test resets them
// before installing the hook.
struct HookCounts {
    int calls, tailcalls, returns;
};
HookCounts hook_counts;

void count_hook(lua_State *, lua_Debug *ar)
{
    if (ar->event == LUA_HOOKCALL)
        hook_counts.calls++;
    else if (ar->event == LUA_HOOKTAILCALL)
        hook_counts.tailcalls++;
    else if (ar->event == LUA_HOOKRET)
        hook_counts.returns++;
}

TEST_F(Debug, CallAndReturnHooks)
{
    hook_counts = HookCounts{0, 0, 0};
    // count_hook ignores line events, so only call, tail call and return events are counted.
    lua_sethook(L, count_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE, 0);
    EXPECT_EQ(lua_gethook(L), count_hook);
    EXPECT_EQ(lua_gethookmask(L), LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE);
    ASSERT_EQ(run("local function f() return 1 end\n"
                  "local function g() return f() end\n"
                  "local x = g() x = f() return x"),
              "");
    // The hook is removed before checking, so the checks themselves add no events and the mask
    // reads 0.
    lua_sethook(L, NULL, 0, 0);
    /* main chunk, g, f by a tail call, f; the line hooks never fire */
    EXPECT_EQ(hook_counts.calls, 3);
    EXPECT_EQ(hook_counts.tailcalls, 1);
    EXPECT_EQ(hook_counts.returns, 3);
    EXPECT_EQ(lua_gethookmask(L), 0);
}

/* a thread stopped by the budget or by a yield still shows its real stack */
TEST_F(Debug, StackOfASuspendedThread)
{
    lua_State *co = thread("local function spin()\n"
                           "  local s = 0\n"
                           "  for i = 1, 1000 do s = s + i end\n"
                           "  return s\n"
                           "end\n"
                           "local r = spin()\n"
                           "yield(r)\n"
                           "return r\n");
    lua_set_cpu_cycles_slice_max(60);
    lua_reset_cpu_cycles();
    ASSERT_EQ(lua_resume(co, L, 0), LUA_YIELD);
    ASSERT_TRUE(lua_cpu_interrupted(co));
    luaL_traceback(L, co, "interrupted", 0);
    EXPECT_STREQ(lua_tostring(L, -1),
                 "interrupted\n"
                 "stack traceback:\n"
                 "\t[string \"local function spin()...\"]:3: in function 'spin'\n"
                 "\t[string \"local function spin()...\"]:6: in main chunk");
    lua_Debug ar;
    ASSERT_EQ(lua_getstack(co, 0, &ar), 1);
    lua_getinfo(co, "Slf", &ar);
    EXPECT_STREQ(ar.what, "Lua");
    EXPECT_EQ(ar.currentline, 3);
    EXPECT_EQ(lua_type(co, -1), LUA_TFUNCTION);
    lua_pop(co, 1);
    EXPECT_EQ(lua_gettop(co), 0);
    lua_set_cpu_cycles_slice_max(INT32_MAX);
    lua_cpu_prepare_for_slice();
    /* on to the genuine yield */
    ASSERT_EQ(lua_resume(co, L, 0), LUA_YIELD);
    EXPECT_FALSE(lua_cpu_interrupted(co));
    luaL_traceback(L, co, NULL, 0);
    EXPECT_STREQ(lua_tostring(L, -1), "stack traceback:\n"
                                      "\t[C]: in function 'yield'\n"
                                      "\t[string \"local function spin()...\"]:7: in main chunk");
    ASSERT_EQ(lua_resume(co, L, 0), LUA_OK);
}

/* program lines map to code tabs through the runtime's hook, in 16.16 */
TEST_F(Debug, TabAndLineOfAProgramLine)
{
    zb_hooks.find_tab_line = [](int line, int *tab) {
        *tab = line / 100;
        return line % 100;
    };
    EXPECT_EQ(get_zorbel_line(315), 15 << 16);
    EXPECT_EQ(get_zorbel_tab(315), 3 << 16);
    zb_hooks_reset();
    EXPECT_EQ(get_zorbel_line(315), 315 << 16);
    EXPECT_EQ(get_zorbel_tab(315), 0);
}
} // namespace
