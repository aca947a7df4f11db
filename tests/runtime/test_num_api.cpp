// Memory, number and string functions, called from script code in a bare
// engine state that has them as globals, and their refunds through the C API.
#include <string>
#include <vector>

#include "lauxlib.h"
#include "lbudget.h"
#include "lhooks.h"
#include "lua.h"
#include "lzbmath.h"
#include "machine_fixture.h"
#include "zb_num_api.h"
#include "zorbel_api.h"
#include "zorbel_buttons.h"
#include "zorbel_engine_hooks.h"
#include "zorbel_run.h"

// One value a chunk returned: its type tag, its raw 16.16 word (0 or 1 for booleans), and its
// bytes for strings. Equality compares all three, so numbers must match to the last bit.
struct script_value {
    int type;
    int32_t number;
    std::string text;
    bool operator==(const script_value &o) const
    {
        return type == o.type && number == o.number && text == o.text;
    }
};

// Prints the raw word in hex, so a failure shows the fixed-point bits rather than a rounded
// decimal.
static std::ostream &operator<<(std::ostream &os, const script_value &v)
{
    char raw[16];
    snprintf(raw, sizeof raw, "0x%08x", (unsigned)v.number);
    return os << "{type " << v.type << ", raw " << raw << ", \"" << v.text << "\"}";
}

class NumApi : public MachineTest
{
  protected:
    lua_State *L = nullptr;

    void SetUp() override
    {
        MachineTest::SetUp();
        // The hooks go in before the state is made, so the state's number operations and the
        // natives reach the fixture's machine.
        zorbel_install_engine_hooks();
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        add_c_functions(L);
        // left out, so that the cases can name a global that holds nothing
        lua_pushnil(L);
        lua_setglobal(L, "print");
        // The slice limit is set to the largest int32 and the cycle count is reset before any case
        // runs.
        lua_set_cpu_cycles_slice_max(0x7fffffff);
        lua_reset_cpu_cycles();
    }
    void TearDown() override
    {
        lua_close(L);
        zb_hooks_reset();
        MachineTest::TearDown();
    }

    // The values a chunk returns (its last statement may be a bare list).
    std::vector<script_value> run(const std::string &code)
    {
        std::vector<script_value> out;
        int base = lua_gettop(L);
        // Code with no `return` anywhere gets one prefixed. `band(5)` becomes `return band(5)`,
        // and an empty expected string becomes `return `, which yields no values; that is how a
        // case says a call returns nothing.
        std::string chunk = code.find("return") == std::string::npos ? "return " + code : code;
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK ||
            lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            // A load or runtime error fails the test with the engine's message and returns an
            // empty list, after the stack is put back.
            ADD_FAILURE() << code << ": " << lua_tolstring(L, -1, nullptr);
            lua_settop(L, base);
            return out;
        }
        for (int i = base + 1; i <= lua_gettop(L); i++) {
            // Values other than numbers, strings and booleans keep number 0 and empty text, so
            // only their types are compared.
            script_value v{lua_type(L, i), 0, ""};
            if (v.type == LUA_TNUMBER)
                v.number = lua_tonumberx(L, i, nullptr);
            else if (v.type == LUA_TSTRING) {
                size_t len;
                const char *s = lua_tolstring(L, i, &len);
                v.text.assign(s, len);
            } else if (v.type == LUA_TBOOLEAN)
                v.number = lua_toboolean(L, i);
            out.push_back(v);
        }
        lua_settop(L, base);
        return out;
    }

    struct Case {
        const char *code, *expected;
    };
    // Each expression against the values of the expected one.
    void check(const std::vector<Case> &cases)
    {
        for (const Case &c : cases)
            EXPECT_EQ(run(c.code), run(c.expected)) << c.code << "  vs  " << c.expected;
    }
};

TEST_F(NumApi, PeekAndPokeFamilies)
{
    // Bytes 00 80 01 00 read little-endian as 0x00018000, which is 1.5 in 16.16. 321.9 keeps its
    // integer part 321, and 321 & 0xff = 65. '17232' is 0x4350 in decimal. A missing address is 0,
    // so peek(), peek(nil) and peek({}) all read byte 0.
    check({
        {"poke(0x4300, 0xff) poke(0x4301, 0xff) return peek2(0x4300)", "-1"},
        {"poke(0x4300, 0x00) poke(0x4301, 0x80) poke(0x4302, 1) poke(0x4303, 0) "
         "return peek4(0x4300)",
         "1.5"},
        {"poke2(0x4310, -1) return peek(0x4310), peek(0x4311), peek(0x4312)", "255, 255, 0"},
        {"poke4(0x4320, 1.5) return peek(0x4320), peek(0x4321), peek(0x4322), peek(0x4323)",
         "0, 128, 1, 0"},
        {"poke4(0x4320, -0.5) return peek4(0x4320)", "-0.5"},
        // Only the integer parts count; values wrap into bytes.
        {"poke(0x4330.8, 321.9) return peek(0x4330), peek(0x4331)", "65, 0"},
        {"poke2(0x4340, 0x1234.ffff) return peek(0x4340), peek(0x4341), peek2(0x4340)",
         "0x34, 0x12, 0x1234"},
        {"poke2(0x4340, 0x7fff) return peek2(0x4340)", "32767"},
        {"poke2(0x4340, 0x8000) return peek2(0x4340)", "-32768"},
        // Missing and non-numeric arguments read as 0; numeric strings convert.
        {"poke(0x4350, 7) return peek('0x4350'), peek('17232'), peek(0x4350, 9)", "7, 7, 7"},
        {"poke(0x4351) return peek(0x4351)", "0"},
        {"poke(0, 9) return peek(), peek(nil), peek({})", "9, 9, 9"},
        {"poke(0x4352, 'x') return peek(0x4352)", "0"},
        // One value only.
        {"poke(0x4360, 1, 2, 3) return peek(0x4360), peek(0x4361)", "1, 0"},
        // Addresses wrap at 64 KiB at the low end too.
        {"poke(0x5e00, 42) return peek(0x5e00 - 0x10000)", "42"},
    });
}

TEST_F(NumApi, BitOperationsShiftsAndRotates)
{
    // Operations act on the raw 32-bit words, so bnot(0) is all ones, which reads as -0x0000.0001.
    // Shifts take the integer part of the amount; a negative amount shifts the other way, and 32
    // or more gives 0 (or -1 for shr of a negative). lshr(-8, 1) shifts 0xfff80000 to 0x7ffc0000 =
    // 32764. Rotates take the amount modulo 32, so rotr(1, 33) moves 0x00010000 right by one, to
    // 0x00008000.
    check({
        {"band(0x0f0f.f0f0, 0x7f00.ff00)", "0x0f00.f000"},
        {"bor(0x0f0f.f0f0, 0x7f00.ff00)", "0x7f0f.fff0"},
        {"bxor(0x0f0f.f0f0, 0x7f00.ff00)", "0x700f.0ff0"},
        {"band(-1, 0x7fff.ffff)", "32767"},
        {"bnot(0)", "-0x0000.0001"},
        {"bnot(1)", "-0x0001.0001"},
        {"band(5)", "0"},
        {"bor(5)", "5"},
        {"shl(1, 4)", "16"},
        {"shl(1, 32)", "0"},
        {"shl(1, 4.9)", "16"},
        {"shl(16, -2)", "4"},
        {"shr(-8, 1)", "-4"},
        {"lshr(-8, 1)", "32764"},
        {"shr(-1, 40)", "-0x0000.0001"},
        {"shr(0x4000, -1)", "-32768"},
        {"lshr(1, -1)", "2"},
        {"rotl(-32768, 1)", "0x0000.0001"},
        {"rotr(1, 33)", "0x0000.8000"},
        {"rotl(1, 33)", "2"},
        {"shl('1', '3')", "8"},
    });
}

TEST_F(NumApi, RoundingSignsAndOrder)
{
    // Missing arguments read as 0: min(5) is min(5, 0) and mid(7, 1) is mid(7, 1, 0) = 1. Results
    // wrap or clamp within 16.16: ceil(32767.5) overflows to -32768 and abs(-32768) gives
    // 0x7fff.ffff. sgn(0) is 1.
    check({
        {"flr(-0.5)", "-1"},
        {"flr(1.99)", "1"},
        {"flr()", "0"},
        {"ceil(0.25)", "1"},
        {"ceil(-0.75)", "0"},
        {"ceil(3)", "3"},
        {"ceil(32767.5)", "-32768"},
        {"abs(-32768)", "0x7fff.ffff"},
        {"abs(-2.5)", "2.5"},
        {"abs('-3')", "3"},
        {"sgn(0)", "1"},
        {"sgn(-0.0001)", "-1"},
        {"sgn()", "1"},
        {"min(5)", "0"},
        {"max(-5)", "0"},
        {"min(3, -2.5)", "-2.5"},
        {"max(3, -2.5)", "3"},
        {"min('4', 9)", "4"},
        {"mid(1, 2, 3)", "2"},
        {"mid(3, 1, 2)", "2"},
        {"mid(2, 3, 1)", "2"},
        {"mid(3, 2, 1)", "2"},
        {"mid(1, 1, 2)", "1"},
        {"mid(2, 2, 1)", "2"},
        {"mid(5, 5, 5)", "5"},
        {"mid(7, 1)", "1"},
        {"mid(-7, 1)", "0"},
    });
}

TEST_F(NumApi, SquareRootAndTrigonometry)
{
    // Angles are in turns, and sin is negated, so sin(0.25) is -1. cos(1.5) equals cos(0.5) since
    // whole turns drop out. A negative sqrt gives 0.
    check({
        {"sqrt(2)", "0x1.6a09"},
        {"sqrt(-1)", "0"},
        {"sqrt(16)", "4"},
        {"sqrt()", "0"},
        {"sin(0)", "0"},
        {"sin(0.25)", "-1"},
        {"sin(0.75)", "1"},
        {"cos(0)", "1"},
        {"cos(0.5)", "-1"},
        {"cos(1.5)", "-1"},
        {"atan2(1, 0)", "0"},
        {"atan2(0, -1)", "0.25"},
        {"atan2(-1, 0)", "0.5"},
        {"atan2(0, 1)", "0.75"},
    });
}

TEST_F(NumApi, RandomNumbers)
{
    // The generator's first values after srand(0), from its two constants;
    // rnd(-1) asks for nearly the whole 32-bit range.
    check({
        {"srand(0) return rnd(-1), rnd(-1), rnd(-1), rnd(-1)",
         "0x24b8.8474, -0x1403.a8dc, -0x5556.8a74, 0x73ba.a9c5"},
        {"srand(5) return rnd()", "0x0000.9cb3"},
        {"srand(5) return rnd(10)", "0x0003.9cb3"},
        {"srand(5) return rnd(nil)", "0"},
        {"srand(5) return rnd('x')", "0"},
        // The seed is the raw word of 5.0; bit 31 of it is dropped.
        {"srand(5 - 0x8000) return rnd()", "0x0000.9cb3"},
        {"rnd({})", "nil"},
        {"rnd({7}), rnd({7}), rnd({7})", "7, 7, 7"},
    });
    // Zero and the empty table do not advance the generator.
    run("srand(3)");
    // The generator's two words after srand(3), kept to show that rnd(0) and rnd({}) leave them
    // unchanged.
    uint32_t h = zb_m_high, l = zb_m_low;
    EXPECT_EQ(run("rnd(0)"), run("0"));
    run("rnd({})");
    EXPECT_EQ(zb_m_high, h);
    EXPECT_EQ(zb_m_low, l);
    // A table's element is chosen by the same generator.
    EXPECT_EQ(
        run("srand(9) local a = rnd(3) srand(9) return rnd({10, 20, 30}) == (flr(a) + 1) * 10"),
        run("true"));
    // Same seed, same sequence.
    EXPECT_EQ(run("srand(77) return rnd(), rnd(), rnd(100)"),
              run("srand(77) return rnd(), rnd(), rnd(100)"));
}

TEST_F(NumApi, CartTime)
{
    // Time is ticks / 60 in 16.16. One tick is 65536 / 60 = 1092.27, truncated to 0x444. 432000
    // ticks give 7200.
    struct {
        int ticks;
        const char *expected;
    } cases[] = {{0, "0"},
                 {60, "1"},
                 {30, "0.5"},
                 {1, "0x0000.0444"},
                 {-1, "-0x0000.0444"},
                 {2 * 3600 * 60, "7200"}};
    for (const auto &c : cases) {
        m->time_ticks = c.ticks;
        // time and t must agree for every tick count.
        EXPECT_EQ(run("time()"), run(c.expected)) << c.ticks;
        EXPECT_EQ(run("t()"), run(c.expected)) << c.ticks;
    }
}

TEST_F(NumApi, Characters)
{
    // chr wraps codes into 0 to 255 (321 - 256 = 65, -191 + 256 = 65). ord turns a number into its
    // text first: 123 gives '1' = 49, and 1.5 at position 2 gives '.' = 46. A position outside the
    // text, or a missing or non-text argument, returns no value.
    check({
        {"chr(65)", "'A'"},
        {"chr(321)", "'A'"},
        {"chr(65.9)", "'A'"},
        {"chr(-191)", "'A'"},
        {"chr()", "'\\0'"},
        {"#chr(0)", "1"},
        {"ord('abc', 3)", "99"},
        {"ord('abc')", "97"},
        {"ord('abc', 4)", ""},
        {"ord('abc', 0)", ""},
        {"ord('abc', 1.9)", "97"},
        {"ord('\\255')", "255"},
        {"ord(123)", "49"},
        {"ord(1.5, 2)", "46"},
        {"ord()", ""},
        {"ord(nil)", ""},
        {"ord({})", ""},
        {"ord('')", ""},
    });
}

TEST_F(NumApi, ToStr)
{
    // With a true second argument a number prints as the raw 16.16 word in hex; strings pass
    // through unchanged. print was cleared in SetUp, so tostr(print) sees nil.
    check({
        {"tostr(1.5, true)", "'0x0001.8000'"},
        {"tostr(-1, true)", "'0xffff.0000'"},
        {"tostr(0x7fff.ffff, 1)", "'0x7fff.ffff'"},
        {"tostr(255, false)", "'255'"},
        {"tostr(1.5)", "'1.5'"},
        {"tostr(-32768)", "'-32768'"},
        {"tostr(nil)", "'[nil]'"},
        {"tostr()", "'[nil]'"},
        {"tostr({})", "'[table]'"},
        {"tostr(print)", "'[nil]'"},
        {"tostr(tostr)", "'[function]'"},
        {"tostr(true)", "'true'"},
        {"tostr(false, true)", "'false'"},
        {"tostr('0x10', true)", "'0x10'"},
    });
}

TEST_F(NumApi, ToNum)
{
    // Hex, binary and decimal strings convert, with a sign and surrounding spaces allowed.
    // Anything it cannot parse returns no value at all, rather than nil.
    check({
        {"tonum(1.25)", "1.25"},
        {"tonum('12')", "12"},
        {"tonum(' 12 ')", "12"},
        {"tonum('0x10')", "16"},
        {"tonum('-0x10')", "-16"},
        {"tonum('0b101')", "5"},
        {"tonum('-0b101')", "-5"},
        {"tonum('-2.5')", "-2.5"},
        {"tonum('-0')", "0"},
        {"tonum('0x.8')", "0.5"},
        {"tonum('x')", ""},
        {"tonum('')", ""},
        {"tonum('12x')", ""},
        {"tonum('- 1')", ""},
        {"tonum(nil)", ""},
        {"tonum()", ""},
        {"tonum(true)", ""},
        {"tonum({})", ""},
    });
}

// Cycles one call of a native charges: the engine's count before and after
// a call through the C API.
static int64_t cycles_of(lua_State *L, lua_CFunction f, const std::vector<int32_t> &args)
{
    // Arguments go in as raw 16.16 words, and the native's cost is the change in the engine's
    // cycle count across one call. A negative result means the call gave cycles back.
    int base = lua_gettop(L);
    lua_pushcclosure(L, f, 0);
    for (int32_t a : args)
        lua_pushnumber(L, a);
    int64_t before = lua_get_cpu_cycles();
    lua_call(L, (int)args.size(), 0);
    int64_t spent = lua_get_cpu_cycles() - before;
    lua_settop(L, base);
    return spent;
}

TEST_F(NumApi, CostsAndRefunds)
{
    // a is address 0x4300 in 16.16 and v is 1.0. The refunds of -2 and -4 apply only with exactly
    // the arguments listed, and a missing or extra argument gives 0. sqrt of 4.0 costs 2 * (6 + 8)
    // = 28, while sqrt of -1.0 costs 12.
    const int32_t a = 0x43000000, v = VEMO_FIX_ONE;
    struct {
        const char *name;
        lua_CFunction f;
        std::vector<int32_t> args;
        int cycles;
    } cases[] = {
        {"peek", zb_peek, {a}, -2},
        {"peek", zb_peek, {a, v}, 0},
        {"peek", zb_peek, {}, 0},
        {"peek2", zb_peek2, {a}, -2},
        {"peek4", zb_peek4, {a}, -2},
        {"poke", zb_poke, {a, v}, -4},
        {"poke", zb_poke, {a}, 0},
        {"poke", zb_poke, {a, v, v}, 0},
        {"poke2", zb_poke2, {a, v}, -4},
        {"poke4", zb_poke4, {a, v}, -4},
        {"band", zb_band, {v, v}, -4},
        {"bor", zb_bor, {v, v}, -4},
        {"bxor", zb_bxor, {v}, 0},
        {"bnot", zb_bnot, {v}, -2},
        {"bnot", zb_bnot, {v, v}, 0},
        {"shl", zb_shl, {v, v}, -4},
        {"shr", zb_shr, {v, v}, -4},
        {"lshr", zb_lshr, {v, v}, -4},
        {"rotl", zb_rotl, {v, v}, -4},
        {"rotr", zb_rotr, {v, v}, -4},
        {"flr", zb_flr, {v}, -2},
        {"ceil", zb_ceil, {v}, -2},
        {"ceil", zb_ceil, {}, 0},
        {"abs", zb_abs, {v}, 0},
        {"min", zb_min, {v, v}, 0},
        {"mid", zb_mid, {v, v, v}, 0},
        {"sqrt", zb_sqrt, {4 * v}, 2 * (6 + 8)},
        {"sqrt", zb_sqrt, {-v}, 2 * 6},
        {"sin", zb_sin, {v}, 0},
        {"rnd", zb_rnd, {v}, 8},
        {"rnd", zb_rnd, {}, 8},
        {"srand", zb_srand, {v}, 16},
        {"chr", zb_chr, {v}, 4},
        {"time", zb_time, {}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cycles_of(L, c.f, c.args), c.cycles) << c.name << " with " << c.args.size();

    // ord charges by the length of the text, unless there is no text.
    struct {
        int length, cycles;
    } ords[] = {{1, 2}, {255, 2}, {256, 4}, {600, 6}};
    for (const auto &o : ords) {
        lua_pushcclosure(L, zb_ord, 0);
        lua_pushstring(L, std::string((size_t)o.length, 'a').c_str());
        lua_pushnumber(L, VEMO_FIX_ONE);
        int64_t before = lua_get_cpu_cycles();
        lua_call(L, 2, 1);
        EXPECT_EQ(lua_get_cpu_cycles() - before, o.cycles) << o.length;
        lua_settop(L, 0);
    }
    lua_pushcclosure(L, zb_ord, 0);
    lua_pushnil(L);
    int64_t before = lua_get_cpu_cycles();
    lua_call(L, 1, 0);
    // With nil and no text, ord charges nothing.
    EXPECT_EQ(lua_get_cpu_cycles() - before, 0);
    lua_pushcclosure(L, zb_rnd, 0);
    lua_createtable(L, 0, 0);
    before = lua_get_cpu_cycles();
    lua_call(L, 1, 0);
    // Likewise, rnd of an empty table charges nothing.
    EXPECT_EQ(lua_get_cpu_cycles() - before, 0) << "rnd of a table";
}

TEST_F(NumApi, BtnAndBtnp)
{
    // All masks are opened first, so every held button shows in the results.
    for (int32_t &mask : m->button_masks)
        mask = -1;
    m->buttons[0][0] = 1;
    m->buttons[0][5] = 1;
    m->buttons[1][2] = 1;
    m->buttons[3][7] = 1;
    m->buttons_pressed[0][5] = 1;
    m->buttons_pressed[1][7] = 1;
    // btn() packs player 0 in bits 0 to 7 and player 1 in bits 8 to 15, giving 0x21 | 0x04 << 8 =
    // 0x421; player 3's button is left out. btnp() gives 0x20 | 0x80 << 8 = 0x8020, which reads as
    // -32736 in 16 bits. Player 8 and player -1 read false, and numeric strings convert.
    check({
        {"btn()", "0x421"},
        {"btnp()", "-32736"},
        {"btn(0)", "true"},
        {"btn(1)", "false"},
        {"btn(-1)", "true"},
        {"btn(100)", "false"},
        {"btn(2, 1)", "true"},
        {"btn(7, 3)", "true"},
        {"btn(100, 3)", "true"},
        {"btn(3, 8)", "false"},
        {"btn(0, -1)", "false"},
        {"btnp(0, -1)", "false"},
        {"btnp(5)", "true"},
        {"btnp(0)", "false"},
        {"btnp(7, 1)", "true"},
        {"btn('5', '0')", "true"},
        {"btn(5, nil)", "true"},
    });
    m->buttons_read_flag = 0;
    // Reading btnp sets buttons_read_flag.
    run("btnp()");
    EXPECT_EQ(m->buttons_read_flag, 1);
    // btn and btnp each charge 8 cycles.
    EXPECT_EQ(cycles_of(L, zb_btn, {}), 8);
    EXPECT_EQ(cycles_of(L, zb_btnp, {0, 0}), 8);
}

TEST_F(NumApi, UpdateButtonsAdvancesCartTime)
{
    for (int32_t &mask : m->button_masks)
        mask = -1;
    m->time_ticks = 10;
    m->button_masks[0] = 0x10;
    // The argument is the number of ticks to add: 10 + 2 = 12.
    run("_update_buttons(2)");
    EXPECT_EQ(m->time_ticks, 12);
    // Not running: the sample lands after the step.
    EXPECT_EQ(m->buttons[0][4], 1);
    EXPECT_EQ(m->buttons_pressed[0][4], 0);
    // 1.5 adds only its integer part, one tick. Button 4, held since the first call, now shows as
    // pressed.
    run("_update_buttons(1.5)");
    EXPECT_EQ(m->time_ticks, 13);
    EXPECT_EQ(m->buttons_pressed[0][4], 1);
}
