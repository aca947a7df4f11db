/*
** The VM's check and charge: cycle counts of small programs, the check
** before the charge, superyields, and the "interrupt everywhere" property:
** however small the slice budget, running and resuming until done gives the
** same result and the same total cycles as one uninterrupted run.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lbudget.h"
#include "ldo.h"
#include "lstate.h"
#include "lstring.h"
#include "lua.h"
#include "lvm.h"
#include "test_vm_support.h"

namespace
{

class VmBudget : public VmTest
{
  protected:
    /* cycles of one uninterrupted run of src on the main thread */
    int64_t cycles_of(const std::string &src)
    {
        lua_reset_cpu_cycles();
        std::string err = run(src);
        EXPECT_EQ(err, "") << src;
        return lua_get_cpu_cycles();
    }
};

TEST_F(VmBudget, GoldenCycleCounts)
{
    struct Case {
        const char *src;
        int64_t cycles;
    } cases[] = {
        /* LOADK 2; LOADK x3 6; FORPREP 2; ADD x10 10; FORLOOP x11 22; RETURN 2 */
        {"local s = 0 for i = 1, 10 do s = s + i end", 44},
        /* CLOSURE 2; LOADK x4 8; FORPREP 2; per pass MOVE MOVE CALL, the callee's
           RETURN and ADD 9, x5; FORLOOP x6 12; RETURN 2 */
        {"local function f(x) return x end local s = 0 for i = 1, 5 do s = s + f(i) end", 71},
        /* LOADK 2; ADD 1; ADD 1; MUL 2; RETURN 2 */
        {"local a = 1 a = a + a a = a + a a = a * a", 8},
        /* LOADK 2; EQ 2 (its jump runs inline, uncharged); LOADK 2; RETURN 2 */
        {"local a = 1 if a == 1 then a = 2 end", 8},
        /* the bit operators and peeks cost 1, integer division 2 */
        {"local a = 1 a = a & a a = a | a a = a ^^ a a = ~a a = @a a = a \\ 1",
         2 + 1 + 1 + 1 + 1 + 1 + 2 + 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cycles_of(c.src), c.cycles) << c.src;
}

/* TFORCALL runs its TFORLOOP at once, unchecked and uncharged */
TEST_F(VmBudget, GenericForChargesOnlyTheCall)
{
    /* CLOSURE 2; MOVE LOADNIL LOADK 6; JMP 2; per pass TFORCALL 2 and the
       iterator's instructions; RETURN 2 */
    int64_t loop = cycles_of("local function it(s, i) if i < 3 then return i + 1 end end "
                             "for i in it, nil, 0 do end");
    int64_t iterator_calls = 4; /* three values and the end */
    /* the iterator: LT 2, ADD 1, RETURN 2 when it gives a value; LT 2, RETURN 2 at the end */
    int64_t iterator = 3 * (2 + 1 + 2) + (2 + 2);
    EXPECT_EQ(loop, 2 + 6 + 2 + iterator_calls * 2 + iterator + 2);
}

TEST_F(VmBudget, CheckComesBeforeTheCharge)
{
    lua_State *co = thread("r = 1 r = 2");
    lua_set_cpu_cycles_slice_max(10);
    cpu_cycles_slice = 11;
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_YIELD);
    EXPECT_EQ(cpu_cycles_slice, 11); /* nothing ran, nothing was charged */
    EXPECT_EQ(get("r"), "nil");
    EXPECT_EQ(lua_get_cpu_superyielded_coresume(), 1);
    EXPECT_TRUE(lua_cpu_interrupted(co));
    lua_cpu_prepare_for_slice(); /* 10 moves to the total, 1 stays */
    EXPECT_EQ(cpu_cycles_slice, 1);
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_OK);
    EXPECT_EQ(get("r"), "n:" + std::to_string(2 << 16));
    EXPECT_EQ(lua_get_cpu_cycles(), 11 + 2 + 2 + 2); /* SETTABUP x2, RETURN */
}

TEST_F(VmBudget, SuperyieldStopsAtTheNextInstruction)
{
    lua_State *co = thread("rec(1) flip() rec(2) r = 3");
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_YIELD);
    EXPECT_EQ(zbt_recorded, std::vector<std::string>{"n:65536"});
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_YIELD); /* the request still stands */
    lua_cpu_prepare_for_resume();
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_OK);
    EXPECT_EQ(zbt_recorded, (std::vector<std::string>{"n:65536", "n:131072"}));
}

TEST_F(VmBudget, OverrunBehindANativeCallIsAnError)
{
    lua_State *co =
        thread("callnoyield(function() local s = 0 for i = 1, 100 do s = s + i end end)");
    lua_set_cpu_cycles_slice_max(50);
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_ERRRUN);
    EXPECT_EQ(zbt_describe(co->top - 1), "s:attempt to yield across a C-call boundary");
}

/* the mark is the thread's own: a genuine yield is never taken for an
   interruption, whatever the shared flag says */
TEST_F(VmBudget, GenuineYieldIsNotAnInterruption)
{
    lua_State *co = thread("yield(5) r = 1");
    lua_cpu_superyield(); /* the shared flag set on behalf of another thread */
    lua_cpu_prepare_for_resume();
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_YIELD);
    EXPECT_EQ(lua_get_cpu_superyielded_coresume(), 1);
    EXPECT_FALSE(lua_cpu_interrupted(co));
    co->top--; /* the yielded 5 */
    lua_set_cpu_cycles_slice_max(0);
    cpu_cycles_slice = 1;
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_YIELD);
    EXPECT_TRUE(lua_cpu_interrupted(co));
}

/* values handed to the resume of an interrupted thread are dropped, even
   when the interrupted instruction takes its operands up to the top */
TEST_F(VmBudget, ResumeOfAnInterruptedThreadTakesNoValues)
{
    const char *src = "local function g() return 1, 2 end rec(g())";
    for (int32_t k = 1; k < 30; k++) {
        zbt_recorded.clear();
        lua_reset_cpu_cycles();
        lua_set_cpu_cycles_slice_max(k);
        lua_State *co = thread(src);
        int status = lua_resume(co, NULL, 0);
        for (int guard = 0; status == LUA_YIELD && guard < 100; guard++) {
            lua_cpu_prepare_for_slice();
            setbvalue(co->top, 1); /* two stray values */
            setbvalue(co->top + 1, 0);
            co->top += 2;
            status = lua_resume(co, NULL, 2);
        }
        EXPECT_EQ(status, LUA_OK) << k;
        EXPECT_EQ(zbt_recorded, (std::vector<std::string>{"n:65536", "n:131072"})) << k;
        L->top--;
    }
}

/* the request and the slice maximum however they change: set through the
   functions, or the flag cleared by hand as the runtime's fixtures do */
TEST_F(VmBudget, CheckFollowsTheRequestAndTheMaximum)
{
    lua_State *co = thread("r = 1 r = 2");
    lua_cpu_superyield();
    cpu_superyield = 0; /* cleared without lua_cpu_prepare_for_resume */
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_OK);
    EXPECT_EQ(get("r"), "n:" + std::to_string(2 << 16));

    co = thread("r = 3 r = 4");
    lua_reset_cpu_cycles();
    lua_set_cpu_cycles_slice_max(1);
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_YIELD); /* after one SETTABUP */
    EXPECT_EQ(get("r"), "n:" + std::to_string(3 << 16));
    lua_set_cpu_cycles_slice_max(ZB_DEFAULT_SLICE_MAX); /* raised: runs on */
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_OK);
    EXPECT_EQ(get("r"), "n:" + std::to_string(4 << 16));
}

TEST_F(VmBudget, MainThreadCannotBeInterrupted)
{
    lua_set_cpu_cycles_slice_max(0);
    cpu_cycles_slice = 1;
    EXPECT_EQ(run("r = 1"), "attempt to yield from outside a coroutine");
}

/* How the total of an interrupted run compares with the uninterrupted one.
   It is the same, except that an instruction whose work was interrupted
   inside a script function it called leaves what it would have run inline to
   be dispatched and charged later: the TFORLOOP after an iterator call and
   the jump after a comparison answered by a metamethod (2 cycles each); and
   that the coroutine wrapper spends cycles on resuming a coroutine again. */
const int WRAPPER = -1;

struct Program {
    int extra; /* 0: the same total; n > 0: at most n such instructions more; WRAPPER: more */
    const char *src;
};

const Program programs[] = {
    /* loops and arithmetic */
    {0, "local s = 0 for i = 1, 30 do s = s + i * 2 - (i \\ 3) end r = s"},
    /* calls, varargs, closures, tail calls */
    {0, "local function sum(...) local t = {...} local s = 0 for i = 1, #t do s = s + t[i] end "
        "return s end "
        "local function mk(x) return function(y) x = x + y return x end end "
        "local function tail(n, a) if n == 0 then return a end return tail(n - 1, a + n) end "
        "local f = mk(1) for i = 1, 5 do f(i) end r = sum(1, 2, 3, f(0), tail(10, 0))"},
    /* generic for over a script iterator, strings */
    {5, "local function it(t, i) i = i + 1 if t[i] then return i, t[i] end end "
        "local s = '' for i, v in it, {'a', 'b', 'c', 'd'}, 0 do s = s .. v .. i end r = s"},
    /* metamethods written in script, interrupted in the middle */
    {0,
     "local mt = {} "
     "mt.__add = function(a, b) local s = 0 for i = 1, 3 do s = s + i end return a.v + b.v + s end "
     "mt.__rotl = function(a, b) return a.v * 2 end "
     "mt.__index = function(t, k) local x = 0 for i = 1, 3 do x = x + i end return x end "
     "mt.__lt = function(a, b) local x = 0 for i = 1, 2 do x = x + i end return a.v < b.v end "
     "mt.__concat = function(a, b) return 'c' .. (b.v or 0) end "
     "mt.__len = function(a) local n = 0 for i = 1, 4 do n = n + 1 end return n end "
     "mt.__eq = function(a, b) local n = 0 for i = 1, 2 do n = n + 1 end return true end "
     "local a, b = {v = 1}, {v = 2} setmt(a, mt) setmt(b, mt) "
     "local x = (a + b) + (a <<> 1) + a.missing + #a "
     "if a < b then x = x + 100 end if a == b then x = x + 1000 end "
     "rec('x' .. (a .. b)) r = x"},
    /* the other metamethod kinds, each interrupted somewhere inside; the
       jump after the "<=" is dispatched when "__le" was interrupted */
    {1, "local mt = {} local log = {} "
        "local function work(n) local x = 0 for i = 1, n do x = x + i end return x end "
        "mt.__unm = function(a) return -work(2) end "
        "mt.__not = function(a, z) return work(3) + z end "
        "mt.__peek2 = function(a, z) return work(2) * 2 end "
        "mt.__idiv = function(a, b) return work(1) + b end "
        "mt.__le = function(a, b) work(2) return false end "
        "mt.__newindex = function(t, k, v) work(2) log[#log + 1] = k .. v end "
        "mt.__call = function(self, x) return work(x) end "
        "mt.__shr = function(a, b) return work(b) end "
        "local a = {} setmt(a, mt) "
        "local x = -a + ~a + %a + (a \\ 5) + a(3) + (a >> 2) "
        "if a <= a then x = x + 1000 end a.k = 7 a.q = 8 "
        "rec(log[1], log[2]) r = x"},
    /* nested coroutines with genuine yields */
    {WRAPPER, "local inner = cocreate(function(a) "
              "  local s = a for i = 1, 4 do s = s + i yield(s) end return -s end) "
              "local outer = cocreate(function() "
              "  local t = 0 "
              "  for i = 1, 5 do local ok, v = coresume(inner, 10) rec(ok, v) t = t + v end "
              "  local deep = cocreate(function() for j = 1, 3 do yield(j * 7) end end) "
              "  for j = 1, 3 do local ok, v = coresume(deep) rec(v) end "
              "  return t end) "
              "local ok, v = coresume(outer) r = v"},
};

TEST_F(VmBudget, InterruptEverywhere)
{
    for (const Program &prog : programs) {
        std::string src = std::string(zbt_coresume_wrapper) + prog.src;
        int64_t whole;
        int slices;
        std::string want = run_sliced(src, INT32_MAX, &whole, &slices);
        ASSERT_EQ(slices, 1) << prog.src;
        ASSERT_NE(want.rfind("status", 0), 0u) << want;
        ASSERT_GT(whole, 50) << prog.src;
        for (int32_t k = 1; k <= whole; k++) {
            int64_t total;
            std::string got = run_sliced(src, k, &total, &slices);
            ASSERT_EQ(got, want) << "slice budget " << k << "\n" << prog.src;
            if (prog.extra == 0) {
                ASSERT_EQ(total, whole) << "slice budget " << k << "\n" << prog.src;
            } else if (prog.extra > 0) {
                ASSERT_GE(total, whole) << "slice budget " << k;
                ASSERT_LE(total, whole + 2 * prog.extra) << "slice budget " << k;
                ASSERT_EQ((total - whole) % 2, 0) << "slice budget " << k;
            } else {
                ASSERT_GE(total, whole) << "slice budget " << k;
            }
            if (k < whole / 2) {
                ASSERT_GT(slices, 1) << "slice budget " << k;
            }
        }
    }
}

/* every program of the compiler corpus runs under a tiny budget until it
   ends, fails with a message, or has had enough slices (one loops for ever):
   none crashes. Disabled while entering a vararg function on a thread whose
   stack must grow twice leaves the call record with the old stack's function
   slot (luaD_precall keeps func across adjust_varargs' stack check). */
TEST_F(VmBudget, CorpusProgramsRunUnderTinySlices)
{
    for (const auto &named : zbt_corpus()) {
        SCOPED_TRACE(named.first);
        lua_reset_cpu_cycles();
        lua_set_cpu_cycles_slice_max(7);
        lua_State *co = thread(named.second);
        int status = LUA_YIELD;
        for (int slices = 0; status == LUA_YIELD && slices < 20000; slices++) {
            lua_cpu_prepare_for_slice();
            status = lua_resume(co, NULL, 0);
        }
        if (status != LUA_OK && status != LUA_YIELD) {
            EXPECT_EQ(status, LUA_ERRRUN);
            EXPECT_TRUE(ttisstring(co->top - 1)); /* a message */
        }
        L->top--; /* the thread */
    }
}

/* a superyield asked for in an inner coroutine stops every level, and each
   carries on where it stopped */
TEST_F(VmBudget, SuperyieldThroughNestedCoroutines)
{
    std::string src = std::string(zbt_coresume_wrapper) +
                      "local c2 = cocreate(function() rec('c2a') flip() rec('c2b') return 2 end) "
                      "local c1 = cocreate(function() rec('c1a') local ok, v = coresume(c2) "
                      "  rec('c1b', v) return v + 1 end) "
                      "local ok, v = coresume(c1) rec('main', v) r = v";
    lua_State *co = thread(src);
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_YIELD);
    EXPECT_EQ(zbt_recorded, (std::vector<std::string>{"s:c1a", "s:c2a"}));
    lua_cpu_prepare_for_resume();
    EXPECT_EQ(lua_resume(co, NULL, 0), LUA_OK);
    EXPECT_EQ(zbt_recorded, (std::vector<std::string>{"s:c1a", "s:c2a", "s:c2b", "s:c1b",
                                                      "n:131072", "s:main", "n:196608"}));
}

} // namespace
