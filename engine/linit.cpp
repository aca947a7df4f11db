/*
** Opening the libraries. A console program sees none of them: the lists of
** libraries to open and to preload are empty.
*/
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

/* there is no io library */
int luaopen_io(lua_State *L)
{
    (void)L;
    return 0;
}

static const luaL_Reg loadedlibs[] = {{NULL, NULL}};
static const luaL_Reg preloadedlibs[] = {{NULL, NULL}};

void luaL_openlibs(lua_State *L)
{
    for (const luaL_Reg *lib = loadedlibs; lib->func; lib++) {
        luaL_requiref(L, lib->name, lib->func, 1);
        lua_pop(L, 1);
    }
    luaL_getsubtable(L, LUA_REGISTRYINDEX, "_PRELOAD");
    for (const luaL_Reg *lib = preloadedlibs; lib->func; lib++) {
        lua_pushcfunction(L, lib->func);
        lua_setfield(L, -2, lib->name);
    }
    lua_pop(L, 1);
}
