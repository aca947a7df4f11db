/*
** STOPGAP: call machinery that the interpreter needs and the call layer
** (ldo, ldebug) does not provide yet: calling a function from native code,
** resuming and yielding threads, and the arithmetic, concatenation and order
** errors. Each function follows the stock design of its layer; delete it here
** once ldo.cpp or ldebug.cpp provides it (the linker reports the duplicate).
*/
#ifndef lstopgap_h
#define lstopgap_h

#include "lobject.h"

/* calls the function at func with its arguments above it; allowyield 0
   makes the call non-yieldable */
void luaD_call(lua_State *L, StkId func, int nresults, int allowyield);

int lua_resume(lua_State *L, lua_State *from, int nargs);
int lua_yieldk(lua_State *L, int nresults, int ctx, lua_CFunction k);

l_noret luaG_aritherror(lua_State *L, const TValue *p1, const TValue *p2);
l_noret luaG_concaterror(lua_State *L, const TValue *p1, const TValue *p2);
l_noret luaG_ordererror(lua_State *L, const TValue *p1, const TValue *p2);

#endif
