/*
** Errors, protected runs and the stack.
**
** Errors unwind with longjmp to the innermost protected run of the thread.
** The engine's code between a protected run and a throw holds no objects
** that need destructors, so jumping over its frames is sound.
*/
#include "ldo.h"

#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include "ldebug.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lopcodes.h"
#include "lparser.h"
#include "lstring.h"
#include "ltm.h"
#include "lundump.h"
#include "lvm.h"

#if defined(__GNUC__)
#define l_unlikely(x) __builtin_expect(!!(x), 0)
#define NOINLINE      __attribute__((noinline))
#else
#define l_unlikely(x) (x)
#define NOINLINE
#endif

/* the stack size while an overflow is being reported */
#define ERRORSTACKSIZE (LUAI_MAXSTACK + 200)

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
/* the compiler's own jump keeps no signal mask and runs no clean-up
   handlers: a yield, which always unwinds, costs a few instructions; the
   compiler saves what the receiving function needs around the landing */
#define LUAI_THROW(L, c) __builtin_longjmp((c)->b, 1)
#define LUAI_TRY(L, c, a)                                                                          \
    if (__builtin_setjmp((c)->b) == 0) {                                                           \
        a                                                                                          \
    }
typedef void *luai_jmpbuf[5];
#elif (defined(__unix__) || defined(__APPLE__)) && !defined(__SANITIZE_THREAD__)
/* no signal mask to save or restore: cheaper */
#define LUAI_THROW(L, c) _longjmp((c)->b, 1)
#define LUAI_TRY(L, c, a)                                                                          \
    if (_setjmp((c)->b) == 0) {                                                                    \
        a                                                                                          \
    }
typedef jmp_buf luai_jmpbuf;
#else
/* the thread checker unwinds its record of the call stack on longjmp, not
   on _longjmp or the compiler's own jump: with those, every yield would
   leave its frames in the record, which then grows without end */
#define LUAI_THROW(L, c) longjmp((c)->b, 1)
#define LUAI_TRY(L, c, a)                                                                          \
    if (setjmp((c)->b) == 0) {                                                                     \
        a                                                                                          \
    }
typedef jmp_buf luai_jmpbuf;
#endif

/* a chain of protected runs */
struct lua_longjmp {
    struct lua_longjmp *previous;
    luai_jmpbuf b;
    volatile int status;
};

void luaD_seterrorobj(lua_State *L, int errcode, StkId oldtop)
{
    switch (errcode) {
    case LUA_ERRMEM:
        setsvalue2s(L, oldtop, G(L)->memerrmsg);
        break;
    case LUA_ERRERR:
        setsvalue2s(L, oldtop, luaS_newliteral(L, "error in error handling"));
        break;
    default:
        setobjs2s(L, oldtop, L->top - 1); /* the message is on the top */
        break;
    }
    L->top = oldtop + 1;
}

l_noret luaD_throw(lua_State *L, int errcode)
{
    if (L->errorJmp) {
        L->errorJmp->status = errcode;
        LUAI_THROW(L, L->errorJmp);
    } else {
        /* no protected run of its own: the thread dies and the main thread
           takes the error */
        L->status = cast_byte(errcode);
        if (G(L)->mainthread->errorJmp) {
            setobjs2s(L, G(L)->mainthread->top++, L->top - 1);
            luaD_throw(G(L)->mainthread, errcode);
        } else {
            if (G(L)->panic)
                G(L)->panic(L); /* the last chance to jump out */
            abort();
        }
    }
}

int luaD_rawrunprotected(lua_State *L, Pfunc f, void *ud)
{
    unsigned short oldnCcalls = L->nCcalls;
    struct lua_longjmp lj;
    lj.status = LUA_OK;
    lj.previous = L->errorJmp;
    L->errorJmp = &lj;
    LUAI_TRY(L, &lj, (*f)(L, ud);)
    L->errorJmp = lj.previous;
    L->nCcalls = oldnCcalls;
    return lj.status;
}

/*
** Stack
*/

/* after the stack moved, every pointer into it follows */
static void correctstack(lua_State *L, TValue *oldstack)
{
    L->top = (L->top - oldstack) + L->stack;
    for (GCObject *up = L->openupval; up != NULL; up = up->gch.next)
        gco2uv(up)->v = (gco2uv(up)->v - oldstack) + L->stack;
    for (CallInfo *ci = L->ci; ci != NULL; ci = ci->previous) {
        ci->top = (ci->top - oldstack) + L->stack;
        ci->func = (ci->func - oldstack) + L->stack;
        if (isLua(ci))
            ci->u.l.base = (ci->u.l.base - oldstack) + L->stack;
    }
}

void luaD_reallocstack(lua_State *L, int newsize)
{
    TValue *oldstack = L->stack;
    int lim = L->stacksize;
    lua_assert(newsize <= LUAI_MAXSTACK || newsize == ERRORSTACKSIZE);
    lua_assert(L->stack_last - L->stack == L->stacksize - EXTRA_STACK);
    luaM_reallocvector(L, L->stack, L->stacksize, newsize, TValue);
    for (; lim < newsize; lim++)
        setnilvalue(L->stack + lim);
    L->stacksize = newsize;
    L->stack_last = L->stack + newsize - EXTRA_STACK;
    correctstack(L, oldstack);
}

void luaD_growstack(lua_State *L, int n)
{
    int size = L->stacksize;
    if (size > LUAI_MAXSTACK) { /* already reporting an overflow */
        luaD_throw(L, LUA_ERRERR);
    } else {
        int needed = cast_int(L->top - L->stack) + n + EXTRA_STACK;
        int newsize = 2 * size;
        if (newsize > LUAI_MAXSTACK)
            newsize = LUAI_MAXSTACK;
        if (newsize < needed)
            newsize = needed;
        if (newsize > LUAI_MAXSTACK) {
            luaD_reallocstack(L, ERRORSTACKSIZE); /* room for the message */
            luaG_runerror(L, "stack overflow");
        } else {
            luaD_reallocstack(L, newsize);
        }
    }
}

static int stackinuse(lua_State *L)
{
    StkId lim = L->top;
    for (CallInfo *ci = L->ci; ci != NULL; ci = ci->previous) {
        lua_assert(ci->top <= L->stack_last);
        if (lim < ci->top)
            lim = ci->top;
    }
    return cast_int(lim - L->stack) + 1;
}

void luaD_shrinkstack(lua_State *L)
{
    int inuse = stackinuse(L);
    int goodsize = inuse + (inuse / 8) + 2 * EXTRA_STACK;
    if (goodsize > LUAI_MAXSTACK)
        goodsize = LUAI_MAXSTACK;
    /* not while an overflow is handled, and never to grow */
    if (inuse <= LUAI_MAXSTACK && goodsize < L->stacksize)
        luaD_reallocstack(L, goodsize);
}

/*
** Calls
*/

void luaD_hook(lua_State *L, int event, int line)
{
    lua_Hook hook = L->hook;
    if (hook == NULL || !L->allowhook)
        return;
    CallInfo *ci = L->ci;
    ptrdiff_t top = savestack(L, L->top);
    ptrdiff_t ci_top = savestack(L, ci->top);
    lua_Debug ar;
    ar.event = event;
    ar.currentline = line;
    ar.i_ci = ci;
    luaD_checkstack(L, LUA_MINSTACK);
    ci->top = L->top + LUA_MINSTACK;
    L->allowhook = 0; /* no hooks inside a hook */
    ci->callstatus |= CIST_HOOKED;
    (*hook)(L, &ar);
    L->allowhook = 1;
    ci->top = restorestack(L, ci_top);
    L->top = restorestack(L, top);
    ci->callstatus &= ~CIST_HOOKED;
}

/* the call hook of a script function, which may be entered by a tail call */
static void callhook(lua_State *L, CallInfo *ci)
{
    int event = LUA_HOOKCALL;
    ci->u.l.savedpc++; /* hooks see the program counter past the instruction */
    if (isLua(ci->previous) && GET_OPCODE(*(ci->previous->u.l.savedpc - 1)) == OP_TAILCALL) {
        ci->callstatus |= CIST_TAIL;
        event = LUA_HOOKTAILCALL;
    }
    luaD_hook(L, event, -1);
    ci->u.l.savedpc--;
}

/* a vararg function's fixed parameters move above the actual arguments,
   which stay below its base for VARARG to copy */
static StkId adjust_varargs(lua_State *L, Proto *p, int actual)
{
    int nfixargs = p->numparams;
    lua_assert(actual >= nfixargs);
    luaD_checkstack(L, p->maxstacksize);
    StkId fixed = L->top - actual;
    StkId base = L->top;
    for (int i = 0; i < nfixargs; i++) {
        setobjs2s(L, L->top++, fixed + i);
        setnilvalue(fixed + i);
    }
    return base;
}

/* a value that is not a function is called through its "__call" metamethod,
   with itself as the first argument */
static StkId tryfuncTM(lua_State *L, StkId func)
{
    const TValue *tm = luaT_gettmbyobj(L, func, TM_CALL);
    ptrdiff_t funcr = savestack(L, func);
    if (!ttisfunction(tm))
        luaG_typeerror(L, func, "call");
    incr_top(L);
    func = restorestack(L, funcr);
    for (StkId p = L->top - 1; p > func; p--)
        setobjs2s(L, p, p - 1);
    setobj2s(L, func, tm); /* tm lives in a metatable: the stack growth left it in place */
    return func;
}

/* the rest of a script call's entry, kept out of the common path: a
   collection step, then the call hook */
static int NOINLINE precall_lua_end(lua_State *L, CallInfo *ci)
{
    luaC_checkGC(L);
    if (L->hookmask & LUA_MASKCALL)
        callhook(L, ci);
    return 0;
}

/* every call the short path below leaves: native functions, "__call",
   vararg functions, a stack to grow or a call record to make */
static int NOINLINE precall_slow(lua_State *L, StkId func, int nresults)
{
    ptrdiff_t funcr = savestack(L, func);
    lua_CFunction f;
    CallInfo *ci;
    switch (ttype(func)) {
    case LUA_TLCF:
        f = fvalue(func);
        break;
    case LUA_TCCL:
        f = clCvalue(func)->f;
        break;
    case LUA_TLCL: {
        Proto *p = clLvalue(func)->p;
        luaD_checkstack(L, p->maxstacksize);
        func = restorestack(L, funcr);
        int n = cast_int(L->top - func) - 1; /* arguments given */
        for (; n < p->numparams; n++)
            setnilvalue(L->top++);
        StkId base = (!p->is_vararg) ? func + 1 : adjust_varargs(L, p, n);
        func = restorestack(L, funcr); /* adjust_varargs may have moved the stack */
        ci = next_ci(L);
        ci->nresults = cast(short, nresults);
        ci->func = func;
        ci->u.l.base = base;
        ci->top = base + p->maxstacksize;
        lua_assert(ci->top <= L->stack_last);
        ci->u.l.savedpc = p->code;
        ci->callstatus = CIST_LUA;
        L->top = ci->top;
        return precall_lua_end(L, ci);
    }
    default:
        func = tryfuncTM(L, func);
        return luaD_precall(L, func, nresults);
    }
    /* a native function */
    luaD_checkstack(L, LUA_MINSTACK);
    ci = next_ci(L);
    ci->nresults = cast(short, nresults);
    ci->func = restorestack(L, funcr);
    ci->top = L->top + LUA_MINSTACK;
    lua_assert(ci->top <= L->stack_last);
    ci->callstatus = 0;
    luaC_checkGC(L);
    if (L->hookmask & LUA_MASKCALL)
        luaD_hook(L, LUA_HOOKCALL, -1);
    int n = (*f)(L);
    luaD_poscall(L, L->top - n);
    return 1;
}

/* a native call's record */
static void NOINLINE precall_native_end(lua_State *L)
{
    luaC_checkGC(L);
    if (L->hookmask & LUA_MASKCALL)
        luaD_hook(L, LUA_HOOKCALL, -1);
}

/* a native function runs at once; it keeps no more than it must across the
   call so that the record costs little */
static int precall_native(lua_State *L, StkId func, lua_CFunction f, int nresults)
{
    CallInfo *ci = L->ci->next;
    if (l_unlikely(L->stack_last - L->top <= LUA_MINSTACK || ci == NULL))
        return precall_slow(L, func, nresults);
    L->ci = ci;
    ci->nresults = cast(short, nresults);
    ci->func = func;
    ci->top = L->top + LUA_MINSTACK;
    lua_assert(ci->top <= L->stack_last);
    ci->callstatus = 0;
    if (l_unlikely(G(L)->GCdebt > 0 || (L->hookmask & LUA_MASKCALL)))
        precall_native_end(L);
    int n = (*f)(L);
    luaD_poscall(L, L->top - n);
    return 1;
}

/* The common call, a script function with fixed parameters, calls nothing
   on its way so that it needs no frame of its own; whatever else may happen
   is handed on whole, with nothing changed yet. */
int luaD_precall(lua_State *L, StkId func, int nresults)
{
    if (l_unlikely(!ttisLclosure(func))) {
        if (ttislcf(func))
            return precall_native(L, func, fvalue(func), nresults);
        if (ttisCclosure(func))
            return precall_native(L, func, clCvalue(func)->f, nresults);
        return precall_slow(L, func, nresults);
    }
    Proto *p = clLvalue(func)->p;
    StkId top = L->top;
    CallInfo *ci = L->ci->next;
    if (l_unlikely(p->is_vararg || L->stack_last - top <= p->maxstacksize || ci == NULL))
        return precall_slow(L, func, nresults);
    StkId base = func + 1;
    for (StkId lim = base + p->numparams; top < lim; top++)
        setnilvalue(top); /* the parameters not given */
    L->ci = ci;
    ci->nresults = cast(short, nresults);
    ci->func = func;
    ci->u.l.base = base;
    ci->top = L->top = base + p->maxstacksize;
    ci->u.l.savedpc = p->code;
    ci->callstatus = CIST_LUA;
    if (l_unlikely(G(L)->GCdebt > 0 || (L->hookmask & LUA_MASKCALL)))
        return precall_lua_end(L, ci);
    return 0;
}

/* puts the results of the call ci leaves in place of its function */
static inline int moveresults(lua_State *L, CallInfo *ci, StkId firstResult)
{
    StkId res = ci->func;
    int wanted = ci->nresults;
    StkId top = L->top;
    L->ci = ci->previous;
    if (wanted == 1) { /* the usual case */
        if (firstResult < top) {
            setobjs2s(L, res, firstResult);
        } else {
            setnilvalue(res);
        }
        L->top = res + 1;
        return 1 - LUA_MULTRET;
    }
    int i;
    for (i = wanted; i != 0 && firstResult < top; i--)
        setobjs2s(L, res++, firstResult++);
    while (i-- > 0)
        setnilvalue(res++);
    L->top = res;
    return wanted - LUA_MULTRET;
}

/* a return seen by the hooks */
static int NOINLINE poscall_hooked(lua_State *L, CallInfo *ci, StkId firstResult)
{
    if (L->hookmask & LUA_MASKRET) {
        ptrdiff_t fr = savestack(L, firstResult);
        luaD_hook(L, LUA_HOOKRET, -1);
        firstResult = restorestack(L, fr);
    }
    L->oldpc = ci->previous->u.l.savedpc; /* for the caller */
    return moveresults(L, ci, firstResult);
}

int luaD_poscall(lua_State *L, StkId firstResult)
{
    CallInfo *ci = L->ci;
    if (l_unlikely(L->hookmask & (LUA_MASKRET | LUA_MASKLINE)))
        return poscall_hooked(L, ci, firstResult);
    return moveresults(L, ci, firstResult);
}

int luaD_pcall(lua_State *L, Pfunc func, void *u, ptrdiff_t old_top, ptrdiff_t ef)
{
    CallInfo *old_ci = L->ci;
    lu_byte old_allowhooks = L->allowhook;
    unsigned short old_nny = L->nny;
    ptrdiff_t old_errfunc = L->errfunc;
    L->errfunc = ef;
    int status = luaD_rawrunprotected(L, func, u);
    if (status != LUA_OK) {
        StkId oldtop = restorestack(L, old_top);
        luaF_close(L, oldtop);
        luaD_seterrorobj(L, status, oldtop);
        L->ci = old_ci;
        L->allowhook = old_allowhooks;
        L->nny = old_nny;
        luaD_shrinkstack(L);
    }
    L->errfunc = old_errfunc;
    return status;
}

void luaD_call(lua_State *L, StkId func, int nresults, int allowyield)
{
    if (++L->nCcalls >= LUAI_MAXCCALLS) {
        if (L->nCcalls == LUAI_MAXCCALLS)
            luaG_runerror(L, "C stack overflow");
        else if (L->nCcalls >= (LUAI_MAXCCALLS + (LUAI_MAXCCALLS >> 3)))
            luaD_throw(L, LUA_ERRERR); /* the overflow's own report overflowed */
    }
    if (!allowyield)
        L->nny++;
    if (!luaD_precall(L, func, nresults))
        luaV_execute(L);
    if (!allowyield)
        L->nny--;
    L->nCcalls--;
}

/*
** Coroutines
*/

/* finishes a native call whose callee yielded: its continuation runs in
   place of the rest of the function */
static void finishCcall(lua_State *L)
{
    CallInfo *ci = L->ci;
    lua_assert(ci->u.c.k != NULL && L->nny == 0);
    if (ci->callstatus & CIST_YPCALL) { /* the lua_pcallk it was in is over */
        ci->callstatus &= ~CIST_YPCALL;
        L->errfunc = ci->u.c.old_errfunc;
    }
    if (ci->nresults == LUA_MULTRET && L->ci->top < L->top)
        L->ci->top = L->top;
    if (!(ci->callstatus & CIST_STAT)) /* no error was recovered here */
        ci->u.c.status = LUA_YIELD;
    ci->callstatus = (ci->callstatus & ~(CIST_YPCALL | CIST_STAT)) | CIST_YIELDED;
    int n = (*ci->u.c.k)(L);
    luaD_poscall(L, L->top - n);
}

/* runs what is left of the thread's calls after a resume, down to its base:
   script calls finish the instruction a yielding callee interrupted, native
   calls go on in their continuations */
static void unroll(lua_State *L, void *ud)
{
    UNUSED(ud);
    for (;;) {
        if (L->ci == &L->base_ci)
            return;
        if (!isLua(L->ci)) {
            finishCcall(L);
        } else {
            luaV_finishOp(L);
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

/* an error after a resume, inside a yieldable lua_pcallk of the thread: the
   thread goes on from that call, which sees the error status */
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
    L->nny = 0; /* a yieldable call: there were no non-yieldable ones */
    luaD_shrinkstack(L);
    L->errfunc = ci->u.c.old_errfunc;
    ci->callstatus |= CIST_STAT;
    ci->u.c.status = cast_byte(status);
    return 1;
}

/* a resume that cannot be: the thread stays as it was, the message on its
   top in place of the arguments */
static l_noret resume_error(lua_State *L, const char *msg, StkId firstArg)
{
    L->top = firstArg;
    setsvalue2s(L, L->top, luaS_new(L, msg));
    incr_top(L);
    luaD_throw(L, -1);
}

static void resume(lua_State *L, StkId firstArg)
{
    CallInfo *ci = L->ci;
    if (L->nCcalls >= LUAI_MAXCCALLS)
        resume_error(L, "C stack overflow", firstArg);
    if (L->status == LUA_OK) { /* a start */
        if (ci != &L->base_ci)
            resume_error(L, "cannot resume non-suspended coroutine", firstArg);
        if (!luaD_precall(L, firstArg - 1, LUA_MULTRET))
            luaV_execute(L);
    } else if (L->status != LUA_YIELD) {
        resume_error(L, "cannot resume dead coroutine", firstArg);
    } else {
        L->status = LUA_OK;
        if (isLua(ci)) {
            /* stopped by the budget check: the top goes back to where it was
               at the yield (the function slot then marked it), so values
               given to this resume are dropped, and the interrupted
               instruction runs */
            L->top = ci->func + 1;
            ci->func = restorestack(L, ci->extra);
            luaV_execute(L);
        } else {
            ci->func = restorestack(L, ci->extra);
            if (ci->u.c.k != NULL) { /* the yielding function goes on */
                ci->u.c.status = LUA_YIELD;
                ci->callstatus |= CIST_YIELDED;
                int n = (*ci->u.c.k)(L);
                firstArg = L->top - n;
            }
            luaD_poscall(L, firstArg); /* the resume's values are the yield's results */
        }
        unroll(L, NULL);
    }
}

/* a resume run protected: luaD_rawrunprotected with the call to resume
   made directly, since every coroutine switch comes this way */
static int resume_protected(lua_State *L, StkId firstArg)
{
    unsigned short oldnCcalls = L->nCcalls;
    struct lua_longjmp lj;
    lj.status = LUA_OK;
    lj.previous = L->errorJmp;
    L->errorJmp = &lj;
    LUAI_TRY(L, &lj, resume(L, firstArg);)
    L->errorJmp = lj.previous;
    L->nCcalls = oldnCcalls;
    return lj.status;
}

/* a resume that ended in an error: the thread goes on in a protected call
   that recovers it, or dies */
static int NOINLINE resume_failed(lua_State *L, int status)
{
    if (status == -1) /* a resume that could not be */
        return LUA_ERRRUN;
    while (status != LUA_OK && status != LUA_YIELD) {
        if (recover(L, status)) {
            status = luaD_rawrunprotected(L, unroll, NULL);
        } else { /* the thread dies with the error on its top */
            L->status = cast_byte(status);
            luaD_seterrorobj(L, status, L->top);
            L->ci->top = L->top;
            break;
        }
    }
    return status;
}

int lua_resume(lua_State *L, lua_State *from, int nargs)
{
    unsigned short oldnny = L->nny;
    L->nCcalls = (from) ? from->nCcalls + 1 : 1;
    L->nny = 0; /* yields are allowed */
    int status = resume_protected(L, L->top - nargs);
    if (l_unlikely(status != LUA_OK && status != LUA_YIELD))
        status = resume_failed(L, status);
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
    ci->extra = savestack(L, ci->func); /* restored by the resume */
    if (!isLua(ci)) {                   /* a native function yields its top nresults values */
        if ((ci->u.c.k = k) != NULL)
            ci->u.c.ctx = ctx;
        ci->func = L->top - nresults - 1;
        luaD_throw(L, LUA_YIELD);
    }
    /* in a script call only the budget check yields, and it throws itself */
    return 0;
}

void lua_reset_call_state_zorbel(lua_State *L)
{
    L->status = LUA_OK;
    L->ci = &L->base_ci;
}

/*
** Loading
*/

struct SParser { /* the state of a protected load */
    ZIO *z;
    Mbuffer buff; /* the lexer's or the loader's buffer */
    Dyndata dyd;  /* the parser's lists */
    const char *mode;
    const char *name;
};

static void checkmode(lua_State *L, const char *mode, const char *x)
{
    if (mode && strchr(mode, x[0]) == NULL) {
        luaO_pushfstring(L, "attempt to load a %s chunk (mode is " LUA_QS ")", x, mode);
        luaD_throw(L, LUA_ERRSYNTAX);
    }
}

static void f_parser(lua_State *L, void *ud)
{
    struct SParser *p = cast(struct SParser *, ud);
    Closure *cl;
    int c = zgetc(p->z);
    if (c == LUA_SIGNATURE[0]) {
        checkmode(L, p->mode, "binary");
        cl = luaU_undump(L, p->z, &p->buff, p->name);
    } else {
        checkmode(L, p->mode, "text");
        cl = luaY_parser(L, p->z, &p->buff, &p->dyd, p->name, c);
    }
    lua_assert(cl->l.nupvalues == cl->l.p->sizeupvalues);
    for (int i = 0; i < cl->l.nupvalues; i++) { /* fresh closed upvalues */
        UpVal *up = luaF_newupval(L);
        cl->l.upvals[i] = up;
        luaC_objbarrier(L, cl, up);
    }
}

int luaD_protectedparser(lua_State *L, ZIO *z, const char *name, const char *mode)
{
    struct SParser p;
    L->nny++; /* no yields while compiling */
    p.z = z;
    p.name = name;
    p.mode = mode;
    memset(&p.dyd, 0, sizeof p.dyd);
    luaZ_initbuffer(L, &p.buff);
    int status = luaD_pcall(L, f_parser, &p, savestack(L, L->top), L->errfunc);
    luaZ_freebuffer(L, &p.buff);
    luaM_freearray(L, p.dyd.actvar.arr, (size_t)p.dyd.actvar.size);
    luaM_freearray(L, p.dyd.gt.arr, (size_t)p.dyd.gt.size);
    luaM_freearray(L, p.dyd.label.arr, (size_t)p.dyd.label.size);
    L->nny--;
    return status;
}
