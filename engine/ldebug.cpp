/*
** Run-time errors and debug information: stack levels, function and
** variable names for messages, locals, hooks.
*/
#include "ldebug.h"

#include <stdarg.h>
#include <string.h>

#include "ldo.h"
#include "lfunc.h"
#include "llex.h"
#include "lhooks.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lvm.h"

// Set by luaG_runerror to the current line of the Lua call that raised the error. Errors raised
// from a C call leave it unchanged.
int32_t zorbel_runtime_line = 0;

StkId luaG_funcslot(lua_State *L, CallInfo *ci)
{
    // While the thread is suspended in a yield, the function slot of its top call is rebuilt from
    // the stack offset kept in ci->extra instead of being read from ci->func.
    if (L->status == LUA_YIELD && ci == L->ci)
        return restorestack(L, ci->extra);
    return ci->func;
}

/* the index of the instruction call ci is at */
static int currentpc(lua_State *L, CallInfo *ci)
{
    lua_assert(isLua(ci));
    Proto *p = clLvalue(luaG_funcslot(L, ci))->p;
    int pc = pcRel(ci->u.l.savedpc, p);
    /* the budget check stepped the counter back onto the interrupted one */
    if (L->status == LUA_YIELD && ci == L->ci && (ci->callstatus & CIST_HOOKYIELD))
        pc++;
    return pc;
}

static int currentline(lua_State *L, CallInfo *ci)
{
    // The instruction index is mapped to its source line through the prototype's line information.
    return getfuncline(clLvalue(luaG_funcslot(L, ci))->p, currentpc(L, ci));
}

/*
** Hooks
*/

int lua_sethook(lua_State *L, lua_Hook func, int mask, int count)
{
    // A NULL function or an empty mask both turn hooks off, and both fields are then cleared
    // together so that the two always agree.
    if (func == NULL || mask == 0) { /* turning hooks off */
        mask = 0;
        func = NULL;
    }
    // For a Lua call, the current saved instruction is recorded as oldpc.
    if (isLua(L->ci))
        L->oldpc = L->ci->u.l.savedpc;
    L->hook = func;
    // basehookcount keeps the count that lua_gethookcount reports, while hookcount is the counter
    // that runs down.
    L->basehookcount = count;
    L->hookcount = count;
    L->hookmask = cast_byte(mask);
    return 1;
}

lua_Hook lua_gethook(lua_State *L)
{
    return L->hook;
}

int lua_gethookmask(lua_State *L)
{
    return L->hookmask;
}

int lua_gethookcount(lua_State *L)
{
    return L->basehookcount;
}

/*
** Stack levels and locals
*/

int lua_getstack(lua_State *L, int level, lua_Debug *ar)
{
    if (level < 0)
        return 0;
    CallInfo *ci = L->ci;
    // The walk moves back one frame per level and stops at base_ci, which is never returned as a
    // level.
    for (; level > 0 && ci != &L->base_ci; ci = ci->previous)
        level--;
    // Level 0 is the running call. Success needs exactly level frames below it, excluding base_ci.
    if (level == 0 && ci != &L->base_ci) {
        ar->i_ci = ci;
        return 1;
    }
    return 0;
}

static const char *upvalname(Proto *p, int uv)
{
    // check_exp asserts that uv is in range, and an upvalue without a name gives "?".
    TString *s = check_exp(uv < p->sizeupvalues, p->upvalues[uv].name);
    return (s == NULL) ? "?" : getstr(s);
}

/* the extra arguments of a vararg call sit between its function and base */
static const char *findvararg(lua_State *L, CallInfo *ci, int n, StkId *pos)
{
    StkId func = luaG_funcslot(L, ci);
    int nparams = clLvalue(func)->p->numparams;
    // The extra arguments are (base - func) - nparams minus one. With 2 parameters and 3 extras,
    // base is func + 6, so n runs from 1 to 3 and extra 1 sits at func + 3, just after the two
    // parameter slots.
    if (n >= cast_int(ci->u.l.base - func) - nparams)
        return NULL;
    *pos = func + nparams + n;
    return "(*vararg)";
}

static const char *findlocal(lua_State *L, CallInfo *ci, int n, StkId *pos)
{
    const char *name = NULL;
    StkId base;
    if (isLua(ci)) {
        // A negative n asks for the extra argument numbered -n.
        if (n < 0)
            return findvararg(L, ci, -n, pos);
        base = ci->u.l.base;
        // This is the name of the n-th local that is active at the call's current instruction.
        name = luaF_getlocalname(clLvalue(luaG_funcslot(L, ci))->p, n, currentpc(L, ci));
    } else {
        // The locals of a C call start just after its function.
        base = luaG_funcslot(L, ci) + 1;
    }
    if (name == NULL) { /* any live slot of the call is a temporary */
        // The live slots end at the stack top for the running call, or at the next call's function
        // slot for an older one.
        StkId limit = (ci == L->ci) ? L->top : ci->next->func;
        if (limit - base >= n && n > 0)
            name = "(*temporary)";
        else
            return NULL;
    }
    *pos = base + (n - 1);
    return name;
}

const char *lua_getlocal(lua_State *L, const lua_Debug *ar, int n)
{
    // With no call given, only parameter names of a Lua function on the top are reported, taken at
    // instruction 0, and nothing is pushed.
    if (ar == NULL) { /* the parameters of the function on the top */
        if (!isLfunction(L->top - 1))
            return NULL;
        return luaF_getlocalname(clLvalue(L->top - 1)->p, n, 0);
    }
    StkId pos = NULL;
    const char *name = findlocal(L, ar->i_ci, n, &pos);
    if (name) {
        setobj2s(L, L->top, pos);
        incr_top(L);
    }
    return name;
}

const char *lua_setlocal(lua_State *L, const lua_Debug *ar, int n)
{
    StkId pos = NULL;
    const char *name = findlocal(L, ar->i_ci, n, &pos);
    // The value on the top is stored into the local when one is found, and it is popped in either
    // case.
    if (name)
        setobjs2s(L, pos, L->top - 1);
    L->top--;
    return name;
}

/*
** Function information
*/

static void funcinfo(lua_Debug *ar, Closure *cl)
{
    if (cl == NULL || cl->c.tt == LUA_TCCL) {
        ar->source = "=[C]";
        ar->linedefined = -1;
        ar->lastlinedefined = -1;
        ar->what = "C";
    } else {
        Proto *p = cl->l.p;
        ar->source = p->source ? getstr(p->source) : "=?";
        ar->linedefined = p->linedefined;
        ar->lastlinedefined = p->lastlinedefined;
        ar->what = (ar->linedefined == 0) ? "main" : "Lua";
    }
    luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

static void collectvalidlines(lua_State *L, Closure *f)
{
    if (f == NULL || f->c.tt == LUA_TCCL) {
        setnilvalue(L->top);
        incr_top(L);
        return;
    }
    int *lineinfo = f->l.p->lineinfo;
    Table *t = luaH_new(L);
    sethvalue(L, L->top, t);
    incr_top(L);
    /* keyed by the line as a number, as a script indexes it (luaH_setint
       would make a missing key from the raw bits of the line) */
    for (int i = 0; i < f->l.p->sizelineinfo; i++) {
        TValue k;
        setnvalue(&k, (lua_Number)((uint32_t)lineinfo[i] << 16));
        setbvalue(luaH_set(L, t, &k), 1);
    }
}

/* the name that a constant or register key gives a field */
static const char *getobjname(lua_State *L, Proto *p, int lastpc, int reg, const char **name);

static void kname(lua_State *L, Proto *p, int pc, int c, const char **name)
{
    // ISK tells a constant index apart from a register number. Only a string constant gives a name
    // directly.
    if (ISK(c)) {
        TValue *kv = &p->k[INDEXK(c)];
        if (ttisstring(kv)) {
            *name = svalue(kv);
            return;
        }
    } else {
        const char *what = getobjname(L, p, pc, c, name);
        if (what && *what == 'c') /* a register loaded from a string constant */
            return;
    }
    *name = "?";
}

/* the last instruction before lastpc that may have set register reg */
static int findsetreg(Proto *p, int lastpc, int reg)
{
    int setreg = -1;
    // The scan runs from instruction 0 to lastpc and keeps the last instruction that writes reg.
    for (int pc = 0; pc < lastpc; pc++) {
        Instruction i = p->code[pc];
        OpCode op = GET_OPCODE(i);
        int a = GETARG_A(i);
        switch (op) {
        case OP_LOADNIL:
            // OP_LOADNIL writes registers a to a + B.
            if (a <= reg && reg <= a + GETARG_B(i))
                setreg = pc;
            break;
        case OP_TFORCALL:
            // OP_TFORCALL counts as writing every register from a + 2 up.
            if (reg >= a + 2)
                setreg = pc;
            break;
        case OP_CALL:
        case OP_TAILCALL:
            // A call counts as writing its base register and every register above it.
            if (reg >= a)
                setreg = pc;
            break;
        case OP_JMP: {
            int b = GETARG_sBx(i);
            int dest = pc + 1 + b;
            /* follow a forward jump that does not pass lastpc */
            if (pc < dest && dest <= lastpc)
                pc += b;
            break;
        }
        case OP_TEST:
            if (reg == a)
                setreg = pc;
            break;
        default:
            // Any other opcode that writes register A counts only for that register.
            if (testAMode(op) && reg == a)
                setreg = pc;
            break;
        }
    }
    return setreg;
}

static const char *getobjname(lua_State *L, Proto *p, int lastpc, int reg, const char **name)
{
    *name = luaF_getlocalname(p, reg + 1, lastpc);
    if (*name)
        return "local";
    int pc = findsetreg(p, lastpc, reg);
    if (pc == -1)
        return NULL;
    Instruction i = p->code[pc];
    OpCode op = GET_OPCODE(i);
    switch (op) {
    case OP_MOVE: {
        int b = GETARG_B(i);
        // A move from a lower register takes the name that register b had at that instruction.
        // Because pc only decreases, the recursion ends.
        if (b < GETARG_A(i))
            return getobjname(L, p, pc, b, name);
        break;
    }
    case OP_GETTABUP:
    case OP_GETTABLE: {
        int t = GETARG_B(i);
        /* a field of _ENV is a global */
        const char *vn = (op == OP_GETTABLE) ? luaF_getlocalname(p, t + 1, pc) : upvalname(p, t);
        kname(L, p, pc, GETARG_C(i), name);
        return (vn && strcmp(vn, LUA_ENV) == 0) ? "global" : "field";
    }
    case OP_GETUPVAL:
        *name = upvalname(p, GETARG_B(i));
        return "upvalue";
    case OP_LOADK:
    case OP_LOADKX: {
        // OP_LOADKX takes its constant index from the Ax field of the instruction that follows it.
        int b = (op == OP_LOADK) ? GETARG_Bx(i) : GETARG_Ax(p->code[pc + 1]);
        if (ttisstring(&p->k[b])) {
            *name = svalue(&p->k[b]);
            return "constant";
        }
        break;
    }
    case OP_SELF:
        // OP_SELF looks up the method named by key C.
        kname(L, p, pc, GETARG_C(i), name);
        return "method";
    default:
        break;
    }
    return NULL;
}

/* the name of the function that Lua call ci is calling, from its instruction */
static const char *getfuncname(lua_State *L, CallInfo *ci, const char **name)
{
    TMS tm;
    Proto *p = clLvalue(luaG_funcslot(L, ci))->p;
    int pc = currentpc(L, ci);
    Instruction i = p->code[pc];
    OpCode op = GET_OPCODE(i);
    switch (op) {
    case OP_CALL:
    case OP_TAILCALL:
        // The function being called sits in register A of the call instruction.
        return getobjname(L, p, pc, GETARG_A(i), name);
    case OP_TFORCALL:
        *name = "for iterator";
        return "for iterator";
    case OP_SELF:
    case OP_GETTABUP:
    case OP_GETTABLE:
        tm = TM_INDEX;
        break;
    case OP_SETTABUP:
    case OP_SETTABLE:
        tm = TM_NEWINDEX;
        break;
    case OP_EQ:
        tm = TM_EQ;
        break;
    case OP_LT:
        tm = TM_LT;
        break;
    case OP_LE:
        tm = TM_LE;
        break;
    case OP_LEN:
        tm = TM_LEN;
        break;
    case OP_CONCAT:
        tm = TM_CONCAT;
        break;
    default:
        /* the arithmetic opcodes run in the order of their events */
        if (op >= OP_ADD && op <= OP_UNM) {
            tm = cast(TMS, TM_ADD + (op - OP_ADD));
            break;
        }
        return NULL;
    }
    *name = getstr(G(L)->tmname[tm]);
    return "metamethod";
}

static int auxgetinfo(lua_State *L, const char *what, lua_Debug *ar, Closure *f, CallInfo *ci)
{
    int status = 1;
    for (; *what; what++) {
        switch (*what) {
        case 'S':
            funcinfo(ar, f);
            break;
        case 'l':
            // A C function or a function with no active call has no current line, which is
            // reported as -1.
            ar->currentline = (ci && isLua(ci)) ? currentline(L, ci) : -1;
            break;
        case 'u':
            ar->nups = (f == NULL) ? 0 : f->c.nupvalues;
            if (f == NULL || f->c.tt == LUA_TCCL) {
                // A C function is reported as vararg with no fixed parameters.
                ar->isvararg = 1;
                ar->nparams = 0;
            } else {
                ar->isvararg = f->l.p->is_vararg;
                ar->nparams = f->l.p->numparams;
            }
            break;
        case 't':
            // With no call, the tail-call flag is 0.
            ar->istailcall = (ci) ? ci->callstatus & CIST_TAIL : 0;
            break;
        case 'n':
            /* a tail call leaves no caller to take the name from */
            if (ci && !(ci->callstatus & CIST_TAIL) && isLua(ci->previous))
                ar->namewhat = getfuncname(L, ci->previous, &ar->name);
            else
                ar->namewhat = NULL;
            if (ar->namewhat == NULL) {
                ar->namewhat = "";
                ar->name = NULL;
            }
            break;
        case 'L':
        // 'f' and 'L' push values and are handled by lua_getinfo after this loop.
        case 'f': /* done by the caller */
            break;
        default:
            // An unknown option makes the result 0, but the remaining options are still filled in.
            status = 0;
        }
    }
    return status;
}

int lua_getinfo(lua_State *L, const char *what, lua_Debug *ar)
{
    CallInfo *ci;
    StkId func;
    // With '>', the function is popped from the top and there is no call, so 'l', 't' and 'n' give
    // no call details.
    if (*what == '>') { /* a function on the top, not an active call */
        ci = NULL;
        func = L->top - 1;
        what++;
        L->top--;
    } else {
        ci = ar->i_ci;
        func = luaG_funcslot(L, ci);
    }
    Closure *cl = ttisclosure(func) ? clvalue(func) : NULL;
    int status = auxgetinfo(L, what, ar, cl, ci);
    // 'f' pushes the function first, and 'L' then pushes its line table or nil above it.
    if (strchr(what, 'f')) {
        setobjs2s(L, L->top, func);
        incr_top(L);
    }
    if (strchr(what, 'L'))
        collectvalidlines(L, cl);
    return status;
}

/*
** Errors
*/

static const char *getupvalname(lua_State *L, CallInfo *ci, const TValue *o, const char **name)
{
    LClosure *c = clLvalue(luaG_funcslot(L, ci));
    for (int i = 0; i < c->nupvalues; i++) {
        // The upvalue is found by comparing the address of the value with each upvalue's value
        // pointer.
        if (c->upvals[i]->v == o) {
            *name = upvalname(c->p, i);
            return "upvalue";
        }
    }
    return NULL;
}

static int isinstack(CallInfo *ci, const TValue *o)
{
    // The value counts as in the frame only if its address lies between base and ci->top.
    for (StkId p = ci->u.l.base; p < ci->top; p++) {
        if (o == p)
            return 1;
    }
    return 0;
}

l_noret luaG_typeerror(lua_State *L, const TValue *o, const char *op)
{
    CallInfo *ci = L->ci;
    const char *name = NULL;
    const char *kind = NULL;
    const char *t = objtypename(o);
    if (isLua(ci)) {
        kind = getupvalname(L, ci, o, &name);
        if (!kind && isinstack(ci, o))
            kind =
                getobjname(L, ci_func(ci)->p, currentpc(L, ci), cast_int(o - ci->u.l.base), &name);
    }
    if (kind)
        luaG_runerror(L, "attempt to %s %s " LUA_QS " (a %s value)", op, kind, name, t);
    luaG_runerror(L, "attempt to %s a %s value", op, t);
}

int32_t get_zorbel_line(int line)
{
    int tab = 0;
    // The line comes from the first result of find_tab_line and is shifted left 16 bits as a
    // uint32_t, the same shift used for the keys in collectvalidlines. The tab output is dropped.
    return (int32_t)((uint32_t)zb_hooks.find_tab_line(line, &tab) << 16);
}

int32_t get_zorbel_tab(int line)
{
    int tab = 0;
    // Only the tab output of find_tab_line is used, shifted left 16 bits in the same way.
    zb_hooks.find_tab_line(line, &tab);
    return (int32_t)((uint32_t)tab << 16);
}

l_noret luaG_concaterror(lua_State *L, const TValue *p1, const TValue *p2)
{
    if (ttisstring(p1) || ttisnumber(p1))
        p1 = p2; /* the first operand is not the culprit */
    luaG_typeerror(L, p1, "concatenate");
}

l_noret luaG_aritherror(lua_State *L, const TValue *p1, const TValue *p2)
{
    TValue temp;
    if (luaV_tonumber(p1, &temp) == NULL)
        p2 = p1; /* the first operand is the wrong one */
    luaG_typeerror(L, p2, "perform arithmetic on");
}

l_noret luaG_ordererror(lua_State *L, const TValue *p1, const TValue *p2)
{
    const char *t1 = objtypename(p1);
    const char *t2 = objtypename(p2);
    // This compares the pointers returned by objtypename, not the text of the type names.
    if (t1 == t2)
        luaG_runerror(L, "attempt to compare two %s values", t1);
    else
        luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}

/* calls the message handler, when there is one, on the message on the top */
l_noret luaG_errormsg(lua_State *L)
{
    // An errfunc of 0 means there is no handler. Otherwise errfunc is a stack offset.
    if (L->errfunc != 0) {
        StkId errfunc = restorestack(L, L->errfunc);
        // A handler that is not a function raises LUA_ERRERR instead of running.
        if (!ttisfunction(errfunc))
            luaD_throw(L, LUA_ERRERR);
        // The message moves up one slot and the handler goes below it. The handler is called with
        // the message and returns one value, which replaces both.
        setobjs2s(L, L->top, L->top - 1);
        setobjs2s(L, L->top - 1, errfunc);
        incr_top(L);
        luaD_call(L, L->top - 2, 1, 0);
    }
    // The error is thrown as LUA_ERRRUN whether or not a handler ran.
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
    // Only a Lua call has a current line to record.
    if (ci != NULL && isLua(ci))
        zorbel_runtime_line = currentline(L, ci);
    // luaG_errormsg throws, so this function never returns.
    luaG_errormsg(L);
}
