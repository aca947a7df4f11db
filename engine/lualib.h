/*
** The engine's standard libraries. None is opened in the console: the
** runtime registers a few of their functions one by one as globals, under
** the names below.
*/
#ifndef lualib_h
#define lualib_h

#include "lua.h"

/* base functions */
int luaB_next(lua_State *L);
int luaB_pairs(lua_State *L);
int luaB_ipairs(lua_State *L);
int luaB_type(lua_State *L);
int luaB_getmetatable(lua_State *L);
int luaB_setmetatable(lua_State *L);
int luaB_rawequal(lua_State *L);
int luaB_rawlen(lua_State *L);
int luaB_rawget(lua_State *L);
int luaB_rawset(lua_State *L);
int luaB_assert(lua_State *L);
int luaB_tostring(lua_State *L);

/* coroutine functions */
int luaB_cocreate(lua_State *L);
int luaB_coresume(lua_State *L);
int luaB_costatus(lua_State *L);
int luaB_yield(lua_State *L);
int luaB_corunning(lua_State *L);
int luaB_cowrap(lua_State *L);
/* resumes co with the narg values on L's top; the count of results moved to
   L, or -1 with the message on L's top */
int luaB_auxresume(lua_State *L, lua_State *co, int narg);
/* coresume's results for auxresume's answer r: true and the r values, or
   false and the message */
int luaB_coresume_results(lua_State *L, int r);

/* string and table functions */
int str_sub(lua_State *L);
int pack(lua_State *L);
int unpack(lua_State *L);

/* the debug traceback */
int db_traceback(lua_State *L);

/* opening functions, called by nothing in the console */
int luaopen_base(lua_State *L);
int luaopen_coroutine(lua_State *L);
int luaopen_string(lua_State *L);
int luaopen_table(lua_State *L);
int luaopen_io(lua_State *L);
int luaopen_debug(lua_State *L);
int luaopen_package(lua_State *L);

/* opens no library: it only makes sure the registry has "_PRELOAD" */
void luaL_openlibs(lua_State *L);

#endif
