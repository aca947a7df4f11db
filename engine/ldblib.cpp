/*
** The debug traceback. The rest of the stock debug library cannot be
** reached from a console program and is not built.
*/
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

int db_traceback(lua_State *L)
{
    int arg = 0;
    lua_State *L1 = L;
    if (lua_isthread(L, 1)) { /* another thread's stack */
        arg = 1;
        L1 = lua_tothread(L, 1);
    }
    const char *msg = lua_tostring(L, arg + 1);
    if (msg == NULL && !lua_isnoneornil(L, arg + 1)) { /* not a message: handed back */
        lua_pushvalue(L, arg + 1);
        return 1;
    }
    int level = luaL_optinteger(L, arg + 2, (L == L1) ? 1 : 0);
    luaL_traceback(L, L1, msg, level);
    return 1;
}

static const luaL_Reg db_funcs[] = {{"traceback", db_traceback}, {NULL, NULL}};

int luaopen_debug(lua_State *L)
{
    luaL_newlib(L, db_funcs);
    return 1;
}
