/*
** Strings, userdata, closures and tag methods.
*/
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "engine_state_fixture.h"
#include "lfunc.h"
#include "lmem.h"
#include "ltm.h"

/* the hash as the console defines it, written out independently */
static uint32_t model_hash(const std::string &s, uint32_t seed)
{
    // The model mixes the seed with the length, then walks back from the last byte. The step skips
    // bytes so that long strings feed in about 32 of them. For n = 31 the step is 1 and all 31
    // bytes count. For n = 32 the step is 2 and 16 bytes count. For n = 100 the step is 4 and 25
    // bytes count.
    uint32_t n = (uint32_t)s.size();
    uint32_t h = seed ^ n;
    uint32_t step = n / 32 + 1;
    // Stopping at i >= step keeps the unsigned index from wrapping. For n = 0 the loop does not
    // run and the hash is seed ^ 0.
    for (uint32_t i = n; i >= step; i -= step)
        h = h ^ ((h << 5) + (h >> 2) + (uint8_t)s[i - 1]);
    return h;
}

TEST(EngineStrings, HashFollowsTheFormula)
{
    std::string text;
    // i * 37 + 11 truncated to a char cycles through byte values above 127 as well.
    for (int i = 0; i < 1100; i++)
        text += (char)(i * 37 + 11);
    // The lengths sit around 32 and 64, where the step changes, and include 0 and the longest
    // text.
    const size_t lengths[] = {0, 1, 2, 31, 32, 33, 40, 41, 63, 64, 65, 100, 1000, 1100};
    const uint32_t seeds[] = {0, 1, 0xDEADBEEF, 0xFFFFFFFF};
    for (size_t n : lengths) {
        for (uint32_t seed : seeds) {
            std::string s = text.substr(0, n);
            EXPECT_EQ(luaS_hash(s.data(), n, seed), model_hash(s, seed)) << n << " " << seed;
        }
    }
    /* bytes above 127 count as unsigned */
    EXPECT_EQ(luaS_hash("\xff", 1, 0), ((1u << 5) + (1u >> 2) + 255u) ^ 1u);
}

TEST(EngineStrings, ShortStringsAreInternedUpToFortyBytes)
{
    EngineState s;
    struct Case {
        size_t len;
        bool interned;
    } cases[] = {{0, true}, {1, true}, {39, true}, {40, true}, {41, false}, {200, false}};
    for (const Case &c : cases) {
        // Two separate buffers ensure that equal pointers can only come from interning.
        std::string a(c.len, 'q'), b(c.len, 'q');
        TString *x = s.push_string(a.c_str());
        TString *y = s.push_string(b.c_str());
        EXPECT_EQ(x == y, c.interned) << c.len;
        // The type tag follows the same 40-byte limit: short strings get LUA_TSHRSTR, longer ones
        // LUA_TLNGSTR.
        EXPECT_EQ(x->tsv.tt, c.interned ? LUA_TSHRSTR : LUA_TLNGSTR) << c.len;
        EXPECT_TRUE(luaS_eqstr(x, y)) << c.len;
        EXPECT_EQ(x->tsv.len, c.len);
        EXPECT_EQ(getstr(x)[c.len], '\0');
        s.pop(2);
    }
    TString *l1 = s.push_string(std::string(50, 'a').c_str());
    // Both long strings have 50 bytes and differ only in the last one, so equality must compare
    // the whole content.
    TString *l2 = s.push_string((std::string(49, 'a') + "b").c_str());
    EXPECT_FALSE(luaS_eqstr(l1, l2));
    EXPECT_FALSE(luaS_eqstr(s.push_string("short"), l1));
}

TEST(EngineStrings, EmbeddedZerosAreBytes)
{
    EngineState s;
    // The explicit length makes the bytes after the zero part of the string. The two strings
    // differ only there.
    TString *a = luaS_newlstr(s.L, "a\0b", 3);
    TString *b = luaS_newlstr(s.L, "a\0c", 3);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, luaS_newlstr(s.L, "a\0b", 3));
}

TEST(EngineStrings, LongStringHashIsComputedOnFirstTableUse)
{
    EngineState s;
    std::string text(60, 'z');
    TString *ts = s.push_string(text.c_str());
    // A new long string has extra 0 and its hash still equals the seed, so no hash was computed
    // when it was created.
    EXPECT_EQ(ts->tsv.extra, 0);
    EXPECT_EQ(ts->tsv.hash, s.g()->seed);
    Table *t = s.push_table();
    TValue k, v = num_value(1);
    setsvalue(s.L, &k, ts);
    // Using the string as a table key computes its hash and sets extra to 1, so the hash is worked
    // out only once.
    table_set(s.L, t, &k, &v);
    EXPECT_EQ(ts->tsv.extra, 1);
    EXPECT_EQ(ts->tsv.hash, model_hash(text, s.g()->seed));
    /* an equal long string made separately finds the entry */
    TValue k2;
    setsvalue(s.L, &k2, s.push_string(text.c_str()));
    EXPECT_EQ(nvalue(luaH_get(t, &k2)), 1);
}

TEST(EngineStrings, TableGrowsAndShrinks)
{
    EngineState s;
    // The starting size is kept to check that the collector shrinks the table back to it.
    int start = s.g()->strt.size;
    Table *keep = s.push_table();
    for (int i = 0; i < 1000; i++) {
        // The strings are values in the anchored table, so they stay alive while the string table
        // grows.
        TValue k = num_value((i + 1) << 16), v;
        setsvalue(s.L, &v, luaS_new(s.L, ("str" + std::to_string(i)).c_str()));
        table_set(s.L, keep, &k, &v);
    }
    int big = s.g()->strt.size;
    // A thousand distinct strings, together with those already interned, push the string table to
    // at least 1024 buckets.
    EXPECT_GE(big, 1024);
    EXPECT_LE(s.g()->strt.nuse, (lu_int32)big);
    for (int i = 0; i < 1000; i += 97) /* lookups still find the same objects */
        EXPECT_EQ(luaS_new(s.L, ("str" + std::to_string(i)).c_str()),
                  rawtsvalue(luaH_getint(keep, i + 1)));
    s.pop();
    for (int i = 0; i < 8 && s.g()->strt.size > start; i++)
        s.fullgc(); /* each cycle halves a table less than half full */
    EXPECT_EQ(s.g()->strt.size, start);
}

/* a string found by interning after the mark but before its sweep comes back */
TEST(EngineStrings, DeadUnsweptStringIsRevived)
{
    EngineState s;
    s.push_string("phoenix");
    s.pop();
    global_State *g = s.g();
    s.fullgc();
    s.push_string("anchor"); /* some other string, to be sure the table is used */
    // The collector stops where the mark is done and the strings are about to be swept. "phoenix"
    // is then unreferenced and counted dead, but still in the string table.
    luaC_runtilstate(s.L, bitmask(GCSsweepstring)); /* marked: phoenix is dead, not yet swept */
    // Interning finds the dead entry and must make it live again, or the sweep that follows would
    // free an object now in use.
    TString *again = luaS_new(s.L, "phoenix");
    EXPECT_FALSE(isdead(g, obj2gco(again)));
    setsvalue(s.L, s.push(), again);
    s.fullgc();
    // Eight bytes include the terminator. Intact contents after a full cycle show the revived
    // string was not freed.
    EXPECT_EQ(memcmp(getstr(again), "phoenix", 8), 0);
    EXPECT_EQ(luaS_new(s.L, "phoenix"), again);
}

TEST(EngineStrings, UserdataRecord)
{
    EngineState s;
    Table *env = s.push_table();
    // The payload follows the Udata header, which is why memset writes from u + 1.
    Udata *u = luaS_newudata(s.L, 100, env);
    EXPECT_EQ(u->uv.len, 100u);
    EXPECT_EQ(u->uv.env, env);
    EXPECT_EQ(u->uv.metatable, nullptr);
    memset(u + 1, 0xAB, 100); /* the block is usable */
    EXPECT_EQ(s.alloc.news.back().type, (size_t)LUA_TUSERDATA);
    // The recorded figure is a fixed 24 plus the 100 payload bytes.
    EXPECT_EQ(s.alloc.news.back().figure, 24u + 100u);
}

/* tag methods */

TEST(EngineTagMethods, ThirtyEventsInOrder)
{
    EngineState s;
    // The names are listed in the order of the TM enumeration, so names[i] belongs to event i.
    const char *names[TM_N] = {"__index", "__newindex", "__gc",  "__mode", "__len",    "__eq",
                               "__add",   "__sub",      "__mul", "__div",  "__mod",    "__pow",
                               "__and",   "__or",       "__xor", "__shl",  "__shr",    "__lshr",
                               "__rotl",  "__rotr",     "__not", "__idiv", "__peek",   "__peek2",
                               "__peek4", "__unm",      "__lt",  "__le",   "__concat", "__call"};
    ASSERT_EQ(TM_N, 30);
    EXPECT_EQ(TM_AND, 12);
    EXPECT_EQ(TM_PEEK4, 24);
    EXPECT_EQ(TM_UNM, 25);
    for (int i = 0; i < TM_N; i++) {
        EXPECT_STREQ(getstr(s.g()->tmname[i]), names[i]);
        EXPECT_EQ(s.g()->tmname[i], luaS_new(s.L, names[i]));
    }
    // Two full cycles pass; the event names are fixed, so they must still be intact afterwards.
    s.fullgc();
    s.fullgc();
    for (int i = 0; i < TM_N; i++) /* fixed: never collected */
        EXPECT_STREQ(getstr(s.g()->tmname[i]), names[i]);
}

TEST(EngineTagMethods, TypeNames)
{
    // The names are indexed by tag + 1, so tag -1 reads "no value". "userdata" appears at two
    // tags.
    const char *names[] = {"no value", "nil",      "boolean",  "userdata", "number", "string",
                           "table",    "function", "userdata", "thread",   "proto",  "upval"};
    for (int tag = -1; tag <= LUA_TUPVAL; tag++)
        EXPECT_STREQ(ttypename(tag), names[tag + 1]);
}

static int some_native(lua_State *)
{
    return 0;
}

TEST(EngineTagMethods, AbsentFlagsAndLookups)
{
    EngineState s;
    Table *mt = s.push_table();
    // A new table has every absent bit set. invalidateTMcache clears them all, and a failed lookup
    // of "__len" (TM_LEN is 4) sets only bit 4, giving 16.
    EXPECT_EQ(mt->flags, 255);
    invalidateTMcache(mt);
    EXPECT_EQ(luaT_gettm(mt, TM_LEN, s.g()->tmname[TM_LEN]), nullptr);
    EXPECT_EQ(mt->flags, 1 << 4); /* "__len" known absent */
    TValue k, f;
    setsvalue(s.L, &k, s.g()->tmname[TM_AND]);
    setfvalue(&f, some_native);
    table_set(s.L, mt, &k, &f); /* any store clears the flags */
    EXPECT_EQ(mt->flags, 0);
    setsvalue(s.L, &k, s.g()->tmname[TM_INDEX]);
    table_set(s.L, mt, &k, &f);
    // The fast lookup finds "__index" because the store cleared bit 0, the bit that would have
    // marked it absent.
    EXPECT_EQ(gfasttm(s.g(), mt, TM_INDEX), luaH_getstr(mt, s.g()->tmname[TM_INDEX]));
    EXPECT_EQ(mt->flags & 1, 0);

    Table *obj = s.push_table();
    obj->metatable = mt;
    TValue o;
    sethvalue(s.L, &o, obj);
    // An object with a metatable finds "__and", stored as a light C function, while "__peek" is
    // absent and gives nil.
    EXPECT_TRUE(ttislcf(luaT_gettmbyobj(s.L, &o, TM_AND)));
    EXPECT_TRUE(ttisnil(luaT_gettmbyobj(s.L, &o, TM_PEEK)));
    /* other types go through the state's per-type metatables */
    TValue n = num_value(VEMO_FIX_ONE);
    EXPECT_TRUE(ttisnil(luaT_gettmbyobj(s.L, &n, TM_AND)));
    // Numbers have no metatable of their own and use the state's per-type slot. The slot is
    // cleared afterwards so the state ends as it was made.
    s.g()->mt[LUA_TNUMBER] = mt;
    EXPECT_TRUE(ttislcf(luaT_gettmbyobj(s.L, &n, TM_AND)));
    s.g()->mt[LUA_TNUMBER] = NULL;
}

/* closures and upvalues */

TEST(EngineClosures, RecordsAndUpvalueLists)
{
    EngineState s;
    Closure *c = luaF_newCclosure(s.L, 3);
    EXPECT_EQ(c->c.nupvalues, 3);
    EXPECT_EQ(s.alloc.news.back().type, (size_t)LUA_TCCL);
    // A C closure's figure is 16 plus 8 for each upvalue: 16 + 24 for three.
    EXPECT_EQ(s.alloc.news.back().figure, 16u + 8u * 3);
    for (int i = 0; i < 3; i++) /* the creator fills them; the collector reads them */
        setnilvalue(&c->c.upvalue[i]);
    setclCvalue(s.L, s.push(), c);
    // The largest upvalue count tested is 255. A new Lua closure has every upvalue slot null until
    // its creator fills them.
    Closure *l = luaF_newLclosure(s.L, 255);
    EXPECT_EQ(l->l.nupvalues, 255);
    for (int i = 0; i < 255; i++)
        EXPECT_EQ(l->l.upvals[i], nullptr);
    setclLvalue(s.L, s.push(), l);

    /* open upvalues are kept sorted, highest slot first */
    TValue *a = s.push(), *b = s.push(), *c2 = s.push();
    // The upvalues are created in the order b, c, a. The list must still come out sorted by slot,
    // highest first.
    UpVal *ub = luaF_findupval(s.L, b);
    UpVal *uc = luaF_findupval(s.L, c2);
    UpVal *ua = luaF_findupval(s.L, a);
    EXPECT_EQ(gco2uv(s.L->openupval), uc);
    EXPECT_EQ(gco2uv(uc->next), ub);
    EXPECT_EQ(gco2uv(ub->next), ua);
    l->l.upvals[0] = ua;
    l->l.upvals[1] = uc;
    setnvalue(a, 7);
    setnvalue(c2, 9);
    luaF_close(s.L, b); /* closes b and c, leaves a open */
    EXPECT_EQ(gco2uv(s.L->openupval), ua);
    EXPECT_EQ(uc->v, &uc->u.value);
    EXPECT_EQ(nvalue(uc->v), 9);
    EXPECT_EQ(ua->v, a);
    ptrdiff_t at = savestack(s.L, a);
    s.fullgc(); /* the closure keeps both alive, open and closed (the stack may move) */
    a = restorestack(s.L, at);
    EXPECT_EQ(nvalue(l->l.upvals[1]->v), 9);
    EXPECT_EQ(l->l.upvals[0]->v, a);
    EXPECT_EQ(nvalue(l->l.upvals[0]->v), 7);
    luaF_close(s.L, a);
    EXPECT_EQ(s.L->openupval, nullptr);
    // With every upvalue closed, the global list of open upvalues is empty and uvhead links back
    // to itself.
    EXPECT_EQ(s.g()->uvhead.u.l.next, &s.g()->uvhead);
}

TEST(EngineClosures, LocalNames)
{
    EngineState s;
    Proto *p = luaF_newproto(s.L);
    setgcovalue(s.L, s.push(), obj2gco(p));
    p->locvars = luaM_newvector(s.L, 3, LocVar);
    p->sizelocvars = 3;
    // Each entry is name, startpc, endpc, with endpc excluded. "a" is live at pc 0 to 9, "b" at 2
    // to 4, and "c" at 6 to 9.
    p->locvars[0] = {luaS_new(s.L, "a"), 0, 10};
    p->locvars[1] = {luaS_new(s.L, "b"), 2, 5};
    p->locvars[2] = {luaS_new(s.L, "c"), 6, 10};
    struct Case {
        int n, pc;
        const char *name;
    } cases[] = {{1, 0, "a"}, {2, 0, nullptr},  {2, 3, "b"},    {2, 5, nullptr},
                 {2, 7, "c"}, {1, 10, nullptr}, {3, 7, nullptr}};
    for (const Case &c : cases) {
        // The n-th local active at pc is searched for. At pc 3, a and b are active, so the 2nd is
        // "b". At pc 5, b has ended and only a remains, so the 2nd is null. At pc 7 the 2nd is
        // "c". At pc 10 none is active, and at pc 7 no 3rd exists.
        const char *got = luaF_getlocalname(p, c.n, c.pc);
        if (c.name == nullptr)
            EXPECT_EQ(got, nullptr) << c.n << "@" << c.pc;
        else
            EXPECT_STREQ(got, c.name) << c.n << "@" << c.pc;
    }
}
