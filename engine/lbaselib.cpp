/*
** Base functions.
*/
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "lauxlib.h"
#include "lhooks.h"
#include "lua.h"
#include "lualib.h"

/* a count or position handed to a script: the whole number n as a number */
#define push_count(L, n) lua_pushnumber(L, (lua_Number)((uint32_t)(n) << 16))

// Returns the key and value that follow argument 2 in table 1, or a single nil once the traversal
// is over.
int luaB_next(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2); /* a missing key starts the traversal */
    // lua_next pops the key and pushes the next key and value as the two results; past the last
    // entry it returns 0 and pushes nothing.
    if (lua_next(L, 1))
        return 2;
    lua_pushnil(L);
    return 1;
}

/* pairs and ipairs: the argument's metamethod, or the plain iterator */
static int pairsmeta(lua_State *L, const char *method, int iszero, lua_CFunction iter)
{
    // Without a metamethod the argument must be a table, and the plain iterator, the table and a
    // starting control value are returned.
    if (!luaL_getmetafield(L, 1, method)) {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_pushcfunction(L, iter);
        lua_pushvalue(L, 1);
        // ipairsaux adds 1 before its first read, so starting at 0 visits index 1 first; pairs
        // starts next from nil.
        if (iszero)
            lua_pushnumber(L, 0);
        else
            lua_pushnil(L);
    } else {
        lua_pushvalue(L, 1);
        // The metamethod gets the argument alone, and its results are cut or padded with nil to
        // exactly three.
        lua_call(L, 1, 3);
    }
    return 3;
}

int luaB_pairs(lua_State *L)
{
    return pairsmeta(L, "__pairs", 0, luaB_next);
}

static int ipairsaux(lua_State *L)
{
    // Called with the table and the last index; the loop ends at the first nil raw entry, since
    // only that nil is then returned.
    int i = luaL_checkinteger(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    i++;
    push_count(L, i);
    lua_rawgeti(L, 1, i);
    return lua_isnil(L, -1) ? 1 : 2;
}

int luaB_ipairs(lua_State *L)
{
    return pairsmeta(L, "__ipairs", 1, ipairsaux);
}

int luaB_type(lua_State *L)
{
    luaL_checkany(L, 1);
    lua_pushstring(L, luaL_typename(L, 1));
    return 1;
}

int luaB_getmetatable(lua_State *L)
{
    luaL_checkany(L, 1);
    // Leaves the metatable on the stack; if it has a __metatable field, that field is pushed above
    // it and returned instead.
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    luaL_getmetafield(L, 1, "__metatable"); /* a protected one answers its field */
    return 1;
}

int luaB_setmetatable(lua_State *L)
{
    int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    // A metatable with a __metatable field can be neither replaced nor removed.
    if (luaL_getmetafield(L, 1, "__metatable"))
        return luaL_error(L, "cannot change a protected metatable");
    // Drops extra arguments so the new metatable, or nil to remove it, is on top for
    // lua_setmetatable to pop, leaving table 1 as the result.
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

int luaB_rawequal(lua_State *L)
{
    luaL_checkany(L, 1);
    luaL_checkany(L, 2);
    lua_pushboolean(L, lua_rawequal(L, 1, 2));
    return 1;
}

int luaB_rawlen(lua_State *L)
{
    int t = lua_type(L, 1);
    // The length is raw, with no __len metamethod, and push_count shifts it left 16 bits before
    // pushing.
    luaL_argcheck(L, t == LUA_TTABLE || t == LUA_TSTRING, 1, "table or string expected");
    push_count(L, lua_rawlen(L, 1));
    return 1;
}

int luaB_rawget(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_rawget(L, 1);
    return 1;
}

int luaB_rawset(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    // lua_rawset pops key and value, leaving table 1 on top as the result.
    return 1;
}

int luaB_assert(lua_State *L)
{
    if (lua_toboolean(L, 1))
        return lua_gettop(L);
    /* the runtime's error report shows the message on its own */
    const char *text = "";
    if (lua_gettop(L) >= 2) {
        int t = lua_type(L, 2);
        // Other message types give the hook NULL, and with no message at all it gets the empty
        // string.
        text = (t == LUA_TSTRING || t == LUA_TNUMBER) ? lua_tostring(L, 2) : NULL;
    }
    zb_hooks.assert_message(text);
    return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
}

int luaB_tostring(lua_State *L)
{
    luaL_checkany(L, 1);
    luaL_tolstring(L, 1, NULL);
    return 1;
}

/*
** The functions below are built but never registered in the console.
*/

static int luaB_print(lua_State *L)
{
    int n = lua_gettop(L);
    // The global tostring is looked up once, so a script that replaces it changes how print
    // renders every value.
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; i++) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t l;
        const char *s = lua_tolstring(L, -1, &l);
        // lua_tolstring also accepts a number result, converting it in place; any other type
        // raises an error.
        if (s == NULL)
            return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        if (i > 1)
            fputc('\t', stdout);
        fwrite(s, 1, l, stdout);
        lua_pop(L, 1);
    }
    fputc('\n', stdout);
    fflush(stdout);
    return 0;
}

static int luaB_tonumber(lua_State *L)
{
    if (lua_isnoneornil(L, 2)) { /* the standard conversion */
        int isnum;
        lua_Number n = lua_tonumberx(L, 1, &isnum);
        if (isnum) {
            lua_pushnumber(L, n);
            return 1;
        }
        luaL_checkany(L, 1);
    } else {
        size_t l;
        const char *s = luaL_checklstring(L, 1, &l);
        const char *e = s + l;
        int base = luaL_checkint(L, 2);
        int neg = 0;
        // Digits above 9 are letters in either case, so base 36 is the largest that isalnum can
        // spell.
        luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
        s += strspn(s, " \f\n\r\t\v");
        if (*s == '-') {
            s++;
            neg = 1;
        } else if (*s == '+') {
            s++;
        }
        // A sign with no alphanumeric after it, or an empty string, falls through to nil.
        if (isalnum((unsigned char)*s)) {
            uint32_t n = 0; /* wraps as the whole part of a number does */
            do {
                int digit =
                    isdigit((unsigned char)*s) ? *s - '0' : toupper((unsigned char)*s) - 'A' + 10;
                // The first character not valid in this base stops the scan; the s == e check then
                // rejects the text unless only whitespace follows.
                if (digit >= base)
                    break;
                n = n * (uint32_t)base + (uint32_t)digit;
                s++;
            } while (isalnum((unsigned char)*s));
            s += strspn(s, " \f\n\r\t\v");
            if (s == e) { /* the whole text was a numeral */
                uint32_t word = n << 16;
                // Example: "-ff" in base 16 gives n = 15*16 + 15 = 255, word = 255 << 16 =
                // 0xFF0000, and the pushed value is 0u - 0xFF0000.
                lua_pushnumber(L, (lua_Number)(neg ? 0u - word : word));
                return 1;
            }
        }
    }
    lua_pushnil(L);
    return 1;
}

static int luaB_error(lua_State *L)
{
    // Level 1 names the caller of error, 2 its caller, and 0 adds no position.
    int level = luaL_optint(L, 2, 1);
    lua_settop(L, 1);
    if (lua_isstring(L, 1) && level > 0) { /* the position goes in front */
        luaL_where(L, level);
        lua_pushvalue(L, 1);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

static int luaB_collectgarbage(lua_State *L)
{
    static const char *const opts[] = {"stop",      "restart",      "collect",     "count",
                                       "step",      "setpause",     "setstepmul",  "setmajorinc",
                                       "isrunning", "generational", "incremental", NULL};
    static const int optsnum[] = {LUA_GCSTOP,       LUA_GCRESTART,     LUA_GCCOLLECT,
                                  LUA_GCCOUNT,      LUA_GCSTEP,        LUA_GCSETPAUSE,
                                  LUA_GCSETSTEPMUL, LUA_GCSETMAJORINC, LUA_GCISRUNNING,
                                  LUA_GCGEN,        LUA_GCINC};
    // optsnum must list its codes in the same order as opts, because the option's position indexes
    // it; with no argument the option is "collect".
    int o = optsnum[luaL_checkoption(L, 1, "collect", opts)];
    int ex = luaL_optint(L, 2, 0);
    int res = lua_gc(L, o, ex);
    switch (o) {
    case LUA_GCCOUNT: { /* KiB with the bytes as a fraction, and the bytes */
        int b = lua_gc(L, LUA_GCCOUNTB, 0);
        // The byte remainder b becomes a fraction through b << 6, which is b*65536/1024: for res =
        // 3 and b = 512 the first result is 0x30000 + 0x8000.
        lua_pushnumber(L, (lua_Number)(((uint32_t)res << 16) + ((uint32_t)b << 6)));
        lua_pushnumber(L, (lua_Number)((uint32_t)b << 16));
        return 2;
    }
    case LUA_GCSTEP:
    case LUA_GCISRUNNING:
        lua_pushboolean(L, res);
        return 1;
    default:
        lua_pushnumber(L, (lua_Number)((uint32_t)res << 16));
        return 1;
    }
}

static int luaB_select(lua_State *L)
{
    int n = lua_gettop(L);
    // Any string starting with '#' returns how many values follow the index.
    if (lua_type(L, 1) == LUA_TSTRING && *lua_tostring(L, 1) == '#') {
        push_count(L, n - 1);
        return 1;
    }
    int i = luaL_checkint(L, 1);
    // A negative index counts from the end: with n = 4 (the index and three values), -1 gives i =
    // 3 and only the last value is returned.
    if (i < 0)
        i = n + i;
    else if (i > n)
        i = n;
    luaL_argcheck(L, 1 <= i, 1, "index out of range");
    // The top n - i slots are the results: select(2, a, b, c) has n = 4, i = 2 and returns b and
    // c; an index past the end returns nothing.
    return n - i;
}

static int finishpcall(lua_State *L, int status)
{
    if (!lua_checkstack(L, 1)) { /* no room for the false */
        lua_settop(L, 0);
        lua_pushboolean(L, 0);
        lua_pushstring(L, "stack overflow");
        return 2;
    }
    lua_pushboolean(L, status);
    // Slot 1 holds the placeholder nil from pcall or the handler from xpcall; the status
    // overwrites it and everything from it up is returned.
    lua_replace(L, 1); /* the status goes in front of the results */
    return lua_gettop(L);
}

/* the continuation of a protected call that yielded */
static int pcallcont(lua_State *L)
{
    // lua_getctx reports LUA_YIELD when the called function yielded and later finished normally,
    // so only that status counts as success.
    int status = lua_getctx(L, NULL);
    return finishpcall(L, (status == LUA_YIELD));
}

static int luaB_pcall(lua_State *L)
{
    luaL_checkany(L, 1);
    lua_pushnil(L);
    lua_insert(L, 1); /* a slot for the status */
    // For pcall(f, a, b) the stack is now nil, f, a, b: gettop 4 minus the status slot and the
    // function leaves 2 arguments.
    int status = lua_pcallk(L, lua_gettop(L) - 2, LUA_MULTRET, 0, 0, pcallcont);
    return finishpcall(L, (status == LUA_OK));
}

static int luaB_xpcall(lua_State *L)
{
    int n = lua_gettop(L);
    luaL_argcheck(L, n >= 2, 2, "value expected");
    // For xpcall(f, h, x) the stack goes f, h, x, f, then h, h, x, f, then h, f, x, putting the
    // handler at index 1 below the function.
    lua_pushvalue(L, 1); /* the function goes above the handler */
    lua_copy(L, 2, 1);
    lua_replace(L, 2);
    int status = lua_pcallk(L, n - 2, LUA_MULTRET, 1, 0, pcallcont);
    return finishpcall(L, (status == LUA_OK));
}

static int load_aux(lua_State *L, int status, int envidx)
{
    if (status == LUA_OK) {
        if (envidx != 0) { /* the given environment becomes the first upvalue */
            lua_pushvalue(L, envidx);
            // A chunk with no upvalues leaves the environment unused, so it is popped to keep the
            // function on top.
            if (!lua_setupvalue(L, -2, 1))
                lua_pop(L, 1);
        }
        return 1;
    }
    lua_pushnil(L);
    lua_insert(L, -2); /* nil and the message */
    return 2;
}

static int luaB_loadfile(lua_State *L)
{
    const char *fname = luaL_optstring(L, 1, NULL);
    const char *mode = luaL_optstring(L, 2, NULL);
    // Only an absent argument means no environment; an explicit nil becomes the chunk's first
    // upvalue.
    int env = !lua_isnone(L, 3) ? 3 : 0;
    int status = luaL_loadfilex(L, fname, mode);
    return load_aux(L, status, env);
}

/* the slot load keeps the reader's last piece in, anchoring it */
#define RESERVEDSLOT 5

static const char *generic_reader(lua_State *L, void *ud, size_t *size)
{
    (void)ud;
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    // A nil result ends the chunk; NULL with size 0 tells lua_load there is no more input.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *size = 0;
        return NULL;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    // Storing the piece in the reserved slot keeps it reachable while lua_load reads through the
    // returned pointer, until the next call replaces it.
    lua_replace(L, RESERVEDSLOT);
    return lua_tolstring(L, RESERVEDSLOT, size);
}

static int luaB_load(lua_State *L)
{
    size_t l;
    const char *s = lua_tolstring(L, 1, &l);
    const char *mode = luaL_optstring(L, 3, "bt");
    int env = !lua_isnone(L, 4) ? 4 : 0;
    int status;
    if (s != NULL) {
        const char *chunkname = luaL_optstring(L, 2, s);
        status = luaL_loadbufferx(L, s, l, chunkname, mode);
    } else {
        const char *chunkname = luaL_optstring(L, 2, "=(load)");
        luaL_checktype(L, 1, LUA_TFUNCTION);
        // Pads the stack with nil up to the reserved slot, so generic_reader can replace slot 5
        // however many arguments were given.
        lua_settop(L, RESERVEDSLOT);
        status = lua_load(L, generic_reader, NULL, chunkname, mode);
    }
    return load_aux(L, status, env);
}

static int dofilecont(lua_State *L)
{
    return lua_gettop(L) - 1;
}

static int luaB_dofile(lua_State *L)
{
    const char *fname = luaL_optstring(L, 1, NULL);
    // Trimming to one slot puts the loaded chunk at 2, which dofilecont relies on when it counts
    // results.
    lua_settop(L, 1);
    if (luaL_loadfile(L, fname) != LUA_OK)
        return lua_error(L);
    // If the chunk yields, dofilecont runs on resumption; otherwise the call returns here and
    // dofilecont is invoked directly.
    lua_callk(L, 0, LUA_MULTRET, 0, dofilecont);
    return dofilecont(L);
}

static const luaL_Reg base_funcs[] = {{"assert", luaB_assert},
                                      {"collectgarbage", luaB_collectgarbage},
                                      {"dofile", luaB_dofile},
                                      {"error", luaB_error},
                                      {"loadfile", luaB_loadfile},
                                      {"load", luaB_load},
                                      {"pcall", luaB_pcall},
                                      {"print", luaB_print},
                                      {"select", luaB_select},
                                      {"tonumber", luaB_tonumber},
                                      {"xpcall", luaB_xpcall},
                                      {"getmetatable", luaB_getmetatable},
                                      {"ipairs", luaB_ipairs},
                                      {"next", luaB_next},
                                      {"pairs", luaB_pairs},
                                      {"rawequal", luaB_rawequal},
                                      {"rawlen", luaB_rawlen},
                                      {"rawget", luaB_rawget},
                                      {"rawset", luaB_rawset},
                                      {"setmetatable", luaB_setmetatable},
                                      {"tostring", luaB_tostring},
                                      {"type", luaB_type},
                                      {NULL, NULL}};

int luaopen_base(lua_State *L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushvalue(L, -1);
    // _G is set to the globals table itself, so _G._G == _G.
    lua_setfield(L, -2, "_G");
    luaL_setfuncs(L, base_funcs, 0);
    lua_pushliteral(L, "Lua 5.2");
    lua_setfield(L, -2, "_VERSION");
    return 1;
}
