/*
** Coroutines through the native interface: the resume and yield rules and
** messages, resetting a thread, yields through lua_pcallk with errors
** recovered after the resume, and runs interrupted by the budget at every
** point that resume transparently.
*/
#include <gtest/gtest.h>

#include <string>

#include "lvm.h"
#include "test_api_support.h"

namespace
{

/* callnok(f): calls f with no continuation, so f may not yield */
int native_callnok(lua_State *L)
{
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

/* get(t, k): t[k] from native code, with no continuation */
int native_get(lua_State *L)
{
    lua_settop(L, 2);
    lua_gettable(L, 1);
    return 1;
}

/* callk(f, ...): calls f with a continuation, which reports its context and
   status ahead of f's results */
int callk_finish(lua_State *L)
{
    int ctx = 0;
    int status = lua_getctx(L, &ctx);
    lua_pushunsigned(L, (lua_Unsigned)ctx);
    lua_insert(L, 1);
    lua_pushunsigned(L, (lua_Unsigned)status);
    lua_insert(L, 2);
    return lua_gettop(L);
}

int native_callk(lua_State *L)
{
    lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 17, callk_finish);
    return callk_finish(L);
}

class Coro : public ScriptTest
{
  protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        lua_register(L, "callnok", native_callnok);
        lua_register(L, "get", native_get);
        lua_register(L, "callk", native_callk);
    }
};

TEST_F(Coro, ResumeAndYieldMessages)
{
    struct Case {
        const char *src;
        const char *result;
    } cases[] = {
        {"local co = cocreate(function(a) local b = yield(a + 1) return b * 2 end)\n"
         "local _, x = coresume(co, 1) local _, y = coresume(co, 10)\n"
         "local ok, e = coresume(co) return x, y, ok, e, costatus(co)",
         "2,20,false,cannot resume dead coroutine,dead"},
        {"local co co = cocreate(function() return coresume(co) end) return coresume(co)",
         "true,false,cannot resume non-suspended coroutine"},
        {"local co = cocreate(function() raise('oops') end)\n"
         "local ok, e = coresume(co) local ok2, e2 = coresume(co) return ok, e, ok2, e2",
         "false,oops,false,cannot resume dead coroutine"},
        {"return pcall(yield, 1)", "false,attempt to yield from outside a coroutine"},
        {"local co = cocreate(function() callnok(yield, 1) end) return coresume(co)",
         "false,attempt to yield across a C-call boundary"},
        /* a metamethod called from native code may not yield either */
        {"local co = cocreate(function() return get(setmt({}, {__index = function() "
         "yield() end}), 1) end) return coresume(co)",
         "false,attempt to yield across a C-call boundary"},
        /* a yield with no values, a yield of several */
        {"local co = cocreate(function() yield() yield(1, 2, 3) return 'end' end)\n"
         "local a, b = coresume(co) local c, d, e, f = coresume(co) local g, h = coresume(co)\n"
         "return a, b, c, d, e, f, g, h",
         "true,nil,true,1,2,3,true,end"},
    };
    for (const Case &c : cases) {
        lua_settop(L, 0);
        std::string e = run(c.src);
        EXPECT_EQ(e.empty() ? values() : e, c.result) << c.src;
    }
}

TEST_F(Coro, NestedResumesHitTheNativeCallLimit)
{
    const char *src = "local depth = 0\n"
                      "local function nest()\n"
                      "  depth = depth + 1\n"
                      "  local co = cocreate(nest)\n"
                      "  local ok, e = coresume(co)\n"
                      "  if ok == false then msg = e end\n"
                      "end\n"
                      "nest() return msg, depth < 200";
    EXPECT_EQ(run(src), "");
    EXPECT_EQ(values(), "C stack overflow,true");
}

TEST_F(Coro, ResetCallStateStartsAFreshFunction)
{
    lua_State *co = thread("raise('first dies')");
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(co, -1), "first dies");
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(co, -1), "cannot resume dead coroutine");
    lua_reset_call_state_zorbel(co);
    EXPECT_EQ(lua_status(co), LUA_OK);
    ASSERT_EQ(luaL_loadstring(co, "local a = yield(5) return a + 1"), LUA_OK);
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_YIELD);
    EXPECT_EQ(lua_tonumber(co, -1), 5 << 16);
    /* a suspended thread can be reset as well */
    lua_reset_call_state_zorbel(co);
    ASSERT_EQ(luaL_loadstring(co, "return 'second'"), LUA_OK);
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(co, -1), "second");
}

/* a yield inside a protected call comes back into it, and an error raised
   after the resume is caught by that call's continuation */
TEST_F(Coro, ProtectedCallsAcrossYields)
{
    const char *src =
        "local co = cocreate(function(a)\n"
        "  local ok, e = pcall(function(x) local y = yield(x + 1) raise('after ' .. y) end, a)\n"
        "  local ok2, v = pcall(function() return yield('again') end)\n"
        "  return ok, e, ok2, v\n"
        "end)\n"
        "local _, first = coresume(co, 1)\n"
        "local _, second = coresume(co, 'resume')\n"
        "return first, second, coresume(co, 'last')";
    EXPECT_EQ(run(src), "");
    EXPECT_EQ(values(), "2,again,true,false,after resume,true,last");
}

/* a call with a continuation goes on in the continuation after a yield */
TEST_F(Coro, CallContinuations)
{
    const char *src = "local co = cocreate(function()\n"
                      "  return callk(function(a) local b = yield(a) return a + b, 'r' end, 5)\n"
                      "end)\n"
                      "local _, y = coresume(co)\n"
                      "return y, coresume(co, 2)";
    EXPECT_EQ(run(src), "");
    /* ctx 17 and status 1 (resumed after a yield) ahead of the results */
    EXPECT_EQ(values(), "5,true,17,1,7,r");
    lua_settop(L, 0);
    /* without a yield the native function goes on by itself: status 0 */
    EXPECT_EQ(run("return callk(function() return 1 end)"), "");
    EXPECT_EQ(values(), "0,0,1");
}

/* Runs body (which returns a string) in a thread: once uninterrupted, then
   for every slice maximum from 1 to maxslice, resuming after each budget
   yield with a stray argument; every run must give the same string. */
class CoroBudget : public Coro
{
  protected:
    std::string drive(const char *body, int slice, int *yields)
    {
        lua_set_cpu_cycles_slice_max(slice);
        lua_reset_cpu_cycles();
        lua_State *co = thread(body);
        int status;
        *yields = 0;
        for (;;) {
            lua_cpu_prepare_for_slice();
            lua_cpu_prepare_for_resume();
            status = lua_resume(co, L, (*yields > 0) ? 1 : 0);
            if (status != LUA_YIELD)
                break;
            EXPECT_TRUE(lua_cpu_interrupted(co));
            EXPECT_EQ(lua_gettop(co), 0); /* a budget yield leaves no values */
            /* handed to the next resume, to be dropped; the yield left the
               thread's stack full to its frame's top */
            if (!lua_checkstack(co, 1))
                return "no room for a value to resume with";
            lua_pushliteral(co, "stray");
            if (++*yields > 200000)
                return "too many yields";
        }
        if (status != LUA_OK)
            return std::string("error: ") + lua_tostring(co, -1);
        EXPECT_EQ(lua_gettop(co), 1);
        return lua_tostring(co, -1) ? lua_tostring(co, -1) : "(no string)";
    }
};

const char *const nested_program =
    "log = ''\n"
    "local function res(co, a)\n"
    "  local ok, v = coresume(co, a)\n"
    "  while interrupted(co) do ok, v = coresume(co) end\n"
    "  return ok, v\n"
    "end\n"
    "local function inner(a)\n"
    "  local s = 0\n"
    "  for i = 1, 20 do s = s + i * a end\n"
    "  local b = yield(s)\n"
    "  local ok, e = pcall(function(x)\n"
    "    local t = setmt({}, {__add = function(p, q) return x + q end,\n"
    "                         __concat = function(p, q) return 'c' .. q end})\n"
    "    yield(t + 1)\n"
    "    raise(t .. x)\n"
    "  end, b)\n"
    "  return e\n"
    "end\n"
    "local function outer(a)\n"
    "  local co = cocreate(inner)\n"
    "  local ok, v = res(co, a) log = log .. v .. ','\n"
    "  ok, v = res(co, 3) log = log .. v .. ','\n"
    "  ok, v = res(co, nil) log = log .. v .. ','\n"
    "  local t = {}\n"
    "  for k = 1, 3 do t[k] = k * 11 end\n"
    "  local sum = 0\n"
    "  local function iter(s, i) if i < 3 then return i + 1, t[i + 1] end end\n"
    "  for i, v in iter, nil, 0 do sum = sum + v end\n"
    "  local v2 = yield(sum)\n"
    "  return v2 * 2\n"
    "end\n"
    "local co = cocreate(outer)\n"
    "local ok, v = res(co, 2) log = log .. v .. ','\n"
    "ok, v = res(co, 21) log = log .. v\n"
    "local e = cocreate(function() local q = nil return q.field end)\n"
    "ok, v = res(e) log = log .. ',' .. v\n"
    "return log\n";

TEST_F(CoroBudget, InterruptedEverywhereResumesTransparently)
{
    int yields;
    std::string whole = drive(nested_program, INT32_MAX, &yields);
    ASSERT_EQ(whole, "420,4,c3,66,42,attempt to index local 'q' (a nil value)");
    EXPECT_EQ(yields, 0);
    for (int slice = 1; slice <= 400; slice++) {
        std::string got = drive(nested_program, slice, &yields);
        ASSERT_EQ(got, whole) << "slice " << slice;
        if (slice < 100) {
            EXPECT_GT(yields, 0) << "slice " << slice;
        }
    }
}

/* a superyield stops each level in turn; a genuine yield of the innermost
   thread is still delivered while the superyield flag is set */
TEST_F(CoroBudget, SuperyieldWithAGenuineYieldPending)
{
    const char *body = "local function res(co, a)\n"
                       "  local ok, v = coresume(co, a)\n"
                       "  while interrupted(co) do ok, v = coresume(co) end\n"
                       "  return v\n"
                       "end\n"
                       "local co = cocreate(function() flip() local x = 1 yield('genuine') "
                       "flip() return 'done' end)\n"
                       "local a = res(co) local b = res(co)\n"
                       "return a .. ',' .. b";
    int yields;
    EXPECT_EQ(drive(body, INT32_MAX, &yields), "genuine,done");
    EXPECT_EQ(yields, 2); /* one per superyield: both threads stop, the outer last */
}

} // namespace
