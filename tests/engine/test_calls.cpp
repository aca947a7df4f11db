/*
** Entering and leaving functions: native calls, script frames, "__call"
** and hooks.
*/
#include <gtest/gtest.h>

#include <vector>

#include "engine_state_fixture.h"
#include "lfunc.h"
#include "lmem.h"
#include "ltm.h"

/* returns its first two arguments' sum and their count */
static int sum2(lua_State *L)
{
    // Reads its arguments straight from the stack between ci->func + 1 and top; a missing or
    // non-number argument counts as -1.
    StkId base = L->ci->func + 1;
    int n = cast_int(L->top - base);
    lua_Number a = ttisnumber(base) ? nvalue(base) : -1;
    lua_Number b = n > 1 && ttisnumber(base + 1) ? nvalue(base + 1) : -1;
    // Writes both results above the arguments; luaD_precall then moves them down to func.
    setnvalue(L->top, a + b);
    setnvalue(L->top + 1, n);
    L->top += 2;
    return 2;
}

// Pushes the function and then its arguments; the returned slot pointer becomes stale if the stack
// is reallocated, so callers save it with savestack.
static StkId push_call(EngineState &s, lua_CFunction f, std::vector<lua_Number> args)
{
    StkId func = s.push();
    setfvalue(func, f);
    for (lua_Number a : args)
        setnvalue(s.push(), a);
    return func;
}

TEST(EngineCalls, NativeResultsAreAdjusted)
{
    struct Case {
        int nresults;
        int got;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {LUA_MULTRET, 2}};
    for (const Case &c : cases) {
        EngineState s;
        StkId func = push_call(s, sum2, {3, 4});
        ptrdiff_t at = savestack(s.L, func);
        // For a native function luaD_precall returns 1: the call has already finished and ci is
        // back at the base level.
        EXPECT_EQ(luaD_precall(s.L, func, c.nresults), 1);
        func = restorestack(s.L, at);
        EXPECT_EQ(s.L->ci, &s.L->base_ci);
        EXPECT_EQ(s.L->top - func, c.got) << c.nresults;
        if (c.got > 0) {
            // The first result is 3 + 4 = 7, and the second is the count, 2.
            EXPECT_EQ(nvalue(func), 7);
        }
        if (c.got > 1) {
            EXPECT_EQ(nvalue(func + 1), 2);
        }
        for (int i = 2; i < c.got; i++)
            EXPECT_TRUE(ttisnil(func + i));
    }
}

TEST(EngineCalls, CallMetamethodTakesTheValueAsFirstArgument)
{
    EngineState s;
    Table *mt = s.push_table();
    TValue k, f;
    setsvalue(s.L, &k, s.g()->tmname[TM_CALL]);
    setfvalue(&f, sum2);
    // The metatable's "__call" key is the interned event name taken from tmname, and its value is
    // sum2.
    table_set(s.L, mt, &k, &f);
    StkId func = s.push();
    ptrdiff_t at = savestack(s.L, func);
    Udata *u = luaS_newudata(s.L, 0, NULL);
    u->uv.metatable = mt;
    setuvalue(s.L, func, u);
    setnvalue(s.push(), 5);
    // luaD_precall finds "__call" and inserts sum2 below the userdata, which becomes the first
    // argument.
    EXPECT_EQ(luaD_precall(s.L, restorestack(s.L, at), 2), 1);
    func = restorestack(s.L, at);
    EXPECT_EQ(nvalue(func), 4);     /* the userdata is not a number: -1 + 5 */
    EXPECT_EQ(nvalue(func + 1), 2); /* the userdata and 5 */
}

static void call_nil(lua_State *L, void *)
{
    // A nil is pushed and called; luaD_precall raises, and run_protected catches the error and
    // leaves the message on top.
    setnilvalue(L->top);
    L->top++;
    luaD_precall(L, L->top - 1, 0);
}

TEST(EngineCalls, CallingANonFunction)
{
    EngineState s;
    EXPECT_EQ(run_protected(s.L, call_nil), LUA_ERRRUN);
    EXPECT_STREQ(svalue(s.L->top - 1), "attempt to call a nil value");
}

static Proto *make_proto(EngineState &s, int numparams, int vararg, int maxstack)
{
    // The proto is anchored on the stack as soon as it exists, before its fields are set; its
    // single zero instruction is never run and is there only so savedpc can be compared with
    // p->code.
    Proto *p = luaF_newproto(s.L);
    setgcovalue(s.L, s.push(), obj2gco(p));
    p->numparams = cast_byte(numparams);
    p->is_vararg = cast_byte(vararg);
    p->maxstacksize = cast_byte(maxstack);
    p->code = luaM_newvector(s.L, 1, Instruction);
    p->code[0] = 0;
    p->sizecode = 1;
    return p;
}

TEST(EngineCalls, ScriptFrames)
{
    struct Case {
        int numparams, vararg, given;
    } cases[] = {{2, 0, 0}, {2, 0, 2}, {2, 0, 3}, {1, 1, 3}, {0, 1, 2}, {2, 1, 1}};
    for (const Case &c : cases) {
        EngineState s;
        Proto *p = make_proto(s, c.numparams, c.vararg, 6);
        Closure *cl = luaF_newLclosure(s.L, 0);
        cl->l.p = p;
        StkId func = s.push();
        setclLvalue(s.L, func, cl);
        ptrdiff_t at = savestack(s.L, func);
        for (int i = 0; i < c.given; i++)
            setnvalue(s.push(), 100 + i);
        // For a script function luaD_precall returns 0: the frame is set up but nothing has run
        // yet.
        EXPECT_EQ(luaD_precall(s.L, func, 1), 0);
        func = restorestack(s.L, at);
        CallInfo *ci = s.L->ci;
        EXPECT_TRUE(isLua(ci));
        EXPECT_EQ(ci->func, func);
        EXPECT_EQ(ci->nresults, 1);
        EXPECT_EQ(ci->u.l.savedpc, p->code);
        // ci->top is base plus the maxstacksize of 6.
        EXPECT_EQ(ci->top, ci->u.l.base + 6);
        EXPECT_EQ(s.L->top, ci->top);
        // Missing fixed parameters are filled with nil first; in case {2, 1, 1} one value plus one
        // nil gives args 2, so base is func + 3.
        int args = c.given > c.numparams ? c.given : c.numparams;
        if (!c.vararg) {
            EXPECT_EQ(ci->u.l.base, func + 1);
        } else {
            /* the fixed parameters are moved above all the arguments */
            EXPECT_EQ(ci->u.l.base, func + 1 + args);
            for (int i = 0; i < c.numparams; i++)
                EXPECT_TRUE(ttisnil(func + 1 + i));
        }
        for (int i = 0; i < c.numparams; i++) {
            StkId param = ci->u.l.base + i;
            if (i < c.given) {
                EXPECT_EQ(nvalue(param), 100 + i);
            } else {
                EXPECT_TRUE(ttisnil(param));
            }
        }
        /* leaving it puts the result where the function was */
        setnvalue(ci->u.l.base, 0x70000);
        // luaD_poscall returns the wanted count minus LUA_MULTRET, here 1 - LUA_MULTRET.
        EXPECT_EQ(luaD_poscall(s.L, ci->u.l.base), 1 - LUA_MULTRET);
        EXPECT_EQ(s.L->ci, &s.L->base_ci);
        EXPECT_EQ(nvalue(func), 0x70000);
        // The top ends just above the one result.
        EXPECT_EQ(s.L->top, func + 1);
    }
}

// Shared by record_hook and the test; it is cleared before use so earlier runs do not leak in.
static std::vector<int> hook_events;

static void record_hook(lua_State *, lua_Debug *ar)
{
    hook_events.push_back(ar->event);
}

TEST(EngineCalls, CallAndReturnHooks)
{
    EngineState s;
    hook_events.clear();
    s.L->hook = record_hook;
    // The hook fields are set directly on the thread, not through lua_sethook.
    s.L->hookmask = LUA_MASKCALL | LUA_MASKRET;
    StkId func = push_call(s, sum2, {1, 2});
    // Around the native call the call hook fires before it and the return hook after it.
    luaD_precall(s.L, func, 1);
    EXPECT_EQ(hook_events, (std::vector<int>{LUA_HOOKCALL, LUA_HOOKRET}));
    // Hooks are turned off while a hook runs and turned back on afterwards.
    EXPECT_TRUE(s.L->allowhook);
}
