/*
** The interpreter. Before every dispatched instruction the loop checks the
** CPU budget and the superyield request and charges the instruction's
** cycles; when the check fires, the running thread yields the way a debug
** hook yields, and the same instruction runs first when it is resumed.
*/
#include "lvm.h"

#include <string.h>

#include "lbudget.h"
#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lhooks.h"
#include "lnumber.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lzbmath.h"

/* metamethod links followed at most by gettable and settable */
#define MAXTAGLOOP 100

const TValue *luaV_tonumber(const TValue *obj, TValue *n)
{
    lua_Number num;
    if (ttisnumber(obj))
        return obj;
    if (ttisstring(obj) && luaO_str2d(svalue(obj), tsvalue(obj)->len, &num)) {
        setnvalue(n, num);
        return n;
    }
    return NULL;
}

int luaV_tostring(lua_State *L, StkId obj)
{
    if (!ttisnumber(obj))
        return 0;
    char s[ZB_NUMBER_BUFSIZE];
    int l = zorbel_fixed_to_string(s, nvalue(obj));
    setsvalue2s(L, obj, luaS_newlstr(L, s, (size_t)l));
    return 1;
}

/* calls metamethod f(p1, p2) with one result into p3, or f(p1, p2, p3) */
static void callTM(lua_State *L, const TValue *f, const TValue *p1, const TValue *p2, TValue *p3,
                   int hasres)
{
    ptrdiff_t result = savestack(L, p3);
    setobj2s(L, L->top++, f);
    setobj2s(L, L->top++, p1);
    setobj2s(L, L->top++, p2);
    if (!hasres)
        setobj2s(L, L->top++, p3);
    /* a metamethod may yield only when a script function called it */
    luaD_call(L, L->top - (4 - hasres), hasres, isLua(L->ci));
    if (hasres) {
        p3 = restorestack(L, result);
        setobjs2s(L, p3, --L->top);
    }
}

/*
** The interpreter's case bodies settle the commonest reads and stores
** inline: a table, a short string key or an index inside the array part,
** and for a read a value there or a metatable known to have no "__index"
** (the flags only ever say "absent", so an unknown flag sends the read the
** long way, which asks the metatable and sets the flag). Otherwise 'slot'
** is what the look-up gave, or NULL when there was none, and finishget or
** finishset goes on from there.
*/
static inline int fastget(const TValue *t, const TValue *key, const TValue **slot)
{
    *slot = NULL;
    if (!ttistable(t))
        return 0;
    Table *h = hvalue(t);
    const TValue *res = luaH_fastslot(h, key);
    if (res == NULL)
        return 0;
    *slot = res;
    if (!ttisnil(res))
        return 1;
    Table *mt = h->metatable;
    return mt == NULL || (mt->flags & (1u << TM_INDEX));
}

/* only a store into an entry that is there: a new key may rehash and a
   missing one may go to "__newindex" */
static inline int fastset(const TValue *t, const TValue *key, TValue **slot)
{
    *slot = NULL;
    if (!ttistable(t))
        return 0;
    *slot = cast(TValue *, luaH_fastslot(hvalue(t), key));
    return *slot != NULL && !ttisnil(*slot);
}

#define storeslot(L, h, slot, val)                                                                 \
    {                                                                                              \
        setobj2t(L, slot, val);                                                                    \
        invalidateTMcache(h);                                                                      \
        luaC_barrierback(L, obj2gco(h), val);                                                      \
    }

static void finishget(lua_State *L, const TValue *t, TValue *key, StkId val, const TValue *slot)
{
    for (int loop = 0; loop < MAXTAGLOOP; loop++) {
        const TValue *tm;
        if (ttistable(t)) {
            Table *h = hvalue(t);
            if (slot == NULL)
                slot = luaH_fastget(h, key);
            if (!ttisnil(slot) || (tm = fasttm(L, h->metatable, TM_INDEX)) == NULL) {
                setobj2s(L, val, slot);
                return;
            }
        } else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_INDEX))) {
            luaG_typeerror(L, t, "index");
        }
        if (ttisfunction(tm)) {
            callTM(L, tm, t, key, val, 1);
            return;
        }
        t = tm; /* index the metamethod in turn */
        slot = NULL;
    }
    luaG_runerror(L, "loop in gettable");
}

void luaV_gettable(lua_State *L, const TValue *t, TValue *key, StkId val)
{
    finishget(L, t, key, val, NULL);
}

static void finishset(lua_State *L, const TValue *t, TValue *key, StkId val, TValue *slot)
{
    for (int loop = 0; loop < MAXTAGLOOP; loop++) {
        const TValue *tm;
        if (ttistable(t)) {
            Table *h = hvalue(t);
            if (slot == NULL)
                slot = cast(TValue *, luaH_fastget(h, key));
            /* an existing entry is simply stored into; a missing one only
               when there is no "__newindex" */
            if (!ttisnil(slot) ||
                ((tm = fasttm(L, h->metatable, TM_NEWINDEX)) == NULL &&
                 (slot != luaO_nilobject || (slot = luaH_newkey(L, h, key), 1)))) {
                storeslot(L, h, slot, val);
                return;
            }
        } else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_NEWINDEX))) {
            luaG_typeerror(L, t, "index");
        }
        if (ttisfunction(tm)) {
            callTM(L, tm, t, key, val, 0);
            return;
        }
        t = tm;
        slot = NULL;
    }
    luaG_runerror(L, "loop in settable");
}

void luaV_settable(lua_State *L, const TValue *t, TValue *key, StkId val)
{
    finishset(L, t, key, val, NULL);
}

static int call_binTM(lua_State *L, const TValue *p1, const TValue *p2, StkId res, TMS event)
{
    const TValue *tm = luaT_gettmbyobj(L, p1, event);
    if (ttisnil(tm))
        tm = luaT_gettmbyobj(L, p2, event);
    if (ttisnil(tm))
        return 0;
    callTM(L, tm, p1, p2, res, 1);
    return 1;
}

/* the "__eq" of two metatables when both give the same one */
static const TValue *get_equalTM(lua_State *L, Table *mt1, Table *mt2, TMS event)
{
    const TValue *tm1 = fasttm(L, mt1, event);
    if (tm1 == NULL)
        return NULL;
    if (mt1 == mt2)
        return tm1;
    const TValue *tm2 = fasttm(L, mt2, event);
    if (tm2 == NULL)
        return NULL;
    if (luaV_rawequalobj(tm1, tm2))
        return tm1;
    return NULL;
}

/* 1 or 0 from the order metamethod, -1 when there is none */
static int call_orderTM(lua_State *L, const TValue *p1, const TValue *p2, TMS event)
{
    if (!call_binTM(L, p1, p2, L->top, event))
        return -1;
    return !l_isfalse(L->top);
}

/* compares strings with strcoll, segment by segment across embedded NULs */
static int l_strcmp(const TString *ls, const TString *rs)
{
    const char *l = getstr(ls);
    size_t ll = ls->tsv.len;
    const char *r = getstr(rs);
    size_t lr = rs->tsv.len;
    for (;;) {
        int temp = strcoll(l, r);
        if (temp != 0)
            return temp;
        size_t len = strlen(l); /* both are equal up to this NUL */
        if (len == lr)
            return (len == ll) ? 0 : 1;
        if (len == ll)
            return -1;
        len++;
        l += len;
        ll -= len;
        r += len;
        lr -= len;
    }
}

int luaV_lessthan(lua_State *L, const TValue *l, const TValue *r)
{
    int res;
    if (ttisnumber(l) && ttisnumber(r))
        return nvalue(l) < nvalue(r);
    if (ttisstring(l) && ttisstring(r))
        return l_strcmp(rawtsvalue(l), rawtsvalue(r)) < 0;
    if ((res = call_orderTM(L, l, r, TM_LT)) < 0)
        luaG_ordererror(L, l, r);
    return res;
}

int luaV_lessequal(lua_State *L, const TValue *l, const TValue *r)
{
    int res;
    if (ttisnumber(l) && ttisnumber(r))
        return nvalue(l) <= nvalue(r);
    if (ttisstring(l) && ttisstring(r))
        return l_strcmp(rawtsvalue(l), rawtsvalue(r)) <= 0;
    if ((res = call_orderTM(L, l, r, TM_LE)) >= 0)
        return res;
    if ((res = call_orderTM(L, r, l, TM_LT)) < 0) /* a <= b as not (b < a) */
        luaG_ordererror(L, l, r);
    return !res;
}

int luaV_equalobj_(lua_State *L, const TValue *t1, const TValue *t2)
{
    const TValue *tm;
    lua_assert(ttisequal(t1, t2));
    switch (ttype(t1)) {
    case LUA_TNIL:
        return 1;
    case LUA_TNUMBER:
        return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN:
        return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA:
        return pvalue(t1) == pvalue(t2);
    case LUA_TLCF:
        return fvalue(t1) == fvalue(t2);
    case LUA_TSHRSTR:
        return eqshrstr(rawtsvalue(t1), rawtsvalue(t2));
    case LUA_TLNGSTR:
        return luaS_eqlngstr(rawtsvalue(t1), rawtsvalue(t2));
    case LUA_TUSERDATA:
        if (uvalue(t1) == uvalue(t2))
            return 1;
        if (L == NULL)
            return 0;
        tm = get_equalTM(L, uvalue(t1)->metatable, uvalue(t2)->metatable, TM_EQ);
        break;
    case LUA_TTABLE:
        if (hvalue(t1) == hvalue(t2))
            return 1;
        if (L == NULL)
            return 0;
        tm = get_equalTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
        break;
    default:
        lua_assert(iscollectable(t1));
        return gcvalue(t1) == gcvalue(t2);
    }
    if (tm == NULL)
        return 0;
    callTM(L, tm, t1, t2, L->top, 1);
    return !l_isfalse(L->top);
}

void luaV_concat(lua_State *L, int total)
{
    lua_assert(total >= 2);
    do {
        StkId top = L->top;
        int n = 2; /* values joined in this pass */
        if (!(ttisstring(top - 2) || ttisnumber(top - 2)) || !tostring(L, top - 1)) {
            if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT))
                luaG_concaterror(L, top - 2, top - 1);
        } else if (tsvalue(top - 1)->len == 0) {
            (void)tostring(L, top - 2);
        } else if (ttisstring(top - 2) && tsvalue(top - 2)->len == 0) {
            setobjs2s(L, top - 2, top - 1);
        } else {
            /* as many strings (or numbers) as there are, in one go */
            size_t tl = tsvalue(top - 1)->len;
            int i;
            for (i = 1; i < total && tostring(L, top - i - 1); i++) {
                size_t l = tsvalue(top - i - 1)->len;
                if (l >= MAX_SIZET - tl)
                    luaG_runerror(L, "string length overflow");
                tl += l;
            }
            char *buffer = luaZ_openspace(L, &G(L)->buff, tl);
            tl = 0;
            n = i;
            do {
                size_t l = tsvalue(top - i)->len;
                memcpy(buffer + tl, svalue(top - i), l);
                tl += l;
            } while (--i > 0);
            setsvalue2s(L, top - n, luaS_newlstr(L, buffer, tl));
        }
        total -= n - 1;
        L->top -= n - 1;
    } while (total > 1);
}

void luaV_objlen(lua_State *L, StkId ra, const TValue *rb)
{
    const TValue *tm;
    switch (ttypenv(rb)) {
    case LUA_TTABLE: {
        Table *h = hvalue(rb);
        tm = fasttm(L, h->metatable, TM_LEN);
        if (tm)
            break;
        setnvalue(ra, (lua_Number)((lu_int32)luaH_getn(h) << 16));
        return;
    }
    case LUA_TSTRING: /* 40000 bytes and more come out negative */
        setnvalue(ra, (lua_Number)((lu_int32)tsvalue(rb)->len << 16));
        return;
    default:
        tm = luaT_gettmbyobj(L, rb, TM_LEN);
        if (ttisnil(tm))
            luaG_typeerror(L, rb, "get length of");
        break;
    }
    callTM(L, tm, rb, rb, ra, 1);
}

/* the arithmetic events run in the order of the operation codes */
static_assert(TM_POW - TM_ADD == LUA_OPPOW && TM_IDIV - TM_ADD == LUA_OPIDIV &&
                  TM_PEEK - TM_ADD == LUA_OPPEEK && TM_UNM - TM_ADD == LUA_OPUNM,
              "arithmetic events and operation codes in one order");

void luaV_arith(lua_State *L, StkId ra, const TValue *rb, const TValue *rc, TMS op)
{
    TValue tempb, tempc;
    const TValue *b, *c;
    if ((b = luaV_tonumber(rb, &tempb)) != NULL && (c = luaV_tonumber(rc, &tempc)) != NULL) {
        setnvalue(ra, luaO_arith(op - TM_ADD, nvalue(b), nvalue(c)));
    } else if (!call_binTM(L, rb, rc, ra, op)) {
        luaG_aritherror(L, rb, rc);
    }
}

/* the cached closure of p when its upvalues are the ones wanted now */
static Closure *getcached(Proto *p, UpVal **encup, StkId base)
{
    Closure *c = p->cache;
    if (c != NULL) {
        int nup = p->sizeupvalues;
        Upvaldesc *uv = p->upvalues;
        for (int i = 0; i < nup; i++) {
            TValue *v = uv[i].instack ? base + uv[i].idx : encup[uv[i].idx]->v;
            if (c->l.upvals[i]->v != v)
                return NULL;
        }
    }
    return c;
}

static void pushclosure(lua_State *L, Proto *p, UpVal **encup, StkId base, StkId ra)
{
    int nup = p->sizeupvalues;
    Upvaldesc *uv = p->upvalues;
    Closure *ncl = luaF_newLclosure(L, nup);
    ncl->l.p = p;
    setclLvalue(L, ra, ncl); /* anchored before the upvalues are made */
    for (int i = 0; i < nup; i++) {
        if (uv[i].instack)
            ncl->l.upvals[i] = luaF_findupval(L, base + uv[i].idx);
        else
            ncl->l.upvals[i] = encup[uv[i].idx];
    }
    luaC_barrierproto(L, p, ncl);
    p->cache = ncl;
}

/* the register or constant that operand x names */
static inline TValue *rkvalue(TValue *k, StkId base, int x)
{
    return ISK(x) ? k + INDEXK(x) : base + x;
}

void luaV_finishOp(lua_State *L)
{
    CallInfo *ci = L->ci;
    StkId base = ci->u.l.base;
    TValue *k = clLvalue(ci->func)->p->k;
    Instruction inst = *(ci->u.l.savedpc - 1); /* the interrupted instruction */
    OpCode op = GET_OPCODE(inst);
    if ((op >= OP_ADD && op <= OP_UNM) || op == OP_LEN || op == OP_GETTABUP || op == OP_GETTABLE ||
        op == OP_SELF) {
        setobjs2s(L, base + GETARG_A(inst), --L->top);
        return;
    }
    switch (op) {
    case OP_LE:
    case OP_LT:
    case OP_EQ: {
        int res = !l_isfalse(L->top - 1);
        L->top--;
        /* "<=" answered through "__lt" was asked the other way round */
        if (op == OP_LE && ttisnil(luaT_gettmbyobj(L, rkvalue(k, base, GETARG_B(inst)), TM_LE)))
            res = !res;
        lua_assert(GET_OPCODE(*ci->u.l.savedpc) == OP_JMP);
        if (res != GETARG_A(inst))
            ci->u.l.savedpc++; /* skip the jump */
        break;
    }
    case OP_CONCAT: {
        StkId top = L->top - 1; /* the top when the metamethod was called */
        int b = GETARG_B(inst);
        int total = cast_int(top - 1 - (base + b)); /* still to join */
        setobj2s(L, top - 2, top);
        if (total > 1) {
            L->top = top - 1;
            luaV_concat(L, total); /* may yield again */
        }
        setobj2s(L, ci->u.l.base + GETARG_A(inst), L->top - 1);
        L->top = ci->top;
        break;
    }
    case OP_TFORCALL:
        lua_assert(GET_OPCODE(*ci->u.l.savedpc) == OP_TFORLOOP);
        L->top = ci->top;
        break;
    case OP_CALL:
        if (GETARG_C(inst) - 1 >= 0) /* a fixed number of results */
            L->top = ci->top;
        break;
    default:
        break;
    }
}

int lua_cpu_interrupted(lua_State *co)
{
    /* only the budget check yields from a script call; a genuine yield comes
       from a native function */
    return co->status == LUA_YIELD && isLua(co->ci);
}

/*
** Yields the thread at the instruction just fetched, the way a yielding
** debug hook does: the counter steps back so that the instruction is fetched
** again on resume, and the call is marked so that it then runs unchecked.
*/
static l_noret budget_yield(lua_State *L, CallInfo *ci)
{
    lua_yieldk(L, 0, 0, NULL); /* raises the error when the thread cannot yield */
    L->oldpc = ci->u.l.savedpc;
    ci->u.l.savedpc--;
    ci->callstatus |= CIST_HOOKYIELD;
    ci->func = L->top - 1; /* keeps every register */
    luaD_throw(L, LUA_YIELD);
}

/* register A: its field, already shifted to a byte offset, masked and added */
static_assert(sizeof(TValue) == 16 && POS_A >= 4 && SIZE_A == 8 && SIZE_B == 9 && SIZE_C == 9,
              "RA and RKfield scale a field by a shift");
#define RA(i) ((StkId)((char *)base + (((i) >> (POS_A - 4)) & (MAXARG_A << 4))))
#define RB(i) (base + GETARG_B(i))
#define RC(i) (base + GETARG_C(i))
/* a register operand is below BITRK, so the field's low eight bits index
   the registers or the constants alike: one offset, then the array */
#define RKfield(i, pos)                                                                            \
    ((TValue *)((char *)(((i) & ((Instruction)BITRK << (pos))) ? k : base) +                       \
                (((i) >> ((pos)-4)) & 0xff0)))
#define RKB(i) RKfield(i, POS_B)
#define RKC(i) RKfield(i, POS_C)

/* a jump, closing upvalues from register A - 1 when A is set */
#define dojump(ci, i, e)                                                                           \
    {                                                                                              \
        int a = GETARG_A(i);                                                                       \
        if (a > 0)                                                                                 \
            luaF_close(L, ci->u.l.base + a - 1);                                                   \
        pc += GETARG_sBx(i) + e;                                                                   \
    }

/* the jump that follows a test runs at once: never dispatched, never charged */
#define donextjump(ci)                                                                             \
    {                                                                                              \
        i = *pc;                                                                                   \
        dojump(ci, i, 1);                                                                          \
    }

/* the loop keeps the program counter in a local; the call record gets it
   before anything that may read it: a call out that can raise an error,
   collect, allocate, call a script or native function, or yield */
#define savepc() (ci->u.l.savedpc = pc)

/* runs x, which may read the program counter and reallocate the stack */
#define Protect(x)                                                                                 \
    {                                                                                              \
        savepc();                                                                                  \
        {                                                                                          \
            x;                                                                                     \
        };                                                                                         \
        base = ci->u.l.base;                                                                       \
    }

#define checkGC(L, c)                                                                              \
    Protect(luaC_condGC(L, {                                                                       \
        L->top = (c); /* the live registers */                                                     \
        luaC_step(L);                                                                              \
        L->top = ci->top;                                                                          \
    }))

/* arithmetic on two numbers inline, anything else through luaV_arith */
#define arith_op(op, tm)                                                                           \
    {                                                                                              \
        TValue *rb = RKB(i);                                                                       \
        TValue *rc = RKC(i);                                                                       \
        if (ttisnumber(rb) && ttisnumber(rc)) {                                                    \
            lua_Number nb = nvalue(rb), nc = nvalue(rc);                                           \
            setnvalue(ra, op);                                                                     \
        } else {                                                                                   \
            Protect(luaV_arith(L, ra, rb, rc, tm));                                                \
        }                                                                                          \
    }

/* the console's unary opcodes read B from a register and C (the constant 0)
   like a second operand */
#define unary_op(op, tm)                                                                           \
    {                                                                                              \
        TValue *rb = RB(i);                                                                        \
        TValue *rc = RKC(i);                                                                       \
        if (ttisnumber(rb) && ttisnumber(rc)) {                                                    \
            lua_Number nb = nvalue(rb);                                                            \
            setnvalue(ra, op);                                                                     \
        } else {                                                                                   \
            Protect(luaV_arith(L, ra, rb, rc, tm));                                                \
        }                                                                                          \
    }

#define WRAP(x) ((lua_Number)(x))

/* ra = t[k], inline when the slot is found and needs no metamethod */
#define gettable_op(t, k)                                                                          \
    {                                                                                              \
        const TValue *slot;                                                                        \
        if (fastget(t, k, &slot)) {                                                                \
            setobj2s(L, ra, slot);                                                                 \
        } else {                                                                                   \
            Protect(finishget(L, t, k, ra, slot));                                                 \
        }                                                                                          \
    }

/* t[k] = v, inline when the slot exists and needs no metamethod */
#define settable_op(t, k, v)                                                                       \
    {                                                                                              \
        TValue *slot;                                                                              \
        if (fastset(t, k, &slot)) {                                                                \
            storeslot(L, hvalue(t), slot, v);                                                      \
        } else {                                                                                   \
            Protect(finishset(L, t, k, v, slot));                                                  \
        }                                                                                          \
    }

/* the check fired on the one bound: yields before the instruction just
   fetched unless the thread was resumed onto it; a bound that fired short of
   the true limit (a request cleared by hand, the largest maximum) is brought
   up to date instead */
#if defined(__GNUC__)
#define vm_unlikely(x) __builtin_expect((x) != 0, 0)
#define vm_cold        __attribute__((noinline, cold))
#else
#define vm_unlikely(x) (x)
#define vm_cold
#endif

static vm_cold void budget_check(lua_State *L, CallInfo *ci, const Instruction *pc)
{
    ci->u.l.savedpc = pc;
    if (cpu_superyield == 0 && cpu_cycles_slice <= cpu_cycles_slice_max) {
        lua_cpu_refresh_check_limit();
        return;
    }
    cpu_superyielded_coresume = 1;
    if (ci->callstatus & CIST_HOOKYIELD) /* resumed here: this one runs */
        ci->callstatus &= ~CIST_HOOKYIELD;
    else
        budget_yield(L, ci);
}

/* fetches the next instruction: the check uses the counts before this
   instruction's charge; when it fires the thread yields before running it.
   The charge is made where the opcode's code begins (vmlabel), where the
   cost is a constant, on the count the check read */
#define vmfetch()                                                                                  \
    {                                                                                              \
        i = *(pc++);                                                                               \
        slice = cpu_cycles_slice;                                                                  \
        if (vm_unlikely(slice >= cpu_cycles_check_limit))                                          \
            budget_check(L, ci, pc);                                                               \
        ra = RA(i);                                                                                \
    }

#define vmcharge(op) cpu_cycles_slice = slice + luaP_opcosts[op]

/* where the compiler has labels as values, every opcode ends with its own
   fetch and indirect jump, which the processor predicts far better than the
   one shared jump of the switch; the switch stays for compilers without */
#if defined(__GNUC__)
#define ZB_COMPUTED_GOTO 1
#define vmlabel(op)      L_##op : vmcharge(op)
#define vmbreak                                                                                    \
    vmfetch();                                                                                     \
    goto *disptab[GET_OPCODE(i)]
#else
#define ZB_COMPUTED_GOTO 0
#define vmlabel(op)      vmcharge(op)
#define vmbreak          break
#endif

void luaV_execute(lua_State *L)
{
    CallInfo *ci = L->ci;
    LClosure *cl;
    TValue *k;
    StkId base;
    const Instruction *pc;
    int32_t slice = 0; /* the count the last check saw, which the charge adds to */
newframe:
    lua_assert(ci == L->ci);
    cl = clLvalue(ci->func);
    k = cl->p->k;
    base = ci->u.l.base;
    pc = ci->u.l.savedpc;
#if ZB_COMPUTED_GOTO
    /* in the order of the opcodes */
    static const void *const disptab[] = {
        &&L_OP_MOVE,     &&L_OP_LOADK,    &&L_OP_LOADKX,   &&L_OP_LOADBOOL, &&L_OP_LOADNIL,
        &&L_OP_GETUPVAL, &&L_OP_GETTABUP, &&L_OP_GETTABLE, &&L_OP_SETTABUP, &&L_OP_SETUPVAL,
        &&L_OP_SETTABLE, &&L_OP_NEWTABLE, &&L_OP_SELF,     &&L_OP_ADD,      &&L_OP_SUB,
        &&L_OP_MUL,      &&L_OP_DIV,      &&L_OP_MOD,      &&L_OP_POW,      &&L_OP_ZBBAND,
        &&L_OP_ZBBOR,    &&L_OP_ZBBXOR,   &&L_OP_ZBSHL,    &&L_OP_ZBSHR,    &&L_OP_ZBLSHR,
        &&L_OP_ZBROTL,   &&L_OP_ZBROTR,   &&L_OP_ZBBNOT,   &&L_OP_IDIV,     &&L_OP_PEEK,
        &&L_OP_PEEK2,    &&L_OP_PEEK4,    &&L_OP_UNM,      &&L_OP_NOT,      &&L_OP_LEN,
        &&L_OP_CONCAT,   &&L_OP_JMP,      &&L_OP_EQ,       &&L_OP_LT,       &&L_OP_LE,
        &&L_OP_TEST,     &&L_OP_TESTSET,  &&L_OP_CALL,     &&L_OP_TAILCALL, &&L_OP_RETURN,
        &&L_OP_FORLOOP,  &&L_OP_FORPREP,  &&L_OP_TFORCALL, &&L_OP_TFORLOOP, &&L_OP_SETLIST,
        &&L_OP_CLOSURE,  &&L_OP_VARARG,   &&L_OP_EXTRAARG,
    };
    static_assert(sizeof disptab / sizeof disptab[0] == NUM_OPCODES, "one entry per opcode");
#endif
    for (;;) {
        Instruction i;
        StkId ra;
        vmfetch();
#if ZB_COMPUTED_GOTO
        goto *disptab[GET_OPCODE(i)]; /* a frame's first instruction too */
#endif
        switch (GET_OPCODE(i)) {
        case OP_MOVE:
            vmlabel(OP_MOVE);
            setobjs2s(L, ra, RB(i));
            vmbreak;
        case OP_LOADK:
            vmlabel(OP_LOADK);
            setobj2s(L, ra, k + GETARG_Bx(i));
            vmbreak;
        case OP_LOADKX: {
            vmlabel(OP_LOADKX);
            lua_assert(GET_OPCODE(*pc) == OP_EXTRAARG);
            TValue *rb = k + GETARG_Ax(*pc++);
            setobj2s(L, ra, rb);
            vmbreak;
        }
        case OP_LOADBOOL:
            vmlabel(OP_LOADBOOL);
            setbvalue(ra, GETARG_B(i));
            if (GETARG_C(i))
                pc++;
            vmbreak;
        case OP_LOADNIL: {
            vmlabel(OP_LOADNIL);
            int b = GETARG_B(i);
            do {
                setnilvalue(ra++);
            } while (b--);
            vmbreak;
        }
        case OP_GETUPVAL:
            vmlabel(OP_GETUPVAL);
            setobj2s(L, ra, cl->upvals[GETARG_B(i)]->v);
            vmbreak;
        case OP_GETTABUP: {
            vmlabel(OP_GETTABUP);
            const TValue *t = cl->upvals[GETARG_B(i)]->v;
            TValue *rc = RKC(i);
            gettable_op(t, rc);
            vmbreak;
        }
        case OP_GETTABLE: {
            vmlabel(OP_GETTABLE);
            TValue *rb = RB(i);
            TValue *rc = RKC(i);
            gettable_op(rb, rc);
            vmbreak;
        }
        case OP_SETTABUP: {
            vmlabel(OP_SETTABUP);
            const TValue *t = cl->upvals[GETARG_A(i)]->v;
            TValue *rb = RKB(i);
            TValue *rc = RKC(i);
            settable_op(t, rb, rc);
            vmbreak;
        }
        case OP_SETUPVAL: {
            vmlabel(OP_SETUPVAL);
            UpVal *uv = cl->upvals[GETARG_B(i)];
            setobj(L, uv->v, ra);
            luaC_barrier(L, uv, ra);
            vmbreak;
        }
        case OP_SETTABLE: {
            vmlabel(OP_SETTABLE);
            TValue *rb = RKB(i);
            TValue *rc = RKC(i);
            settable_op(ra, rb, rc);
            vmbreak;
        }
        case OP_NEWTABLE: {
            vmlabel(OP_NEWTABLE);
            savepc();
            int b = GETARG_B(i);
            int c = GETARG_C(i);
            Table *t = luaH_new(L);
            sethvalue(L, ra, t);
            if (b != 0 || c != 0)
                luaH_resize(L, t, luaO_fb2int(b), luaO_fb2int(c));
            checkGC(L, ra + 1);
            vmbreak;
        }
        case OP_SELF: {
            vmlabel(OP_SELF);
            StkId rb = RB(i);
            TValue *rc = RKC(i);
            setobjs2s(L, ra + 1, rb);
            gettable_op(rb, rc);
            vmbreak;
        }
        case OP_ADD:
            vmlabel(OP_ADD);
            arith_op(WRAP((lu_int32)nb + (lu_int32)nc), TM_ADD);
            vmbreak;
        case OP_SUB:
            vmlabel(OP_SUB);
            arith_op(WRAP((lu_int32)nb - (lu_int32)nc), TM_SUB);
            vmbreak;
        case OP_MUL:
            vmlabel(OP_MUL);
            arith_op(zb_fmul(nb, nc), TM_MUL);
            vmbreak;
        case OP_DIV:
            vmlabel(OP_DIV);
            arith_op(zb_fdiv(nb, nc), TM_DIV);
            vmbreak;
        case OP_MOD:
            vmlabel(OP_MOD);
            arith_op(zb_fmod(nb, nc), TM_MOD);
            vmbreak;
        case OP_POW:
            vmlabel(OP_POW);
            arith_op(zb_fpow(nb, nc), TM_POW);
            vmbreak;
        case OP_ZBBAND:
            vmlabel(OP_ZBBAND);
            arith_op(nb & nc, TM_AND);
            vmbreak;
        case OP_ZBBOR:
            vmlabel(OP_ZBBOR);
            arith_op(nb | nc, TM_OR);
            vmbreak;
        case OP_ZBBXOR:
            vmlabel(OP_ZBBXOR);
            arith_op(nb ^ nc, TM_XOR);
            vmbreak;
        case OP_ZBSHL:
            vmlabel(OP_ZBSHL);
            arith_op(zorbel_shl(nb, nc), TM_SHL);
            vmbreak;
        case OP_ZBSHR:
            vmlabel(OP_ZBSHR);
            arith_op(zorbel_ashr(nb, nc), TM_SHR);
            vmbreak;
        case OP_ZBLSHR:
            vmlabel(OP_ZBLSHR);
            arith_op(zorbel_lshr(nb, nc), TM_LSHR);
            vmbreak;
        case OP_ZBROTL:
            vmlabel(OP_ZBROTL);
            arith_op(zorbel_rotl(nb, nc), TM_ROTL);
            vmbreak;
        case OP_ZBROTR:
            vmlabel(OP_ZBROTR);
            arith_op(zorbel_rotr(nb, nc), TM_ROTR);
            vmbreak;
        case OP_ZBBNOT:
            vmlabel(OP_ZBBNOT);
            unary_op(~nb, TM_NOT);
            vmbreak;
        case OP_IDIV:
            vmlabel(OP_IDIV);
            arith_op(WRAP((lu_int32)zb_fdiv(nb, nc) & 0xffff0000u), TM_IDIV);
            vmbreak;
        case OP_PEEK:
            vmlabel(OP_PEEK);
            savepc(); /* the runtime's memory */
            unary_op(zb_hooks.peek_1(nb), TM_PEEK);
            vmbreak;
        case OP_PEEK2:
            vmlabel(OP_PEEK2);
            savepc(); /* the runtime's memory */
            unary_op(zb_hooks.peek_2(nb), TM_PEEK2);
            vmbreak;
        case OP_PEEK4:
            vmlabel(OP_PEEK4);
            savepc(); /* the runtime's memory */
            unary_op(zb_hooks.peek_4(nb), TM_PEEK4);
            vmbreak;
        case OP_UNM: {
            vmlabel(OP_UNM);
            TValue *rb = RB(i);
            if (ttisnumber(rb)) {
                setnvalue(ra, WRAP(0u - (lu_int32)nvalue(rb)));
            } else {
                Protect(luaV_arith(L, ra, rb, rb, TM_UNM));
            }
            vmbreak;
        }
        case OP_NOT: {
            vmlabel(OP_NOT);
            TValue *rb = RB(i);
            int res = l_isfalse(rb);
            setbvalue(ra, res);
            vmbreak;
        }
        case OP_LEN:
            vmlabel(OP_LEN);
            Protect(luaV_objlen(L, ra, RB(i)));
            vmbreak;
        case OP_CONCAT: {
            vmlabel(OP_CONCAT);
            int b = GETARG_B(i);
            int c = GETARG_C(i);
            L->top = base + c + 1; /* the end of the operands */
            Protect(luaV_concat(L, c - b + 1));
            ra = RA(i); /* metamethods may have moved the stack */
            StkId rb = b + base;
            setobjs2s(L, ra, rb);
            checkGC(L, (ra >= rb ? ra + 1 : rb));
            L->top = ci->top;
            vmbreak;
        }
        case OP_JMP:
            vmlabel(OP_JMP);
            dojump(ci, i, 0);
            vmbreak;
        case OP_EQ: {
            vmlabel(OP_EQ);
            TValue *rb = RKB(i);
            TValue *rc = RKC(i);
            Protect(if (cast_int(equalobj(L, rb, rc)) != GETARG_A(i)) pc++; else donextjump(ci););
            vmbreak;
        }
        case OP_LT: {
            vmlabel(OP_LT);
            /* two numbers compare here; anything else may call a tag method */
            TValue *rb = RKB(i);
            TValue *rc = RKC(i);
            if (ttisnumber(rb) && ttisnumber(rc)) {
                if ((nvalue(rb) < nvalue(rc)) != GETARG_A(i))
                    pc++;
                else
                    donextjump(ci);
            } else {
                Protect(if (luaV_lessthan(L, rb, rc) != GETARG_A(i)) pc++; else donextjump(ci););
            }
            vmbreak;
        }
        case OP_LE: {
            vmlabel(OP_LE);
            TValue *rb = RKB(i);
            TValue *rc = RKC(i);
            if (ttisnumber(rb) && ttisnumber(rc)) {
                if ((nvalue(rb) <= nvalue(rc)) != GETARG_A(i))
                    pc++;
                else
                    donextjump(ci);
            } else {
                Protect(if (luaV_lessequal(L, rb, rc) != GETARG_A(i)) pc++; else donextjump(ci););
            }
            vmbreak;
        }
        case OP_TEST:
            vmlabel(OP_TEST);
            if (GETARG_C(i) ? l_isfalse(ra) : !l_isfalse(ra))
                pc++;
            else
                donextjump(ci);
            vmbreak;
        case OP_TESTSET: {
            vmlabel(OP_TESTSET);
            TValue *rb = RB(i);
            if (GETARG_C(i) ? l_isfalse(rb) : !l_isfalse(rb)) {
                pc++;
            } else {
                setobjs2s(L, ra, rb);
                donextjump(ci);
            }
            vmbreak;
        }
        case OP_CALL: {
            vmlabel(OP_CALL);
            int b = GETARG_B(i);
            int nresults = GETARG_C(i) - 1;
            if (b != 0)
                L->top = ra + b; /* else the previous instruction set the top */
            savepc();
            if (luaD_precall(L, ra, nresults)) { /* a native function ran */
                if (nresults >= 0)
                    L->top = ci->top;
                base = ci->u.l.base;
            } else { /* a script function: run it in this loop */
                ci = L->ci;
                ci->callstatus |= CIST_REENTRY;
                goto newframe;
            }
            vmbreak;
        }
        case OP_TAILCALL: {
            vmlabel(OP_TAILCALL);
            int b = GETARG_B(i);
            if (b != 0)
                L->top = ra + b;
            lua_assert(GETARG_C(i) - 1 == LUA_MULTRET);
            savepc();
            if (luaD_precall(L, ra, LUA_MULTRET)) {
                base = ci->u.l.base;
            } else {
                /* the called frame replaces the caller's, which keeps its
                   call record and status */
                CallInfo *nci = L->ci;
                CallInfo *oci = nci->previous;
                StkId nfunc = nci->func;
                StkId ofunc = oci->func;
                StkId lim = nci->u.l.base + getproto(nfunc)->numparams;
                if (cl->p->sizep > 0)
                    luaF_close(L, oci->u.l.base);
                for (int aux = 0; nfunc + aux < lim; aux++)
                    setobjs2s(L, ofunc + aux, nfunc + aux);
                oci->u.l.base = ofunc + (nci->u.l.base - nfunc);
                oci->top = L->top = ofunc + (L->top - nfunc);
                oci->u.l.savedpc = nci->u.l.savedpc;
                oci->callstatus |= CIST_TAIL;
                ci = L->ci = oci;
                lua_assert(L->top == oci->u.l.base + getproto(ofunc)->maxstacksize);
                goto newframe;
            }
            vmbreak;
        }
        case OP_RETURN: {
            vmlabel(OP_RETURN);
            int b = GETARG_B(i);
            if (b != 0)
                L->top = ra + b - 1;
            if (cl->p->sizep > 0)
                luaF_close(L, base);
            savepc(); /* for a return hook */
            b = luaD_poscall(L, ra);
            if (!(ci->callstatus & CIST_REENTRY)) /* called from native code */
                return;
            ci = L->ci;
            if (b)
                L->top = ci->top;
            lua_assert(isLua(ci));
            lua_assert(GET_OPCODE(*((ci)->u.l.savedpc - 1)) == OP_CALL);
            goto newframe;
        }
        case OP_FORLOOP: {
            vmlabel(OP_FORLOOP);
            lua_Number step = nvalue(ra + 2);
            lua_Number idx = nvalue(ra);
            lua_Number limit = nvalue(ra + 1);
            lua_Number nidx = WRAP((lu_int32)idx + (lu_int32)step);
            int again;
            if (step > 0) {
                /* the index passing 32767.99998 upward wraps to a negative
                   value: the true sum, above any limit, ends the loop */
                again = (int64_t)idx + step <= limit;
            } else {
                /* a zero step keeps going only from a non-zero index */
                again = limit <= nidx && (step < 0 || idx != 0);
            }
            if (again) {
                pc += GETARG_sBx(i);
                setnvalue(ra, nidx);
                setnvalue(ra + 3, nidx);
            }
            vmbreak;
        }
        case OP_FORPREP: {
            vmlabel(OP_FORPREP);
            const TValue *init = ra;
            const TValue *plimit = ra + 1;
            const TValue *pstep = ra + 2;
            const char *bad = NULL;
            if (!tonumber(init, ra))
                bad = "'for' initial value must be a number";
            else if (!tonumber(plimit, ra + 1))
                bad = "'for' limit must be a number";
            else if (!tonumber(pstep, ra + 2))
                bad = "'for' step must be a number";
            if (bad != NULL) {
                savepc();
                luaG_runerror(L, "%s", bad);
            }
            lua_Number istep = nvalue(ra + 2);
            lua_Number iinit = nvalue(ra);
            if (istep > 0 && (int64_t)iinit - istep < INT32_MIN) {
                /* init - step would wrap and the loop would look finished
                   before it began: decide the first pass here, charging
                   the FORLOOP that is skipped */
                cpu_cycles_slice += luaP_opcosts[OP_FORLOOP];
                if (iinit <= nvalue(ra + 1)) {
                    setnvalue(ra + 3, iinit); /* into the body */
                } else {
                    pc += GETARG_sBx(i) + 1; /* past the FORLOOP */
                }
                vmbreak;
            }
            setnvalue(ra, WRAP((lu_int32)iinit - (lu_int32)istep));
            pc += GETARG_sBx(i);
            vmbreak;
        }
        case OP_TFORCALL: {
            vmlabel(OP_TFORCALL);
            StkId cb = ra + 3; /* the call's base */
            setobjs2s(L, cb + 2, ra + 2);
            setobjs2s(L, cb + 1, ra + 1);
            setobjs2s(L, cb, ra);
            L->top = cb + 3;
            Protect(luaD_call(L, cb, GETARG_C(i), 1));
            L->top = ci->top;
            i = *(pc++); /* the TFORLOOP runs at once, unchecked and uncharged */
            ra = RA(i);
            lua_assert(GET_OPCODE(i) == OP_TFORLOOP);
            goto l_tforloop;
        }
        case OP_TFORLOOP:
            vmlabel(OP_TFORLOOP);
        l_tforloop:
            if (!ttisnil(ra + 1)) {
                setobjs2s(L, ra, ra + 1); /* the control variable */
                pc += GETARG_sBx(i);
            }
            vmbreak;
        case OP_SETLIST: {
            vmlabel(OP_SETLIST);
            int n = GETARG_B(i);
            int c = GETARG_C(i);
            if (n == 0)
                n = cast_int(L->top - ra) - 1;
            if (c == 0) {
                lua_assert(GET_OPCODE(*pc) == OP_EXTRAARG);
                c = GETARG_Ax(*pc++);
            }
            savepc(); /* the table may grow */
            Table *h = hvalue(ra);
            int last = ((c - 1) * LFIELDS_PER_FLUSH) + n;
            if (last > h->sizearray)
                luaH_resizearray(L, h, last); /* all the room at once */
            for (; n > 0; n--) {
                TValue *val = ra + n;
                luaH_setint(L, h, last--, val);
                luaC_barrierback(L, obj2gco(h), val);
            }
            L->top = ci->top; /* after an open call */
            vmbreak;
        }
        case OP_CLOSURE: {
            vmlabel(OP_CLOSURE);
            savepc(); /* a new closure and upvalues */
            Proto *p = cl->p->p[GETARG_Bx(i)];
            Closure *ncl = getcached(p, cl->upvals, base);
            if (ncl == NULL)
                pushclosure(L, p, cl->upvals, base, ra);
            else
                setclLvalue(L, ra, ncl);
            checkGC(L, ra + 1);
            vmbreak;
        }
        case OP_VARARG: {
            vmlabel(OP_VARARG);
            int b = GETARG_B(i) - 1;
            int n = cast_int(base - ci->func) - cl->p->numparams - 1;
            if (b < 0) { /* all of them */
                b = n;
                Protect(luaD_checkstack(L, n));
                ra = RA(i);
                L->top = ra + n;
            }
            for (int j = 0; j < b; j++) {
                if (j < n) {
                    setobjs2s(L, ra + j, base - n + j);
                } else {
                    setnilvalue(ra + j);
                }
            }
            vmbreak;
        }
        case OP_EXTRAARG:
            vmlabel(OP_EXTRAARG); /* read by LOADKX and SETLIST; nothing to do */
            vmbreak;
        }
    }
}
