/*
** Tables with fixed-point keys.
*/
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "engine_state_fixture.h"
#include "ldebug.h"

static bool in_array_part(Table *t, const TValue *cell)
{
    // luaH_get and luaH_getint return either a cell of the array part or a node value, so a
    // pointer range test tells them apart.
    return cell >= t->array && cell < t->array + t->sizearray;
}

static void set_num(lua_State *L, Table *t, lua_Number key, lua_Number value)
{
    TValue k = num_value(key), v = num_value(value);
    table_set(L, t, &k, &v);
}

/* the raw value of the whole number k */
static lua_Number whole(int k)
{
    // Shifting as unsigned avoids shifting a negative signed value. whole(3) is 0x30000.
    return (lua_Number)((uint32_t)k << 16);
}

static const TValue *get_num(Table *t, lua_Number key)
{
    TValue k = num_value(key);
    return luaH_get(t, &k);
}

TEST(EngineTables, ArrayIndexTest)
{
    struct Case {
        uint32_t raw;
        int index;
    } cases[] = {
        {0x00010000, 1}, {0x00020000, 2}, {0x7FFF0000, 32767}, {0x00000000, 0},
        {0xFFFF0000, 0}, {0x00018000, 0}, {0x0000FFFF, 0},     {0x7FFFFFFF, 0},
        {0x80000000, 0}, {0x00000001, 0}, {0x7FFE0000, 32766}, {0x7FFF0001, 0},
    };
    for (const Case &c : cases) {
        TValue k = num_value((lua_Number)c.raw);
        // Only exact multiples of 0x10000 whose whole part is 1 to 32767 get an array index. Zero,
        // negatives (0xFFFF0000 is -1), fractions (0x18000 is 1.5), values with low bits set and
        // non-numbers give 0.
        EXPECT_EQ(luaH_arrayindex(&k), c.index) << std::hex << c.raw;
    }
    TValue b;
    setbvalue(&b, 1);
    EXPECT_EQ(luaH_arrayindex(&b), 0);
}

TEST(EngineTables, NumberMainPosition)
{
    EngineState s;
    Table *t = s.push_table();
    luaH_resize(s.L, t, 0, 8); /* 8 nodes: divisor 7 */
    struct Case {
        lua_Number raw;
        int node;
    } cases[] = {
        {0, 0},
        {1, 1},
        {7, 0},
        {-1, 1},
        {-8, 1},
        {0x10000, 0x10000 % 7},
        {INT32_MIN, 0},
        {INT32_MAX, (int)(0x7FFFFFFFu % 7)},
        {INT32_MIN + 1, (int)(0x7FFFFFFFu % 7)},
    };
    for (const Case &c : cases) {
        TValue k = num_value(c.raw);
        // Per these cases, a negative key lands where its magnitude does: -8 goes to 8 % 7 = 1,
        // and 0x10000 goes to 65536 % 7 = 2. INT32_MIN, whose magnitude does not fit, goes to node
        // 0.
        EXPECT_EQ(luaH_mainposition(t, &k) - t->node, c.node) << c.raw;
    }
    /* -32768 goes to node 0 whatever the size */
    luaH_resize(s.L, t, 0, 64);
    TValue k = num_value(INT32_MIN);
    EXPECT_EQ(luaH_mainposition(t, &k), t->node);
    /* one node: everything in node 0 */
    Table *one = s.push_table();
    luaH_resize(s.L, one, 0, 1);
    for (const Case &c : cases) {
        TValue k1 = num_value(c.raw);
        // With one node, every key must map to node 0.
        EXPECT_EQ(luaH_mainposition(one, &k1), one->node);
    }
}

TEST(EngineTables, SmallWholeKeysMoveToTheArrayPart)
{
    EngineState s;
    Table *t = s.push_table();
    // The whole keys 1 to 3 start in the hash and move to the array part once a rehash counts
    // them.
    for (int i = 1; i <= 3; i++)
        set_num(s.L, t, i << 16, i * 10);
    EXPECT_GE(t->sizearray, 3);
    for (int i = 1; i <= 3; i++) {
        const TValue *cell = get_num(t, i << 16);
        EXPECT_TRUE(in_array_part(t, cell)) << i;
        EXPECT_EQ(nvalue(cell), i * 10);
        EXPECT_EQ(cell, luaH_getint(t, i));
    }
    /* zero, negatives and fractions never go there */
    const lua_Number others[] = {0, -0x10000, 0x18000, 1, INT32_MIN};
    for (int round = 0; round < 20; round++) {
        for (lua_Number k : others)
            set_num(s.L, t, k, 5);
        // The growing whole keys 4 to 23 keep the table rehashing, and each rehash must leave the
        // other keys in the hash.
        set_num(s.L, t, (round + 4) << 16, 1); /* force rehashes */
    }
    for (lua_Number k : others) {
        const TValue *cell = get_num(t, k);
        EXPECT_FALSE(in_array_part(t, cell)) << k;
        EXPECT_EQ(nvalue(cell), 5);
    }
}

TEST(EngineTables, ArrayPartNeverShrinks)
{
    EngineState s;
    Table *t = s.push_table();
    luaH_resize(s.L, t, 64, 0);
    for (int i = 1; i <= 64; i++)
        set_num(s.L, t, i << 16, i);
    ASSERT_EQ(t->sizearray, 64);
    for (int i = 1; i <= 64; i++)
        setnilvalue(cast(TValue *, luaH_getint(t, i)));
    /* new hash keys force rehashes that count no array keys */
    for (int i = 0; i < 40; i++)
        set_num(s.L, t, whole(-(i + 1)), i);
    EXPECT_EQ(t->sizearray, 64);
    // An explicit resize to a smaller array is also ignored for the array part.
    luaH_resize(s.L, t, 8, 4);
    EXPECT_EQ(t->sizearray, 64);
}

TEST(EngineTables, LengthSameInArrayOrHash)
{
    EngineState s;
    Table *arr = s.push_table();
    for (int i = 1; i <= 100; i++)
        set_num(s.L, arr, i << 16, 1);
    EXPECT_EQ(luaH_getn(arr), 100);
    Table *hash = s.push_table();
    // The keys go in from 100 down into a hash big enough for all of them. No rehash moves them to
    // an array, so the length is found by searching the hash.
    luaH_resize(s.L, hash, 0, 128); /* room for all: no rehash moves them */
    for (int i = 100; i >= 1; i--)
        set_num(s.L, hash, i << 16, 1);
    EXPECT_EQ(hash->sizearray, 0);
    EXPECT_EQ(luaH_getn(hash), 100);
}

TEST(EngineTables, BordersInTheArrayPart)
{
    EngineState s;
    struct Case {
        int size;
        std::vector<int> present;
        std::set<int> borders;
    } cases[] = {
        {0, {}, {0}},        {8, {}, {0}},
        {8, {1, 2, 3}, {3}}, {8, {1, 2, 3, 4, 5, 6, 7, 8}, {8}},
        {8, {2, 3}, {0, 3}}, {8, {1, 2, 5, 6}, {2, 6}},
    };
    for (const Case &c : cases) {
        Table *t = s.push_table();
        luaH_resize(s.L, t, c.size, 0);
        for (int k : c.present)
            set_num(s.L, t, k << 16, 1);
        int n = luaH_getn(t);
        EXPECT_TRUE(c.borders.count(n)) << "got " << n;
        s.pop();
    }
}

TEST(EngineTables, BorderSearchEndsWhenEveryIntegerKeyIsPresent)
{
    EngineState s;
    Table *t = s.push_table();
    // All 65536 whole keys are present, and no whole key exists past 32767. The border search must
    // stop there instead of looking further.
    for (int k = -32768; k <= 32767; k++)
        set_num(s.L, t, whole(k), 1);
    EXPECT_EQ(luaH_getn(t), 32767);
}

TEST(EngineTables, BorderBeyondArrayPart)
{
    EngineState s;
    Table *t = s.push_table();
    // The array holds keys 1 to 4, and 5 to 40 go to the hash, so the border is found beyond the
    // array part.
    luaH_resize(s.L, t, 4, 64);
    for (int k = 1; k <= 40; k++)
        set_num(s.L, t, k << 16, 1);
    EXPECT_EQ(luaH_getn(t), 40);
}

TEST(EngineTables, SetIntConvention)
{
    EngineState s;
    TValue v = num_value(99);
    Table *t = s.push_table();
    /* index 5 * 65536: the probe wraps to key 0 and finds nothing; the key made is 5 */
    luaH_setint(s.L, t, 5 << 16, &v);
    EXPECT_EQ(nvalue(get_num(t, 5 << 16)), 99);
    // The raw key 5, meaning 5/65536, stays absent, so setint made only the key 5 << 16.
    EXPECT_TRUE(ttisnil(get_num(t, 5)));
    Table *u = s.push_table();
    /* index 5: the key made is 5/65536, raw 5 */
    luaH_setint(s.L, u, 5, &v);
    EXPECT_EQ(nvalue(get_num(u, 5)), 99);
    EXPECT_TRUE(ttisnil(get_num(u, 5 << 16)));
    /* plain indices reach the array part */
    Table *w = s.push_table();
    luaH_resize(s.L, w, 4, 0);
    luaH_setint(s.L, w, 3, &v);
    EXPECT_EQ(&w->array[2], luaH_getint(w, 3));
    EXPECT_EQ(nvalue(get_num(w, 3 << 16)), 99);
    /* getint of a plain index past the array looks for the shifted key */
    set_num(s.L, u, 9 << 16, 7);
    // getint with the plain index 9 finds the key 9 << 16. Index 0 and INT32_MIN find nothing.
    EXPECT_EQ(nvalue(luaH_getint(u, 9)), 7);
    EXPECT_TRUE(ttisnil(luaH_getint(u, 0)));
    EXPECT_TRUE(ttisnil(luaH_getint(u, INT32_MIN)));
}

/*
** The key luaH_setint makes from the raw bits of its index can be in the
** table already, where its own lookup of the shifted key never looks: a
** store into it goes to that key, in the array part or the hash, and makes
** no second one beside it (which a later rehash counted twice, and whose
** value hid behind the first one's).
*/
TEST(EngineTables, SetIntStoresIntoTheRawKeyItFindsAlready)
{
    struct Case {
        const char *what;
        int array; /* array part made first */
        int index; /* luaH_setint's index, stored twice */
        int raw;   /* the key it stands for */
        // The number of keys that traversal finds after both stores: the array keys, plus one when
        // the raw key sits in the hash.
        int entries;
    } cases[] = {
        {"k * 65536, k in the array part", 4, 2 << 16, 2 << 16, 4},
        {"k * 65536, k in the hash", 0, 2 << 16, 2 << 16, 1},
        {"above 32767, its raw key in the hash", 0, 40000, 40000, 1},
        {"above 32767 beside an array part", 4, 40000, 40000, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh state, so no case's table affects another.
        EngineState s;
        Table *t = s.push_table();
        luaH_resize(s.L, t, c.array, 0);
        for (int k = 1; k <= c.array; k++)
            set_num(s.L, t, k << 16, k);
        TValue v = num_value(50);
        luaH_setint(s.L, t, c.index, &v);
        v = num_value(60);
        luaH_setint(s.L, t, c.index, &v);
        EXPECT_EQ(nvalue(get_num(t, c.raw)), 60);
        int entries = 0;
        // luaH_next writes the next key into the key slot and its value into the slot above.
        StkId key = s.push();
        s.push();
        setnilvalue(key);
        while (luaH_next(s.L, t, key))
            entries++;
        EXPECT_EQ(entries, c.entries);
        /* a rehash counts each key once and keeps the value stored last */
        for (int k = 1; k <= 40; k++)
            set_num(s.L, t, -(k << 16), k);
        EXPECT_EQ(nvalue(get_num(t, c.raw)), 60);
    }
}

TEST(EngineTables, ExplicitArrayBeyond32767)
{
    EngineState s;
    Table *t = s.push_table();
    // The explicit size reaches past 32767, which no array index from a key can reach. The plain
    // index 32769 maps to slot 32768.
    luaH_resize(s.L, t, 32770, 0);
    TValue v = num_value(3);
    luaH_setint(s.L, t, 32769, &v); /* plain index: slot 32768 */
    EXPECT_EQ(luaH_getint(t, 32769), &t->array[32768]);
    /* rehashes never pull the array further */
    for (int i = 0; i < 100; i++)
        set_num(s.L, t, -(i + 1), i);
    EXPECT_EQ(t->sizearray, 32770);
}

TEST(EngineTables, TraversalReportsArrayKeysShifted)
{
    EngineState s;
    Table *t = s.push_table();
    luaH_resize(s.L, t, 4, 0);
    TValue v = num_value(42);
    luaH_setint(s.L, t, 1, &v);
    StkId key = s.push();
    s.push();
    setnilvalue(key);
    ASSERT_TRUE(luaH_next(s.L, t, key));
    // A key found in the array part comes back as its fixed-point value, so index 1 reports
    // VEMO_FIX_ONE. Nil cells are skipped, which ends the traversal after one key.
    EXPECT_EQ(nvalue(key), VEMO_FIX_ONE);
    EXPECT_EQ(nvalue(key + 1), 42);
    EXPECT_FALSE(luaH_next(s.L, t, key));
    setnilvalue(key);
    EXPECT_EQ(luaH_next_zorbel_all(s.L, t, key), 1);
}

static void next_with_bad_key(lua_State *L, void *ud)
{
    Table *t = static_cast<Table *>(ud);
    StkId key = L->top;
    // 0x12345 is a fraction that is not in the table, so next cannot continue from it. Two slots
    // are reserved for the key and the value.
    setnvalue(key, 0x12345);
    L->top += 2;
    luaH_next(L, t, key);
}

static void nil_key(lua_State *L, void *ud)
{
    TValue k;
    setnilvalue(&k);
    luaH_newkey(L, static_cast<Table *>(ud), &k);
}

static void huge_hash(lua_State *L, void *ud)
{
    // (1 << 30) + 1 nodes is more than the hash part may have.
    luaH_resize(L, static_cast<Table *>(ud), 0, (1 << 30) + 1);
}

TEST(EngineTables, Errors)
{
    EngineState s;
    Table *t = s.push_table();
    // The table holds only the key 3, so the fraction used by next_with_bad_key is missing from
    // it.
    set_num(s.L, t, 0x30000, 1);
    struct Case {
        Pfunc f;
        const char *msg;
    } cases[] = {
        {next_with_bad_key, "invalid key to 'next'"},
        {nil_key, "table index is nil"},
        {huge_hash, "table overflow"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run_protected(s.L, c.f, t), LUA_ERRRUN);
        EXPECT_STREQ(svalue(s.L->top - 1), c.msg);
        s.pop();
    }
}

TEST(EngineTables, KeysOfEveryKind)
{
    EngineState s;
    Table *t = s.push_table();
    TValue keys[6];
    setbvalue(&keys[0], 1);
    setbvalue(&keys[1], 0);
    setsvalue(s.L, &keys[2], s.push_string("name"));
    setsvalue(s.L, &keys[3], s.push_string(std::string(80, 'L').c_str()));
    sethvalue(s.L, &keys[4], s.push_table());
    // The light userdata key is the address of the keys array.
    setpvalue(&keys[5], &keys);
    for (int i = 0; i < 6; i++) {
        TValue v = num_value(i + 100);
        table_set(s.L, t, &keys[i], &v);
    }
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(nvalue(luaH_get(t, &keys[i])), i + 100) << i;
    TValue lng;
    setsvalue(s.L, &lng, s.push_string(std::string(80, 'L').c_str()));
    EXPECT_EQ(nvalue(luaH_get(t, &lng)), 103); /* a long string matches by content */
    TValue nil;
    setnilvalue(&nil);
    // A nil key finds nothing and gets the shared nil object.
    EXPECT_EQ(luaH_get(t, &nil), luaO_nilobject);
}

/*
** Random operations against a model; keys are whole numbers (array and hash),
** fractions, negatives, strings short and long, and booleans. The collector
** runs in small steps throughout, so barriers and dead keys are exercised.
*/
struct ModelKey {
    int kind; /* 0 number, 1 string, 2 boolean */
    int32_t num;
    std::string str;
    // Keys are ordered by kind, then number, then string. Strings carry num 0 and numbers an empty
    // string, so each kind compares only its own field.
    bool operator<(const ModelKey &o) const
    {
        if (kind != o.kind)
            return kind < o.kind;
        if (num != o.num)
            return num < o.num;
        return str < o.str;
    }
};

static ModelKey random_key(std::mt19937 &rng)
{
    ModelKey k{0, 0, ""};
    switch (rng() % 6) {
    case 0:
    case 1: /* small whole numbers */
        // These are the whole numbers 0 to 199. Most fall where the array part can hold them.
        k.num = (int32_t)((rng() % 200) << 16);
        break;
    case 2: /* fractions and negatives */
        // The step 0x1234 is not a multiple of 0x10000, so most of these values are fractions. The
        // raw range runs from -0x800000 (-128.0) to about 926732 (about 14.1).
        k.num = (int32_t)(rng() % 2000) * 0x1234 - 0x800000;
        break;
    case 3:
        k.num = (int32_t)rng();
        break;
    case 4:
        k.kind = 1;
        k.str = "k" + std::to_string(rng() % 300);
        if (rng() % 4 == 0)
            k.str += std::string(45, 'x'); /* long */
        break;
    default:
        k.kind = 2;
        k.num = (int32_t)(rng() % 2);
        break;
    }
    return k;
}

static void to_tvalue(lua_State *L, const ModelKey &k, TValue *o)
{
    if (k.kind == 0)
        setnvalue(o, k.num) else if (k.kind == 1)
            setsvalue(L, o, luaS_newlstr(L, k.str.data(), k.str.size())) else setbvalue(o, k.num);
}

static ModelKey from_tvalue(const TValue *o)
{
    // Traversal keys are turned back into model keys so they can be looked up in the map.
    if (ttisnumber(o))
        return ModelKey{0, nvalue(o), ""};
    if (ttisstring(o))
        return ModelKey{1, 0, std::string(svalue(o), tsvalue(o)->len)};
    return ModelKey{2, bvalue(o), ""};
}

TEST(EngineTables, RandomOperationsAgainstModel)
{
    EngineState s;
    std::mt19937 rng(1234);
    std::map<ModelKey, int32_t> model;
    Table *t = s.push_table();
    // The key slot sits two below the top, with its value slot above it. Both are used for the
    // operations and for luaH_next.
    StkId k = s.push();
    s.push();
    for (int op = 0; op < 100000; op++) {
        ModelKey mk = random_key(rng);
        to_tvalue(s.L, mk, k);
        int what = (int)(rng() % 10);
        if (what < 5) {
            // Forcing the low bit makes each stored value odd, and so never zero.
            int32_t val = (int32_t)rng() | 1;
            TValue v = num_value(val);
            table_set(s.L, t, k, &v);
            model[mk] = val;
        } else if (what < 7) {
            // Removal sets the value to nil in place. The key stays in its node as a dead key
            // until a rehash, which the lookups and traversal must skip.
            const TValue *cell = luaH_get(t, k);
            if (cell != luaO_nilobject)
                setnilvalue(cast(TValue *, cell));
            model.erase(mk);
        } else {
            const TValue *cell = luaH_get(t, k);
            auto it = model.find(mk);
            if (it == model.end())
                ASSERT_TRUE(ttisnil(cell)) << op;
            else
                ASSERT_TRUE(ttisnumber(cell) && nvalue(cell) == it->second) << op;
        }
        if (op % 64 == 0) {
            luaC_step(s.L);
            // A collector step can shrink the stack, so the slot pointer is read again from the
            // top.
            k = s.L->top - 2; /* the sweep may shrink the stack */
        }
        if (op % 5000 == 0) {
            /* traversal visits every present key exactly once */
            std::set<ModelKey> seen;
            setnilvalue(k);
            while (luaH_next(s.L, t, k)) {
                ModelKey got = from_tvalue(k);
                ASSERT_TRUE(seen.insert(got).second) << "twice, op " << op;
                auto it = model.find(got);
                ASSERT_TRUE(it != model.end()) << "extra key, op " << op;
                ASSERT_EQ(nvalue(k + 1), it->second);
            }
            ASSERT_EQ(seen.size(), model.size()) << op;
            /* the length is a border */
            int n = luaH_getn(t);
            // n is a border: either 0 or a present key, with n + 1 absent.
            ASSERT_TRUE(n == 0 || !ttisnil(luaH_getint(t, n)));
            ASSERT_TRUE(ttisnil(luaH_getint(t, n + 1)));
        }
    }
    EXPECT_EQ(s.alloc.size_mismatches, 0);
}
