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

/* the line, in the assembled program, of the last run-time error raised in a
   script function (or reported by luaL_where) */
extern int32_t zorbel_runtime_line;

l_noret luaG_typeerror(lua_State *L, const TValue *o, const char *opname);
l_noret luaG_runerror(lua_State *L, const char *fmt, ...);
l_noret luaG_errormsg(lua_State *L);

#endif
