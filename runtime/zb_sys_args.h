#ifndef ZB_SYS_ARGS_H
#define ZB_SYS_ARGS_H

// Argument and result helpers of the system functions: a missing or
// non-numeric number reads as 0; int(v) is v >> 16.

#include <cstdint>

#include "lua.h"

static inline int32_t sys_num(lua_State *L, int i)
{
    return lua_tonumber(L, i);
}

static inline int sys_int(lua_State *L, int i)
{
    return lua_tonumber(L, i) >> 16;
}

static inline int sys_push_int(lua_State *L, int k)
{
    lua_pushnumber(L, (lua_Number)((uint32_t)k << 16));
    return 1;
}

// Argument i when it is a string (numbers are not); else null.
static inline const char *sys_string(lua_State *L, int i)
{
    return lua_type(L, i) == LUA_TSTRING ? lua_tostring(L, i) : nullptr;
}

// The state each file of the system functions keeps (zb_sys_api_reset).
void zb_cart_api_reset();
void zb_file_api_reset();

#endif
