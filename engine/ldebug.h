/*
** Run-time errors and debug information.
*/
#ifndef ldebug_h
#define ldebug_h

#include <stdint.h>

#include "lstate.h"

#define pcRel(pc, p) (cast(int, (pc) - (p)->code) - 1)

#define getfuncline(f, pc) (((f)->lineinfo) ? (f)->lineinfo[pc] : 0)

#define ci_func(ci) (clLvalue((ci)->func))

/* the slot that holds the function of call ci: a thread suspended by a yield
   has moved its current call's slot, and saved the real one */
StkId luaG_funcslot(lua_State *L, CallInfo *ci);

l_noret luaG_typeerror(lua_State *L, const TValue *o, const char *opname);
l_noret luaG_concaterror(lua_State *L, const TValue *p1, const TValue *p2);
l_noret luaG_aritherror(lua_State *L, const TValue *p1, const TValue *p2);
l_noret luaG_ordererror(lua_State *L, const TValue *p1, const TValue *p2);
/* a line of the assembled program as the line within its code tab, and as
   that tab's number, each in 16.16 */
int32_t get_zorbel_line(int line);
int32_t get_zorbel_tab(int line);

l_noret luaG_runerror(lua_State *L, const char *fmt, ...);
l_noret luaG_errormsg(lua_State *L);

#endif
