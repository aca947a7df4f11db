/*
** The collector and the memory figures.
*/
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine_state_fixture.h"
#include "gc_graph_model.h"
#include "lfunc.h"
#include "lhooks.h"
#include "lmem.h"
#include "ltm.h"

static void set_field(lua_State *L, Table *t, const char *name, const TValue *v)
{
    TValue k;
    setsvalue(L, &k, luaS_new(L, name));
    table_set(L, t, &k, v);
}

static void set_key(lua_State *L, Table *t, const TValue *k, const TValue *v)
{
    table_set(L, t, k, v);
}

/* a table whose metatable has "__mode" set to mode */
static Table *push_weak(EngineState &s, const char *mode)
{
    Table *t = s.push_table();
    Table *mt = luaH_new(s.L);
    t->metatable = mt;
    TValue m;
    setsvalue(s.L, &m, luaS_new(s.L, mode));
    set_field(s.L, mt, "__mode", &m);
    return t;
}

/* a table of 4000 tables on the stack: work that keeps the mark phase
   going for many steps */
static void push_mark_work(EngineState &s)
{
    Table *bulk = s.push_table();
    for (int i = 1; i <= 4000; i++) {
        TValue v;
        sethvalue(s.L, &v, luaH_new(s.L));
        luaH_setint(s.L, bulk, i, &v);
    }
}

static int count_entries(lua_State *L, Table *t)
{
    int n = 0;
    StkId k = L->top;
    L->top += 2;
    setnilvalue(k);
    while (luaH_next(L, t, k))
        n++;
    L->top -= 2;
    return n;
}

TEST(EngineCollector, WeakValuesAreClearedButStringsAndNumbersStay)
{
    EngineState s;
    Table *w = push_weak(s, "v");
    Table *kept = s.push_table();
    TValue v;
    for (int i = 1; i <= 10; i++) { /* array part */
        sethvalue(s.L, &v, luaH_new(s.L));
        luaH_setint(s.L, w, i, &v);
    }
    sethvalue(s.L, &v, kept);
    set_field(s.L, w, "kept", &v);
    setsvalue(s.L, &v, luaS_new(s.L, "a string value"));
    set_field(s.L, w, "str", &v);
    v = num_value(5);
    set_field(s.L, w, "num", &v);
    sethvalue(s.L, &v, luaH_new(s.L));
    set_field(s.L, w, "gone", &v);
    EXPECT_EQ(count_entries(s.L, w), 14);
    s.fullgc();
    EXPECT_EQ(count_entries(s.L, w), 3);
    TValue k;
    setsvalue(s.L, &k, luaS_new(s.L, "kept"));
    EXPECT_EQ(hvalue(luaH_get(w, &k)), kept);
    setsvalue(s.L, &k, luaS_new(s.L, "str"));
    EXPECT_TRUE(ttisstring(luaH_get(w, &k)));
}

TEST(EngineCollector, WeakKeysAreEphemerons)
{
    EngineState s;
    Table *w = push_weak(s, "k");
    Table *held = s.push_table();
    TValue k, v;
    /* held -> a, a -> b, b -> c: values reachable only through reachable keys stay */
    Table *a = luaH_new(s.L);
    sethvalue(s.L, &k, held);
    sethvalue(s.L, &v, a);
    set_key(s.L, w, &k, &v);
    Table *b = luaH_new(s.L);
    sethvalue(s.L, &k, a);
    sethvalue(s.L, &v, b);
    set_key(s.L, w, &k, &v);
    Table *c = luaH_new(s.L);
    sethvalue(s.L, &k, b);
    sethvalue(s.L, &v, c);
    set_key(s.L, w, &k, &v);
    /* a value that refers to its own key does not keep it */
    Table *lone = luaH_new(s.L);
    Table *refers = luaH_new(s.L);
    sethvalue(s.L, &v, lone);
    set_field(s.L, refers, "back", &v);
    sethvalue(s.L, &k, lone);
    sethvalue(s.L, &v, refers);
    set_key(s.L, w, &k, &v);
    /* strings and numbers as keys are never removed */
    setsvalue(s.L, &k, luaS_new(s.L, "strkey"));
    sethvalue(s.L, &v, luaH_new(s.L));
    set_key(s.L, w, &k, &v);
    EXPECT_EQ(count_entries(s.L, w), 5);
    s.fullgc();
    EXPECT_EQ(count_entries(s.L, w), 4);
    sethvalue(s.L, &k, b);
    EXPECT_EQ(hvalue(luaH_get(w, &k)), c);
    /* drop the root of the chain: the whole chain goes */
    s.L->top[-1] = s.L->top[-2]; /* overwrite 'held' with w */
    s.fullgc();
    s.fullgc();
    EXPECT_EQ(count_entries(s.L, w), 1);
}

TEST(EngineCollector, AllWeakTables)
{
    EngineState s;
    Table *w = push_weak(s, "kv");
    Table *held = s.push_table();
    TValue k, v;
    sethvalue(s.L, &k, held);
    sethvalue(s.L, &v, luaH_new(s.L));
    set_key(s.L, w, &k, &v); /* value unreachable */
    sethvalue(s.L, &k, luaH_new(s.L));
    sethvalue(s.L, &v, held);
    set_key(s.L, w, &k, &v); /* key unreachable */
    sethvalue(s.L, &k, held);
    set_field(s.L, w, "x", &k); /* both reachable */
    EXPECT_EQ(count_entries(s.L, w), 3);
    s.fullgc();
    EXPECT_EQ(count_entries(s.L, w), 1);
}

TEST(EngineCollector, CycleIsFreed)
{
    EngineState s;
    s.fullgc();
    size_t blocks = s.alloc.blocks.size();
    size_t figures = s.alloc.figures;
    Table *a = s.push_table();
    Table *b = luaH_new(s.L);
    TValue v;
    sethvalue(s.L, &v, b);
    set_field(s.L, a, "next", &v);
    sethvalue(s.L, &v, a);
    set_field(s.L, b, "next", &v);
    s.fullgc();
    EXPECT_GT(s.alloc.blocks.size(), blocks);
    s.pop();
    s.fullgc();
    EXPECT_EQ(s.alloc.blocks.size(), blocks);
    EXPECT_EQ(s.alloc.figures, figures);
}

static int gc_calls = 0;
static int count_gc(lua_State *)
{
    gc_calls++;
    return 0;
}

/* a metatable on the stack whose "__gc" counts its calls */
static Table *push_gc_metatable(EngineState &s)
{
    Table *mt = s.push_table();
    TValue f;
    setfvalue(&f, count_gc);
    set_field(s.L, mt, "__gc", &f);
    return mt;
}

TEST(EngineCollector, GcObjectsAreFreedWithoutTheMetamethod)
{
    gc_calls = 0;
    EngineState s;
    Table *mt = push_gc_metatable(s);
    s.fullgc();
    size_t blocks = s.alloc.blocks.size();
    Table *obj = s.push_table();
    obj->metatable = mt;
    luaC_checkfinalizer(s.L, obj2gco(obj), mt);
    EXPECT_TRUE(testbit(obj->marked, SEPARATED));
    EXPECT_EQ(s.g()->finobj, obj2gco(obj));
    /* what it refers to must survive with it */
    Table *child = luaH_new(s.L);
    TValue v;
    sethvalue(s.L, &v, child);
    set_field(s.L, obj, "child", &v);
    v = num_value(0x50000);
    set_field(s.L, child, "x", &v);
    size_t with_child = s.alloc.blocks.size();
    s.pop();
    s.fullgc(); /* separated and revived once, as a finalized object would be */
    EXPECT_EQ(s.alloc.blocks.size(), with_child);
    TValue k;
    setsvalue(s.L, &k, luaS_new(s.L, "x"));
    EXPECT_EQ(nvalue(luaH_get(child, &k)), 0x50000);
    EXPECT_EQ(s.g()->tobefnz, nullptr);
    EXPECT_TRUE(isfinalized(obj2gco(obj)));
    s.fullgc(); /* and then freed like any other */
    EXPECT_EQ(s.alloc.blocks.size(), blocks);
    EXPECT_EQ(gc_calls, 0);

    /* a second one left alive until the state closes */
    Table *other = s.push_table();
    other->metatable = mt;
    luaC_checkfinalizer(s.L, obj2gco(other), mt);
    /* setting the metatable again does not move it twice */
    luaC_checkfinalizer(s.L, obj2gco(other), mt);
    EXPECT_EQ(gch(s.g()->finobj)->next, nullptr);
}

TEST(EngineCollector, GcObjectsAtCloseAreFreed)
{
    gc_calls = 0;
    TestAlloc a;
    lua_State *L = lua_newstate(test_alloc, &a);
    Table *mt = luaH_new(L);
    sethvalue(L, L->top++, mt);
    TValue k, f;
    setsvalue(L, &k, luaS_new(L, "__gc"));
    setfvalue(&f, count_gc);
    table_set(L, mt, &k, &f);
    for (int i = 0; i < 5; i++) {
        Table *o = luaH_new(L);
        sethvalue(L, L->top++, o);
        o->metatable = mt;
        luaC_checkfinalizer(L, obj2gco(o), mt);
    }
    lua_close(L);
    EXPECT_EQ(a.blocks.size(), 0u);
    EXPECT_EQ(gc_calls, 0);
}

static void allocate_table_array(lua_State *L, void *ud)
{
    int n = *static_cast<int *>(ud);
    Table *t = luaH_new(L);
    sethvalue(L, L->top++, t);
    luaH_resize(L, t, n, 0);
}

TEST(EngineCollector, EmergencyCollectionWhenTheAllocatorRefuses)
{
    EngineState s;
    s.fullgc();
    size_t base = s.alloc.host_bytes;
    /* garbage: 200 KB of unreachable tables */
    for (int i = 0; i < 100; i++) {
        Table *t = luaH_new(s.L);
        luaH_resize(s.L, t, 1000, 0);
    }
    s.alloc.host_limit = s.alloc.host_bytes + 1000;
    int n = 5000; /* needs far more than the limit leaves, less than the garbage */
    EXPECT_EQ(run_protected(s.L, allocate_table_array, &n), LUA_OK);
    EXPECT_GE(s.alloc.refusals, 1);
    EXPECT_LT(s.alloc.host_bytes, base + 5000 * sizeof(TValue) + 4096);
    EXPECT_EQ(gettotalbytes(s.g()), s.alloc.figures);
}

static int refusals_collect()
{
    return 1;
}

/*
** With the collector stopped a refusal is the memory error at once, unless
** the refusal_collects hook says garbage may be in the way: then the
** emergency collection runs, and only live data past the limit still fails.
*/
TEST(EngineCollector, StoppedCollectorCollectsOnlyWhenTheHookAsks)
{
    const struct {
        const char *what;
        int (*hook)(void);
        int garbage_tables; /* unreachable, 8000 bytes each */
        int status;
        bool collected;
    } cases[] = {
        {"the default: no collection", zb_hooks_defaults.refusal_collects, 100, LUA_ERRMEM, false},
        {"asked: the garbage makes room", refusals_collect, 100, LUA_OK, true},
        {"asked: too little garbage", refusals_collect, 20, LUA_ERRMEM, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EngineState s;
        zb_hooks.refusal_collects = c.hook;
        s.fullgc();
        for (int i = 0; i < c.garbage_tables; i++)
            luaH_resize(s.L, luaH_new(s.L), 500, 0);
        size_t blocks = s.alloc.blocks.size();
        s.g()->gcrunning = 0;
        /* 240 KB: more than the limit leaves, less than 100 tables free */
        s.alloc.host_limit = s.alloc.host_bytes + 1000;
        int n = 30 * 500;
        EXPECT_EQ(run_protected(s.L, allocate_table_array, &n), c.status);
        if (c.status == LUA_ERRMEM) {
            EXPECT_STREQ(svalue(s.L->top - 1), "not enough memory");
            s.pop();
        }
        if (c.collected)
            EXPECT_LE(s.alloc.blocks.size(), blocks - c.garbage_tables);
        else
            EXPECT_GE(s.alloc.blocks.size(), blocks);
        EXPECT_EQ(s.g()->gcrunning, 0) << "the collector stays stopped";
        EXPECT_EQ(gettotalbytes(s.g()), s.alloc.figures);
        /* the state stays usable */
        s.alloc.host_limit = (size_t)-1;
        s.g()->gcrunning = 1;
        n = 10;
        EXPECT_EQ(run_protected(s.L, allocate_table_array, &n), LUA_OK);
        zb_hooks_reset();
    }
}

static void collect_fully(lua_State *L, void *)
{
    luaC_fullgc(L, 0);
}

/*
** An allocator past its limit may refuse shrinks too. The collector shrinks
** the stack and the string table half way through its work: a refused shrink
** keeps the bigger block, and the collection still runs to its end.
*/
TEST(EngineCollector, RefusedShrinksLeaveTheCollectionWhole)
{
    EngineState s;
    luaD_checkstack(s.L, 4000);
    for (int i = 0; i < 3000; i++) /* garbage that grows the string table */
        luaS_new(s.L, std::to_string(i).c_str());
    int table_size = s.g()->strt.size;
    int stack_size = s.L->stacksize;
    s.alloc.refuse_all = true;
    EXPECT_EQ(run_protected(s.L, collect_fully), LUA_OK);
    EXPECT_GE(s.alloc.refusals, 2);
    EXPECT_LT(s.g()->strt.size, table_size);
    EXPECT_LT(s.L->stacksize, stack_size);

    /* the state stays usable, in the blocks it kept and in new ones */
    s.alloc.refuse_all = false;
    luaD_checkstack(s.L, 4000);
    for (int i = 0; i < 3000; i++)
        s.push_string(std::to_string(i).c_str());
    EXPECT_STREQ(svalue(s.L->top - 1), "2999");
    s.pop(3000);
    s.fullgc();
}

/*
** Incremental steps interleaved with changes: a list built while the
** collector runs keeps every node, and everything goes when dropped.
*/
TEST(EngineCollector, IncrementalStepsKeepReachableObjects)
{
    EngineState s;
    s.fullgc();
    size_t blocks = s.alloc.blocks.size();
    Table *root = s.push_table();
    Table *tail = root;
    const int N = 3000;
    for (int i = 1; i <= N; i++) {
        Table *node = luaH_new(s.L);
        TValue v;
        sethvalue(s.L, &v, node);
        set_field(s.L, tail, "next", &v); /* barrier on a possibly black table */
        setsvalue(s.L, &v, luaS_new(s.L, ("payload" + std::to_string(i)).c_str()));
        set_field(s.L, node, "data", &v);
        /* a closure with a closed upvalue, reached only from the node */
        Closure *cl = luaF_newLclosure(s.L, 1);
        UpVal *uv = luaF_newupval(s.L);
        cl->l.upvals[0] = uv;
        setnvalue(uv->v, i);
        setclLvalue(s.L, &v, cl);
        set_field(s.L, node, "fn", &v);
        tail = node;
        luaC_step(s.L);
    }
    Table *t = root;
    TValue k;
    for (int i = 1; i <= N; i++) {
        setsvalue(s.L, &k, luaS_new(s.L, "next"));
        t = hvalue(luaH_get(t, &k));
        setsvalue(s.L, &k, luaS_new(s.L, "data"));
        ASSERT_EQ(std::string(svalue(luaH_get(t, &k))), "payload" + std::to_string(i));
        setsvalue(s.L, &k, luaS_new(s.L, "fn"));
        ASSERT_EQ(nvalue(clLvalue(luaH_get(t, &k))->upvals[0]->v), i);
    }
    s.pop();
    s.fullgc();
    EXPECT_EQ(s.alloc.blocks.size(), blocks);
}

TEST(EngineCollector, GenerationalModeStillCollects)
{
    EngineState s;
    luaC_changemode(s.L, KGC_GEN);
    s.fullgc();
    size_t blocks = s.alloc.blocks.size();
    for (int i = 0; i < 50; i++)
        luaH_new(s.L);
    luaC_step(s.L);
    EXPECT_EQ(s.alloc.blocks.size(), blocks);
    luaC_changemode(s.L, KGC_NORMAL);
    EXPECT_EQ(s.g()->gckind, KGC_NORMAL);
}

TEST(EngineCollector, ProtoCacheIsDropped)
{
    EngineState s;
    Proto *p = luaF_newproto(s.L);
    setgcovalue(s.L, s.push(), obj2gco(p));
    Closure *cl = luaF_newLclosure(s.L, 0);
    cl->l.p = p;
    p->cache = cl;
    s.fullgc();
    EXPECT_EQ(p->cache, nullptr);
}

TEST(EngineCollector, DeadThreadKeepsReachableUpvalues)
{
    EngineState s;
    lua_State *L1 = lua_newthread(s.L);
    TValue *slot = L1->top++;
    setnvalue(slot, 0x4242);
    UpVal *uv = luaF_findupval(L1, slot);
    Closure *cl = luaF_newLclosure(s.L, 1);
    cl->l.upvals[0] = uv;
    setclLvalue(s.L, s.L->top - 1, cl); /* replaces the thread on the stack */
    s.fullgc();
    s.fullgc();
    /* the thread is gone; its upvalue was closed with the value it held */
    EXPECT_EQ(cl->l.upvals[0]->v, &cl->l.upvals[0]->u.value);
    EXPECT_EQ(nvalue(cl->l.upvals[0]->v), 0x4242);
}

/* memory figures: what each kind costs on the console, whatever the host */

TEST(EngineMemoryFigures, PerObjectKind)
{
    EngineState s;
    struct Seen {
        size_t type, figure, charge;
    };
    auto last = [&]() {
        const TestAlloc::New &n = s.alloc.news.back();
        return Seen{n.type, n.figure, TestAlloc::charge_for(n.type, n.figure)};
    };
    struct Case {
        const char *what;
        Seen seen;
        Seen want;
    };
    std::vector<Case> cases;
    s.push_table();
    cases.push_back({"table", last(), {5, 32, 32}});
    s.push_string("abc");
    cases.push_back({"short string", last(), {4, 16 + 4, 20}});
    s.push_string(std::string(41, 'x').c_str());
    cases.push_back({"long string", last(), {20, 16 + 42, 0}});
    setclLvalue(s.L, s.push(), luaF_newLclosure(s.L, 2));
    cases.push_back({"script closure", last(), {6, 16 + 8, 24}});
    setclCvalue(s.L, s.push(), luaF_newCclosure(s.L, 1));
    cases.push_back({"native closure", last(), {38, 16 + 8, 0}});
    setuvalue(s.L, s.push(), luaS_newudata(s.L, 10, NULL));
    cases.push_back({"userdata", last(), {7, 24 + 10, 32}});
    lua_newthread(s.L);
    Seen stack = last();
    cases.push_back({"thread stack", stack, {0, 40 * 8, 320}});
    setgcovalue(s.L, s.push(), obj2gco(luaF_newproto(s.L)));
    cases.push_back({"prototype", last(), {9, 80, 32}});
    setgcovalue(s.L, s.push(), obj2gco(luaF_newupval(s.L)));
    cases.push_back({"upvalue", last(), {10, 20, 32}});
    Table *t = s.push_table();
    luaH_resize(s.L, t, 10, 0);
    cases.push_back({"array part", last(), {0, 10 * 8, 80}});
    luaH_resize(s.L, t, 10, 5);
    cases.push_back({"node vector", last(), {0, 8 * 20, 160}});
    luaE_extendCI(s.L);
    cases.push_back({"call record", last(), {0, 40, 40}});
    for (const Case &c : cases) {
        EXPECT_EQ(c.seen.type, c.want.type) << c.what;
        EXPECT_EQ(c.seen.figure, c.want.figure) << c.what;
        EXPECT_EQ(c.seen.charge, c.want.charge) << c.what;
    }
}

TEST(EngineMemoryFigures, StateBlockAndThread)
{
    TestAlloc a;
    lua_State *L = lua_newstate(test_alloc, &a);
    ASSERT_FALSE(a.news.empty());
    EXPECT_EQ(a.news[0].type, (size_t)LUA_TTHREAD); /* the state block counts as a thread */
    EXPECT_EQ(a.news[0].figure, 424u);
    size_t n = a.news.size();
    lua_newthread(L);
    EXPECT_EQ(a.news[n].type, (size_t)LUA_TTHREAD);
    EXPECT_EQ(a.news[n].figure, 112u);
    EXPECT_EQ(TestAlloc::charge_for(a.news[n].type, a.news[n].figure), 32u);
    lua_close(L);
}

TEST(EngineMemoryFigures, ResizeKeepsChargedOrUncharged)
{
    EngineState s;
    Table *t = s.push_table();
    size_t before = s.alloc.charged;
    luaH_resize(s.L, t, 4, 0);
    luaH_resize(s.L, t, 16, 0);
    EXPECT_EQ(s.alloc.charged, before + 16 * 8);
    s.pop();
    s.fullgc();
    EXPECT_LT(s.alloc.charged, before);
}

/* traversal can continue from a key whose entry the collector already marked dead */
TEST(EngineCollector, NextFromADeadKey)
{
    EngineState s;
    /* the table hangs off the globals, so the collector reaches it before the
       stack, where the key alone is kept */
    Table *globals = hvalue(luaH_getint(hvalue(&s.g()->l_registry), LUA_RIDX_GLOBALS));
    Table *t = luaH_new(s.L);
    TValue v;
    sethvalue(s.L, &v, t);
    set_field(s.L, globals, "t", &v);
    for (int i = 0; i < 4; i++) {
        TValue k, one = num_value(VEMO_FIX_ONE);
        sethvalue(s.L, &k, luaH_new(s.L));
        table_set(s.L, t, &k, &one);
    }
    StkId key = s.push();
    s.push();
    setnilvalue(key);
    ASSERT_TRUE(luaH_next(s.L, t, key));
    setnilvalue(cast(TValue *, luaH_get(t, key))); /* remove the entry being visited */
    s.fullgc();
    int dead = 0;
    for (int i = 0; i < sizenode(t); i++)
        dead += ttisdeadkey(gkey(gnode(t, i)));
    EXPECT_EQ(dead, 1); /* the key was white when its table was traversed */
    key = s.L->top - 2;
    int rest = 0;
    while (luaH_next(s.L, t, key))
        rest++;
    EXPECT_EQ(rest, 3);
}

/*
** A random graph of tables changed while the collector runs in small steps:
** every edge is stored through the barriers, and at the end every table
** still reachable holds exactly what the model says (a table freed too early
** shows as a use after free).
*/
TEST(EngineCollector, RandomGraphUnderIncrementalCollection)
{
    EngineState s;
    std::mt19937 rng(99);
    const int SLOTS = 12;
    Table *root = s.push_table();
    std::vector<std::vector<int>> edges; /* node id -> ids in its slots (-1 none) */
    std::vector<Table *> nodes;
    auto key_of = [&](int slot) {
        TValue k = num_value((slot + 1) << 16);
        return k;
    };
    auto make = [&]() {
        Table *t = luaH_new(s.L);
        TValue tv;
        sethvalue(s.L, &tv, t); /* anchor while it is being filled */
        setobj(s.L, s.push(), &tv);
        int id = (int)nodes.size();
        TValue v = num_value(id);
        set_field(s.L, t, "id", &v);
        setsvalue(s.L, &v, luaS_new(s.L, ("node" + std::to_string(id)).c_str()));
        set_field(s.L, t, "name", &v);
        nodes.push_back(t);
        edges.push_back(std::vector<int>(SLOTS, -1));
        return id;
    };
    edges.push_back(std::vector<int>(SLOTS, -1)); /* root is node 0 */
    nodes.push_back(root);
    for (int op = 0; op < 20000; op++) {
        /* pick a reachable node by walking from the root */
        int at = 0;
        for (int hops = (int)(rng() % 12); hops > 0; hops--) {
            int next = edges[at][rng() % SLOTS];
            if (next < 0)
                break;
            at = next;
        }
        int slot = (int)(rng() % SLOTS);
        TValue k = key_of(slot), v;
        int what = (int)(rng() % 8);
        if (what == 0) { /* cut the edge */
            setnilvalue(&v);
            edges[at][slot] = -1;
        } else if (what < 4 && nodes.size() > 1) { /* point at some node seen before */
            int target = (int)(rng() % nodes.size());
            /* only at nodes still reachable: check with a walk of the model */
            if (!model_reachable(edges)[target])
                continue;
            sethvalue(s.L, &v, nodes[target]);
            edges[at][slot] = target;
        } else { /* a new node, in a free slot when there is one */
            for (int i = 0; i < SLOTS && edges[at][slot] >= 0; i++)
                slot = (slot + 1) % SLOTS;
            k = key_of(slot);
            int id = make();
            sethvalue(s.L, &v, nodes[id]);
            edges[at][slot] = id;
        }
        table_set(s.L, nodes[at], &k, &v);
        s.L->top = s.L->stack + 1 + 1; /* drop the anchors: only the root stays */
        if (op % 8 == 0)
            luaC_step(s.L);
    }
    /* check every node the model reaches */
    std::vector<char> seen = model_reachable(edges);
    int checked = 0;
    for (int n = 0; n < (int)nodes.size(); n++) {
        if (!seen[n])
            continue;
        checked++;
        Table *t = nodes[n];
        TValue k;
        if (n > 0) {
            setsvalue(s.L, &k, luaS_new(s.L, "id"));
            ASSERT_EQ(nvalue(luaH_get(t, &k)), n);
            setsvalue(s.L, &k, luaS_new(s.L, "name"));
            ASSERT_EQ(std::string(svalue(luaH_get(t, &k))), "node" + std::to_string(n));
        }
        for (int slot = 0; slot < SLOTS; slot++) {
            const TValue *cell = luaH_getint(t, slot + 1);
            if (edges[n][slot] < 0) {
                ASSERT_TRUE(ttisnil(cell));
            } else {
                ASSERT_EQ(hvalue(cell), nodes[edges[n][slot]]);
            }
        }
    }
    EXPECT_GT(checked, 50);
    s.pop();
    s.fullgc();
    EXPECT_EQ(gettotalbytes(s.g()), s.alloc.figures);
}

/* the debt drives the collector: garbage made through a path that checks it
   stays bounded by the pause's multiple of the live memory (in figures, so
   the same on every host) */
TEST(EngineCollector, DebtPacesTheCollector)
{
    EngineState s;
    s.fullgc();
    size_t live = s.alloc.figures;
    size_t peak = 0;
    for (int i = 0; i < 20000; i++) {
        lua_newthread(s.L); /* runs a step when the debt is due */
        s.pop();
        if (s.alloc.figures > peak)
            peak = s.alloc.figures;
    }
    /* the pause of 200% lets memory reach about twice the live figure */
    EXPECT_LT(peak, live * 3);
    EXPECT_GT(peak, live * 3 / 2);
}

/* a white object stored into a black closed upvalue in the middle of the
   mark phase survives through the forward barrier */
TEST(EngineCollector, ForwardBarrierMidCycle)
{
    EngineState s;
    push_mark_work(s);
    Closure *cl = luaF_newLclosure(s.L, 1);
    UpVal *uv = luaF_newupval(s.L);
    cl->l.upvals[0] = uv;
    setclLvalue(s.L, s.push(), cl); /* on top: traversed first */
    s.fullgc();
    global_State *g = s.g();
    luaC_runtilstate(s.L, bitmask(GCSpropagate));
    g->gcstepmul = 40;
    while (!isblack(obj2gco(uv)) && g->gcstate == GCSpropagate) {
        luaE_setdebt(g, 1);
        luaC_step(s.L);
    }
    ASSERT_EQ(g->gcstate, GCSpropagate);
    ASSERT_TRUE(isblack(obj2gco(uv)));
    Table *fresh = luaH_new(s.L);
    TValue v = num_value(0x2A0000);
    set_field(s.L, fresh, "answer", &v);
    sethvalue(s.L, uv->v, fresh);
    luaC_barrier(s.L, uv, uv->v);
    luaC_runtilstate(s.L, bitmask(GCSpause));
    TValue k;
    setsvalue(s.L, &k, luaS_new(s.L, "answer"));
    EXPECT_EQ(nvalue(luaH_get(hvalue(uv->v), &k)), 0x2A0000);
}

/* an all-weak table stays gray once traversed, so a metatable set on it
   later in the cycle meets no barrier: the atomic phase must traverse the
   table again, or the metatable is freed while in use */
TEST(EngineCollector, NewMetatableOfATraversedAllWeakTable)
{
    EngineState s;
    push_mark_work(s);
    Table *w = push_weak(s, "kv"); /* above it: traversed first */
    s.fullgc();
    global_State *g = s.g();
    luaC_runtilstate(s.L, bitmask(GCSpropagate));
    g->gcstepmul = 40;
    while (iswhite(obj2gco(w)) && g->gcstate == GCSpropagate) {
        luaE_setdebt(g, 1);
        luaC_step(s.L);
    }
    ASSERT_EQ(g->gcstate, GCSpropagate);
    ASSERT_TRUE(isgray(obj2gco(w)));
    Table *mt = luaH_new(s.L);
    TValue m;
    setsvalue(s.L, &m, luaS_new(s.L, "kv"));
    set_field(s.L, mt, "__mode", &m);
    w->metatable = mt;
    luaC_objbarrierback(s.L, w, mt);
    luaC_runtilstate(s.L, bitmask(GCSpause));
    s.fullgc();
    TValue k;
    setsvalue(s.L, &k, luaS_new(s.L, "__mode"));
    EXPECT_STREQ(svalue(luaH_get(w->metatable, &k)), "kv");
}

/* one collector step alone: the least multiplier and a debt far below what
   a step pays. Returns the debt left, the lower the more work the step did */
static l_mem single_step(EngineState &s)
{
    s.g()->gcstepmul = 40;
    luaE_setdebt(s.g(), -1000000);
    luaC_forcestep(s.L);
    return s.g()->GCdebt;
}

/*
** The step that ends the mark phase sweeps each list up to its first live
** object: the dead objects at the head go at once, the sweep starts past the
** live heads (so nothing made from then on is walked over), and the step
** pays for the objects it swept.
*/
TEST(EngineCollector, EnteringTheSweepSweepsToTheFirstLiveObjects)
{
    const int DEAD = 300;
    l_mem left[2];
    for (int dead : {0, DEAD}) {
        SCOPED_TRACE(dead);
        EngineState s;
        global_State *g = s.g();
        Table *mt = push_gc_metatable(s);
        Table *fin[2];
        for (Table *&t : fin) {
            t = s.push_table();
            t->metatable = mt;
            luaC_checkfinalizer(s.L, obj2gco(t), mt);
        }
        Table *keep = s.push_table();
        s.fullgc();
        size_t blocks = s.alloc.blocks.size();
        for (int i = 0; i < dead; i++)
            luaH_new(s.L); /* in front of keep on the list of all objects */
        l_mem debt;
        do {
            debt = single_step(s);
        } while (g->gcstate == GCSpause || g->gcstate == GCSpropagate);
        left[dead != 0] = debt;
        ASSERT_EQ(g->gcstate, GCSsweepstring);
        EXPECT_EQ(s.alloc.blocks.size(), blocks);
        EXPECT_EQ(g->sweepgc, &gch(obj2gco(keep))->next);
        EXPECT_EQ(g->sweepfin, &gch(obj2gco(fin[1]))->next);
        EXPECT_TRUE(iswhite(obj2gco(keep)) && !isdead(g, obj2gco(keep)));
        EXPECT_TRUE(iswhite(obj2gco(fin[1])) && !isdead(g, obj2gco(fin[1])));
        EXPECT_TRUE(isblack(obj2gco(fin[0]))); /* not yet swept */
        luaC_runtilstate(s.L, bitmask(GCSpause));
        EXPECT_EQ(gettotalbytes(g), s.alloc.figures);
        EXPECT_EQ(s.alloc.blocks.size(), blocks);
        EXPECT_EQ(g->finobj, obj2gco(fin[1]));
        EXPECT_EQ(gch(g->finobj)->next, obj2gco(fin[0]));
    }
    /* the step paid for every dead object it swept */
    EXPECT_LE(left[1], left[0] - DEAD);
}

/*
** A "__gc" metatable set on the object the sweep has just passed moves it
** to the list of objects with finalizers: the sweep goes on past the next
** live object of its own list, freeing the dead ones before it at once,
** instead of following the moved object onto the other list.
*/
TEST(EngineCollector, FinalizerSetBehindTheSweepSweepsOnToTheNextLiveObject)
{
    const int DEAD = 300;
    gc_calls = 0;
    EngineState s;
    global_State *g = s.g();
    Table *mt = push_gc_metatable(s);
    Table *older = s.push_table();
    s.fullgc();
    for (int i = 0; i < DEAD; i++)
        luaH_new(s.L); /* between keep and older on the list of all objects */
    Table *keep = s.push_table();
    do {
        single_step(s);
    } while (g->gcstate == GCSpause || g->gcstate == GCSpropagate);
    ASSERT_EQ(g->gcstate, GCSsweepstring);
    ASSERT_EQ(g->sweepgc, &gch(obj2gco(keep))->next);
    size_t blocks = s.alloc.blocks.size();
    sethvalue(s.L, s.push(), mt);
    lua_setmetatable(s.L, -2);
    EXPECT_EQ(s.alloc.blocks.size(), blocks - DEAD);
    EXPECT_EQ(g->sweepgc, &gch(obj2gco(older))->next);
    EXPECT_EQ(g->finobj, obj2gco(keep));
    EXPECT_TRUE(testbit(keep->marked, SEPARATED));
    luaC_runtilstate(s.L, bitmask(GCSpause));
    EXPECT_EQ(gettotalbytes(g), s.alloc.figures);
    EXPECT_EQ(s.alloc.blocks.size(), blocks - DEAD);
    EXPECT_EQ(g->finobj, obj2gco(keep));
    EXPECT_EQ(gch(obj2gco(keep))->next, nullptr);
    s.pop();
    s.fullgc();
    s.fullgc(); /* separated once, then freed like any other */
    EXPECT_EQ(s.alloc.blocks.size(), blocks - DEAD - 1);
    EXPECT_EQ(gc_calls, 0);
}
