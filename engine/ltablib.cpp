/*
** Table functions. Only pack and unpack are built: the others cannot be
** reached from a console program.
*/
#include <limits.h>

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

int pack(lua_State *L)
{
    int n = lua_gettop(L);
    lua_createtable(L, n, 1);
    lua_insert(L, 1);
    lua_pushnumber(L, (lua_Number)((uint32_t)n << 16));
    lua_setfield(L, 1, "n");
    for (int i = n; i >= 1; i--) /* each store pops the top argument */
        lua_rawseti(L, 1, i);
    return 1;
}

int unpack(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    int i = luaL_optinteger(L, 2, 1);
    int e = lua_isnoneornil(L, 3) ? luaL_len(L, 1) : luaL_checkinteger(L, 3);
    if (i > e)
        return 0;
    long long n = (long long)e - i + 1;
    if (n >= INT_MAX || !lua_checkstack(L, (int)n))
        return luaL_error(L, "too many results to unpack");
    for (int k = i; k <= e; k++)
        lua_rawgeti(L, 1, k);
    return (int)n;
}

static const luaL_Reg tab_funcs[] = {{"pack", pack}, {"unpack", unpack}, {NULL, NULL}};

int luaopen_table(lua_State *L)
{
    luaL_newlib(L, tab_funcs);
    return 1;
}
