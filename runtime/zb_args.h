#ifndef ZB_ARGS_H
#define ZB_ARGS_H

// Reading a cart call's arguments and pushing its results, by one rule for
// every console function: a number argument is its 16.16 value and a string
// converts as the engine converts text to numbers; anything else, and an
// argument not given, reads as 0. int(v) is v >> 16, the floor.

#include <cstdint>

#include "lua.h"

static inline int32_t zb_arg_num(lua_State *L, int i)
{
    return lua_tonumberx(L, i, nullptr);
}

static inline int zb_arg_int(lua_State *L, int i)
{
    return zb_arg_num(L, i) >> 16;
}

// fallback when the argument is nil or not given.
static inline int zb_arg_int_or(lua_State *L, int i, int fallback)
{
    return lua_isnoneornil(L, i) ? fallback : zb_arg_int(L, i);
}

// Argument i when it is a string (a number is not); else null.
static inline const char *zb_arg_string(lua_State *L, int i)
{
    return lua_type(L, i) == LUA_TSTRING ? lua_tostring(L, i) : nullptr;
}

// The text of argument i as print makes it: a string or number as it is,
// true or false, else "[" and the type's name and "]" (pushed on the stack).
static inline const char *zb_arg_print_text(lua_State *L, int i)
{
    switch (lua_type(L, i)) {
    case LUA_TSTRING:
    case LUA_TNUMBER:
        return lua_tostring(L, i);
    case LUA_TBOOLEAN:
        return lua_toboolean(L, i) ? "true" : "false";
    default:
        return lua_pushfstring(L, "[%s]", lua_typename(L, lua_type(L, i)));
    }
}

static inline int zb_push_num(lua_State *L, int32_t v)
{
    lua_pushnumber(L, v);
    return 1;
}

static inline int zb_push_int(lua_State *L, int k)
{
    lua_pushnumber(L, (lua_Number)((uint32_t)k << 16));
    return 1;
}

#endif
