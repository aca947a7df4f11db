/*
** Test support for running programs: see test_vm_support.h.
*/
#include "test_vm_support.h"

#include "lbudget.h"
#include "lvm.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lhooks.h"
#include "lnumber.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"

// Cleared by SetUp and by run_sliced, and appended to only by native_rec, so after a run it holds
// exactly the arguments of every rec() call in order.
std::vector<std::string> zbt_recorded;

// The local shadows the global coresume. While the resumed thread reports interrupted, it resumes
// it again with the same arguments, so a budget stop or superyield inside a coroutine is hidden
// from the program and only the thread's real yield or finish comes back.
const char *const zbt_coresume_wrapper =
    "local function coresume(c, ...) "
    "  local ok, v = coresume_raw(c, ...) "
    "  while interrupted(c) do ok, v = coresume_raw(c, ...) end "
    "  return ok, v "
    "end ";

// Numbers print as the raw nvalue, with no scaling. The stock prelude prints floor(v * 65536 +
// 0.5), so both sides give the same text when the value is exact in 16.16.
std::string zbt_describe(const TValue *o)
{
    switch (ttypenv(o)) {
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return bvalue(o) ? "b:1" : "b:0";
    case LUA_TNUMBER:
        return "n:" + std::to_string(nvalue(o));
    case LUA_TSTRING:
        return "s:" + std::string(svalue(o), tsvalue(o)->len);
    case LUA_TTABLE:
        return "table";
    case LUA_TFUNCTION:
        return "function";
    case LUA_TTHREAD:
        return "thread";
    default:
        return "other";
    }
}

/* the arguments of the running native function */
static int nargs(lua_State *L)
{
    // The arguments sit in the slots from func + 1 up to top, so with no arguments the count is 0.
    return cast_int(L->top - (L->ci->func + 1));
}

// Index 1 is the first argument, because slot 0 is the called function itself.
static TValue *arg(lua_State *L, int i)
{
    return L->ci->func + i;
}

/* rec(...): records its arguments */
static int native_rec(lua_State *L)
{
    // Arguments stay on the stack and 0 results are returned, so rec() gives the script nothing
    // back.
    for (int i = 1; i <= nargs(L); i++)
        zbt_recorded.push_back(zbt_describe(arg(L, i)));
    return 0;
}

/* setmt(t, mt): sets the metatable of table t and returns t */
static int native_setmt(lua_State *L)
{
    Table *t = hvalue(arg(L, 1));
    // Any second argument that is not a table clears the metatable.
    t->metatable = ttistable(arg(L, 2)) ? hvalue(arg(L, 2)) : NULL;
    // The back barrier keeps the collector from missing the new reference when t has already been
    // marked.
    if (t->metatable)
        luaC_objbarrierback(L, t, t->metatable);
    // The result is a copy of argument 1 pushed above the arguments. Returning 1 hands back only
    // that top slot.
    setobj2s(L, L->top, arg(L, 1));
    L->top++;
    return 1;
}

/* Coroutine helpers, over lua_resume and lua_yieldk. */

/* cocreate(f): a new thread that will run f */
static int native_cocreate(lua_State *L)
{
    TValue *f = arg(L, 1);
    // The new thread is pushed on L, and that pushed thread is the single result. The function
    // goes on co's own stack as the body the first lua_resume will call.
    lua_State *co = lua_newthread(L); /* pushed on L */
    setobj2s(co, co->top, f);
    co->top++;
    return 1;
}

/* coresume_raw(co, ...): true and the values the thread gave, or false and its error */
static int native_coresume_raw(lua_State *L)
{
    lua_State *co = thvalue(arg(L, 1));
    int n = nargs(L) - 1;
    // A thread that is not yielded, sits at its base call and has nothing above its base slot has
    // finished. A fresh thread still holds its body function there, so it does not match.
    if (co->status == LUA_OK && co->ci == &co->base_ci && co->top == co->ci->func + 1) {
        setbvalue(L->top, 0); /* finished: nothing left to run */
        setsvalue2s(L, L->top + 1, luaS_new(L, "cannot resume dead coroutine"));
        L->top += 2;
        return 2;
    }
    // The n resume arguments are the top n slots of L. They are copied onto co and then popped
    // from L, leaving the thread itself under L's top.
    luaD_checkstack(co, n);
    for (int i = 0; i < n; i++)
        setobj2s(co, co->top + i, L->top - n + i);
    co->top += n;
    L->top -= n;
    int status = lua_resume(co, L, n);
    if (status == LUA_OK || status == LUA_YIELD) {
        // After a yield or a return, co's values are everything above its current function slot.
        // They move to L behind a leading true, and co keeps nothing of them.
        int nres = cast_int(co->top - (co->ci->func + 1));
        luaD_checkstack(L, nres + 1);
        setbvalue(L->top, 1);
        L->top++;
        for (int i = 0; i < nres; i++)
            setobj2s(L, L->top + i, co->top - nres + i);
        L->top += nres;
        co->top -= nres;
        return nres + 1;
    }
    // On error the error object is co's top slot. It is copied but not popped from co.
    setbvalue(L->top, 0);
    setobj2s(L, L->top + 1, co->top - 1);
    L->top += 2;
    return 2;
}

/* costatus(co): "suspended" or "dead" (the tests never ask about others) */
static int native_costatus(lua_State *L)
{
    lua_State *co = thvalue(arg(L, 1));
    // "Fresh" means not started: status OK, at the base call, and holding a body above stack[0].
    // Anything not yielded and not fresh counts as dead, whether finished or failed.
    bool fresh = co->status == LUA_OK && co->ci == &co->base_ci && co->top > co->stack + 1;
    const char *s = (co->status == LUA_YIELD || fresh) ? "suspended" : "dead";
    setsvalue2s(L, L->top, luaS_new(L, s));
    L->top++;
    return 1;
}

/* interrupted(co): whether co was stopped by the budget or a superyield */
static int native_interrupted(lua_State *L)
{
    setbvalue(L->top, lua_cpu_interrupted(thvalue(arg(L, 1))));
    L->top++;
    return 1;
}

/* yield(...): a genuine yield of its arguments */
static int native_yield(lua_State *L)
{
    // With no continuation, a later resume returns straight to the script caller with the resume
    // values.
    return lua_yieldk(L, nargs(L), 0, NULL);
}

/* callnoyield(f): calls f where it may not yield, as a native function
   calling back into script code without a continuation does */
static int native_callnoyield(lua_State *L)
{
    // The last argument 0 marks the call as unable to yield, so a yield inside f raises an error
    // instead of suspending. 0 results are kept.
    luaD_call(L, L->ci->func + 1, 0, 0);
    return 0;
}

/* flip(): asks for a superyield */
static int native_flip(lua_State *)
{
    lua_cpu_superyield();
    return 0;
}

void VmTest::SetUp()
{
    // The base setup comes first and provides L. Every test then starts with no recorded values,
    // an unlimited slice, no pending superyield and all nine natives registered.
    CompilerTest::SetUp();
    zbt_recorded.clear();
    lua_reset_cpu_cycles();
    lua_set_cpu_cycles_slice_max(INT32_MAX);
    lua_cpu_prepare_for_resume();
    lua_set_cpu_superyielded_coresume(0);
    set_native("rec", native_rec);
    set_native("setmt", native_setmt);
    set_native("cocreate", native_cocreate);
    set_native("coresume_raw", native_coresume_raw);
    set_native("costatus", native_costatus);
    set_native("interrupted", native_interrupted);
    set_native("yield", native_yield);
    set_native("flip", native_flip);
    set_native("callnoyield", native_callnoyield);
}

void VmTest::TearDown()
{
    // The default slice maximum is put back so that tests without VmTest do not inherit a test's
    // budget.
    lua_reset_cpu_cycles();
    lua_set_cpu_cycles_slice_max(ZB_DEFAULT_SLICE_MAX);
    lua_cpu_prepare_for_resume();
    lua_set_cpu_superyielded_coresume(0);
    zb_hooks_reset();
    CompilerTest::TearDown();
}

Table *VmTest::globals()
{
    return hvalue(luaH_getint(hvalue(&G(L)->l_registry), LUA_RIDX_GLOBALS));
}

// Taking the value first keeps it intact if luaH_set rehashes the table that v points into.
void VmTest::set_global(const char *name, const TValue *v)
{
    /* v may be another global's slot, which a new key can move */
    TValue value = *v;
    TValue key;
    setsvalue(L, &key, luaS_new(L, name));
    setsvalue2s(L, L->top, rawtsvalue(&key)); /* anchored while the table grows */
    L->top++;
    TValue *slot = luaH_set(L, globals(), &key);
    setobj(L, slot, &value);
    // A back barrier on the globals table follows the store, as in native_setmt.
    luaC_barrierback(L, obj2gco(globals()), &value);
    L->top--;
}

void VmTest::set_number(const char *name, lua_Number n)
{
    TValue v;
    setnvalue(&v, n);
    set_global(name, &v);
}

void VmTest::set_native(const char *name, lua_CFunction f)
{
    TValue v;
    setfvalue(&v, f);
    set_global(name, &v);
}

const TValue *VmTest::global(const char *name)
{
    // This returns a pointer into the table's storage, which a later insertion can invalidate.
    return luaH_getstr(globals(), luaS_new(L, name));
}

std::string VmTest::get(const char *name)
{
    return zbt_describe(global(name));
}

std::string VmTest::load(const std::string &src)
{
    std::string err;
    // On success the compiled closure is left on top of L, and the code below reads it from L->top
    // - 1.
    Proto *p = zbt_compile(L, src, "=t", &err);
    if (!p)
        return err;
    LClosure *cl = clLvalue(L->top - 1);
    // The closure's first upvalue is made to hold the globals table, so the program's global names
    // resolve in the table that set_global fills.
    UpVal *uv = luaF_newupval(L);
    cl->upvals[0] = uv;
    luaC_objbarrier(L, cl, uv);
    sethvalue(L, uv->v, globals());
    return "";
}

static void f_call(lua_State *L, void *ud)
{
    luaD_call(L, static_cast<StkId>(ud), 0, 0);
}

std::string VmTest::run(const std::string &src)
{
    std::string err = load(src);
    if (!err.empty())
        return err;
    // On success the call consumes the closure slot. On error luaD_pcall leaves the error object
    // in that same saved slot, and the pop below removes it, so the stack ends where it began
    // either way.
    StkId func = L->top - 1;
    int status = luaD_pcall(L, f_call, func, savestack(L, func), 0);
    if (status == LUA_OK)
        return "";
    // An error object that is not a string, or an empty message, is replaced by a non-empty text,
    // so a failing run never returns "".
    std::string msg = ttisstring(L->top - 1) ? svalue(L->top - 1) : "(error object)";
    L->top--;
    return msg.empty() ? "(empty error)" : msg;
}

lua_State *VmTest::thread(const std::string &src)
{
    // The thread is pushed first, so load's closure lands above it and can be moved into co. If
    // loading fails, co is returned with no body.
    lua_State *co = lua_newthread(L); /* stays on the main stack */
    std::string err = load(src);
    if (!err.empty()) {
        ADD_FAILURE() << err;
        return co;
    }
    setobj2s(co, co->top, L->top - 1);
    co->top++;
    L->top--;
    return co;
}

std::string VmTest::run_sliced(const std::string &src, int32_t k, int64_t *total, int *slices)
{
    zbt_recorded.clear();
    lua_reset_cpu_cycles();
    lua_set_cpu_cycles_slice_max(k);
    lua_State *co = thread(src);
    int status;
    *slices = 0;
    // Each LUA_YIELD is taken as a budget stop and resumed from scratch with fresh slice and
    // resume state. The loop ends at completion, at an error or after a million resumes.
    do {
        lua_cpu_prepare_for_slice();
        lua_cpu_prepare_for_resume();
        status = lua_resume(co, NULL, 0);
        ++*slices;
    } while (status == LUA_YIELD && *slices < 1000000);
    *total = lua_get_cpu_cycles();
    // A run that does not finish gets a "status N " prefix, and an error also adds its described
    // error object. Global r and the recorded values follow, so uninterrupted runs are comparable
    // word for word.
    std::string out = status == LUA_OK ? "" : "status " + std::to_string(status) + " ";
    if (status != LUA_OK && status != LUA_YIELD)
        out += zbt_describe(co->top - 1) + " ";
    out += get("r");
    for (const std::string &s : zbt_recorded)
        out += " " + s;
    // This pops the thread that thread() pushed, and the next line restores the unlimited slice
    // for later code.
    L->top--; /* the thread */
    lua_set_cpu_cycles_slice_max(INT32_MAX);
    return out;
}
