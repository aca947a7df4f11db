/*
** States, threads, protected runs and the stack.
*/
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "engine_state_fixture.h"
#include "ldebug.h"
#include "lfunc.h"
#include "lmem.h"

// The copy uses the stored length, so embedded zeros survive. A non-string yields a marker text,
// so the comparison fails readably instead of reading a wrong value.
static std::string top_string(lua_State *L)
{
    const TValue *o = L->top - 1;
    if (!ttisstring(o))
        return "<not a string>";
    return std::string(svalue(o), tsvalue(o)->len);
}

TEST(EngineState, RegistryHoldsMainThreadAndGlobals)
{
    EngineState s;
    ASSERT_NE(s.L, nullptr);
    Table *reg = hvalue(&s.g()->l_registry);
    // The array part needs at least two cells so that both LUA_RIDX indices are array slots and
    // not hash nodes.
    ASSERT_GE(reg->sizearray, 2);
    const TValue *main = luaH_getint(reg, LUA_RIDX_MAINTHREAD);
    ASSERT_TRUE(ttisthread(main));
    EXPECT_EQ(thvalue(main), s.L);
    EXPECT_TRUE(ttistable(luaH_getint(reg, LUA_RIDX_GLOBALS)));
    /* both live in the array part: the API reaches them by plain index */
    EXPECT_EQ(luaH_getint(reg, 2), &reg->array[1]);
}

TEST(EngineState, NewStateSettings)
{
    EngineState s;
    global_State *g = s.g();
    EXPECT_EQ(g->gcpause, 200);
    EXPECT_EQ(g->gcstepmul, 200);
    EXPECT_EQ(g->gcmajorinc, 200);
    EXPECT_EQ(g->gckind, KGC_NORMAL);
    EXPECT_TRUE(g->gcrunning);
    EXPECT_EQ(s.L->stacksize, 40);
    EXPECT_GE(g->strt.size, 32);
    EXPECT_EQ(*g->version, 502);
    EXPECT_STREQ(getstr(g->memerrmsg), "not enough memory");
}

TEST(EngineState, CloseReturnsEveryBlock)
{
    TestAlloc a;
    lua_State *L = lua_newstate(test_alloc, &a);
    ASSERT_NE(L, nullptr);
    // Creating the state leaves several blocks live, so the check after closing means something.
    EXPECT_GT(a.blocks.size(), 1u);
    lua_close(L);
    EXPECT_EQ(a.blocks.size(), 0u);
    // Each counter the test allocator keeps must drop back to zero once the state is closed.
    EXPECT_EQ(a.host_bytes, 0u);
    EXPECT_EQ(a.figures, 0u);
    EXPECT_EQ(a.charged, 0u);
    EXPECT_EQ(a.size_mismatches, 0);
}

/* a state that cannot be built at any one of its allocations frees all it made */
TEST(EngineState, NewStateFailingAtEveryStepLeaksNothing)
{
    TestAlloc probe;
    lua_State *L = lua_newstate(test_alloc, &probe);
    ASSERT_NE(L, nullptr);
    // A complete build's host bytes bound the loop. Every limit below it fails the build at some
    // allocation, and the 8-byte steps move that failure through the build's allocations.
    size_t full = probe.host_bytes;
    lua_close(L);
    int failures = 0;
    for (size_t limit = 0; limit < full; limit += 8) {
        TestAlloc a;
        a.host_limit = limit;
        lua_State *L2 = lua_newstate(test_alloc, &a);
        // A failed build returns NULL and must already have freed each block it took.
        if (L2 == NULL) {
            failures++;
            EXPECT_EQ(a.blocks.size(), 0u) << "limit " << limit;
        } else {
            lua_close(L2);
        }
        EXPECT_EQ(a.size_mismatches, 0);
    }
    // Requiring more than ten failures shows the limits really cut the build short, rather than
    // every state being built.
    EXPECT_GT(failures, 10);
}

TEST(EngineState, EngineCountMatchesAllocatorFigures)
{
    EngineState s;
    // The engine's own byte count must match the allocator's figures when the state is new, after
    // the table grows and garbage strings pile up, and after a full collection frees them.
    EXPECT_EQ(gettotalbytes(s.g()), s.alloc.figures);
    Table *t = s.push_table();
    for (int i = 1; i <= 300; i++) {
        // i << 16 is the whole number i in the 16-bit fixed point used for keys. 300 keys force
        // repeated table resizes.
        TValue k = num_value(i << 16), v = num_value(i);
        table_set(s.L, t, &k, &v);
        s.push_string(std::to_string(i * 7919).c_str());
        s.pop();
    }
    EXPECT_EQ(gettotalbytes(s.g()), s.alloc.figures);
    s.fullgc();
    EXPECT_EQ(gettotalbytes(s.g()), s.alloc.figures);
    EXPECT_EQ(s.alloc.size_mismatches, 0);
}

TEST(EngineState, NewThreadSharesStateAndIsCollected)
{
    EngineState s;
    size_t before = s.alloc.blocks.size();
    lua_State *L1 = lua_newthread(s.L);
    // lua_newthread leaves the new thread on top of the creator's stack.
    ASSERT_TRUE(ttisthread(s.L->top - 1));
    EXPECT_EQ(thvalue(s.L->top - 1), L1);
    EXPECT_EQ(G(L1), s.g());
    EXPECT_EQ(L1->stacksize, 40);
    EXPECT_EQ(L1->nny, 1); /* not yieldable until resumed */
    EXPECT_EQ(L1->status, LUA_OK);
    s.fullgc();
    // While the thread sits on the stack, a full collection keeps it. After the pop, the next
    // collection frees it down to the exact block count from before.
    EXPECT_GT(s.alloc.blocks.size(), before); /* anchored on the stack */
    s.pop();
    s.fullgc();
    EXPECT_EQ(s.alloc.blocks.size(), before);
}

TEST(EngineState, ExtraCallRecordsAreFreedByTheCollector)
{
    EngineState s;
    size_t before = s.alloc.blocks.size();
    // Extending the call records allocates one CallInfo and links it after base_ci in both
    // directions.
    CallInfo *ci = luaE_extendCI(s.L);
    EXPECT_EQ(ci->previous, &s.L->base_ci);
    EXPECT_EQ(s.L->base_ci.next, ci);
    EXPECT_EQ(s.alloc.blocks.size(), before + 1);
    s.fullgc(); /* the sweep of a thread drops records above the current one */
    EXPECT_EQ(s.L->base_ci.next, nullptr);
    EXPECT_EQ(s.alloc.blocks.size(), before);
}

/* protected runs */

static void throw_string(lua_State *L, void *)
{
    // The format arguments produce "boom here", which the test compares.
    luaG_runerror(L, "boom %s", "here");
}

static void throw_memory(lua_State *L, void *)
{
    luaD_throw(L, LUA_ERRMEM);
}

// The inner protected run catches its own error and reports its status through ud, leaving its
// message on the stack, which is popped. The outer run then sees only "outer". This shows that the
// inner run restored the jump chain before the outer error was thrown.
static void nested_runs(lua_State *L, void *ud)
{
    int *inner = static_cast<int *>(ud);
    *inner = run_protected(L, throw_string);
    L->top--; /* the inner message */
    luaG_runerror(L, "outer");
}

TEST(EngineProtected, StatusAndErrorValue)
{
    EngineState s;
    // savestack gives a byte offset, so the error value adds exactly sizeof(TValue).
    ptrdiff_t top = savestack(s.L, s.L->top);
    EXPECT_EQ(run_protected(s.L, throw_string), LUA_ERRRUN);
    EXPECT_EQ(top_string(s.L), "boom here");
    EXPECT_EQ(savestack(s.L, s.L->top), top + (ptrdiff_t)sizeof(TValue));
    s.pop();
    EXPECT_EQ(run_protected(s.L, throw_memory), LUA_ERRMEM);
    // A memory error carries the state's preset memerrmsg string.
    EXPECT_EQ(top_string(s.L), "not enough memory");
    s.pop();
    int inner = -1;
    EXPECT_EQ(run_protected(s.L, nested_runs, &inner), LUA_ERRRUN);
    EXPECT_EQ(inner, LUA_ERRRUN);
    EXPECT_EQ(top_string(s.L), "outer");
    // After all three runs, the jump chain is empty and the current call record is back at
    // base_ci, so each run undid what it had set up.
    EXPECT_EQ(s.L->errorJmp, nullptr);
    EXPECT_EQ(s.L->ci, &s.L->base_ci);
}

TEST(EngineProtected, RuntimeErrorOutsideScriptLeavesLineAlone)
{
    EngineState s;
    // 77 is a sentinel value. An error raised while only base_ci is active, with no script call,
    // must leave it untouched.
    zorbel_runtime_line = 77;
    EXPECT_EQ(run_protected(s.L, throw_string), LUA_ERRRUN);
    EXPECT_EQ(zorbel_runtime_line, 77);
}

static void error_in_script_call(lua_State *L, void *ud)
{
    Proto *p = static_cast<Proto *>(ud);
    // The new call record is dressed as a running script function. Its func is the pushed closure,
    // and its base and top sit just above it on the stack.
    CallInfo *ci = next_ci(L);
    ci->func = L->top - 1; /* the closure pushed by the test */
    ci->callstatus = CIST_LUA;
    ci->u.l.base = L->top;
    ci->top = L->top + 2;
    // savedpc points past the instruction being run. code + 3 therefore means pc 2, whose line in
    // lineinfo is 12, the value checked afterwards.
    ci->u.l.savedpc = p->code + 3; /* executing the third instruction */
    luaG_runerror(L, "bad");
}

TEST(EngineProtected, RuntimeErrorInScriptCallRecordsItsLine)
{
    EngineState s;
    Proto *p = luaF_newproto(s.L);
    // Anchoring the proto on the stack keeps a collection, triggered by the allocations that
    // follow, from freeing it.
    setgcovalue(s.L, s.push(), obj2gco(p)); /* anchor */
    p->code = luaM_newvector(s.L, 4, Instruction);
    p->sizecode = 4;
    p->lineinfo = luaM_newvector(s.L, 4, int);
    p->sizelineinfo = 4;
    const int lines[4] = {10, 11, 12, 13};
    memcpy(p->lineinfo, lines, sizeof lines);
    Closure *cl = luaF_newLclosure(s.L, 0);
    cl->l.p = p;
    setclLvalue(s.L, s.push(), cl);
    zorbel_runtime_line = 0;
    EXPECT_EQ(run_protected(s.L, error_in_script_call, p), LUA_ERRRUN);
    EXPECT_EQ(zorbel_runtime_line, 12);
    EXPECT_EQ(top_string(s.L), "bad"); /* no position in front */
}

/* the stack */

static void grow_beyond_limit(lua_State *L, void *)
{
    // Asking for LUAI_MAXSTACK further slots goes past the stack limit.
    luaD_growstack(L, LUAI_MAXSTACK);
}

TEST(EngineStack, GrowthKeepsValuesAndMovesOpenUpvalues)
{
    EngineState s;
    TValue *slot = s.push();
    setnvalue(slot, 0x12345);
    // The slot is saved as an offset because growing the stack reallocates it.
    ptrdiff_t at = savestack(s.L, slot);
    UpVal *uv = luaF_findupval(s.L, slot);
    EXPECT_EQ(luaF_findupval(s.L, slot), uv); /* one upvalue per slot */
    luaD_growstack(s.L, 500);
    EXPECT_GE(s.L->stacksize, 500);
    EXPECT_EQ(s.L->stack_last, s.L->stack + s.L->stacksize - EXTRA_STACK);
    // Growth must repoint each open upvalue at its slot's new address.
    EXPECT_EQ(uv->v, restorestack(s.L, at));
    EXPECT_EQ(nvalue(uv->v), 0x12345);
    EXPECT_EQ(s.L->base_ci.func, s.L->stack);
    // Closing from the stack base closes every open upvalue, copying the value into the upvalue's
    // own storage.
    luaF_close(s.L, s.L->stack);
    EXPECT_EQ(uv->v, &uv->u.value);
    EXPECT_EQ(nvalue(uv->v), 0x12345);
    // Once the upvalue is closed, little of the stack is in use, so shrinking must bring it below
    // the grown size.
    luaD_shrinkstack(s.L);
    EXPECT_LT(s.L->stacksize, 500);
}

TEST(EngineStack, OverflowIsReportedThenEscalates)
{
    EngineState s;
    EXPECT_EQ(run_protected(s.L, grow_beyond_limit), LUA_ERRRUN);
    EXPECT_EQ(top_string(s.L), "stack overflow");
    s.pop();
    /* the error handling itself shrank the stack back */
    EXPECT_LE(s.L->stacksize, LUAI_MAXSTACK);
}

/* memory layer errors */

static void too_big(lua_State *L, void *)
{
    // The element count times sizeof(TValue) is more than a size_t holds, so the request fails as
    // "block too big".
    luaM_reallocvec<TValue>(L, (TValue *)NULL, 0, MAX_SIZET / 4);
}

struct FullVector {
    int size;
    int *v;
};

static void grow_past(lua_State *L, void *ud)
{
    FullVector *f = static_cast<FullVector *>(ud);
    // The vector is made exactly at its limit, so the grow below must raise "too many things"
    // instead of reallocating.
    f->v = luaM_newvector(L, f->size, int);
    int cap = f->size;
    // Both the element count and the size equal the limit. One more element cannot fit, and the
    // limit leaves no room to grow.
    luaM_growvector(L, f->v, cap, cap, int, f->size, "things");
}

TEST(EngineMemory, LimitAndSizeErrors)
{
    EngineState s;
    EXPECT_EQ(run_protected(s.L, too_big), LUA_ERRRUN);
    EXPECT_EQ(top_string(s.L), "memory allocation error: block too big");
    s.pop();
    struct Case {
        int limit;
        const char *msg;
    } cases[] = {
        {200, "too many things (limit is 200)"},
        {262143, "too many things (limit is 262143)"}, /* beyond what a number holds */
    };
    for (const Case &c : cases) {
        FullVector f = {c.limit, NULL};
        EXPECT_EQ(run_protected(s.L, grow_past, &f), LUA_ERRRUN);
        EXPECT_EQ(top_string(s.L), c.msg);
        s.pop();
        // The vector made inside the protected run outlives the error. It is freed here with its
        // original size so the accounting stays exact.
        luaM_freearray(s.L, f.v, (size_t)f.size);
    }
}

TEST(EngineMemory, GrowVectorDoublesFromFour)
{
    EngineState s;
    int size = 0;
    int *v = NULL;
    int seen[4];
    for (int i = 0; i < 4; i++) {
        // The first call passes 0 elements with size 0; each later call passes a full vector.
        // Every call therefore grows: 0 to 4, then doubling to 8, 16 and 32.
        int n = (i == 0) ? 0 : size;
        luaM_growvector(s.L, v, n, size, int, 1000, "x");
        seen[i] = size;
    }
    EXPECT_EQ(seen[0], 4);
    EXPECT_EQ(seen[1], 8);
    EXPECT_EQ(seen[2], 16);
    EXPECT_EQ(seen[3], 32);
    luaM_freearray(s.L, v, (size_t)size);
}
