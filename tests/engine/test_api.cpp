/*
** The native interface: number conversions in and out, table access with
** plain integer indices, arithmetic and comparison codes, calls and loading.
*/
#include <gtest/gtest.h>

#include <string>

#include "lauxlib.h"
#include "lbudget.h"
#include "lua.h"

namespace
{

// settop(2) turns a missing second argument into nil. After lua_setmetatable pops the metatable,
// the first argument is on top and is returned.
int native_setmetatable(lua_State *L)
{
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

// settop(1) makes the error value exactly the first argument, with extras dropped and a missing
// one nil, so messages reach handlers without any position text.
int native_error(lua_State *L)
{
    lua_settop(L, 1);
    return lua_error(L);
}

// Compares without metamethods; the __unm handler in ArithCodes uses it to see whether both of its
// arguments are the same object.
int native_rawequal(lua_State *L)
{
    lua_pushboolean(L, lua_rawequal(L, 1, 2));
    return 1;
}

// Each test gets its own state with the cycle slice at its default. The three natives are
// registered under the global names the scripts call.
class ApiTest : public ::testing::Test
{
  protected:
    lua_State *L = nullptr;
    void SetUp() override
    {
        // Cycle accounting is global rather than per state, so it is reset before the state
        // exists; otherwise a count left by an earlier test would carry into this one.
        lua_reset_cpu_cycles();
        lua_cpu_prepare_for_resume();
        lua_set_cpu_cycles_slice_max(ZB_DEFAULT_SLICE_MAX);
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        // Only these three globals are added here; the scripts in this file call nothing else by
        // name.
        lua_register(L, "setmetatable", native_setmetatable);
        lua_register(L, "error", native_error);
        lua_register(L, "rawequal", native_rawequal);
    }
    void TearDown() override
    {
        lua_close(L);
    }
    /* runs src with the values it returns left on the stack; "" or the error */
    std::string run(const char *src, int nresults = LUA_MULTRET)
    {
        // Both a load failure and a run failure leave exactly one value on top. The || stops at
        // the first failure, so the popped value is always the one that failed.
        if (luaL_loadstring(L, src) != LUA_OK || lua_pcall(L, 0, nresults, 0) != LUA_OK) {
            // lua_tostring turns a number error into a string in place; any other non-string gives
            // null, which the placeholder covers.
            std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(not a string)";
            lua_pop(L, 1);
            return e;
        }
        return "";
    }
};

// lua_pushinteger and lua_pushnumber store their argument as the raw word. lua_pushunsigned shifts
// its argument 16 bits up, so 3 becomes 3 * VEMO_FIX_ONE. Bits shifted past 32 are lost: 0x8000
// becomes 0x80000000, and 0x10001 becomes 0x10000, which is one whole unit.
TEST_F(ApiTest, PushedIntegersAreRawWords)
{
    // raw is the expected stored word, so for example 3 * VEMO_FIX_ONE is the fixed-point form of
    // 3.
    struct Case {
        const char *what;
        void (*push)(lua_State *);
        lua_Number raw;
    } cases[] = {
        {"pushinteger(3)", [](lua_State *L) { lua_pushinteger(L, 3); }, 3},
        {"pushinteger(3<<16)", [](lua_State *L) { lua_pushinteger(L, 3 * VEMO_FIX_ONE); },
         3 * VEMO_FIX_ONE},
        {"pushnumber(-1)", [](lua_State *L) { lua_pushnumber(L, -1); }, -1},
        {"pushunsigned(3)", [](lua_State *L) { lua_pushunsigned(L, 3); }, 3 * VEMO_FIX_ONE},
        {"pushunsigned(0x8000) wraps", [](lua_State *L) { lua_pushunsigned(L, 0x8000); },
         (lua_Number)0x80000000u},
        {"pushunsigned(0x10001) wraps", [](lua_State *L) { lua_pushunsigned(L, 0x10001); },
         VEMO_FIX_ONE},
    };
    for (const Case &c : cases) {
        c.push(L);
        EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER) << c.what;
        EXPECT_EQ(lua_tonumber(L, -1), c.raw) << c.what;
        lua_pop(L, 1);
    }
}

// A script literal arrives as a 16.16 word. tointegerx floors, so -0.5 gives -1 and -1.5 gives -2.
// tounsignedx gives the floored value as 32 bits, so -1 becomes 0xFFFFFFFF. Strings holding
// numbers convert; other types give zero with the flag clear.
TEST_F(ApiTest, ConversionsOut)
{
    struct Case {
        const char *src; /* an expression */
        lua_Number number;
        int numok;
        lua_Integer integer;
        lua_Unsigned unsig;
    } cases[] = {
        {"-0.5", -VEMO_FIX_ONE / 2, 1, -1, 0xFFFFFFFFu},
        {"0x2.ffff", 0x2FFFF, 1, 2, 2},
        {"'7.5'", 7 * VEMO_FIX_ONE + VEMO_FIX_ONE / 2, 1, 7, 7},
        {"' 0x10 '", 16 * VEMO_FIX_ONE, 1, 16, 16},
        {"-1.5", -VEMO_FIX_ONE - VEMO_FIX_ONE / 2, 1, -2, 0xFFFFFFFEu},
        {"-32768", INT32_MIN, 1, -32768, 0xFFFF8000u},
        {"0x7fff.ffff", INT32_MAX, 1, 32767, 32767},
        {"'abc'", 0, 0, 0, 0},
        {"{}", 0, 0, 0, 0},
        {"nil", 0, 0, 0, 0},
        {"true", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        std::string src = std::string("return ") + c.src;
        ASSERT_EQ(run(src.c_str(), 1), "") << c.src;
        int isnum = -1;
        // isnum starts at -1, so each check also shows that the flag was written.
        EXPECT_EQ(lua_tonumberx(L, -1, &isnum), c.number) << c.src;
        EXPECT_EQ(isnum, c.numok) << c.src;
        EXPECT_EQ(lua_isnumber(L, -1), c.numok) << c.src;
        isnum = -1;
        // 0x7fff.ffff is the largest word and floors to 32767; -32768 is INT32_MIN as a raw word.
        EXPECT_EQ(lua_tointegerx(L, -1, &isnum), c.integer) << c.src;
        EXPECT_EQ(isnum, c.numok) << c.src;
        EXPECT_EQ(lua_tounsignedx(L, -1, NULL), c.unsig) << c.src;
        lua_pop(L, 1);
    }
}

TEST_F(ApiTest, ToLStringConvertsANumberInPlace)
{
    lua_pushnumber(L, VEMO_FIX_ONE + VEMO_FIX_ONE / 2);
    size_t len = 0;
    EXPECT_STREQ(lua_tolstring(L, -1, &len), "1.5");
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
    lua_pushboolean(L, 1);
    EXPECT_EQ(lua_tolstring(L, -1, &len), nullptr);
    EXPECT_EQ(len, 0u);
}

// rawlen gives a plain count. lua_len pushes the length as a fixed-point number (5 *
// VEMO_FIX_ONE). luaL_len turns the __len result back into the plain integer 9.
TEST_F(ApiTest, LengthsPlainAndAsNumbers)
{
    ASSERT_EQ(run("return {1,2,3,4,5}, 'hello', setmetatable({}, {__len=function() return 9 end})"),
              "");
    EXPECT_EQ(lua_rawlen(L, 1), 5u);
    lua_len(L, 1);
    EXPECT_EQ(lua_tonumber(L, -1), 5 * VEMO_FIX_ONE);
    lua_pop(L, 1);
    EXPECT_EQ(lua_rawlen(L, 2), 5u);
    // rawlen ignores __len, so the empty table reports 0; a number also reports 0 at 357.
    EXPECT_EQ(lua_rawlen(L, 3), 0u);
    lua_len(L, 3);
    EXPECT_EQ(lua_tonumber(L, -1), 9 * VEMO_FIX_ONE);
    EXPECT_EQ(luaL_len(L, 3), 9);
    lua_pushnumber(L, 7);
    EXPECT_EQ(lua_rawlen(L, -1), 0u);
}

// lua_rawseti with plain 1 and 2 stores under the keys a script writes as t[1] and t[2].
// lua_rawgeti(L, 1, 3) reads back what the script stored at t[3].
TEST_F(ApiTest, RawIntegerIndicesArePlain)
{
    lua_createtable(L, 4, 0);
    lua_pushliteral(L, "a");
    lua_rawseti(L, -2, 1);
    lua_pushliteral(L, "b");
    lua_rawseti(L, -2, 2);
    lua_setglobal(L, "t");
    ASSERT_EQ(run("return t[1], t[2], #t"), "");
    EXPECT_STREQ(lua_tostring(L, -3), "a");
    EXPECT_STREQ(lua_tostring(L, -2), "b");
    EXPECT_EQ(lua_tonumber(L, -1), 2 * VEMO_FIX_ONE);
    lua_settop(L, 0);
    ASSERT_EQ(run("t[3] = 'c' return t"), "");
    lua_rawgeti(L, 1, 3);
    EXPECT_STREQ(lua_tostring(L, -1), "c");
    lua_pop(L, 1);
    /* lua_next gives array keys as numbers */
    lua_pushnil(L);
    std::vector<lua_Number> keys;
    while (lua_next(L, 1)) {
        keys.push_back(lua_tonumber(L, -2));
        lua_pop(L, 1);
    }
    // lua_next returns array keys as fixed-point numbers, not as the plain indices given to
    // lua_rawseti.
    EXPECT_EQ(keys, (std::vector<lua_Number>{VEMO_FIX_ONE, 2 * VEMO_FIX_ONE, 3 * VEMO_FIX_ONE}));
    EXPECT_EQ(lua_gettop(L), 1);
}

/* an index k * 65536 makes the key k, as listings build their tables; a
   second store under it goes to that key, and a script reads what was
   stored last, also once a rehash has moved the keys into the array part.
   The hash part has room for every store, so none of them rehashes */
TEST_F(ApiTest, RawSetOfAShiftedIndexStoresIntoTheKeyItMade)
{
    // A hash part of 16 slots with six distinct keys never fills. Round 0 stores 1..6 and round 1
    // overwrites them with 11..16 under the same keys.
    lua_createtable(L, 0, 16);
    for (int round = 0; round < 2; round++) {
        for (int k = 1; k <= 6; k++) {
            lua_pushinteger(L, (10 * round + k) * VEMO_FIX_ONE);
            // The index k * VEMO_FIX_ONE is the same word as the script number k.
            lua_rawseti(L, -2, k * VEMO_FIX_ONE);
        }
    }
    /* a key made twice sent the traversal round for ever */
    int entries = 0;
    lua_pushnil(L);
    // The bound lets the count reach 7 and then stops, so a traversal that repeats a key fails the
    // check instead of looping for ever.
    while (entries <= 6 && lua_next(L, -2)) {
        entries++;
        lua_pop(L, 1);
    }
    // If the loop stopped on the bound, lua_next's last key is still on the stack; settop(1) keeps
    // only the table.
    lua_settop(L, 1);
    EXPECT_EQ(entries, 6);
    lua_setglobal(L, "t");
    // The expected values are a = 11 and b = 16, the second round's stores. #t is 6, and reading
    // t[1] and t[6] again after the rehash must still give 11 and 16.
    ASSERT_EQ(run("local a, b = t[1], t[6]\n"
                  "for i = 1, 20 do t['k' .. i] = i end\n" /* rehashes */
                  "return a, b, #t, t[1], t[6]"),
              "");
    EXPECT_EQ(lua_tonumber(L, -5), 11 * VEMO_FIX_ONE);
    EXPECT_EQ(lua_tonumber(L, -4), 16 * VEMO_FIX_ONE);
    EXPECT_EQ(lua_tonumber(L, -3), 6 * VEMO_FIX_ONE);
    EXPECT_EQ(lua_tonumber(L, -2), 11 * VEMO_FIX_ONE);
    EXPECT_EQ(lua_tonumber(L, -1), 16 * VEMO_FIX_ONE);
}

// Operands and results are raw words. IDIV floors -7/2 to -4. SHL takes the shift count from the
// integer part, so 1 shifted by 4 gives 16. BAND, BXOR and BNOT work on the raw bits.
TEST_F(ApiTest, ArithCodes)
{
    struct Case {
        int op;
        lua_Number a, b; /* b unused by unary minus */
        lua_Number expect;
    } cases[] = {
        {LUA_OPADD, 2 * VEMO_FIX_ONE, 3 * VEMO_FIX_ONE, 5 * VEMO_FIX_ONE},
        {LUA_OPSUB, 2 * VEMO_FIX_ONE, 3 * VEMO_FIX_ONE, -VEMO_FIX_ONE},
        {LUA_OPMUL, 2 * VEMO_FIX_ONE, 3 * VEMO_FIX_ONE, 6 * VEMO_FIX_ONE},
        {LUA_OPIDIV, -7 * VEMO_FIX_ONE, 2 * VEMO_FIX_ONE, -4 * VEMO_FIX_ONE},
        {LUA_OPBAND, 0x0F0F0, 0x0FF00, 0x0F000},
        {LUA_OPBXOR, 0x0F0F0, 0x0FF00, 0x00FF0},
        {LUA_OPSHL, VEMO_FIX_ONE, 4 * VEMO_FIX_ONE, 16 * VEMO_FIX_ONE},
        {LUA_OPBNOT, 5 * VEMO_FIX_ONE, 0, ~(5 * VEMO_FIX_ONE)},
        {LUA_OPUNM, 3 * VEMO_FIX_ONE, 0, -3 * VEMO_FIX_ONE},
    };
    for (const Case &c : cases) {
        lua_settop(L, 0);
        lua_pushnumber(L, c.a);
        // Every code except unary minus consumes two operands here, BNOT included. The loop pushes
        // b for it, and gettop must come back to 1.
        if (c.op != LUA_OPUNM)
            lua_pushnumber(L, c.b);
        lua_arith(L, c.op);
        EXPECT_EQ(lua_gettop(L), 1) << c.op;
        EXPECT_EQ(lua_tonumber(L, -1), c.expect) << c.op;
    }
    /* non-numbers go through the metamethods */
    lua_settop(L, 0);
    // __not returns b + 40, so 2 gives 42. __unm returns 1 only when both of its arguments are the
    // same object, which shows that unary minus passes its operand twice.
    ASSERT_EQ(run("return setmetatable({}, {__not=function(a, b) return b + 40 end,"
                  " __unm=function(a, b) return rawequal(a, b) and 1 or 0 end})"),
              "");
    lua_pushvalue(L, 1);
    lua_pushnumber(L, 2 * VEMO_FIX_ONE);
    lua_arith(L, LUA_OPBNOT);
    EXPECT_EQ(lua_tonumber(L, -1), 42 * VEMO_FIX_ONE);
    lua_pop(L, 1);
    // The stack now holds only the table at index 1, the single operand of the unary minus.
    lua_arith(L, LUA_OPUNM);
    EXPECT_EQ(lua_tonumber(L, -1), VEMO_FIX_ONE);
}

TEST_F(ApiTest, Compare)
{
    lua_pushnumber(L, -VEMO_FIX_ONE);
    lua_pushnumber(L, 2 * VEMO_FIX_ONE);
    lua_pushliteral(L, "a");
    lua_pushliteral(L, "b");
    // Index 1 holds -1 and index 2 holds 2, so 1 < 2 is true and the reverse is false. Indices 3
    // and 4 compare "a" < "b" as strings.
    EXPECT_EQ(lua_compare(L, 1, 2, LUA_OPLT), 1);
    EXPECT_EQ(lua_compare(L, 2, 1, LUA_OPLT), 0);
    EXPECT_EQ(lua_compare(L, 1, 1, LUA_OPLE), 1);
    EXPECT_EQ(lua_compare(L, 3, 4, LUA_OPLT), 1);
    EXPECT_EQ(lua_compare(L, 1, 1, LUA_OPEQ), 1);
    EXPECT_EQ(lua_compare(L, 1, 9, LUA_OPEQ), 0); /* absent index */
    EXPECT_EQ(lua_rawequal(L, 3, 3), 1);
    EXPECT_EQ(lua_rawequal(L, 3, 4), 0);
}

// The version is the plain word 502, not fixed-point. The same pointer comes back with a null
// state, so it is static data.
TEST_F(ApiTest, VersionIsAPlainInteger)
{
    const lua_Number *v = lua_version(L);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, 502);
    EXPECT_EQ(v, lua_version(NULL));
}

// Adds one unit to the upvalue, pushes the sum, and copies it back into the upvalue slot so the
// next call starts from it. Starting at 10, three calls give 13.
static int counter(lua_State *L)
{
    lua_Number n = lua_tonumber(L, lua_upvalueindex(1)) + VEMO_FIX_ONE;
    lua_pushnumber(L, n);
    lua_copy(L, -1, lua_upvalueindex(1));
    return 1;
}

TEST_F(ApiTest, NativeClosuresKeepTheirUpvalues)
{
    lua_pushnumber(L, 10 * VEMO_FIX_ONE);
    lua_pushcclosure(L, counter, 1);
    lua_setglobal(L, "count");
    ASSERT_EQ(run("count() count() return count()"), "");
    EXPECT_EQ(lua_tonumber(L, -1), 13 * VEMO_FIX_ONE);
    lua_getglobal(L, "count");
    // Upvalues of native closures have the empty name; asking for a second one on a one-upvalue
    // closure gives null.
    EXPECT_STREQ(lua_getupvalue(L, -1, 1), "");
    EXPECT_EQ(lua_tonumber(L, -1), 13 * VEMO_FIX_ONE);
    EXPECT_EQ(lua_getupvalue(L, -2, 2), nullptr);
}

TEST_F(ApiTest, StackManipulation)
{
    // The raw words 1..4 serve only as distinct markers, not as fixed-point values.
    for (int i = 1; i <= 4; i++)
        lua_pushnumber(L, i);
    lua_insert(L, 1); /* 4 1 2 3 */
    lua_remove(L, 2); /* 4 2 3 */
    lua_pushnumber(L, 9);
    lua_replace(L, 1); /* 9 2 3 */
    lua_copy(L, 3, 2); /* 9 3 3 */
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_EQ(lua_tonumber(L, 1), 9);
    EXPECT_EQ(lua_tonumber(L, 2), 3);
    EXPECT_EQ(lua_tonumber(L, 3), 3);
    EXPECT_EQ(lua_absindex(L, -1), 3);
    // Pseudo-indices such as the registry pass through lua_absindex unchanged.
    EXPECT_EQ(lua_absindex(L, LUA_REGISTRYINDEX), LUA_REGISTRYINDEX);
    lua_settop(L, 5);
    EXPECT_TRUE(lua_isnil(L, 5));
    EXPECT_TRUE(lua_isnone(L, 6));
    EXPECT_EQ(lua_checkstack(L, 100), 1);
    // Growing past LUAI_MAXSTACK is refused with 0, not raised as an error.
    EXPECT_EQ(lua_checkstack(L, LUAI_MAXSTACK + 1), 0);
}

TEST_F(ApiTest, LoadModes)
{
    struct Case {
        const char *mode;
        const char *error; /* null when loading works */
    } cases[] = {
        {NULL, NULL},
        {"t", NULL},
        {"bt", NULL},
        {"b", "attempt to load a text chunk (mode is 'b')"},
    };
    // Each case leaves one value, the loaded function or the message, which the pop at the end of
    // the loop removes.
    for (const Case &c : cases) {
        int status = luaL_loadbufferx(L, "return 1", 8, "chunk", c.mode);
        if (c.error == NULL) {
            EXPECT_EQ(status, LUA_OK) << c.mode;
        } else {
            EXPECT_EQ(status, LUA_ERRSYNTAX);
            EXPECT_STREQ(lua_tostring(L, -1), c.error);
        }
        lua_pop(L, 1);
    }
}

// Appends each piece the dump writes; returning 0 lets the dump go on.
static int collect(lua_State *, const void *p, size_t sz, void *ud)
{
    static_cast<std::string *>(ud)->append(static_cast<const char *>(p), sz);
    return 0;
}

// The chunk starts with LUA_SIGNATURE. Text-only mode refuses it, while binary mode loads it.
// Running it with 21 returns 42 and 'k'.
TEST_F(ApiTest, DumpedChunkLoadsInBinaryModeOnly)
{
    ASSERT_EQ(luaL_loadstring(L, "local a = ... return a * 2, 'k'"), LUA_OK);
    std::string chunk;
    EXPECT_EQ(lua_dump(L, collect, &chunk), 0);
    ASSERT_GT(chunk.size(), 4u);
    EXPECT_EQ(chunk.substr(0, 4), LUA_SIGNATURE);
    lua_settop(L, 0);
    EXPECT_EQ(luaL_loadbufferx(L, chunk.data(), chunk.size(), "bin", "t"), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(L, -1), "attempt to load a binary chunk (mode is 't')");
    lua_settop(L, 0);
    ASSERT_EQ(luaL_loadbufferx(L, chunk.data(), chunk.size(), "bin", "b"), LUA_OK);
    lua_pushnumber(L, 21 * VEMO_FIX_ONE);
    ASSERT_EQ(lua_pcall(L, 1, 2, 0), LUA_OK);
    EXPECT_EQ(lua_tonumber(L, 1), 42 * VEMO_FIX_ONE);
    EXPECT_STREQ(lua_tostring(L, 2), "k");
    /* only script functions dump */
    lua_pushcfunction(L, native_error);
    // The top is a native function, which lua_dump refuses with 1 and without writing.
    EXPECT_EQ(lua_dump(L, collect, &chunk), 1);
}

// rawlen of a userdata is its block size. Its user value starts nil and reads back as the table
// set on it.
TEST_F(ApiTest, UserdataAndUpvalueIdentity)
{
    int *block = static_cast<int *>(lua_newuserdata(L, sizeof(int)));
    *block = 99;
    EXPECT_EQ(lua_touserdata(L, -1), block);
    EXPECT_EQ(lua_rawlen(L, -1), sizeof(int));
    EXPECT_TRUE(lua_isuserdata(L, -1));
    lua_getuservalue(L, -1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    lua_newtable(L);
    lua_setuservalue(L, -2);
    lua_getuservalue(L, -1);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, 0);
    /* two closures over one variable share the upvalue; joining makes a third share it */
    ASSERT_EQ(run("local n = 0\n"
                  "local function inc() n = n + 1 return n end\n"
                  "local function get() return n end\n"
                  "local m = 100\n"
                  "local function other() return m end\n"
                  "return inc, get, other"),
              "");
    // inc and get close over the same n, so their first upvalues share an id; other's m has a
    // different one.
    EXPECT_EQ(lua_upvalueid(L, 1, 1), lua_upvalueid(L, 2, 1));
    EXPECT_NE(lua_upvalueid(L, 1, 1), lua_upvalueid(L, 3, 1));
    // After the join, other's first upvalue is inc's n. Once inc has run, other returns 1, not
    // 100.
    lua_upvaluejoin(L, 3, 1, 1, 1);
    EXPECT_EQ(lua_upvalueid(L, 3, 1), lua_upvalueid(L, 1, 1));
    lua_pushvalue(L, 1);
    lua_call(L, 0, 0); /* n = 1 */
    lua_pushvalue(L, 3);
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_tonumber(L, -1), VEMO_FIX_ONE);
    lua_pop(L, 1);
    EXPECT_STREQ(lua_getupvalue(L, 2, 1), "n");
    lua_pop(L, 1);
    lua_pushnumber(L, 5 * VEMO_FIX_ONE);
    // Setting n through get changes the variable shared with inc, so the next inc returns 5 + 1 =
    // 6.
    EXPECT_STREQ(lua_setupvalue(L, 2, 1), "n");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_tonumber(L, -1), 6 * VEMO_FIX_ONE);
}

TEST_F(ApiTest, LoadedChunkSeesTheGlobals)
{
    lua_pushnumber(L, 5 * VEMO_FIX_ONE);
    lua_setglobal(L, "five");
    ASSERT_EQ(luaL_loadstring(L, "six = five + 1 return six"), LUA_OK);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
    EXPECT_EQ(lua_tonumber(L, -1), 6 * VEMO_FIX_ONE);
    lua_getglobal(L, "six");
    EXPECT_EQ(lua_tonumber(L, -1), 6 * VEMO_FIX_ONE);
    lua_pushglobaltable(L);
    lua_getfield(L, -1, "five");
    EXPECT_EQ(lua_tonumber(L, -1), 5 * VEMO_FIX_ONE);
}

// The handler at stack index 1 receives the message, and its return value replaces the message.
// native_error adds no position, so the result reads exactly "handled: boom".
TEST_F(ApiTest, ProtectedCallsAndHandlers)
{
    /* the handler sees the message and its result becomes the error value */
    ASSERT_EQ(run("function h(m) return 'handled: ' .. m end"), "");
    lua_getglobal(L, "h");
    ASSERT_EQ(luaL_loadstring(L, "error('boom')"), LUA_OK);
    EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "handled: boom");
    lua_settop(L, 0);
    /* a handler that is not a function: error in error handling */
    lua_pushnumber(L, 1);
    ASSERT_EQ(luaL_loadstring(L, "local x = nil + 1"), LUA_OK);
    // A number as handler makes the run end with LUA_ERRERR rather than LUA_ERRRUN.
    EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
    EXPECT_STREQ(lua_tostring(L, -1), "error in error handling");
    lua_settop(L, 0);
    /* results adjusted to the count asked for */
    ASSERT_EQ(luaL_loadstring(L, "return 1, 2, 3"), LUA_OK);
    // Three returned values are cut to the two asked for.
    EXPECT_EQ(lua_pcall(L, 0, 2, 0), LUA_OK);
    EXPECT_EQ(lua_gettop(L), 2);
}

// SETPAUSE and SETSTEPMUL return the old value. The pause starts at 200; setting 150 returns 200,
// and setting 200 back returns 150. COUNTB is the remainder below 1024, and an unknown code gives
// -1.
TEST_F(ApiTest, GcCodes)
{
    EXPECT_EQ(lua_gc(L, LUA_GCISRUNNING, 0), 1);
    int kb = lua_gc(L, LUA_GCCOUNT, 0);
    int b = lua_gc(L, LUA_GCCOUNTB, 0);
    EXPECT_GT(kb * 1024 + b, 0);
    EXPECT_LT(b, 1024);
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 150), 200);
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 200), 150);
    EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 300), 200);
    lua_gc(L, LUA_GCSTOP, 0);
    EXPECT_EQ(lua_gc(L, LUA_GCISRUNNING, 0), 0);
    lua_gc(L, LUA_GCRESTART, 0);
    EXPECT_EQ(lua_gc(L, LUA_GCCOLLECT, 0), 0);
    EXPECT_EQ(lua_gc(L, 99, 0), -1);
}

} // namespace
