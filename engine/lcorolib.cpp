/*
** Coroutine functions.
*/
#include "lauxlib.h"
#include "lstate.h"
#include "lua.h"
#include "lualib.h"

static lua_State *getco(lua_State *L)
{
    lua_State *co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    return co;
}

/* lua_checkstack, with the common case, room already there, inline */
static inline int room(lua_State *L, int n)
{
    // The test asks for room for n values above top without growing the stack. On that path
    // ci->top is raised so that the new slots count as part of the current call.
    if (L->stack_last - L->top > n) {
        if (L->ci->top < L->top + n)
            L->ci->top = L->top + n;
        return 1;
    }
    // Otherwise lua_checkstack grows the stack, or returns 0 when it cannot.
    return lua_checkstack(L, n);
}

/* lua_xmove for two different threads */
static inline void move(lua_State *from, lua_State *to, int n)
{
    StkId src = from->top - n;
    StkId dst = to->top;
    // The n values are popped from the source first and then copied in the same order onto the
    // destination, which ends with them on its top.
    from->top = src;
    for (int i = 0; i < n; i++)
        setobj2s(to, dst + i, src + i);
    to->top = dst + n;
}

/* Every resume comes here: the stack moves are written out so that a
   coroutine switch costs little beyond the resume itself. */
int luaB_auxresume(lua_State *L, lua_State *co, int narg)
{
    // The coroutine needs room for the narg arguments that are about to be moved onto it.
    if (!room(co, narg)) {
        lua_pushliteral(L, "corolib: too many arguments to resume");
        return -1;
    }
    // A coroutine with status LUA_OK and nothing above its function slot has finished and cannot
    // run again.
    if (co->status == LUA_OK && co->top == co->ci->func + 1) { /* it has returned */
        lua_pushliteral(L, "corolib: cannot resume dead coroutine");
        return -1;
    }
    // When a thread resumes itself, the arguments are already on its stack, so nothing is moved.
    if (L != co)
        move(L, co, narg);
    int status = lua_resume(co, L, narg);
    if (status == LUA_OK || status == LUA_YIELD) {
        // The results are every value above the function slot of the coroutine's current call.
        int nres = cast_int(co->top - (co->ci->func + 1));
        // One slot more than the results is reserved, because luaB_coresume_results inserts true
        // below them.
        if (!room(L, nres + 1)) {
            // On failure the results are dropped from the coroutine before the error message is
            // pushed on L.
            co->top -= nres;
            lua_pushliteral(L, "corolib: too many results to resume");
            return -1;
        }
        if (L != co)
            move(co, L, nres);
        return nres;
    }
    // For an error, the message on the coroutine's top is moved to L, and -1 tells the caller that
    // it failed.
    lua_xmove(co, L, 1); /* the error message */
    return -1;
}

int luaB_coresume_results(lua_State *L, int r)
{
    // A negative r means the message is on the top: false is pushed and moved below it, giving
    // (false, message).
    if (r < 0) {
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    StkId first = L->top - r; /* true goes below the r values */
    // The values are shifted up one slot, starting from the top, so that no value is overwritten
    // before it has been read. With r = 2 and values a and b, b moves to top, a moves to top - 1,
    // and true takes top - 2.
    for (StkId q = L->top; q > first; q--)
        setobjs2s(L, q, q - 1);
    setbvalue(first, 1);
    L->top++;
    return r + 1;
}

int luaB_coresume(lua_State *L)
{
    lua_State *co = getco(L);
    // Argument 1 is the coroutine, so the arguments passed on are the top gettop - 1 values.
    return luaB_coresume_results(L, luaB_auxresume(L, co, lua_gettop(L) - 1));
}

static int auxwrap(lua_State *L)
{
    // Upvalue 1 is the thread that luaB_cowrap made. All of the wrapper's arguments go to that
    // thread.
    lua_State *co = lua_tothread(L, lua_upvalueindex(1));
    int r = luaB_auxresume(L, co, lua_gettop(L));
    if (r < 0) {
        // Only a string message gets the caller's position in front of it. Any other error value
        // is raised unchanged.
        if (lua_isstring(L, -1)) { /* the error gets the caller's position */
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        return lua_error(L);
    }
    return r;
}

int luaB_cocreate(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // lua_newthread leaves the new thread on L, and a copy of the function is moved onto it as the
    // body to run. The thread is the result.
    lua_State *NL = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, NL, 1);
    return 1;
}

int luaB_cowrap(lua_State *L)
{
    luaB_cocreate(L);
    // The closure keeps the new thread as its only upvalue and replaces it on the stack as the
    // result.
    lua_pushcclosure(L, auxwrap, 1);
    return 1;
}

int luaB_yield(lua_State *L)
{
    // Every argument becomes a value yielded to the resumer.
    return lua_yield(L, lua_gettop(L));
}

int luaB_costatus(lua_State *L)
{
    lua_State *co = getco(L);
    if (L == co) {
        lua_pushliteral(L, "running");
        return 1;
    }
    switch (lua_status(co)) {
    case LUA_YIELD:
        lua_pushliteral(L, "suspended");
        break;
    case LUA_OK: {
        lua_Debug ar;
        // A coroutine with status LUA_OK that still has an active call has resumed another
        // coroutine and is waiting for it.
        if (lua_getstack(co, 0, &ar) > 0) /* it has resumed another */
            lua_pushliteral(L, "normal");
        else if (lua_gettop(co) == 0)
            lua_pushliteral(L, "dead");
        else
            lua_pushliteral(L, "suspended"); /* not started yet */
        break;
    }
    // Any error status leaves the coroutine dead.
    default: /* it failed */
        lua_pushliteral(L, "dead");
        break;
    }
    return 1;
}

int luaB_corunning(lua_State *L)
{
    // lua_pushthread pushes the running thread and returns 1 when it is the main thread. Both the
    // thread and that flag are returned.
    int ismain = lua_pushthread(L);
    lua_pushboolean(L, ismain);
    return 2;
}

static const luaL_Reg co_funcs[] = {{"create", luaB_cocreate},
                                    {"resume", luaB_coresume},
                                    {"running", luaB_corunning},
                                    {"status", luaB_costatus},
                                    {"wrap", luaB_cowrap},
                                    {"yield", luaB_yield},
                                    {NULL, NULL}};

int luaopen_coroutine(lua_State *L)
{
    luaL_newlib(L, co_funcs);
    return 1;
}
