/*
** STOPGAP: see lstopgap.h. To be replaced by the call layer.
*/
#include "lstopgap.h"

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lstate.h"
#include "lstring.h"
#include "ltm.h"
#include "lvm.h"

void luaD_call(lua_State *L, StkId func, int nresults, int allowyield)
{
    if (++L->nCcalls >= LUAI_MAXCCALLS) {
        if (L->nCcalls == LUAI_MAXCCALLS)
            luaG_runerror(L, "C stack overflow");
        else if (L->nCcalls >= (LUAI_MAXCCALLS + (LUAI_MAXCCALLS >> 3)))
            luaD_throw(L, LUA_ERRERR); /* an error while reporting the overflow */
    }
    if (!allowyield)
        L->nny++;
    if (!luaD_precall(L, func, nresults))
        luaV_execute(L);
    if (!allowyield)
        L->nny--;
    L->nCcalls--;
}

/* finishes a native call that was interrupted by a yield, through its continuation */
static void finishCcall(lua_State *L)
{
    CallInfo *ci = L->ci;
    lua_assert(ci->u.c.k != NULL && L->nny == 0);
    if (ci->callstatus & CIST_YPCALL) {
        ci->callstatus &= ~CIST_YPCALL;
        L->errfunc = ci->u.c.old_errfunc;
    }
    if (ci->nresults == LUA_MULTRET && L->ci->top < L->top)
        L->ci->top = L->top;
    if (!(ci->callstatus & CIST_STAT))
        ci->u.c.status = LUA_YIELD;
    ci->callstatus = (ci->callstatus & ~(CIST_YPCALL | CIST_STAT)) | CIST_YIELDED;
    int n = (*ci->u.c.k)(L);
    luaD_poscall(L, L->top - n);
}

/* runs what is left of the thread's calls after a resume, down to its base */
static void unroll(lua_State *L, void *ud)
{
    UNUSED(ud);
    for (;;) {
        if (L->ci == &L->base_ci)
            return;
        if (!isLua(L->ci)) {
            finishCcall(L);
        } else {
            luaV_finishOp(L); /* the instruction that a yielding metamethod interrupted */
            luaV_execute(L);
        }
    }
}

static CallInfo *findpcall(lua_State *L)
{
    for (CallInfo *ci = L->ci; ci != NULL; ci = ci->previous) {
        if (ci->callstatus & CIST_YPCALL)
            return ci;
    }
    return NULL;
}

/* an error inside a yieldable protected call of the thread: resume there */
static int recover(lua_State *L, int status)
{
    CallInfo *ci = findpcall(L);
    if (ci == NULL)
        return 0;
    StkId oldtop = restorestack(L, ci->extra);
    luaF_close(L, oldtop);
    luaD_seterrorobj(L, status, oldtop);
    L->ci = ci;
    L->allowhook = ci->u.c.old_allowhook;
    L->nny = 0;
    luaD_shrinkstack(L);
    L->errfunc = ci->u.c.old_errfunc;
    ci->callstatus |= CIST_STAT;
    ci->u.c.status = cast_byte(status);
    return 1;
}

static l_noret resume_error(lua_State *L, const char *msg, StkId firstArg)
{
    L->top = firstArg;
    setsvalue2s(L, L->top, luaS_new(L, msg));
    incr_top(L);
    luaD_throw(L, -1);
}

static void resume(lua_State *L, void *ud)
{
    StkId firstArg = cast(StkId, ud);
    CallInfo *ci = L->ci;
    if (L->nCcalls >= LUAI_MAXCCALLS)
        resume_error(L, "C stack overflow", firstArg);
    if (L->status == LUA_OK) {
        if (ci != &L->base_ci)
            resume_error(L, "cannot resume non-suspended coroutine", firstArg);
        if (!luaD_precall(L, firstArg - 1, LUA_MULTRET))
            luaV_execute(L);
    } else if (L->status != LUA_YIELD) {
        resume_error(L, "cannot resume dead coroutine", firstArg);
    } else {
        L->status = LUA_OK;
        if (isLua(ci)) {
            /* interrupted by the budget check: the top goes back to where it
               was at the yield, so values given to this resume are dropped */
            L->top = ci->func + 1;
            ci->func = restorestack(L, ci->extra);
            luaV_execute(L);
        } else {
            ci->func = restorestack(L, ci->extra);
            if (ci->u.c.k != NULL) {
                ci->u.c.status = LUA_YIELD;
                ci->callstatus |= CIST_YIELDED;
                int n = (*ci->u.c.k)(L);
                firstArg = L->top - n;
            }
            luaD_poscall(L, firstArg); /* the yield's results come back as the call's */
        }
        unroll(L, NULL);
    }
}

int lua_resume(lua_State *L, lua_State *from, int nargs)
{
    unsigned short oldnny = L->nny;
    L->nCcalls = (from) ? from->nCcalls + 1 : 1;
    L->nny = 0; /* yields are allowed */
    int status = luaD_rawrunprotected(L, resume, L->top - nargs);
    if (status == -1) { /* misuse of resume */
        status = LUA_ERRRUN;
    } else {
        while (status != LUA_OK && status != LUA_YIELD) {
            if (recover(L, status)) {
                status = luaD_rawrunprotected(L, unroll, NULL);
            } else { /* the thread dies */
                L->status = cast_byte(status);
                luaD_seterrorobj(L, status, L->top);
                L->ci->top = L->top;
                break;
            }
        }
    }
    L->nny = oldnny;
    L->nCcalls--;
    return status;
}

int lua_yieldk(lua_State *L, int nresults, int ctx, lua_CFunction k)
{
    CallInfo *ci = L->ci;
    if (L->nny > 0) {
        if (L != G(L)->mainthread)
            luaG_runerror(L, "attempt to yield across a C-call boundary");
        else
            luaG_runerror(L, "attempt to yield from outside a coroutine");
    }
    L->status = LUA_YIELD;
    ci->extra = savestack(L, ci->func);
    if (!isLua(ci)) { /* a native function yields its results */
        if ((ci->u.c.k = k) != NULL)
            ci->u.c.ctx = ctx;
        ci->func = L->top - nresults - 1;
        luaD_throw(L, LUA_YIELD);
    }
    /* in a script call only the budget check yields; it throws itself */
    return 0;
}

l_noret luaG_aritherror(lua_State *L, const TValue *p1, const TValue *p2)
{
    TValue temp;
    if (luaV_tonumber(p1, &temp) == NULL)
        p2 = p1; /* the first operand is the wrong one */
    luaG_typeerror(L, p2, "perform arithmetic on");
}

l_noret luaG_concaterror(lua_State *L, const TValue *p1, const TValue *p2)
{
    if (ttisstring(p1) || ttisnumber(p1))
        p1 = p2;
    luaG_typeerror(L, p1, "concatenate");
}

l_noret luaG_ordererror(lua_State *L, const TValue *p1, const TValue *p2)
{
    const char *t1 = objtypename(p1);
    const char *t2 = objtypename(p2);
    if (t1 == t2)
        luaG_runerror(L, "attempt to compare two %s values", t1);
    else
        luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}
