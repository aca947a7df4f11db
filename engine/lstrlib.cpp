/*
** String functions. Of the stock library only sub is built: nothing else of
** it can be reached from a console program.
*/
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

/* a position counted from the end (negative) as one from the start */
static long long posrelat(long long pos, size_t len)
{
    if (pos >= 0)
        return pos;
    if ((size_t)(-pos) > len)
        return 0;
    return (long long)len + pos + 1;
}

int str_sub(lua_State *L)
{
    size_t l;
    const char *s = luaL_checklstring(L, 1, &l);
    long long start = posrelat(luaL_checkinteger(L, 2), l);
    long long end = posrelat(luaL_optinteger(L, 3, -1), l);
    if (start < 1)
        start = 1;
    if (end > (long long)l)
        end = (long long)l;
    if (start <= end)
        lua_pushlstring(L, s + start - 1, (size_t)(end - start + 1));
    else
        lua_pushliteral(L, "");
    return 1;
}

static const luaL_Reg str_funcs[] = {{"sub", str_sub}, {NULL, NULL}};

int luaopen_string(lua_State *L)
{
    luaL_newlib(L, str_funcs);
    /* strings index the library through their shared metatable */
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "");
    lua_pushvalue(L, -2);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    return 1;
}
