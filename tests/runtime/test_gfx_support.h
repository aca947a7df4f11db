// Graphics API tests: a script state with the graphics globals over a machine
// at its defaults, the console font from its source, handlers called directly
// with arguments on the stack.
#ifndef test_gfx_support_h
#define test_gfx_support_h

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "lauxlib.h"
#include "lbudget.h"
#include "lua.h"
#include "test_draw_support.h"
#include "zb_gfx_api.h"

// An argument: a number (given as a double, converted to 16.16), a boolean,
// nil or a string (a std::string may hold zero bytes).
struct gfx_arg {
    enum { NUMBER, BOOLEAN, NIL, STRING } kind;
    int32_t number;
    const char *text;
    size_t length;
    gfx_arg(double v)
        : kind(NUMBER), number((int32_t)std::lround(v * 65536.0)), text(nullptr), length(0)
    {
    }
    gfx_arg(int v) : kind(NUMBER), number((int32_t)((uint32_t)v << 16)), text(nullptr), length(0) {}
    gfx_arg(bool b) : kind(BOOLEAN), number(b), text(nullptr), length(0) {}
    gfx_arg(std::nullptr_t) : kind(NIL), number(0), text(nullptr), length(0) {}
    gfx_arg(const char *s) : kind(STRING), number(0), text(s), length(strlen(s)) {}
    gfx_arg(const std::string &s) : kind(STRING), number(0), text(s.data()), length(s.size()) {}
};

class GfxTest : public DrawTest
{
  protected:
    lua_State *L = nullptr;
    vemo_pod *font = nullptr;
    int results = 0;

    void SetUp() override
    {
        DrawTest::SetUp();
        vemo_clear_bitmap(live->gfx);
        vemo_clear_bitmap(live->map);
        font = load_console_font_source();
        ASSERT_NE(font, nullptr);
        m->font_pod = font;
        // Charges here may be far beyond a frame's budget: the budget check
        // must not cut a test's cart code short.
        lua_reset_cpu_cycles();
        lua_set_cpu_cycles_slice_max(0x7fffffff);
        cpu_superyield = 0;
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        static const struct {
            const char *name;
            lua_CFunction f;
        } globals[] = {
            {"cls", zb_cls},       {"pset", zb_pset},
            {"pget", zb_pget},     {"line", zb_line},
            {"rect", zb_rect},     {"rectfill", zb_rectfill},
            {"circ", zb_circ},     {"circfill", zb_circfill},
            {"spr", zb_spr},       {"sspr", zb_sspr},
            {"map", zb_map},       {"mapdraw", zb_map},
            {"tline", zb_tline},   {"print", zb_print},
            {"color", zb_color},   {"cursor", zb_cursor},
            {"camera", zb_camera}, {"clip", zb_clip},
            {"pal", zb_pal},       {"palt", zb_palt},
            {"fillp", zb_fillp},   {"sget", zb_sget},
            {"sset", zb_sset},     {"mget", zb_mget},
            {"mset", zb_mset},     {"fget", zb_fget},
            {"fset", zb_fset},     {"_map_display", zb_map_display},
        };
        for (auto &g : globals)
            lua_register(L, g.name, g.f);
    }
    void TearDown() override
    {
        lua_close(L);
        lua_reset_cpu_cycles();
        lua_set_cpu_cycles_slice_max(ZB_DEFAULT_SLICE_MAX);
        m->font_pod = nullptr;
        vemo_destroy_pod(font);
        DrawTest::TearDown();
    }

    // Calls a handler directly with the arguments; returns the cycles it
    // charged. Its results stay on the stack (result(i), i from 1).
    int64_t call(lua_CFunction f, std::initializer_list<gfx_arg> args = {})
    {
        lua_settop(L, 0);
        for (const gfx_arg &a : args) {
            switch (a.kind) {
            case gfx_arg::NUMBER:
                lua_pushnumber(L, a.number);
                break;
            case gfx_arg::BOOLEAN:
                lua_pushboolean(L, a.number);
                break;
            case gfx_arg::NIL:
                lua_pushnil(L);
                break;
            case gfx_arg::STRING:
                lua_pushlstring(L, a.text, a.length);
                break;
            }
        }
        int base = lua_gettop(L);
        int64_t before = lua_get_cpu_cycles();
        results = f(L);
        int64_t spent = lua_get_cpu_cycles() - before;
        // Results sit at the top; move them to the bottom of the stack.
        for (int i = 0; i < base; i++)
            lua_remove(L, 1);
        return spent;
    }
    // Result i as 16.16.
    int32_t result(int i)
    {
        return lua_tonumber(L, i);
    }
    double result_value(int i)
    {
        return lua_tonumber(L, i) / 65536.0;
    }

    // Runs cart code; fails the test on an error.
    void run(const char *code)
    {
        lua_settop(L, 0);
        if (luaL_dostring(L, code) != 0)
            ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
        lua_settop(L, 0);
    }

    // FNV-1a of the draw target's pixels.
    uint32_t screen_hash()
    {
        uint32_t h = 2166136261u;
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                h = (h ^ t->rows[y][x]) * 16777619u;
        return h;
    }
};

#endif
