/*
** The native interface: the stack-based calls native code uses to reach
** values, tables, functions and threads. A number on the stack is a raw
** 16.16 word; each conversion to or from a native integer has its own rule
** (see lua.h). Arguments are not checked: a bad index is the caller's fault.
*/
#include <stdarg.h>
#include <string.h>

#include "lua.h"

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lnumber.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lundump.h"
#include "lvm.h"

/* what an index that names no value gives */
#define NONVALIDVALUE cast(TValue *, luaO_nilobject)

// A slot holding a real nil is still valid; only the shared nil sentinel, which index2addr returns
// for an index that names no value, fails this test.
#define isvalid(o) ((o) != luaO_nilobject)

/* a pseudo-index that is not an upvalue */
#define ispseudo(i) ((i) <= LUA_REGISTRYINDEX)

// The value has already been written at the old top before this runs, so the check only catches a
// push past the frame's reserved top; room for several pushes must be reserved first, as
// lua_checkstack does.
#define api_incr_top(L)                                                                            \
    {                                                                                              \
        L->top++;                                                                                  \
        api_check(L, L->top <= L->ci->top, "stack overflow");                                      \
    }

// A call that returns every result may leave them above the frame's reserved top; raising ci->top
// to cover them keeps later api_check tests from refusing the frame's own values.
#define adjustresults(L, nres)                                                                     \
    {                                                                                              \
        if ((nres) == LUA_MULTRET && L->ci->top < L->top)                                          \
            L->ci->top = L->top;                                                                   \
    }

// Maps an API index to a slot. Positive indices count up from the function slot, so 1 is func + 1.
// Negative ones above the registry index count down from the top, so -1 is top - 1.
// LUA_REGISTRYINDEX is the registry, and anything below it is an upvalue of the running native
// closure, numbered from 1.
static TValue *index2addr(lua_State *L, int idx)
{
    CallInfo *ci = L->ci;
    if (idx > 0) {
        TValue *o = ci->func + idx;
        return (o >= L->top) ? NONVALIDVALUE : o;
    }
    if (!ispseudo(idx))
        return L->top + idx;
    if (idx == LUA_REGISTRYINDEX)
        return &G(L)->l_registry;
    // For example, LUA_REGISTRYINDEX - 2 becomes 2 and names upvalue[1]; an upvalue number above
    // nupvalues gives the sentinel.
    idx = LUA_REGISTRYINDEX - idx; /* an upvalue of the running native closure */
    if (ttislcf(ci->func))
        return NONVALIDVALUE; /* a light function has none */
    CClosure *func = clCvalue(ci->func);
    return (idx <= func->nupvalues) ? &func->upvalue[idx - 1] : NONVALIDVALUE;
}

/* the globals table, kept in the registry */
static const TValue *globals(lua_State *L)
{
    return luaH_getint(hvalue(&G(L)->l_registry), LUA_RIDX_GLOBALS);
}

// luaD_rawrunprotected takes a function of this shape, so the size travels through ud; a memory
// error while growing comes back as a status rather than unwinding through lua_checkstack's
// caller.
static void growstack(lua_State *L, void *ud)
{
    int size = *(int *)ud;
    luaD_growstack(L, size);
}

// Returns 1 when size more slots are available, growing the stack if needed, and 0 when it could
// not grow.
int lua_checkstack(lua_State *L, int size)
{
    int res;
    CallInfo *ci = L->ci;
    if (L->stack_last - L->top > size) {
        res = 1;
    } else {
        // The used part counts EXTRA_STACK. Comparing against LUAI_MAXSTACK - size avoids forming
        // inuse + size.
        int inuse = cast_int(L->top - L->stack) + EXTRA_STACK;
        if (inuse > LUAI_MAXSTACK - size)
            res = 0; /* it could never fit */
        else
            res = (luaD_rawrunprotected(L, &growstack, &size) == LUA_OK);
    }
    // The frame's top is only ever raised here, so the checks in api_incr_top accept the size
    // pushes that follow.
    if (res && ci->top < L->top + size)
        ci->top = L->top + size;
    return res;
}

// Pops n values from from and pushes them on to in the same order. Copying from the lowest first
// means a, b with b on top arrive as a, b. No room is reserved on to.
void lua_xmove(lua_State *from, lua_State *to, int n)
{
    if (from == to)
        return;
    from->top -= n;
    for (int i = 0; i < n; i++)
        setobj2s(to, to->top++, from->top + i);
}

// Returns the previous panic function so a caller can restore it.
lua_CFunction lua_atpanic(lua_State *L, lua_CFunction panicf)
{
    lua_CFunction old = G(L)->panic;
    G(L)->panic = panicf;
    return old;
}

// With no state this gives the address of the core's own version number, so a caller can compare
// addresses as well as values.
const lua_Number *lua_version(lua_State *L)
{
    return (L == NULL) ? &luaE_versionnum : G(L)->version;
}

/*
** Basic stack manipulation
*/

int lua_absindex(lua_State *L, int idx)
{
    // Pseudo-indices and positive ones are already absolute. For example, with three values on the
    // stack, top is func + 4, so -1 gives 4 - 1 = 3.
    return (idx > 0 || ispseudo(idx)) ? idx : cast_int(L->top - L->ci->func + idx);
}

int lua_gettop(lua_State *L)
{
    // Counts the values above the function slot; 0 means an empty frame.
    return cast_int(L->top - (L->ci->func + 1));
}

// A non-negative idx sets the count, filling new slots with nil. A negative one moves the top by
// idx + 1, so -1 changes nothing and -2 pops one value.
void lua_settop(lua_State *L, int idx)
{
    StkId func = L->ci->func;
    if (idx >= 0) {
        while (L->top < (func + 1) + idx)
            setnilvalue(L->top++);
        L->top = (func + 1) + idx;
    } else {
        L->top += idx + 1;
    }
}

// Shifts each value above idx down by one over it, then drops the top; the order of the rest is
// kept.
void lua_remove(lua_State *L, int idx)
{
    StkId p = index2addr(L, idx);
    while (++p < L->top)
        setobjs2s(L, p - 1, p);
    L->top--;
}

// Moves the top value to idx and shifts the values from idx upward by one. The slot just above the
// top is used as scratch. With a b c, inserting at -2 first copies c above the top, then b over c,
// and finally c into b's old slot, giving a c b.
void lua_insert(lua_State *L, int idx)
{
    StkId p = index2addr(L, idx);
    for (StkId q = L->top; q > p; q--)
        setobjs2s(L, q, q - 1);
    setobjs2s(L, p, L->top);
}

// Upvalues of a native closure live in a heap object, so storing into one needs a collector
// barrier; otherwise a closure already marked could hold a value the collector never sees.
static void moveto(lua_State *L, TValue *fr, int idx)
{
    TValue *to = index2addr(L, idx);
    setobj(L, to, fr);
    if (idx < LUA_REGISTRYINDEX) /* an upvalue of a native closure */
        luaC_barrier(L, clCvalue(L->ci->func), fr);
}

// Stores the top value at idx and pops it.
void lua_replace(lua_State *L, int idx)
{
    moveto(L, L->top - 1, idx);
    L->top--;
}

// Leaves the stack height unchanged.
void lua_copy(lua_State *L, int fromidx, int toidx)
{
    moveto(L, index2addr(L, fromidx), toidx);
}

// An index that names nothing pushes nil, copied from the sentinel.
void lua_pushvalue(lua_State *L, int idx)
{
    setobj2s(L, L->top, index2addr(L, idx));
    api_incr_top(L);
}

/*
** Access functions (stack -> native)
*/

int lua_type(lua_State *L, int idx)
{
    // ttypenv drops the variant bits, so a light function and both kinds of closure all report
    // LUA_TFUNCTION; LUA_TNONE is only for an index that names nothing.
    StkId o = index2addr(L, idx);
    return isvalid(o) ? ttypenv(o) : LUA_TNONE;
}

const char *lua_typename(lua_State *L, int t)
{
    UNUSED(L);
    return ttypename(t);
}

// True for both a light function and a native closure, and false for a Lua closure.
int lua_iscfunction(lua_State *L, int idx)
{
    StkId o = index2addr(L, idx);
    return ttislcf(o) || ttisCclosure(o);
}

// True for a number or a string that converts to one; n only gives the conversion somewhere to
// write.
int lua_isnumber(lua_State *L, int idx)
{
    TValue n;
    const TValue *o = index2addr(L, idx);
    return tonumber(o, &n);
}

// A number counts because it can be turned into a string.
int lua_isstring(lua_State *L, int idx)
{
    int t = lua_type(L, idx);
    return t == LUA_TSTRING || t == LUA_TNUMBER;
}

int lua_isuserdata(lua_State *L, int idx)
{
    const TValue *o = index2addr(L, idx);
    return ttisuserdata(o) || ttislightuserdata(o);
}

// Compares without metamethods; an index that names nothing makes the answer 0.
int lua_rawequal(lua_State *L, int index1, int index2)
{
    StkId o1 = index2addr(L, index1);
    StkId o2 = index2addr(L, index2);
    return (isvalid(o1) && isvalid(o2)) ? luaV_rawequalobj(o1, o2) : 0;
}

// Pops two operands, or one for negation, and leaves the result in the lower operand's slot, which
// becomes the top. Two numbers are combined directly on their raw words. Anything else goes
// through luaV_arith with the event op + TM_ADD, so the LUA_OP* codes must follow the order of the
// arithmetic metamethod events.
void lua_arith(lua_State *L, int op)
{
    if (op == LUA_OPUNM) { /* the only one-operand form: its operand twice */
        setobjs2s(L, L->top, L->top - 1);
        L->top++;
    }
    StkId o1 = L->top - 2;
    StkId o2 = L->top - 1;
    if (ttisnumber(o1) && ttisnumber(o2)) {
        setnvalue(o1, luaO_arith(op, nvalue(o1), nvalue(o2)));
    } else {
        luaV_arith(L, o1, o1, o2, cast(TMS, op + TM_ADD));
    }
    L->top--;
}

// Equality and the orderings may call metamethods and so may raise errors; an index that names
// nothing gives 0 before any of that.
int lua_compare(lua_State *L, int index1, int index2, int op)
{
    StkId o1 = index2addr(L, index1);
    StkId o2 = index2addr(L, index2);
    if (!isvalid(o1) || !isvalid(o2))
        return 0;
    switch (op) {
    case LUA_OPEQ:
        return equalobj(L, o1, o2);
    case LUA_OPLT:
        return luaV_lessthan(L, o1, o2);
    case LUA_OPLE:
        return luaV_lessequal(L, o1, o2);
    default:
        api_check(L, 0, "invalid option");
        return 0;
    }
}

/* the raw 16.16 word of a number or convertible string */
lua_Number lua_tonumberx(lua_State *L, int idx, int *isnum)
{
    TValue n;
    const TValue *o = index2addr(L, idx);
    if (tonumber(o, &n)) {
        if (isnum)
            *isnum = 1;
        return nvalue(o);
    }
    // On failure the result is 0, so a real zero and a failure are told apart only by isnum.
    if (isnum)
        *isnum = 0;
    return 0;
}

/* the whole part: the upper 16 bits, rounded toward minus infinity */
lua_Integer lua_tointegerx(lua_State *L, int idx, int *isnum)
{
    lua_Number n = lua_tonumberx(L, idx, isnum);
    // For example, 2.5 is 0x00028000 and gives 2, while -2.5 is 0xFFFD8000 and gives -3. A failed
    // conversion gives 0.
    return n >> 16;
}

/* the same signed whole part, sign-extended */
lua_Unsigned lua_tounsignedx(lua_State *L, int idx, int *isnum)
{
    return (lua_Unsigned)lua_tointegerx(L, idx, isnum);
}

int lua_toboolean(lua_State *L, int idx)
{
    const TValue *o = index2addr(L, idx);
    // Only nil and false are false, so zero is true; an index that names nothing reads as nil and
    // gives 0.
    return !l_isfalse(o);
}

// A number at idx is replaced on the stack by its string form, so the value at that index changes
// type. The pointer returned stays good only while that string stays on the stack.
const char *lua_tolstring(lua_State *L, int idx, size_t *len)
{
    StkId o = index2addr(L, idx);
    if (!ttisstring(o)) {
        if (!luaV_tostring(L, o)) { /* not a number either */
            if (len != NULL)
                *len = 0;
            return NULL;
        }
        luaC_checkGC(L);
        o = index2addr(L, idx); /* the collector may have moved the stack */
    }
    if (len != NULL)
        *len = tsvalue(o)->len;
    return svalue(o);
}

// Ignores "__len". A table gives the border found by luaH_getn, and any other type gives 0.
size_t lua_rawlen(lua_State *L, int idx)
{
    StkId o = index2addr(L, idx);
    switch (ttypenv(o)) {
    case LUA_TSTRING:
        return tsvalue(o)->len;
    case LUA_TUSERDATA:
        return uvalue(o)->len;
    case LUA_TTABLE:
        return (size_t)luaH_getn(hvalue(o));
    default:
        return 0;
    }
}

// Returns NULL for a Lua function and for any value that is not a function.
lua_CFunction lua_tocfunction(lua_State *L, int idx)
{
    StkId o = index2addr(L, idx);
    if (ttislcf(o))
        return fvalue(o);
    if (ttisCclosure(o))
        return clCvalue(o)->f;
    return NULL;
}

// For a full userdata, the block right after its Udata header.
void *lua_touserdata(lua_State *L, int idx)
{
    StkId o = index2addr(L, idx);
    switch (ttypenv(o)) {
    case LUA_TUSERDATA:
        return (rawuvalue(o) + 1);
    case LUA_TLIGHTUSERDATA:
        return pvalue(o);
    default:
        return NULL;
    }
}

lua_State *lua_tothread(lua_State *L, int idx)
{
    StkId o = index2addr(L, idx);
    return (!ttisthread(o)) ? NULL : thvalue(o);
}

// The pointer is only for telling values apart; it cannot be turned back into a value. A light
// function's address goes through size_t because a function pointer cannot be cast straight to
// void *.
const void *lua_topointer(lua_State *L, int idx)
{
    StkId o = index2addr(L, idx);
    switch (ttype(o)) {
    case LUA_TTABLE:
        return hvalue(o);
    case LUA_TLCL:
        return clLvalue(o);
    case LUA_TCCL:
        return clCvalue(o);
    case LUA_TLCF:
        return cast(void *, cast(size_t, fvalue(o)));
    case LUA_TTHREAD:
        return thvalue(o);
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
        return lua_touserdata(L, idx);
    default:
        return NULL;
    }
}

/*
** Push functions (native -> stack)
*/

void lua_pushnil(lua_State *L)
{
    setnilvalue(L->top);
    api_incr_top(L);
}

/* n is the raw 16.16 word */
void lua_pushnumber(lua_State *L, lua_Number n)
{
    setnvalue(L->top, n);
    api_incr_top(L);
}

/* the same raw word: a whole number k goes in as k << 16 */
void lua_pushinteger(lua_State *L, lua_Integer n)
{
    setnvalue(L->top, n);
    api_incr_top(L);
}

/* u is a whole number: it goes in shifted, wrapping at 32 bits */
void lua_pushunsigned(lua_State *L, lua_Unsigned u)
{
    // Only the low 16 bits of u survive as the whole part, and bit 15 gives its sign: 70000 comes
    // back as 4464, and 40000 as -25536.
    setnvalue(L->top, (lua_Number)(u << 16));
    api_incr_top(L);
}

// The collector step runs before the string exists, so it cannot take the new, still unanchored
// string. len may cover embedded zero bytes. The returned pointer is the interned copy's.
const char *lua_pushlstring(lua_State *L, const char *s, size_t len)
{
    luaC_checkGC(L);
    TString *ts = luaS_newlstr(L, s, len);
    setsvalue2s(L, L->top, ts);
    api_incr_top(L);
    return getstr(ts);
}

// A NULL s pushes nil and returns NULL rather than a string.
const char *lua_pushstring(lua_State *L, const char *s)
{
    if (s == NULL) {
        lua_pushnil(L);
        return NULL;
    }
    luaC_checkGC(L);
    TString *ts = luaS_new(L, s);
    setsvalue2s(L, L->top, ts);
    api_incr_top(L);
    return getstr(ts);
}

// luaO_pushvfstring pushes the formatted string itself and returns its text.
const char *lua_pushvfstring(lua_State *L, const char *fmt, va_list argp)
{
    luaC_checkGC(L);
    return luaO_pushvfstring(L, fmt, argp);
}

const char *lua_pushfstring(lua_State *L, const char *fmt, ...)
{
    luaC_checkGC(L);
    va_list argp;
    va_start(argp, fmt);
    const char *ret = luaO_pushvfstring(L, fmt, argp);
    va_end(argp);
    return ret;
}

// With no upvalues this is a light function and nothing is allocated. Otherwise the top n values
// become the upvalues in push order and are replaced by the closure: with a, b pushed, a becomes
// upvalue 1.
void lua_pushcclosure(lua_State *L, lua_CFunction fn, int n)
{
    if (n == 0) {
        setfvalue(L->top, fn);
    } else {
        api_check(L, n <= MAXUPVAL, "upvalue index too large");
        luaC_checkGC(L);
        Closure *cl = luaF_newCclosure(L, n);
        cl->c.f = fn;
        L->top -= n;
        while (n--)
            setobj2n(L, &cl->c.upvalue[n], L->top + n);
        setclCvalue(L, L->top, cl);
    }
    api_incr_top(L);
}

void lua_pushboolean(lua_State *L, int b)
{
    // Any non-zero b is stored as true.
    setbvalue(L->top, (b != 0));
    api_incr_top(L);
}

void lua_pushlightuserdata(lua_State *L, void *p)
{
    setpvalue(L->top, p);
    api_incr_top(L);
}

// Returns 1 when L is the state's main thread.
int lua_pushthread(lua_State *L)
{
    setthvalue(L, L->top, L);
    api_incr_top(L);
    return (G(L)->mainthread == L);
}

/*
** Get functions (Lua -> stack)
*/

void lua_getglobal(lua_State *L, const char *var)
{
    // The name is pushed and then overwritten by the result, which may come from an "__index"
    // metamethod of the globals table. The push bumps top directly, with no check.
    const TValue *gt = globals(L);
    setsvalue2s(L, L->top++, luaS_new(L, var));
    luaV_gettable(L, gt, L->top - 1, L->top - 1);
}

// The key at the top is replaced by the value, so the height is unchanged.
void lua_gettable(lua_State *L, int idx)
{
    StkId t = index2addr(L, idx);
    luaV_gettable(L, t, L->top - 1, L->top - 1);
}

// Net effect is one value pushed: the key, then the value in its place.
void lua_getfield(lua_State *L, int idx, const char *k)
{
    StkId t = index2addr(L, idx);
    setsvalue2s(L, L->top, luaS_new(L, k));
    api_incr_top(L);
    luaV_gettable(L, t, L->top - 1, L->top - 1);
}

// No metamethods are used, and the value at idx must be a table.
void lua_rawget(lua_State *L, int idx)
{
    StkId t = index2addr(L, idx);
    setobj2s(L, L->top - 1, luaH_get(hvalue(t), L->top - 1));
}

/* n is a plain integer: array slot n, else the key n << 16 */
void lua_rawgeti(lua_State *L, int idx, int n)
{
    // A missing key pushes nil.
    StkId t = index2addr(L, idx);
    setobj2s(L, L->top, luaH_getint(hvalue(t), n));
    api_incr_top(L);
}

// The key is a light userdata holding p's address, so a static variable's address makes a key no
// other value can equal.
void lua_rawgetp(lua_State *L, int idx, const void *p)
{
    StkId t = index2addr(L, idx);
    TValue k;
    setpvalue(&k, cast(void *, p));
    setobj2s(L, L->top, luaH_get(hvalue(t), &k));
    api_incr_top(L);
}

// Presizes only when asked, so a table built to a known size is not rehashed as it fills.
void lua_createtable(lua_State *L, int narray, int nrec)
{
    luaC_checkGC(L);
    Table *t = luaH_new(L);
    sethvalue(L, L->top, t);
    api_incr_top(L);
    if (narray > 0 || nrec > 0)
        luaH_resize(L, t, narray, nrec);
}

// Tables and full userdata carry their own metatable; every other type shares one per-type entry
// in the global state. Nothing is pushed when there is none.
int lua_getmetatable(lua_State *L, int objindex)
{
    const TValue *obj = index2addr(L, objindex);
    Table *mt;
    switch (ttypenv(obj)) {
    case LUA_TTABLE:
        mt = hvalue(obj)->metatable;
        break;
    case LUA_TUSERDATA:
        mt = uvalue(obj)->metatable;
        break;
    default:
        mt = G(L)->mt[ttypenv(obj)];
        break;
    }
    if (mt == NULL)
        return 0;
    sethvalue(L, L->top, mt);
    api_incr_top(L);
    return 1;
}

// Pushes the full userdata's environment table, or nil when it has none.
void lua_getuservalue(lua_State *L, int idx)
{
    StkId o = index2addr(L, idx);
    if (uvalue(o)->env) {
        sethvalue(L, L->top, uvalue(o)->env);
    } else {
        setnilvalue(L->top);
    }
    api_incr_top(L);
}

/*
** Set functions (stack -> Lua)
*/

void lua_setglobal(lua_State *L, const char *var)
{
    // The value is at the top and the name is pushed above it; an assignment may run "__newindex",
    // and both are popped afterwards.
    const TValue *gt = globals(L);
    setsvalue2s(L, L->top++, luaS_new(L, var));
    luaV_settable(L, gt, L->top - 1, L->top - 2);
    L->top -= 2; /* the value and the name */
}

// The key is at top - 2 and the value at top - 1; both are popped, and metamethods may run.
void lua_settable(lua_State *L, int idx)
{
    StkId t = index2addr(L, idx);
    luaV_settable(L, t, L->top - 2, L->top - 1);
    L->top -= 2;
}

void lua_setfield(lua_State *L, int idx, const char *k)
{
    StkId t = index2addr(L, idx);
    setsvalue2s(L, L->top++, luaS_new(L, k));
    luaV_settable(L, t, L->top - 1, L->top - 2);
    L->top -= 2;
}

// The TM cache is cleared because the new key may be a metamethod name the table had recorded as
// absent. The back barrier keeps a table already marked from hiding the new value from the
// collector.
void lua_rawset(lua_State *L, int idx)
{
    StkId t = index2addr(L, idx);
    setobj2t(L, luaH_set(L, hvalue(t), L->top - 2), L->top - 1);
    invalidateTMcache(hvalue(t));
    luaC_barrierback(L, gcvalue(t), L->top - 1);
    L->top -= 2;
}

/* n follows luaH_setint: plain for slots and lookups, raw for a new key */
void lua_rawseti(lua_State *L, int idx, int n)
{
    // Pops the value; no metamethods are used.
    StkId t = index2addr(L, idx);
    luaH_setint(L, hvalue(t), n, L->top - 1);
    luaC_barrierback(L, gcvalue(t), L->top - 1);
    L->top--;
}

void lua_rawsetp(lua_State *L, int idx, const void *p)
{
    StkId t = index2addr(L, idx);
    TValue k;
    setpvalue(&k, cast(void *, p));
    setobj2t(L, luaH_set(L, hvalue(t), &k), L->top - 1);
    luaC_barrierback(L, gcvalue(t), L->top - 1);
    L->top--;
}

// A nil at the top clears the metatable. For any type other than table or userdata, the metatable
// is set for every value of that type. luaC_checkfinalizer gives the object a finalizer when the
// new metatable asks for one. The return value is always 1.
int lua_setmetatable(lua_State *L, int objindex)
{
    TValue *obj = index2addr(L, objindex);
    Table *mt = ttisnil(L->top - 1) ? NULL : hvalue(L->top - 1);
    switch (ttypenv(obj)) {
    case LUA_TTABLE:
        hvalue(obj)->metatable = mt;
        if (mt) {
            luaC_objbarrierback(L, gcvalue(obj), mt);
            luaC_checkfinalizer(L, gcvalue(obj), mt);
        }
        break;
    case LUA_TUSERDATA:
        uvalue(obj)->metatable = mt;
        if (mt) {
            luaC_objbarrier(L, rawuvalue(obj), mt);
            luaC_checkfinalizer(L, gcvalue(obj), mt);
        }
        break;
    default:
        G(L)->mt[ttypenv(obj)] = mt;
        break;
    }
    L->top--;
    return 1;
}

// A nil at the top clears the environment; a table is stored with a barrier, and the value is
// popped.
void lua_setuservalue(lua_State *L, int idx)
{
    StkId o = index2addr(L, idx);
    if (ttisnil(L->top - 1)) {
        uvalue(o)->env = NULL;
    } else {
        uvalue(o)->env = hvalue(L->top - 1);
        luaC_objbarrier(L, gcvalue(o), hvalue(L->top - 1));
    }
    L->top--;
}

/*
** Calls and loading
*/

int lua_getctx(lua_State *L, int *ctx)
{
    if (L->ci->callstatus & CIST_YIELDED) { /* running in a continuation */
        if (ctx)
            *ctx = L->ci->u.c.ctx;
        return L->ci->u.c.status;
    }
    return LUA_OK;
}

// The function sits below its nargs arguments. When there is a continuation and the thread may
// yield (nny == 0), k and ctx are saved, so a yield later resumes in k instead of returning here.
void lua_callk(lua_State *L, int nargs, int nresults, int ctx, lua_CFunction k)
{
    StkId func = L->top - (nargs + 1);
    if (k != NULL && L->nny == 0) { /* a continuation lets the callee yield */
        L->ci->u.c.k = k;
        L->ci->u.c.ctx = ctx;
        luaD_call(L, func, nresults, 1);
    } else {
        luaD_call(L, func, nresults, 0);
    }
    adjustresults(L, nresults);
}

struct CallS { /* the arguments of f_call */
    StkId func;
    int nresults;
};

static void f_call(lua_State *L, void *ud)
{
    struct CallS *c = cast(struct CallS *, ud);
    luaD_call(L, c->func, c->nresults, 0);
}

// The handler's index is kept as a stack offset, since the stack may be reallocated during the
// call; 0 means no handler.
int lua_pcallk(lua_State *L, int nargs, int nresults, int errfunc, int ctx, lua_CFunction k)
{
    struct CallS c;
    int status;
    ptrdiff_t func = 0;
    if (errfunc != 0)
        func = savestack(L, index2addr(L, errfunc));
    c.func = L->top - (nargs + 1);
    if (k == NULL || L->nny > 0) { /* no continuation or no yields: a plain protected call */
        c.nresults = nresults;
        status = luaD_pcall(L, f_call, &c, savestack(L, c.func), func);
    } else {
        /* the call may yield: an error is caught by the resume's recovery,
           which finds this call by its mark and saved state */
        CallInfo *ci = L->ci;
        ci->u.c.k = k;
        ci->u.c.ctx = ctx;
        ci->extra = savestack(L, c.func);
        ci->u.c.old_allowhook = L->allowhook;
        ci->u.c.old_errfunc = L->errfunc;
        L->errfunc = func;
        ci->callstatus |= CIST_YPCALL;
        luaD_call(L, c.func, nresults, 1);
        // Reached only after a normal return, since an error or a yield leaves by a jump; the mark
        // and the handler are put back.
        ci->callstatus &= ~CIST_YPCALL;
        L->errfunc = ci->u.c.old_errfunc;
        status = LUA_OK;
    }
    adjustresults(L, nresults);
    return status;
}

// mode limits which chunks are accepted, text or binary; the loaded closure is left at the top.
int lua_load(lua_State *L, lua_Reader reader, void *data, const char *chunkname, const char *mode)
{
    ZIO z;
    if (!chunkname)
        chunkname = "?";
    luaZ_init(L, &z, reader, data);
    int status = luaD_protectedparser(L, &z, chunkname, mode);
    if (status == LUA_OK) {
        LClosure *f = clLvalue(L->top - 1);
        if (f->nupvalues == 1) { /* a main chunk: its _ENV is the globals */
            const TValue *gt = globals(L);
            setobj(L, f->upvals[0]->v, gt);
            luaC_barrier(L, f->upvals[0], gt);
        }
    }
    return status;
}

// Only a Lua function can be written out, with its debug information kept; any other value at the
// top gives 1 and nothing is written.
int lua_dump(lua_State *L, lua_Writer writer, void *data)
{
    TValue *o = L->top - 1;
    if (isLfunction(o))
        return luaU_dump(L, getproto(o), writer, data, 0);
    return 1;
}

int lua_status(lua_State *L)
{
    return L->status;
}

/*
** Collector
*/

int lua_gc(lua_State *L, int what, int data)
{
    // Options the switch does not know give -1.
    int res = 0;
    global_State *g = G(L);
    switch (what) {
    case LUA_GCSTOP:
        g->gcrunning = 0;
        break;
    case LUA_GCRESTART:
        // A zero debt lets the collector start again without owing a step at once.
        luaE_setdebt(g, 0);
        g->gcrunning = 1;
        break;
    case LUA_GCCOLLECT:
        luaC_fullgc(L, 0);
        break;
    case LUA_GCCOUNT:
        // The total is split into whole kilobytes and leftover bytes: 5000 bytes give 4 here and
        // 904 with LUA_GCCOUNTB.
        res = cast_int(gettotalbytes(g) >> 10);
        break;
    case LUA_GCCOUNTB:
        res = cast_int(gettotalbytes(g) & 0x3ff);
        break;
    case LUA_GCSTEP:
        if (g->gckind == KGC_GEN) {
            res = (g->GCestimate == 0); /* true when this step is a major collection */
            luaC_forcestep(L);
        } else {
            /* in a range wide enough for any request, a larger one never
               does less work and a negative one asks for a single step; the
               debt's own range bounds the sum */
            int64_t debt = (int64_t)data * 1024 - GCSTEPSIZE;
            if (g->gcrunning)
                debt += g->GCdebt;
            if (debt > MAX_LMEM)
                debt = MAX_LMEM;
            else if (debt < -MAX_LMEM)
                debt = -MAX_LMEM;
            luaE_setdebt(g, (l_mem)debt);
            luaC_forcestep(L);
            if (g->gcstate == GCSpause) /* a cycle ended */
                res = 1;
        }
        break;
    case LUA_GCSETPAUSE:
        // Each setting returns its previous value so the caller can restore it.
        res = g->gcpause;
        g->gcpause = data;
        break;
    case LUA_GCSETSTEPMUL:
        res = g->gcstepmul;
        g->gcstepmul = data;
        break;
    case LUA_GCSETMAJORINC:
        res = g->gcmajorinc;
        g->gcmajorinc = data;
        break;
    case LUA_GCISRUNNING:
        res = g->gcrunning;
        break;
    case LUA_GCGEN:
        luaC_changemode(L, KGC_GEN);
        break;
    case LUA_GCINC:
        luaC_changemode(L, KGC_NORMAL);
        break;
    default:
        res = -1;
    }
    return res;
}

/*
** Miscellaneous
*/

int lua_error(lua_State *L)
{
    // The error value is at the top; luaG_errormsg does not return, so no return statement
    // follows.
    luaG_errormsg(L);
}

// The previous key is at the top, nil to start. On success it is replaced by the next key and that
// key's value is pushed above it. Changing the key in place, for example with lua_tolstring on a
// number key, breaks the walk.
int lua_next(lua_State *L, int idx)
{
    StkId t = index2addr(L, idx);
    int more = luaH_next(L, hvalue(t), L->top - 1);
    if (more) {
        api_incr_top(L);
    } else {
        L->top -= 1; /* no more keys: pop the last one */
    }
    return more;
}

// Pops n values and pushes their joined result, which may use "__concat".
void lua_concat(lua_State *L, int n)
{
    if (n >= 2) {
        luaC_checkGC(L);
        luaV_concat(L, n);
    } else if (n == 0) { /* the empty string */
        setsvalue2s(L, L->top, luaS_newlstr(L, "", 0));
        api_incr_top(L);
    }
    /* one value is its own result */
}

/* pushes the # value (16.16, through "__len") */
void lua_len(lua_State *L, int idx)
{
    StkId t = index2addr(L, idx);
    luaV_objlen(L, L->top, t);
    api_incr_top(L);
}

lua_Alloc lua_getallocf(lua_State *L, void **ud)
{
    if (ud)
        *ud = G(L)->ud;
    return G(L)->frealloc;
}

void lua_setallocf(lua_State *L, lua_Alloc f, void *ud)
{
    G(L)->ud = ud;
    G(L)->frealloc = f;
}

// The returned block follows the Udata header; it starts with no metatable and no environment.
void *lua_newuserdata(lua_State *L, size_t size)
{
    luaC_checkGC(L);
    Udata *u = luaS_newudata(L, size, NULL);
    setuvalue(L, L->top, u);
    api_incr_top(L);
    return u + 1;
}

/*
** Upvalues
*/

static const char *aux_upvalue(StkId fi, int n, TValue **val, GCObject **owner)
{
    // Returns the upvalue's name, or NULL when n is out of range. owner is the object a write must
    // be barriered against: the closure itself for a native one, and the shared UpVal for a Lua
    // one. Native upvalues have the empty name, as do Lua ones whose names were stripped.
    switch (ttype(fi)) {
    case LUA_TCCL: {
        CClosure *f = clCvalue(fi);
        if (!(1 <= n && n <= f->nupvalues))
            return NULL;
        *val = &f->upvalue[n - 1];
        if (owner)
            *owner = obj2gco(f);
        return "";
    }
    case LUA_TLCL: {
        LClosure *f = clLvalue(fi);
        Proto *p = f->p;
        if (!(1 <= n && n <= p->sizeupvalues))
            return NULL;
        *val = f->upvals[n - 1]->v;
        if (owner)
            *owner = obj2gco(f->upvals[n - 1]);
        TString *name = p->upvalues[n - 1].name;
        return (name == NULL) ? "" : getstr(name);
    }
    default: /* a light function has none */
        return NULL;
    }
}

// Nothing is pushed when n names no upvalue.
const char *lua_getupvalue(lua_State *L, int funcindex, int n)
{
    TValue *val = NULL;
    const char *name = aux_upvalue(index2addr(L, funcindex), n, &val, NULL);
    if (name) {
        setobj2s(L, L->top, val);
        api_incr_top(L);
    }
    return name;
}

// Pops the value into the upvalue only when n names one; otherwise the stack is left as it was.
const char *lua_setupvalue(lua_State *L, int funcindex, int n)
{
    TValue *val = NULL;
    GCObject *owner = NULL;
    StkId fi = index2addr(L, funcindex);
    const char *name = aux_upvalue(fi, n, &val, &owner);
    if (name) {
        L->top--;
        setobj(L, val, L->top);
        luaC_barrier(L, owner, L->top);
    }
    return name;
}

// The value at fidx is read as a Lua closure without a type check; only n is checked.
static UpVal **getupvalref(lua_State *L, int fidx, int n, LClosure **pf)
{
    StkId fi = index2addr(L, fidx);
    LClosure *f = clLvalue(fi);
    api_check(L, (1 <= n && n <= f->p->sizeupvalues), "invalid upvalue index");
    if (pf)
        *pf = f;
    return &f->upvals[n - 1];
}

// The pointer identifies the upvalue itself, so two Lua closures that share one give the same id.
void *lua_upvalueid(lua_State *L, int fidx, int n)
{
    StkId fi = index2addr(L, fidx);
    switch (ttype(fi)) {
    case LUA_TLCL:
        return *getupvalref(L, fidx, n, NULL);
    case LUA_TCCL: {
        CClosure *f = clCvalue(fi);
        api_check(L, 1 <= n && n <= f->nupvalues, "invalid upvalue index");
        return &f->upvalue[n - 1];
    }
    default:
        api_check(L, 0, "closure expected");
        return NULL;
    }
}

// After this, f1's upvalue n1 and f2's upvalue n2 are the same variable; the barrier covers f1 if
// it was already marked.
void lua_upvaluejoin(lua_State *L, int fidx1, int n1, int fidx2, int n2)
{
    LClosure *f1;
    UpVal **up1 = getupvalref(L, fidx1, n1, &f1);
    UpVal **up2 = getupvalref(L, fidx2, n2, NULL);
    *up1 = *up2;
    luaC_objbarrier(L, f1, *up2);
}
