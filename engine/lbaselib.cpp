/*
** Base functions.
*/
#include <string.h>

#include "lauxlib.h"
#include "lhooks.h"
#include "lua.h"
#include "lualib.h"

/* a count or position handed to a script: the whole number n as a number */
#define push_count(L, n) lua_pushnumber(L, (lua_Number)((uint32_t)(n) << 16))

int luaB_next(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2); /* a missing key starts the traversal */
    if (lua_next(L, 1))
        return 2;
    lua_pushnil(L);
    return 1;
}

/* pairs and ipairs: the argument's metamethod, or the plain iterator */
static int pairsmeta(lua_State *L, const char *method, int iszero, lua_CFunction iter)
{
    if (!luaL_getmetafield(L, 1, method)) {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_pushcfunction(L, iter);
        lua_pushvalue(L, 1);
        if (iszero)
            lua_pushnumber(L, 0);
        else
            lua_pushnil(L);
    } else {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 3);
    }
    return 3;
}

int luaB_pairs(lua_State *L)
{
    return pairsmeta(L, "__pairs", 0, luaB_next);
}

static int ipairsaux(lua_State *L)
{
    int i = luaL_checkinteger(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    i++;
    push_count(L, i);
    lua_rawgeti(L, 1, i);
    return lua_isnil(L, -1) ? 1 : 2;
}

int luaB_ipairs(lua_State *L)
{
    return pairsmeta(L, "__ipairs", 1, ipairsaux);
}

int luaB_type(lua_State *L)
{
    luaL_checkany(L, 1);
    lua_pushstring(L, luaL_typename(L, 1));
    return 1;
}

int luaB_getmetatable(lua_State *L)
{
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    luaL_getmetafield(L, 1, "__metatable"); /* a protected one answers its field */
    return 1;
}

int luaB_setmetatable(lua_State *L)
{
    int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    if (luaL_getmetafield(L, 1, "__metatable"))
        return luaL_error(L, "cannot change a protected metatable");
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

int luaB_rawequal(lua_State *L)
{
    luaL_checkany(L, 1);
    luaL_checkany(L, 2);
    lua_pushboolean(L, lua_rawequal(L, 1, 2));
    return 1;
}

int luaB_rawlen(lua_State *L)
{
    int t = lua_type(L, 1);
    luaL_argcheck(L, t == LUA_TTABLE || t == LUA_TSTRING, 1, "table or string expected");
    push_count(L, lua_rawlen(L, 1));
    return 1;
}

int luaB_rawget(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_rawget(L, 1);
    return 1;
}

int luaB_rawset(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 1;
}

int luaB_assert(lua_State *L)
{
    if (lua_toboolean(L, 1))
        return lua_gettop(L);
    /* the runtime's error report shows the message on its own */
    const char *text = "";
    if (lua_gettop(L) >= 2) {
        int t = lua_type(L, 2);
        text = (t == LUA_TSTRING || t == LUA_TNUMBER) ? lua_tostring(L, 2) : NULL;
    }
    zb_hooks.assert_message(text);
    return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
}

int luaB_tostring(lua_State *L)
{
    luaL_checkany(L, 1);
    luaL_tolstring(L, 1, NULL);
    return 1;
}

static const luaL_Reg base_funcs[] = {{"assert", luaB_assert},
                                      {"getmetatable", luaB_getmetatable},
                                      {"ipairs", luaB_ipairs},
                                      {"next", luaB_next},
                                      {"pairs", luaB_pairs},
                                      {"rawequal", luaB_rawequal},
                                      {"rawlen", luaB_rawlen},
                                      {"rawget", luaB_rawget},
                                      {"rawset", luaB_rawset},
                                      {"setmetatable", luaB_setmetatable},
                                      {"tostring", luaB_tostring},
                                      {"type", luaB_type},
                                      {NULL, NULL}};

int luaopen_base(lua_State *L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "_G");
    luaL_setfuncs(L, base_funcs, 0);
    lua_pushliteral(L, "Lua 5.2");
    lua_setfield(L, -2, "_VERSION");
    return 1;
}
