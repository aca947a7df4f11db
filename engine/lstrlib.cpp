/*
** String functions. The console registers sub alone; the others are built
** but unreachable from a console program. Positions and lengths are whole
** numbers: arguments are taken by their integer parts, results shifted into
** 16.16.
*/
#include <ctype.h>
#include <limits.h>
#include <string.h>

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

#define push_count(L, n) lua_pushnumber(L, (lua_Number)((uint32_t)(n) << 16))

static int str_len(lua_State *L)
{
    size_t l;
    luaL_checklstring(L, 1, &l);
    push_count(L, l);
    return 1;
}

static int str_reverse(lua_State *L)
{
    size_t l;
    const char *s = luaL_checklstring(L, 1, &l);
    luaL_Buffer b;
    char *p = luaL_buffinitsize(L, &b, l);
    for (size_t i = 0; i < l; i++)
        p[i] = s[l - i - 1];
    luaL_pushresultsize(&b, l);
    return 1;
}

/* the string argument with every byte mapped through f */
static int str_map(lua_State *L, int (*f)(int))
{
    size_t l;
    const char *s = luaL_checklstring(L, 1, &l);
    luaL_Buffer b;
    char *p = luaL_buffinitsize(L, &b, l);
    for (size_t i = 0; i < l; i++)
        p[i] = (char)f((unsigned char)s[i]);
    luaL_pushresultsize(&b, l);
    return 1;
}

static int str_lower(lua_State *L)
{
    return str_map(L, tolower);
}

static int str_upper(lua_State *L)
{
    return str_map(L, toupper);
}

#define MAXSIZE ((size_t)INT_MAX)

static int str_rep(lua_State *L)
{
    size_t l, lsep;
    const char *s = luaL_checklstring(L, 1, &l);
    int n = luaL_checkint(L, 2);
    const char *sep = luaL_optlstring(L, 3, "", &lsep);
    if (n <= 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (l + lsep < l || l + lsep >= MAXSIZE / (size_t)n)
        return luaL_error(L, "resulting string too large");
    size_t total = (size_t)n * l + (size_t)(n - 1) * lsep;
    luaL_Buffer b;
    char *p = luaL_buffinitsize(L, &b, total);
    while (n-- > 1) {
        memcpy(p, s, l);
        p += l;
        if (lsep > 0) {
            memcpy(p, sep, lsep);
            p += lsep;
        }
    }
    memcpy(p, s, l);
    luaL_pushresultsize(&b, total);
    return 1;
}

static int str_byte(lua_State *L)
{
    size_t l;
    const char *s = luaL_checklstring(L, 1, &l);
    long long posi = posrelat(luaL_optinteger(L, 2, 1), l);
    long long pose = posrelat(luaL_optinteger(L, 3, (lua_Integer)posi), l);
    if (posi < 1)
        posi = 1;
    if (pose > (long long)l)
        pose = (long long)l;
    if (posi > pose)
        return 0;
    int n = (int)(pose - posi + 1);
    luaL_checkstack(L, n, "string slice too long");
    for (int i = 0; i < n; i++)
        push_count(L, (unsigned char)s[posi + i - 1]);
    return n;
}

static int str_char(lua_State *L)
{
    int n = lua_gettop(L);
    luaL_Buffer b;
    char *p = luaL_buffinitsize(L, &b, (size_t)n);
    for (int i = 1; i <= n; i++) {
        int c = luaL_checkint(L, i);
        luaL_argcheck(L, (unsigned char)c == c, i, "value out of range");
        p[i - 1] = (char)c;
    }
    luaL_pushresultsize(&b, (size_t)n);
    return 1;
}

static const luaL_Reg str_funcs[] = {
    {"byte", str_byte},   {"char", str_char},   {"len", str_len},
    {"lower", str_lower}, {"rep", str_rep},     {"reverse", str_reverse},
    {"sub", str_sub},     {"upper", str_upper}, {NULL, NULL}};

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
