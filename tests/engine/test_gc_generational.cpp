/*
** The generational collector, driven through the native API: what a minor
** collection frees and keeps, when a major one comes, the barriers that let
** old objects refer to young ones, weak tables and "__gc" objects in both
** modes, and switches between the modes half way through cycles. Steps of
** either mode against the stock interpreter's.
*/
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "engine_state_fixture.h"
#include "gc_graph_model.h"
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
#include "test_child.h"
#include "test_files.h"
#include "test_lib_support.h"

namespace
{

/* a userdata, its user value and a native closure with one upvalue, for
   the barriers of the native API */
int native_newud(lua_State *L)
{
    lua_newuserdata(L, 16);
    return 1;
}

int native_setuv(lua_State *L)
{
    lua_settop(L, 2);
    lua_setuservalue(L, 1);
    return 0;
}

int native_getuv(lua_State *L)
{
    lua_getuservalue(L, 1);
    return 1;
}

int native_setmt(lua_State *L)
{
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 0;
}

int native_upvalue(lua_State *L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

int native_cclosure(lua_State *L)
{
    lua_pushnil(L);
    lua_pushcclosure(L, native_upvalue, 1);
    return 1;
}

int native_setup(lua_State *L)
{
    lua_settop(L, 2);
    lua_setupvalue(L, 1, 1);
    return 0;
}

/*
** A state whose blocks come from malloc (a block freed too early shows as a
** use after free), with the base functions, in generational mode with the
** collector stopped: only the collections a test asks for run. The major
** increment is large, so that steps stay minor collections until a test
** says otherwise.
*/
struct GenState {
    TestAlloc alloc;
    LibState S{test_alloc, &alloc};
    lua_State *L = S.L;
    explicit GenState(int mode = LUA_GCGEN)
    {
        luaL_requiref(L, "_G", luaopen_base, 1);
        lua_pop(L, 1);
        lua_register(L, "newud", native_newud);
        lua_register(L, "setuv", native_setuv);
        lua_register(L, "getuv", native_getuv);
        lua_register(L, "setmt", native_setmt);
        lua_register(L, "cclosure", native_cclosure);
        lua_register(L, "setup", native_setup);
        lua_gc(L, LUA_GCSTOP, 0);
        lua_gc(L, mode, 0);
        lua_gc(L, LUA_GCSETMAJORINC, 10000);
    }
    int step()
    {
        return lua_gc(L, LUA_GCSTEP, 0);
    }
    void collect()
    {
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    long bytes()
    {
        return lua_gc(L, LUA_GCCOUNT, 0) * 1024L + lua_gc(L, LUA_GCCOUNTB, 0);
    }
    std::string run(const std::string &src)
    {
        return S.run(src);
    }
};

/* about 8 MB in 8000 strings: few objects for a cycle to walk */
const char *const heap_of_strings = "local s = 'x' for i = 1, 10 do s = s .. s end\n"
                                    "heap = {} for i = 1, 8000 do heap[i] = s .. i end";

/* an array part of 2048 slots */
const char *const big_table =
    "(function() local t = {} for i = 1, 2000 do t[i] = i end return t end)()";
const long big_bytes = 2048 * 8;

/*
** Young garbage goes at the first minor collection. An object that survived
** one is old: minor collections leave it alone once it is garbage, and a
** major collection (a step after growth past the major increment) or a full
** one frees it.
*/
TEST(GenerationalCollector, OldGarbageWaitsForAMajorCollection)
{
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full collection" : "major step");
        GenState s;
        s.run(std::string("W = setmetatable({}, {__mode = 'v'})\n"
                          "old = ") +
              big_table + " W.old = old\nW.young = {}\nW.big = " + big_table);
        long before = s.bytes();
        EXPECT_EQ(s.step(), 0);
        EXPECT_EQ(s.run("return W.old == old, W.young, W.big"), "true,nil,nil");
        EXPECT_LT(s.bytes(), before - big_bytes);

        s.run("old = nil");
        long with_old = s.bytes();
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(s.step(), 0);
            EXPECT_EQ(s.run("return W.old ~= nil"), "true") << "minor collection " << i;
        }
        EXPECT_GT(s.bytes(), with_old - big_bytes / 4);
        if (full) {
            s.collect();
        } else {
            lua_gc(s.L, LUA_GCSETMAJORINC, 1);
            EXPECT_EQ(s.step(), 0); /* a minor one, after which a major one is due */
            EXPECT_EQ(s.run("return W.old ~= nil"), "true");
            EXPECT_EQ(s.step(), 1);
        }
        EXPECT_EQ(s.run("return W.old"), "nil");
        EXPECT_LT(s.bytes(), with_old - big_bytes);
    }
}

/*
** A step reports whether it is a major collection. One is due when the
** memory after a minor collection passes the major increment (a percentage)
** over what the last major or full collection left; after it that amount
** is the new base. An increment of 0 asks for one after every minor
** collection; a negative one, taken as unsigned, is never passed.
*/
TEST(GenerationalCollector, MajorIncrementDecidesTheMajorCollections)
{
    struct Case {
        int majorinc;
        std::vector<int> steps;
    } cases[] = {
        {150, {0, 1, 0, 0}},     /* doubled memory passes 150% */
        {400, {0, 0, 0, 0}},     /* but not 400% */
        {0, {0, 1, 0, 1}},       /* a major one after every minor one */
        {-1, {0, 0, 0, 0}},      /* taken as unsigned: never passed */
        {INT_MIN, {0, 0, 0, 0}}, /* the same */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.majorinc);
        GenState s;
        EXPECT_EQ(lua_gc(s.L, LUA_GCSETMAJORINC, c.majorinc), 10000);
        s.collect();
        long base = s.bytes();
        lua_newtable(s.L); /* live growth to twice the memory */
        for (int i = 1; s.bytes() < 2 * base; i++) {
            lua_newtable(s.L);
            lua_rawseti(s.L, -2, i);
        }
        lua_setglobal(s.L, "grown");
        std::vector<int> seen;
        for (size_t i = 0; i < c.steps.size(); i++)
            seen.push_back(s.step());
        EXPECT_EQ(seen, c.steps);
        EXPECT_EQ(lua_gc(s.L, LUA_GCSETMAJORINC, 200), c.majorinc);
    }
}

/*
** An old object that gets a young one stored into it keeps it through the
** minor collections that follow; the old garbage beside it shows that they
** were minor collections.
*/
TEST(GenerationalCollector, BarriersKeepWhatOldObjectsReferTo)
{
    struct Case {
        const char *what;
        const char *setup; /* makes the holder, old after one step */
        const char *store; /* stores a young object into it */
        const char *check; /* reaches the young object through it */
    } cases[] = {
        {"table field", "holder = {}", "holder.x = {v = 'payload'}", "return holder.x.v"},
        {"raw set", "holder = {1, 2, 3}", "rawset(holder, 2, {v = 'payload'})",
         "return holder[2].v"},
        {"closed upvalue",
         "do local up = {} get = function() return up end set = function(v) up = v end end",
         "set({v = 'payload'})", "return get().v"},
        {"metatable", "holder = {}", "setmetatable(holder, {__index = {v = 'payload'}})",
         "return holder.v"},
        {"proto cache, first closure",
         "function mk() return function() return 'payload' end end mk()", "mk()",
         "return mk() == mk() and mk()()"},
        {"proto cache, replaced closure",
         "function mk(x) return function() return x end end keep = mk('old')", "mk('young')",
         "return mk('payload')()"},
        {"coroutine stack",
         "co = cocreate(function() local t = yield() yield() return t.v end) coresume(co)",
         "coresume(co, {v = 'payload'})", "local ok, v = coresume(co) return v"},
        {"upvalue of a dead coroutine", "",
         "co = cocreate(function() local x = {v = 'payload'} f = function() return x end yield() "
         "end) coresume(co) co = nil",
         "return f().v"},
        {"metatable of an all-weak table", "holder = setmetatable({}, {__mode = 'kv'})",
         "setmetatable(holder, {__mode = 'kv', __index = {v = 'payload'}})", "return holder.v"},
        {"user value", "holder = newud()", "setuv(holder, {v = 'payload'})",
         "return getuv(holder).v"},
        {"userdata metatable", "holder = newud()", "setmt(holder, {__index = {v = 'payload'}})",
         "return holder.v"},
        {"native closure upvalue", "holder = cclosure()", "setup(holder, {v = 'payload'})",
         "return holder().v"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GenState s;
        s.run(std::string("W = setmetatable({}, {__mode = 'v'}) neighbour = {} W.n = neighbour\n") +
              c.setup);
        EXPECT_EQ(s.step(), 0);
        s.run("neighbour = nil");
        EXPECT_EQ(s.run(c.store), "");
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(s.step(), 0);
            s.run(std::string("local x = ") + big_table); /* garbage to sweep */
        }
        EXPECT_EQ(s.run(c.check), "payload");
        EXPECT_EQ(s.run("return W.n ~= nil"), "true");
        s.collect();
        EXPECT_EQ(s.run("return W.n"), "nil");
    }
}

/* counts of a weak-value, a weak-key (with an ephemeron chain) and an
   all-weak table */
const char *const weak_setup = R"(
function count(t) local n = 0 for _ in next, t do n = n + 1 end return n end
function counts() return count(wv) .. ' ' .. count(wk) .. ' ' .. count(wkv) end
wv = setmetatable({}, {__mode = 'v'})
wk = setmetatable({}, {__mode = 'k'})
wkv = setmetatable({}, {__mode = 'kv'})
live, old = {}, {}
wv[1], wv[2], wv[3], wv.s = {}, live, old, 'str'
local a = {}
wk[{}] = 1 wk[live] = 2 wk[old] = a wk[a] = {} wk.s = {}
wkv[{}] = live wkv[live] = {} wkv[old] = old wkv.s = 'str'
)";

/* weak entries go when their objects go, in either mode: at once for young
   garbage, and for old garbage with the next major or full collection */
TEST(GenerationalCollector, WeakTablesInBothModes)
{
    for (int mode : {LUA_GCGEN, LUA_GCINC}) {
        SCOPED_TRACE(mode == LUA_GCGEN ? "generational" : "incremental");
        GenState s(mode);
        s.run(weak_setup);
        if (mode == LUA_GCGEN)
            EXPECT_EQ(s.step(), 0);
        else
            s.collect();
        EXPECT_EQ(s.run("return counts()"), "3 4 2");
        s.run("old = nil");
        if (mode == LUA_GCGEN) {
            EXPECT_EQ(s.step(), 0);
            EXPECT_EQ(s.run("return counts()"), "3 4 2");
        }
        s.collect();
        EXPECT_EQ(s.run("return counts()"), "2 2 1");
        EXPECT_EQ(s.run("return wv[2] == live and wk[live] == 2 and wkv.s"), "str");
    }
}

/*
** Objects whose metatable has "__gc" (never called) are revived once and
** freed later, in either mode; one that gets such a metatable when already
** old is kept whole while it is reachable.
*/
TEST(GenerationalCollector, GcMetatablesInBothModes)
{
    for (int mode : {LUA_GCGEN, LUA_GCINC}) {
        SCOPED_TRACE(mode == LUA_GCGEN ? "generational" : "incremental");
        GenState s(mode);
        s.run("calls = 0 gcmt = {__gc = function() calls = calls + 1 end}\n"
              "W = setmetatable({}, {__mode = 'k'})\n"
              "W[setmetatable({}, gcmt)] = 'young'\n"
              "old = setmetatable({}, gcmt) W[old] = 'old'\n"
              "late = {} W[late] = 'late'\n"
              "function count() local n = 0 for _ in next, W do n = n + 1 end return n end");
        if (mode == LUA_GCGEN)
            s.step();
        else
            s.collect();
        EXPECT_EQ(s.run("return count()"), "3"); /* the young one is revived */
        s.run("setmetatable(late, gcmt) late.child = {v = 'payload'}");
        if (mode == LUA_GCGEN) {
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(s.step(), 0);
        }
        EXPECT_EQ(s.run("return late.child.v"), "payload");
        s.run("old, late = nil, nil");
        if (mode == LUA_GCGEN) {
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(s.step(), 0);
            EXPECT_EQ(s.run("return count()"), "3"); /* all three are old now */
        }
        s.collect(); /* the young one goes, the other two are revived */
        EXPECT_EQ(s.run("return count()"), "2");
        s.collect();
        EXPECT_EQ(s.run("return count(), calls"), "0,0");
    }
}

/* an allocation refused in generational mode: the emergency collection frees
   old garbage, and the collector goes on in generational mode */
TEST(GenerationalCollector, EmergencyCollection)
{
    GenState s;
    lua_gc(s.L, LUA_GCSETMAJORINC, 1000000);
    lua_gc(s.L, LUA_GCRESTART, 0);
    s.run("junk = {} for i = 1, 60 do junk[i] = " + std::string(big_table) + " end");
    s.step();
    s.run("junk = nil");
    s.step();
    s.alloc.host_limit = s.alloc.host_bytes + 1000;
    EXPECT_EQ(s.run(std::string("big = ") + big_table + " return #big"), "2000");
    EXPECT_GE(s.alloc.refusals, 1);
    s.alloc.host_limit = (size_t)-1;
    s.run("W = setmetatable({}, {__mode = 'v'}) keep = {} W.k = keep");
    lua_gc(s.L, LUA_GCSTOP, 0);
    EXPECT_EQ(s.step(), 0);
    s.run("keep = nil");
    EXPECT_EQ(s.step(), 0);
    EXPECT_EQ(s.run("return W.k ~= nil"), "true");
}

/*
** A graph of tables (with strings and closures hanging off each node) is
** changed at random while the collector runs, steps are asked for and the
** mode switches back and forth, often half way through an incremental
** cycle. Every node the model reaches must be whole (a node freed too early
** shows as a use after free); a weak index finds the nodes by number, and
** empties once the graph is dropped.
*/
TEST(GenerationalCollector, ModeSwitchesWhileAGraphChanges)
{
    GenState s;
    lua_State *L = s.L;
    lua_gc(L, LUA_GCRESTART, 0);
    lua_gc(L, LUA_GCSETMAJORINC, 120);
    s.run("function mk(id) return function() return id end end\n"
          "root = {} index = setmetatable({}, {__mode = 'v'}) index[0] = root");
    const int SLOTS = 8;
    std::mt19937 rng(7);
    std::vector<std::vector<int>> edges(1, std::vector<int>(SLOTS, -1));
    auto push_node = [&](int id) {
        lua_getglobal(L, "index");
        lua_pushnumber(L, (lua_Number)(id << 16));
        lua_rawget(L, -2);
        lua_remove(L, -2);
    };
    auto make = [&]() {
        int id = (int)edges.size();
        edges.push_back(std::vector<int>(SLOTS, -1));
        lua_newtable(L);
        lua_pushnumber(L, (lua_Number)(id << 16));
        lua_setfield(L, -2, "id");
        lua_pushstring(L, ("node" + std::to_string(id)).c_str());
        lua_setfield(L, -2, "name");
        lua_getglobal(L, "mk");
        lua_pushnumber(L, (lua_Number)(id << 16));
        lua_call(L, 1, 1);
        lua_setfield(L, -2, "fn");
        lua_getglobal(L, "index");
        lua_pushnumber(L, (lua_Number)(id << 16));
        lua_pushvalue(L, -3);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        return id; /* the node stays on the stack */
    };
    auto check = [&]() {
        std::vector<char> seen = model_reachable(edges);
        int checked = 0;
        for (int n = 0; n < (int)edges.size(); n++) {
            if (!seen[n])
                continue;
            checked++;
            push_node(n);
            ASSERT_TRUE(lua_istable(L, -1)) << "node " << n;
            if (n > 0) {
                lua_getfield(L, -1, "id");
                ASSERT_EQ(lua_tonumber(L, -1), (lua_Number)(n << 16));
                lua_getfield(L, -2, "name");
                ASSERT_EQ(std::string(lua_tostring(L, -1)), "node" + std::to_string(n));
                lua_getfield(L, -3, "fn");
                lua_call(L, 0, 1);
                ASSERT_EQ(lua_tonumber(L, -1), (lua_Number)(n << 16));
                lua_pop(L, 3);
            }
            for (int slot = 0; slot < SLOTS; slot++) {
                lua_pushnumber(L, (lua_Number)((slot + 1) << 16));
                lua_rawget(L, -2);
                if (edges[n][slot] < 0) {
                    ASSERT_TRUE(lua_isnil(L, -1));
                } else {
                    push_node(edges[n][slot]);
                    ASSERT_TRUE(lua_istable(L, -1));
                    ASSERT_EQ(lua_topointer(L, -1), lua_topointer(L, -2));
                    lua_pop(L, 1);
                }
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        EXPECT_GT(checked, 300);
    };
    int mode = LUA_GCGEN, minors = 0, majors = 0;
    for (int op = 1; op <= 10000; op++) {
        int base = lua_gettop(L);
        std::vector<char> seen = model_reachable(edges);
        std::vector<int> live;
        for (int n = 0; n < (int)seen.size(); n++)
            if (seen[n])
                live.push_back(n);
        int at = live[rng() % live.size()];
        int slot = (int)(rng() % SLOTS);
        /* the graph grows to some thousand nodes, then is cut back */
        int what = live.size() > 1000 ? 0 : (int)(rng() % 16);
        int target = -1;
        bool change = true;
        if (what > 2) /* a free slot when there is one */
            for (int i = 0; i < SLOTS && edges[at][slot] >= 0; i++)
                slot = (slot + 1) % SLOTS;
        if (what <= 2) {
            /* cut the edge */
        } else if (what < 6) { /* point at a node still reachable */
            target = (int)(rng() % edges.size());
            change = seen[target];
        } else {
            target = make();
        }
        if (change) {
            push_node(at);
            ASSERT_TRUE(lua_istable(L, -1)) << "node " << at;
            lua_pushnumber(L, (lua_Number)((slot + 1) << 16));
            if (target < 0)
                lua_pushnil(L);
            else
                push_node(target);
            lua_rawset(L, -3);
            edges[at][slot] = target;
        }
        lua_settop(L, base);
        if (op % 7 == 0) {
            int r = s.step();
            if (mode == LUA_GCGEN)
                (r ? majors : minors)++;
        }
        if (op % 200 == 0) {
            mode = (mode == LUA_GCGEN) ? LUA_GCINC : LUA_GCGEN;
            lua_gc(L, mode, 0);
        }
        if (op % 2999 == 0)
            s.collect();
        if (op % 2000 == 0) {
            check();
            if (HasFatalFailure())
                return;
        }
    }
    check();
    EXPECT_GT(minors, 100);
    EXPECT_GT(majors, 0);
    /* drop the graph: everything goes */
    s.run("root = nil index[0] = nil");
    s.collect();
    s.collect();
    EXPECT_EQ(s.run("return next(index)"), "nil");
}

/*
** A step in incremental mode takes any size in KiB, in a range wide enough
** for every int and then bounded by the debt's: past 2097151 KiB the size
** still finishes the cycle, and a negative one still asks for a single step
** (the stock interpreter answers the same for the same sizes), whether the
** collector runs or not and with any step multiplier. The memory figure
** stays whole through it.
*/
TEST(CollectorSteps, AnySizeThroughTheNativeApi)
{
    struct Case {
        int kib;
        int cycle;
    } cases[] = {
        {2097151, 1}, {2097152, 1},  {2097153, 1},  {2097154, 1},  {4194304, 1}, {INT_MAX, 1},
        {-1, 0},      {-2097151, 0}, {-2097152, 0}, {-2097153, 0}, {INT_MIN, 0},
    };
    for (bool running : {false, true}) {
        for (int stepmul : {200, 100000}) {
            for (const Case &c : cases) {
                SCOPED_TRACE(std::to_string(c.kib) + " KiB, step multiplier " +
                             std::to_string(stepmul) + (running ? ", running" : ", stopped"));
                GenState s(LUA_GCINC);
                lua_gc(s.L, LUA_GCSETSTEPMUL, stepmul);
                s.collect();
                s.run(std::string("local garbage = ") + big_table);
                if (running)
                    lua_gc(s.L, LUA_GCRESTART, 0);
                long before = s.bytes();
                EXPECT_EQ(lua_gc(s.L, LUA_GCSTEP, c.kib), c.cycle);
                if (c.cycle)
                    EXPECT_LT(s.bytes(), before - big_bytes);
                else
                    EXPECT_EQ(s.bytes(), before);
                EXPECT_EQ(s.bytes(), (long)s.alloc.figures);
                s.collect();
                EXPECT_EQ(s.bytes(), (long)s.alloc.figures);
            }
        }
    }
}

/*
** A negative pause passes the check for a threshold too large: the end of
** every cycle then multiplies it by the live heap's hundredth, which for a
** heap of a few MB passes an int already at -32768 (what a script can give)
** and at INT_MIN for any heap. Full collections and cycles ended by steps
** both set the debt from it; the memory figure stays whole and garbage is
** still freed.
*/
TEST(CollectorPause, NegativePausesThroughTheNativeApi)
{
    for (int pause : {-1, -32768, INT_MIN}) {
        SCOPED_TRACE(pause);
        GenState s(LUA_GCINC);
        s.run(heap_of_strings);
        ASSERT_GT(s.bytes(), 7L << 20);
        lua_gc(s.L, LUA_GCSETPAUSE, pause);
        lua_gc(s.L, LUA_GCRESTART, 0);
        s.collect();
        EXPECT_EQ(s.bytes(), (long)s.alloc.figures);
        long live = s.bytes();
        s.run(std::string("local garbage = ") + big_table);
        int cycles = 0;
        for (int i = 0; i < 1000000 && cycles < 2; i++)
            cycles += s.step();
        EXPECT_EQ(cycles, 2);
        EXPECT_EQ(s.bytes(), (long)s.alloc.figures);
        EXPECT_LE(s.bytes(), live);
        EXPECT_EQ(s.run("return #heap"), "8000");
        EXPECT_EQ(s.bytes(), (long)s.alloc.figures);
    }
}

/* out is what a sequence put */
const char *const stock_put = R"(
local out = ''
local function put(...)
  for i = 1, select('#', ...) do out = out .. tostring((select(i, ...))) .. ' ' end
  out = out .. '\n'
end
)";

/*
** Sequences run under the stock interpreter and the engine alike: what
** minor and major collections free and what the steps return in
** generational mode, with every major increment a script can give; what
** incremental steps of every size a script can ask for return, under the
** least, the usual and the largest step multiplier; negative pauses over a
** heap of a few MB, with the collector running.
*/
const struct StockSequence {
    const char *what;
    const char *body;
} stock_sequences[] = {
    {"generational", R"(
  collectgarbage('stop')
  collectgarbage('generational')
  collectgarbage('setmajorinc', 10000)
  local function count(t) local n = 0 for _ in next, t do n = n + 1 end return n end
  local wv = setmetatable({}, {__mode = 'v'})
  local wk = setmetatable({}, {__mode = 'k'})
  local old, live = {}, {}
  wv[1], wv[2], wv[3] = {}, old, live
  local a = {}
  wk[{}] = 1 wk[old] = a wk[a] = {} wk[live] = 3
  put(collectgarbage('step'), count(wv), count(wk))
  old, a = nil, nil
  put(collectgarbage('step'), count(wv), count(wk))
  collectgarbage('setmajorinc', 1)
  put(collectgarbage('step'), count(wv), count(wk))
  put(collectgarbage('step'), count(wv), count(wk))
  collectgarbage('setmajorinc', 10000)
  put(collectgarbage('step'))
  local o = {} wv[4] = o
  put(collectgarbage('step'), count(wv))
  o = nil
  put(collectgarbage('step'), count(wv))
  put(collectgarbage('incremental'), count(wv))
  put(collectgarbage(), count(wv))
  o = {} wv[5] = o
  put(collectgarbage('generational'), collectgarbage('step'), count(wv))
  o = nil
  put(collectgarbage('step'), count(wv))
  put(collectgarbage(), count(wv), collectgarbage('isrunning'))
  local function steps() return collectgarbage('step'), collectgarbage('step'), collectgarbage('step') end
  put(collectgarbage('setmajorinc', -1), steps())
  put(collectgarbage('setmajorinc', 0), steps())
  put(collectgarbage('setmajorinc', -32768), steps())
)"},
    {"incremental steps", R"(
  for _, running in ipairs({false, true}) do
    collectgarbage(running and 'restart' or 'stop')
    for _, mul in ipairs({40, 200, 32767}) do
      collectgarbage('setstepmul', mul)
      for _, kib in ipairs({-32768, -1000, -1, 0, 1, 32767}) do
        collectgarbage()
        put(running, mul, kib, collectgarbage('step', kib))
      end
    end
  end
)"},
    {"negative pauses", R"(
  local s = 'x' for i = 1, 10 do s = s .. s end
  local heap = {} for i = 1, 8000 do heap[i] = s .. i end
  for _, pause in ipairs({-1, -32768, 200, -32768}) do
    put(collectgarbage('setpause', pause))
    collectgarbage()
    local garbage = {} garbage = {1, 2, 3} garbage = nil
    put(collectgarbage('setpause', pause), #heap, collectgarbage('isrunning'))
  end
  collectgarbage('setpause', 200)
)"},
};

TEST(CollectorSteps, SameAsTheStockInterpreter)
{
    if (run_program({"lua5.2", "-v"}).status != 0)
        GTEST_SKIP() << "lua5.2 is not installed (scripts/deps.sh installs it)";
    for (const StockSequence &q : stock_sequences) {
        SCOPED_TRACE(q.what);
        std::string program =
            std::string(stock_put) + "local function main()\n" + q.body + "  return out\nend\n";
        TempFile stock(program + "io.write(main())\n");
        child_run want = run_program({"lua5.2", stock.path()});
        ASSERT_EQ(want.status, 0) << want.err;
        LibState S;
        luaL_requiref(S.L, "_G", luaopen_base, 1);
        lua_pop(S.L, 1);
        EXPECT_EQ(S.run(program + "return main()"), want.out);
    }
}

} // namespace
