/*
** Table functions. The console registers pack and unpack; concat, insert,
** remove and sort are built but unreachable from a console program.
** Positions are the integer parts of numbers.
*/
#include <limits.h>

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

int pack(lua_State *L)
{
    int n = lua_gettop(L);
    lua_createtable(L, n, 1);
    lua_insert(L, 1);
    lua_pushnumber(L, (lua_Number)((uint32_t)n << 16));
    lua_setfield(L, 1, "n");
    for (int i = n; i >= 1; i--) /* each store pops the top argument */
        lua_rawseti(L, 1, i);
    return 1;
}

int unpack(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    int i = luaL_optinteger(L, 2, 1);
    int e = lua_isnoneornil(L, 3) ? luaL_len(L, 1) : luaL_checkinteger(L, 3);
    if (i > e)
        return 0;
    long long n = (long long)e - i + 1;
    if (n >= INT_MAX || !lua_checkstack(L, (int)n))
        return luaL_error(L, "too many results to unpack");
    for (int k = i; k <= e; k++)
        lua_rawgeti(L, 1, k);
    return (int)n;
}

/* pops a value into t[i] of the table argument 1. lua_rawseti would make a
   missing key from the plain integer i, which is i/65536 as a number */
static void set_at(lua_State *L, int i)
{
    lua_pushnumber(L, (lua_Number)((uint32_t)i << 16));
    lua_insert(L, -2);
    lua_rawset(L, 1);
}

/* the border of the table argument n */
static int aux_getn(lua_State *L, int n)
{
    luaL_checktype(L, n, LUA_TTABLE);
    return luaL_len(L, n);
}

static int tinsert(lua_State *L)
{
    int e = aux_getn(L, 1) + 1; /* the first empty slot */
    int pos;
    switch (lua_gettop(L)) {
    case 2:
        pos = e;
        break;
    case 3:
        pos = luaL_checkint(L, 2);
        luaL_argcheck(L, 1 <= pos && pos <= e, 2, "position out of bounds");
        for (int i = e; i > pos; i--) { /* move the later elements up */
            lua_rawgeti(L, 1, i - 1);
            set_at(L, i);
        }
        break;
    default:
        return luaL_error(L, "wrong number of arguments to " LUA_QL("insert"));
    }
    set_at(L, pos);
    return 0;
}

static int tremove(lua_State *L)
{
    int size = aux_getn(L, 1);
    int pos = luaL_optint(L, 2, size);
    if (pos != size) /* the border itself may be removed even from an empty table */
        luaL_argcheck(L, 1 <= pos && pos <= size + 1, 1, "position out of bounds");
    lua_rawgeti(L, 1, pos);
    for (; pos < size; pos++) {
        lua_rawgeti(L, 1, pos + 1);
        set_at(L, pos);
    }
    lua_pushnil(L);
    set_at(L, pos);
    return 1;
}

static void addfield(lua_State *L, luaL_Buffer *b, int i)
{
    lua_rawgeti(L, 1, i);
    if (!lua_isstring(L, -1)) /* the message formatter takes the index as a number */
        luaL_error(L, "invalid value (at index %d) in table for " LUA_QL("concat"),
                   (int)((uint32_t)i << 16));
    luaL_addvalue(b);
}

static int tconcat(lua_State *L)
{
    size_t lsep;
    const char *sep = luaL_optlstring(L, 2, "", &lsep);
    luaL_checktype(L, 1, LUA_TTABLE);
    int i = luaL_optint(L, 3, 1);
    int last = lua_isnoneornil(L, 4) ? luaL_len(L, 1) : luaL_checkint(L, 4);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (; i < last; i++) {
        addfield(L, &b, i);
        luaL_addlstring(&b, sep, lsep);
    }
    if (i == last)
        addfield(L, &b, i);
    luaL_pushresult(&b);
    return 1;
}

/*
** Sorting: quicksort on the stack, the median of three as the pivot, the
** smaller part first by recursion and the larger by the loop.
*/

static void set2(lua_State *L, int i, int j)
{
    set_at(L, i);
    set_at(L, j);
}

/* a < b for the values at stack indices a and b, by the order function or '<' */
static int sort_comp(lua_State *L, int a, int b)
{
    if (lua_isnil(L, 2))
        return lua_compare(L, a, b, LUA_OPLT);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, a - 1); /* each push moves the relative indices down */
    lua_pushvalue(L, b - 2);
    lua_call(L, 2, 1);
    int res = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return res;
}

static void auxsort(lua_State *L, int lo, int up)
{
    while (lo < up) {
        /* order a[lo], a[mid], a[up] */
        lua_rawgeti(L, 1, lo);
        lua_rawgeti(L, 1, up);
        if (sort_comp(L, -1, -2))
            set2(L, lo, up);
        else
            lua_pop(L, 2);
        if (up - lo == 1)
            break;
        int mid = lo + (up - lo) / 2;
        lua_rawgeti(L, 1, mid);
        lua_rawgeti(L, 1, lo);
        if (sort_comp(L, -2, -1)) {
            set2(L, mid, lo);
        } else {
            lua_pop(L, 1);
            lua_rawgeti(L, 1, up);
            if (sort_comp(L, -1, -2))
                set2(L, mid, up);
            else
                lua_pop(L, 2);
        }
        if (up - lo == 2)
            break;
        /* the pivot goes to up - 1 and stays on the stack */
        lua_rawgeti(L, 1, mid);
        lua_pushvalue(L, -1);
        lua_rawgeti(L, 1, up - 1);
        set2(L, mid, up - 1);
        int i = lo, j = up - 1;
        for (;;) {
            while (lua_rawgeti(L, 1, ++i), sort_comp(L, -1, -2)) {
                if (i >= up)
                    luaL_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            while (lua_rawgeti(L, 1, --j), sort_comp(L, -3, -1)) {
                if (j <= lo)
                    luaL_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            if (j < i) {
                lua_pop(L, 3); /* the two values and the pivot */
                break;
            }
            set2(L, i, j);
        }
        lua_rawgeti(L, 1, up - 1);
        lua_rawgeti(L, 1, i);
        set2(L, up - 1, i);
        if (i - lo < up - i) { /* recurse into the smaller part */
            j = lo;
            i = i - 1;
            lo = i + 2;
        } else {
            j = i + 1;
            i = up;
            up = j - 2;
        }
        auxsort(L, j, i);
    }
}

static int tsort(lua_State *L)
{
    int n = aux_getn(L, 1);
    luaL_checkstack(L, 40, ""); /* room for the recursion */
    if (!lua_isnoneornil(L, 2))
        luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    auxsort(L, 1, n);
    return 0;
}

static const luaL_Reg tab_funcs[] = {{"concat", tconcat}, {"insert", tinsert}, {"pack", pack},
                                     {"unpack", unpack},  {"remove", tremove}, {"sort", tsort},
                                     {NULL, NULL}};

int luaopen_table(lua_State *L)
{
    luaL_newlib(L, tab_funcs);
    return 1;
}
