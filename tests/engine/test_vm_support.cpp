/*
** Test support for running programs: see test_vm_support.h.
*/
#include "test_vm_support.h"

#include "lbudget.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lhooks.h"
#include "lnumber.h"
#include "lstate.h"
#include "lstopgap.h"
#include "lstring.h"
#include "ltable.h"

std::vector<std::string> zbt_recorded;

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
    return cast_int(L->top - (L->ci->func + 1));
}

static TValue *arg(lua_State *L, int i)
{
    return L->ci->func + i;
}

/* rec(...): records its arguments */
static int native_rec(lua_State *L)
{
    for (int i = 1; i <= nargs(L); i++)
        zbt_recorded.push_back(zbt_describe(arg(L, i)));
    return 0;
}

/* setmt(t, mt): sets the metatable of table t */
static int native_setmt(lua_State *L)
{
    Table *t = hvalue(arg(L, 1));
    t->metatable = ttistable(arg(L, 2)) ? hvalue(arg(L, 2)) : NULL;
    if (t->metatable)
        luaC_objbarrierback(L, t, t->metatable);
    return 0;
}

void VmTest::SetUp()
{
    CompilerTest::SetUp();
    zbt_recorded.clear();
    lua_reset_cpu_cycles();
    lua_set_cpu_cycles_slice_max(INT32_MAX);
    lua_cpu_prepare_for_resume();
    lua_set_cpu_superyielded_coresume(0);
    set_native("rec", native_rec);
    set_native("setmt", native_setmt);
}

void VmTest::TearDown()
{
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

void VmTest::set_global(const char *name, const TValue *v)
{
    TValue key;
    setsvalue(L, &key, luaS_new(L, name));
    setsvalue2s(L, L->top, rawtsvalue(&key)); /* anchored while the table grows */
    L->top++;
    TValue *slot = luaH_set(L, globals(), &key);
    setobj(L, slot, v);
    luaC_barrierback(L, obj2gco(globals()), v);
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
    return luaH_getstr(globals(), luaS_new(L, name));
}

std::string VmTest::get(const char *name)
{
    return zbt_describe(global(name));
}

std::string VmTest::load(const std::string &src)
{
    std::string err;
    Proto *p = zbt_compile(L, src, "=t", &err);
    if (!p)
        return err;
    LClosure *cl = clLvalue(L->top - 1);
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
    StkId func = L->top - 1;
    int status = luaD_pcall(L, f_call, func, savestack(L, func), 0);
    if (status == LUA_OK)
        return "";
    std::string msg = ttisstring(L->top - 1) ? svalue(L->top - 1) : "(error object)";
    L->top--;
    return msg.empty() ? "(empty error)" : msg;
}

lua_State *VmTest::thread(const std::string &src)
{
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
