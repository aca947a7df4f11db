// The one rule by which every console function reads its arguments, and the
// functions of the main-loop script that follow it.
#include <string>

#include "lauxlib.h"
#include "lua.h"
#include "machine_fixture.h"
#include "zb_args.h"
#include "zorbel_run.h"

namespace
{

// Builds a 16.16 number: the whole part goes in the high 16 bits and the fraction in the low 16,
// so RAW(2, 0x8000) is 2.5. The shift is done unsigned so that a negative whole part is still
// defined.
#define RAW(whole, fraction) ((int32_t)((uint32_t)(whole) << 16) + (fraction))

// Pushes one argument; nothing for an argument not given.
enum arg_kind { NUMBER, TEXT, NIL, ABSENT, BOOLEAN };

// One argument form and what each reader is expected to return for it.
struct arg_case {
    const char *what;
    arg_kind kind;
    int32_t number;
    const char *text;
    // What each helper reads (zb_arg_int_or with the fallback 9; zb_arg_string
    // null where text_read is).
    int32_t num, whole, whole_or;
    const char *text_read;
};

// ABSENT pushes nothing, so argument 2 then reads as none rather than nil.
void push(lua_State *L, const arg_case &c)
{
    switch (c.kind) {
    case NUMBER:
        lua_pushnumber(L, c.number);
        break;
    case TEXT:
        lua_pushstring(L, c.text);
        break;
    case NIL:
        lua_pushnil(L);
        break;
    case BOOLEAN:
        lua_pushboolean(L, 1);
        break;
    case ABSENT:
        break;
    }
}

TEST(Args, EveryHelperReadsByTheSameRule)
{
    // Whole values round down, so -1.5 gives -2. Text that is not a number reads as 0 but still
    // comes back as text. Only nil and a missing argument take the fallback 9; true reads as 0.
    const arg_case cases[] = {
        {"2.5", NUMBER, RAW(2, 0x8000), nullptr, RAW(2, 0x8000), 2, 2, nullptr},
        {"-1.5", NUMBER, -RAW(1, 0x8000), nullptr, -RAW(1, 0x8000), -2, -2, nullptr},
        {"\"2.5\"", TEXT, 0, "2.5", RAW(2, 0x8000), 2, 2, "2.5"},
        {"\"-1.5\"", TEXT, 0, "-1.5", -RAW(1, 0x8000), -2, -2, "-1.5"},
        {"\"0x10\"", TEXT, 0, "0x10", RAW(16, 0), 16, 16, "0x10"},
        {"\" 7 \"", TEXT, 0, " 7 ", RAW(7, 0), 7, 7, " 7 "},
        {"\"abc\"", TEXT, 0, "abc", 0, 0, 0, "abc"},
        {"\"\"", TEXT, 0, "", 0, 0, 0, ""},
        {"nil", NIL, 0, nullptr, 0, 0, 9, nullptr},
        {"not given", ABSENT, 0, nullptr, 0, 0, 9, nullptr},
        {"true", BOOLEAN, 0, nullptr, 0, 0, 0, nullptr},
    };
    lua_State *L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    for (const auto &c : cases) {
        lua_settop(L, 0);
        lua_pushnumber(L, RAW(5, 0)); // argument 1, so that the case is argument 2
        push(L, c);
        EXPECT_EQ(zb_arg_num(L, 2), c.num) << c.what;
        EXPECT_EQ(zb_arg_int(L, 2), c.whole) << c.what;
        EXPECT_EQ(zb_arg_int_or(L, 2, 9), c.whole_or) << c.what;
        const char *text = zb_arg_string(L, 2);
        // Both sides are compared as strings, with "(null)" standing for a null pointer, so that a
        // null is never handed to std::string.
        EXPECT_EQ(text ? std::string(text) : "(null)", c.text_read ? c.text_read : "(null)")
            << c.what;
        // reading never changes the argument
        EXPECT_EQ(lua_type(L, 2), c.kind == NUMBER    ? LUA_TNUMBER
                                  : c.kind == TEXT    ? LUA_TSTRING
                                  : c.kind == NIL     ? LUA_TNIL
                                  : c.kind == BOOLEAN ? LUA_TBOOLEAN
                                                      : LUA_TNONE)
            << c.what;
    }
    lua_close(L);
}

TEST(Args, ResultsAreNumbersOfTheirRawOrWholeValue)
{
    lua_State *L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    // Each push returns 1, the number of results it left on the stack.
    EXPECT_EQ(zb_push_num(L, RAW(3, 0x4000)), 1);
    EXPECT_EQ(zb_push_int(L, -3), 1);
    EXPECT_EQ(zb_push_int(L, 0x8000), 1);
    EXPECT_EQ(lua_tonumberx(L, 1, nullptr), RAW(3, 0x4000));
    EXPECT_EQ(lua_tonumberx(L, 2, nullptr), RAW(-3, 0));
    // 0x8000 shifted up 16 bits lands in the sign bit.
    EXPECT_EQ(lua_tonumberx(L, 3, nullptr), (int32_t)0x80000000) << "wraps to -32768";
    lua_close(L);
}

using MainLoopArgs = MachineTest;

// The main-loop script passes numbers; text that reads as one counts the same.
TEST_F(MainLoopArgs, RateAndLoopKindTakeNumericText)
{
    // "60.5" truncates to 60. A rate of 2 leaves fps at 30 while the loop kind still takes 2. Text
    // that is not a number reads as 0, which leaves fps at 30 and sets the kind to 0.
    struct {
        const char *arg;
        int fps, kind;
    } cases[] = {
        {"15", 15, 15}, {"60.5", 60, 60}, {"2", 30, 2}, {"sixty", 30, 0}, {"", 30, 0},
    };
    lua_State *L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    for (const auto &c : cases) {
        // Reset before every case; the kind starts at 7 so that a kind that was never set cannot
        // pass for one that was.
        m->fps = m->target_fps = 30;
        m->mainloop_kind = 7;
        lua_settop(L, 0);
        lua_pushstring(L, c.arg);
        // Both functions read argument 1, the same string.
        zb_set_fps(L);
        zb_set_mainloop_exists(L);
        EXPECT_EQ(m->fps, c.fps) << c.arg;
        EXPECT_EQ(m->target_fps, c.fps) << c.arg;
        EXPECT_EQ(m->mainloop_kind, c.kind) << c.arg;
    }
    lua_close(L);
}

} // namespace
