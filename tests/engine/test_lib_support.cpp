#include "test_lib_support.h"

#include <stdint.h>

#include "lauxlib.h"
#include "lbudget.h"
#include "lualib.h"
#include "zorbel_api_table.h"

/* the console's globals that the engine's libraries implement, with the
   engine's own versions of the rest that snippets use */
// clang-format off
static const luaL_Reg console_names[] = {
    ZORBEL_API_FUNCTIONS(ZORBEL_API_SKIP, ZORBEL_API_LIB_REG)
    ZORBEL_API_SYSTEM_FUNCTIONS(ZORBEL_API_SKIP, ZORBEL_API_LIB_REG)
    {"pairs", luaB_pairs},
    {"ipairs", luaB_ipairs},
    {"coresume", luaB_coresume},
    {"yield", luaB_yield},
    {NULL, NULL},
};
// clang-format on

LibState::LibState() : LibState(NULL, NULL) {}

LibState::LibState(lua_Alloc f, void *ud)
{
    L = f ? lua_newstate(f, ud) : luaL_newstate();
    /* snippets run on the main thread, which the budget must not interrupt */
    lua_reset_cpu_cycles();
    lua_set_cpu_cycles_slice_max(INT32_MAX);
    lua_cpu_prepare_for_resume();
    for (const luaL_Reg *f = console_names; f->name; f++) {
        lua_pushcfunction(L, f->func);
        lua_setglobal(L, f->name);
    }
}

LibState::~LibState()
{
    lua_close(L);
    lua_set_cpu_cycles_slice_max(ZB_DEFAULT_SLICE_MAX);
    lua_reset_cpu_cycles();
}

std::string LibState::run(const std::string &src)
{
    int base = lua_gettop(L);
    int status = luaL_loadstring(L, src.c_str());
    if (status == LUA_OK)
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    std::string out;
    if (status != LUA_OK) {
        const char *m = lua_tostring(L, -1);
        out = std::string("error: ") + (m ? m : "?");
    } else {
        for (int i = base + 1; i <= lua_gettop(L); i++) {
            if (i > base + 1)
                out += ",";
            size_t len;
            const char *s = luaL_tolstring(L, i, &len);
            out.append(s, len);
            lua_pop(L, 1);
        }
    }
    lua_settop(L, base);
    return out;
}
