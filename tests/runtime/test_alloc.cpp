#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "lauxlib.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lhooks.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "machine_fixture.h"
#include "zorbel_alloc.h"
#include "zorbel_engine_hooks.h"

namespace
{

class AllocTest : public MachineTest
{
  protected:
    size_t saved_cap = zorbel_script_host_cap;
    void TearDown() override
    {
        zorbel_script_host_cap = saved_cap;
        zb_hooks_reset();
        MachineTest::TearDown();
    }
    void *fresh(size_t type, size_t size, size_t figure)
    {
        return zorbel_lua_alloc(nullptr, nullptr, type, size, figure);
    }
    void release(void *block)
    {
        EXPECT_EQ(zorbel_lua_alloc(nullptr, block, 0, 0, 0), nullptr);
    }
};

} // namespace

TEST_F(AllocTest, NewBlocksAreChargedByTheirTypeCode)
{
    const struct {
        size_t type;
        int32_t charge, charge_while_compiling;
    } cases[] = {
        {0, 60, 0},  {1, 60, 60}, {2, 0, 0},   {3, 60, 60},  {4, 60, 60},  {5, 60, 60}, {6, 60, 60},
        {7, 32, 32}, {8, 32, 32}, {9, 32, 32}, {10, 32, 32}, {19, 32, 32}, {20, 0, 0},  {38, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        for (int compiling = 0; compiling < 2; compiling++) {
            m->compiling = compiling;
            void *b = fresh(c.type, 100, 60);
            ASSERT_NE(b, nullptr);
            memset(b, 0xee, 100); // the whole request is usable
            EXPECT_EQ(m->script_memory, compiling ? c.charge_while_compiling : c.charge);
            release(b);
            EXPECT_EQ(m->script_memory, 0);
        }
    }
    EXPECT_EQ(zorbel_script_host_bytes, 0u);
}

TEST_F(AllocTest, ResizedBlocksAreChargedTheirNewSizeUnlessTheyWereUncharged)
{
    void *charged = fresh(0, 40, 20);
    m->compiling = 1;
    void *uncharged = fresh(0, 40, 20);
    m->compiling = 0;
    EXPECT_EQ(m->script_memory, 20);
    memcpy(charged, "twenty bytes of text", 20);
    charged = zorbel_lua_alloc(nullptr, charged, 40, 400, 200);
    ASSERT_NE(charged, nullptr);
    EXPECT_EQ(memcmp(charged, "twenty bytes of text", 20), 0);
    uncharged = zorbel_lua_alloc(nullptr, uncharged, 40, 400, 200);
    EXPECT_EQ(m->script_memory, 200);
    charged = zorbel_lua_alloc(nullptr, charged, 400, 8, 4);
    EXPECT_EQ(m->script_memory, 4);
    release(charged);
    release(uncharged);
    EXPECT_EQ(m->script_memory, 0);
    EXPECT_EQ(zorbel_script_host_bytes, 0u);
    EXPECT_EQ(zorbel_lua_alloc(nullptr, nullptr, 0, 0, 0), nullptr); // freeing null
}

TEST_F(AllocTest, EscapeAboveTwoMegabytesBeyondTheTokenOverhead)
{
    const struct {
        int32_t token_overhead, count;
        bool escape;
    } cases[] = {
        {0, 0x200000, false},
        {0, 0x200001, true},
        {12000, 0x200000 + 12000, false},
        {12000, 0x200000 + 12001, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        m->token_overhead = c.token_overhead;
        m->script_memory = c.count;
        m->escape_slice = 0;
        cpu_superyield = 0;
        void *b = fresh(5, 32, 32);
        ASSERT_NE(b, nullptr); // an escape is no refusal
        EXPECT_EQ(m->escape_slice, c.escape ? 1 : 0);
        EXPECT_EQ(cpu_superyield != 0, c.escape);
        EXPECT_EQ(m->script_memory, c.count + 32);
        release(b);
        EXPECT_EQ(m->script_memory, c.count);
    }
    EXPECT_EQ(m->alloc_failed, 0);
}

TEST_F(AllocTest, RefusalAboveSixtyFourMegabytes)
{
    void *held = fresh(5, 32, 32);
    m->script_memory = 0x4000000 + 32;
    m->token_overhead = 0;
    void *b = fresh(5, 32, 32);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(m->script_memory, 0x4000000 + 32);
    EXPECT_EQ(m->alloc_failed, 1);
    EXPECT_EQ(m->escape_slice, 1);
    EXPECT_NE(cpu_superyield, 0);
    // a resize is refused too and leaves the block as it was
    EXPECT_EQ(zorbel_lua_alloc(nullptr, held, 32, 64, 64), nullptr);
    EXPECT_EQ(m->script_memory, 0x4000000 + 32);
    // the token overhead moves the limit
    m->token_overhead = 100;
    m->alloc_failed = 0;
    b = fresh(5, 32, 32);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(m->alloc_failed, 0);
    release(b);
    // freeing still works
    release(held);
    EXPECT_EQ(m->script_memory, 0x4000000);
}

// A resize the host cannot serve leaves the count and the block unchanged;
// the cap on host bytes refuses before the machine is exhausted.
TEST_F(AllocTest, HostRefusalsLeaveTheCountAlone)
{
    void *b = fresh(0, 64, 32);
    memset(b, 0x5c, 64);
    zorbel_script_host_cap = zorbel_script_host_bytes + 100;
    EXPECT_EQ(zorbel_lua_alloc(nullptr, b, 64, 1000, 500), nullptr);
    EXPECT_EQ(m->script_memory, 32);
    EXPECT_EQ(fresh(5, 1000, 500), nullptr);
    EXPECT_EQ(m->script_memory, 32);
    EXPECT_EQ(m->alloc_failed, 0);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(((uint8_t *)b)[i], 0x5c);
    // a shrink is always within the cap
    b = zorbel_lua_alloc(nullptr, b, 64, 16, 8);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(m->script_memory, 8);
    release(b);
    EXPECT_EQ(m->script_memory, 0);
}

// The collector shrinks blocks half way through its work, where a refusal
// could not be handled: past the console's refusal and past the host cap a
// shrink still succeeds, keeps the data and is charged its new size.
TEST_F(AllocTest, ShrinksAreNeverRefused)
{
    const struct {
        const char *what;
        int32_t extra_count; // added to the console's count
        bool over_host_cap;
    } cases[] = {
        {"past the console's refusal", 0x4000001, false},
        {"past the host cap", 0, true},
        {"past both", 0x4000001, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        void *b = fresh(0, 4000, 2000);
        ASSERT_NE(b, nullptr);
        memset(b, 0x3c, 4000);
        m->script_memory += c.extra_count;
        if (c.over_host_cap)
            zorbel_script_host_cap = zorbel_script_host_bytes / 2;
        EXPECT_EQ(zorbel_lua_alloc(nullptr, b, 4000, 8000, 4000), nullptr); // a growth is refused
        m->alloc_failed = 0;
        b = zorbel_lua_alloc(nullptr, b, 4000, 100, 50);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(m->alloc_failed, 0);
        for (int i = 0; i < 100; i++)
            ASSERT_EQ(((uint8_t *)b)[i], 0x3c);
        EXPECT_EQ(m->script_memory - c.extra_count, 50);
        EXPECT_EQ(m->escape_slice, c.extra_count ? 1 : 0); // the escape still asks for a pass
        release(b);
        m->script_memory -= c.extra_count;
        EXPECT_EQ(m->script_memory, 0);
        EXPECT_EQ(zorbel_script_host_bytes, 0u);
        zorbel_script_host_cap = saved_cap;
        m->escape_slice = 0;
        cpu_superyield = 0;
    }
}

// The host count holds what the console's count leaves out: a long string is
// charged nothing, yet it and the headers in front of it count against the cap.
TEST_F(AllocTest, TheHostCapCountsEveryByteOfUnchargedBlocks)
{
    const size_t long_string = 20;
    void *text = fresh(long_string, 100000, 100000);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(m->script_memory, 0);
    EXPECT_GT(zorbel_script_host_bytes, 100000u);
    release(text);
    EXPECT_EQ(zorbel_script_host_bytes, 0u);

    // room for the bytes asked for, but not for the block that holds them
    zorbel_script_host_cap = 100000;
    EXPECT_EQ(fresh(long_string, 100000, 100000), nullptr);
    text = fresh(long_string, 90000, 90000);
    EXPECT_NE(text, nullptr);
    release(text);
}

// Small blocks come from a pool and larger ones from the framework; a block
// resized across the line moves with its bytes, its charge and its host count.
TEST_F(AllocTest, ResizesAcrossThePoolKeepBytesAndCounts)
{
    const struct {
        size_t from, to;
    } cases[] = {
        {24, 100}, {100, 600}, {600, 40}, {40, 40}, {500, 505}, {505, 500}, {4000, 16}, {16, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        uint8_t *b = (uint8_t *)fresh(0, c.from, c.from / 2);
        ASSERT_NE(b, nullptr);
        for (size_t i = 0; i < c.from; i++)
            b[i] = (uint8_t)(i * 7 + 1);
        size_t small_host = zorbel_script_host_bytes;
        EXPECT_GE(small_host, c.from + 8);
        b = (uint8_t *)zorbel_lua_alloc(nullptr, b, c.from, c.to, c.to / 2);
        ASSERT_NE(b, nullptr);
        for (size_t i = 0; i < std::min(c.from, c.to); i++)
            ASSERT_EQ(b[i], (uint8_t)(i * 7 + 1)) << i;
        memset(b, 0x11, c.to); // all of the new size is usable
        EXPECT_EQ(m->script_memory, (int32_t)(c.to / 2));
        EXPECT_GE(zorbel_script_host_bytes, c.to + 8);
        release(b);
        EXPECT_EQ(m->script_memory, 0);
        EXPECT_EQ(zorbel_script_host_bytes, 0u);
    }
}

// The host cap refuses a small block it has no room for, as it does a large one.
TEST_F(AllocTest, TheHostCapHoldsForSmallBlocks)
{
    void *held = fresh(5, 32, 32);
    ASSERT_NE(held, nullptr);
    zorbel_script_host_cap = zorbel_script_host_bytes + 39; // less than 32 and a header
    EXPECT_EQ(fresh(5, 32, 32), nullptr);
    EXPECT_EQ(m->script_memory, 32);
    zorbel_script_host_cap = zorbel_script_host_bytes + 4096;
    void *b = fresh(5, 32, 32);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(m->script_memory, 64);
    release(b);
    release(held);
    EXPECT_EQ(zorbel_script_host_bytes, 0u);
}

namespace
{

struct NewBlock {
    size_t type;
    size_t figure;
    int32_t charged;
};
std::vector<NewBlock> new_blocks;

void *recording_alloc(void *ud, void *block, size_t old, size_t size, size_t figure)
{
    int32_t before = pstate->script_memory;
    void *r = zorbel_lua_alloc(ud, block, old, size, figure);
    if (!block && size && r)
        new_blocks.push_back({old, figure, pstate->script_memory - before});
    return r;
}

void make_table(lua_State *L, void *)
{
    luaH_new(L);
}

} // namespace

// Objects made through the engine are charged as their kind says: the count
// is the console's, whatever the host's pointer size.
TEST_F(AllocTest, EngineObjectsAreChargedByKind)
{
    new_blocks.clear();
    lua_State *L = lua_newstate(recording_alloc, nullptr);
    ASSERT_NE(L, nullptr);
    ASSERT_FALSE(new_blocks.empty());
    EXPECT_EQ(new_blocks[0].type, (size_t)LUA_TTHREAD); // the state block
    EXPECT_EQ(new_blocks[0].charged, 32);

    const std::string long_text(60, 'x');
    const struct {
        const char *what;
        std::function<void(lua_State *)> make;
        size_t type;
        size_t figure;  // 0: any
        int32_t charge; // -1: the figure
    } kinds[] = {
        {"table", [](lua_State *L) { luaH_new(L); }, LUA_TTABLE, FIG_TABLE, 32},
        {"short string", [](lua_State *L) { luaS_new(L, "hello"); }, LUA_TSHRSTR, 0, -1},
        {"long string", [&](lua_State *L) { luaS_new(L, long_text.c_str()); }, LUA_TLNGSTR, 0, 0},
        {"thread", [](lua_State *L) { lua_newthread(L); }, LUA_TTHREAD, FIG_THREAD, 32},
        {"script closure", [](lua_State *L) { luaF_newLclosure(L, 3); }, LUA_TLCL, FIG_LCLOSURE(3),
         (int32_t)FIG_LCLOSURE(3)},
        {"native closure", [](lua_State *L) { luaF_newCclosure(L, 2); }, LUA_TCCL, 0, 0},
        {"userdata", [](lua_State *L) { luaS_newudata(L, 1000, nullptr); }, LUA_TUSERDATA, 0, 32},
        {"prototype", [](lua_State *L) { luaF_newproto(L); }, LUA_TPROTO, FIG_PROTO, 32},
        {"upvalue", [](lua_State *L) { luaF_newupval(L); }, LUA_TUPVAL, FIG_UPVAL, 32},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.what);
        new_blocks.clear();
        k.make(L);
        const NewBlock *found = nullptr;
        for (const NewBlock &b : new_blocks)
            if (b.type == k.type)
                found = &b;
        ASSERT_NE(found, nullptr);
        if (k.figure) {
            EXPECT_EQ(found->figure, k.figure);
        }
        EXPECT_EQ(found->charged, k.charge < 0 ? (int32_t)found->figure : k.charge);
    }
    // nothing is charged but what the headers say: closing gives it all back
    lua_close(L);
    EXPECT_EQ(m->script_memory, 0);
    EXPECT_EQ(zorbel_script_host_bytes, 0u);
}

TEST_F(AllocTest, TheEngineReportsARefusalAsOutOfMemory)
{
    lua_State *L = lua_newstate(zorbel_lua_alloc, nullptr);
    ASSERT_NE(L, nullptr);
    int32_t held = m->script_memory;
    m->script_memory = held + 0x4000001;
    int status = luaD_rawrunprotected(L, make_table, nullptr);
    EXPECT_EQ(status, LUA_ERRMEM);
    EXPECT_EQ(m->alloc_failed, 1);
    m->script_memory -= 0x4000001;
    lua_close(L);
    EXPECT_EQ(m->script_memory, 0);
}

namespace
{

// A script state as a slice finds it: the runtime's hooks in, the collector
// stopped, and 4 MB of long strings on the stack, garbage once popped.
struct SliceState {
    lua_State *L;
    static const int strings = 40;
    const std::string text = std::string(100000, 'g');
    SliceState()
    {
        zorbel_install_engine_hooks();
        L = lua_newstate(zorbel_lua_alloc, nullptr);
        lua_gc(L, LUA_GCSTOP, 0);
        lua_checkstack(L, strings + 10);
        for (int i = 0; i < strings; i++)
            lua_pushlstring(L, text.c_str(), text.size());
    }
    ~SliceState()
    {
        lua_close(L);
    }
    // the strings are all still there, whole
    bool strings_kept()
    {
        for (int i = 1; i <= strings; i++) {
            size_t n;
            const char *s = lua_tolstring(L, i, &n);
            if (!s || std::string(s, n) != text)
                return false;
        }
        return true;
    }
};

struct SiteCase {
    const char *what;
    void (*setup)(lua_State *L); // before the cap closes in
    lua_CFunction grow;          // each needs about 1 MB
};

const SiteCase allocation_sites[] = {
    {"a concatenation",
     [](lua_State *L) {
         std::string half(500000, 'c');
         lua_pushlstring(L, half.c_str(), half.size());
         lua_pushlstring(L, half.c_str(), half.size());
     },
     [](lua_State *L) {
         lua_concat(L, 2);
         return 0;
     }},
    {"a table's array", [](lua_State *L) { lua_newtable(L); },
     [](lua_State *L) {
         for (int i = 1; i <= 60000; i++) {
             lua_pushinteger(L, i);
             lua_rawseti(L, 1, i);
         }
         return 0;
     }},
    {"a string buffer", nullptr,
     [](lua_State *L) {
         static const char piece[1000] = {'b'};
         luaL_Buffer b;
         luaL_buffinit(L, &b);
         for (int i = 0; i < 1000; i++)
             luaL_addlstring(&b, piece, sizeof piece);
         luaL_pushresult(&b);
         return 0;
     }},
    {"the stack", nullptr,
     [](lua_State *L) {
         luaD_checkstack(L, 60000);
         return 0;
     }},
    {"a coroutine", nullptr,
     [](lua_State *L) {
         lua_newthread(L);
         return 0;
     }},
    {"a userdata", nullptr,
     [](lua_State *L) {
         lua_newuserdata(L, 1000000);
         return 0;
     }},
};

// Runs capped_call with the cap closed in on what the state holds once the
// call is made, so that the call's own first growth is what gets refused.
lua_CFunction capped_call;
size_t capped_at;

int call_under_the_cap(lua_State *L)
{
    capped_at = zorbel_script_host_cap = zorbel_script_host_bytes;
    return capped_call(L);
}

} // namespace

// With the collector stopped for the slice, a request the host cap refuses
// gets a collection first, wherever the engine makes it: garbage never stops
// a cart, and only live data past the cap is out of memory, with the live
// data kept whole.
TEST_F(AllocTest, TheHostCapCollectsGarbageBeforeItRefuses)
{
    for (const SiteCase &site : allocation_sites) {
        for (bool garbage : {true, false}) {
            SCOPED_TRACE(std::string(site.what) +
                         (garbage ? ", over garbage" : ", over live data"));
            SliceState s;
            lua_State *L = s.L;
            int kept = garbage ? 0 : SliceState::strings;
            lua_settop(L, kept);
            if (site.setup)
                site.setup(L);
            capped_call = site.grow;
            lua_pushcfunction(L, call_under_the_cap);
            lua_insert(L, kept + 1);
            int status = lua_pcall(L, lua_gettop(L) - kept - 1, 0, 0);
            if (garbage) {
                // every growth past the cap was refused: only the collection
                // of the strings made room
                EXPECT_EQ(status, LUA_OK) << lua_tostring(L, -1);
            } else {
                ASSERT_EQ(status, LUA_ERRMEM);
                EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
                EXPECT_TRUE(s.strings_kept());
            }
            EXPECT_EQ(lua_gc(L, LUA_GCISRUNNING, 0), 0) << "the collector stays stopped";
            EXPECT_EQ(m->alloc_failed, 0);
        }
    }
    EXPECT_EQ(zorbel_script_host_bytes, 0u);
    EXPECT_EQ(m->script_memory, 0);
}

// The refusals no collection can undo come at once and leave the garbage
// for the next pass of the slice: the console's own, past 64 MB by its
// count, and a request larger than the cap itself.
TEST_F(AllocTest, FinalRefusalsDoNotCollect)
{
    const struct {
        const char *what;
        int32_t extra_count; // added to the console's count
        size_t request;      // 0: 32 bytes more than the cap
    } cases[] = {
        {"the console's refusal", 0x4000001, 1000},
        {"larger than the cap", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SliceState s;
        lua_settop(s.L, 0);
        capped_at = 0;
        capped_call = [](lua_State *L) {
            pstate->script_memory += (int32_t)(intptr_t)lua_touserdata(L, 1);
            size_t request = (size_t)lua_touserdata(L, 2);
            lua_newuserdata(L, request ? request : zorbel_script_host_cap + 32);
            return 0;
        };
        lua_pushcfunction(s.L, call_under_the_cap);
        lua_pushlightuserdata(s.L, (void *)(intptr_t)c.extra_count);
        lua_pushlightuserdata(s.L, (void *)c.request);
        EXPECT_EQ(lua_pcall(s.L, 2, 0, 0), LUA_ERRMEM);
        ASSERT_NE(capped_at, 0u);
        EXPECT_GT(zorbel_script_host_bytes, capped_at - 100000) << "the strings are still there";
        m->script_memory -= c.extra_count;
        m->alloc_failed = 0;
        m->escape_slice = 0;
        cpu_superyield = 0;
    }
}
