/*
** Run-time errors and debug information.
*/
#include "ldebug.h"

#include <stdarg.h>

#include "ldo.h"
#include "lobject.h"
#include "ltm.h"

int32_t zorbel_runtime_line = 0;

static int currentline(CallInfo *ci)
{
    Proto *p = ci_func(ci)->p;
    return getfuncline(p, pcRel(ci->u.l.savedpc, p));
}

l_noret luaG_errormsg(lua_State *L)
{
    luaD_throw(L, LUA_ERRRUN);
}

/* the message goes out as it is, with no position in front: the line is
   kept aside for the runtime's error report */
l_noret luaG_runerror(lua_State *L, const char *fmt, ...)
{
    CallInfo *ci = L->ci;
    va_list argp;
    va_start(argp, fmt);
    luaO_pushvfstring(L, fmt, argp);
    va_end(argp);
    if (ci != NULL && isLua(ci))
        zorbel_runtime_line = currentline(ci);
    luaG_errormsg(L);
}

/* the type error; naming the variable the value came from is the debug
   interface's part */
l_noret luaG_typeerror(lua_State *L, const TValue *o, const char *op)
{
    luaG_runerror(L, "attempt to %s a %s value", op, objtypename(o));
}
