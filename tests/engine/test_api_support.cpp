/*
** Natives and fixture shared by the call, error, debug and auxiliary tests.
*/
#include "test_api_support.h"

#include <stdint.h>

#include "lvm.h"

static int native_setmt(lua_State *L)
{
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

static int native_raise(lua_State *L)
{
    lua_settop(L, 1);
    return lua_error(L);
}

// The message goes through "%s" so that a percent sign in it is printed as is.
static int native_fail(lua_State *L)
{
    return luaL_error(L, "%s", luaL_checkstring(L, 1));
}

/* the status in front of a protected call's results, or false and the
   error. A call with any number of results may fill the stack to its end:
   the status needs room first, as in the base library's pcall */
static int pcall_results(lua_State *L, int ok)
{
    if (!lua_checkstack(L, 1)) {
        lua_settop(L, 0);
        lua_pushboolean(L, 0);
        lua_pushliteral(L, "stack overflow");
        return 2;
    }
    lua_pushboolean(L, ok);
    if (!ok) {
        // On failure the error message is on top, and the false goes beneath it.
        lua_insert(L, -2);
        return 2;
    }
    // lua_pcallk has replaced the function and its arguments with its results, so index 1 puts the
    // status in front of all of them.
    lua_insert(L, 1);
    return lua_gettop(L);
}

/* the continuation of pcall: after a yield, or after an error recovered
   inside the call */
static int pcall_finish(lua_State *L)
{
    int status = lua_getctx(L, NULL);
    // A resume after a yield counts as success. Any other status comes from a recovered error,
    // whose message is on top.
    return pcall_results(L, status == LUA_OK || status == LUA_YIELD);
}

static int native_pcall(lua_State *L)
{
    // The function at index 1 is called with every value above it; pcall_finish takes over if the
    // call yields.
    int status = lua_pcallk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, 0, pcall_finish);
    return pcall_results(L, status == LUA_OK);
}

static int native_traceback(lua_State *L)
{
    luaL_traceback(L, L, lua_tostring(L, 1), 1);
    return 1;
}

static int native_cocreate(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State *co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    return 1;
}

static int native_coresume(lua_State *L)
{
    lua_State *co = lua_tothread(L, 1);
    luaL_argcheck(L, co != NULL, 1, "coroutine expected");
    int n = lua_gettop(L) - 1;
    // A thread with status LUA_OK and an empty stack has returned. A fresh thread still holds its
    // function, so it passes this check.
    if (lua_status(co) == LUA_OK && lua_gettop(co) == 0) { /* returned: nothing to run */
        lua_pushboolean(L, 0);
        lua_pushliteral(L, "cannot resume dead coroutine");
        return 2;
    }
    lua_xmove(L, co, n);
    int status = lua_resume(co, L, n);
    if (status == LUA_OK || status == LUA_YIELD) {
        // Whether the thread returned or yielded, everything left on its stack is its values.
        int nres = lua_gettop(co);
        lua_pushboolean(L, 1);
        lua_xmove(co, L, nres);
        return nres + 1;
    }
    lua_xmove(co, L, 1); /* the message */
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
}

static int native_costatus(lua_State *L)
{
    lua_State *co = lua_tothread(L, 1);
    lua_Debug ar;
    // The order matters: an active frame on a thread whose status is LUA_OK means it resumed
    // another thread and is "normal". An empty stack with no frame means it is dead; otherwise the
    // function is waiting to start.
    if (L == co)
        lua_pushliteral(L, "running");
    else if (lua_status(co) == LUA_YIELD)
        lua_pushliteral(L, "suspended");
    else if (lua_status(co) != LUA_OK)
        lua_pushliteral(L, "dead");
    else if (lua_getstack(co, 0, &ar) > 0)
        lua_pushliteral(L, "normal");
    else if (lua_gettop(co) == 0)
        lua_pushliteral(L, "dead");
    else
        lua_pushliteral(L, "suspended");
    return 1;
}

static int native_yield(lua_State *L)
{
    return lua_yield(L, lua_gettop(L));
}

static int native_interrupted(lua_State *L)
{
    lua_pushboolean(L, lua_cpu_interrupted(lua_tothread(L, 1)));
    return 1;
}

static int native_flip(lua_State *)
{
    lua_cpu_superyield();
    return 0;
}

static int native_checkint(lua_State *L)
{
    lua_pushunsigned(L, luaL_checkunsigned(L, 1));
    // luaL_checkinteger floors, and multiplying by 65536 brings the result back to a fixed-point
    // number, so 2.5 gives 2.0.
    lua_pushinteger(L, luaL_checkinteger(L, 1) * 65536);
    return 2;
}

static int native_checkopt(lua_State *L)
{
    static const char *const opts[] = {"one", "two", NULL};
    // With no argument the default "two" is used; its index, 1, comes back as 1.0 through
    // pushunsigned.
    lua_pushunsigned(L, (lua_Unsigned)luaL_checkoption(L, 1, "two", opts));
    return 1;
}

void zbt_open_natives(lua_State *L)
{
    static const luaL_Reg natives[] = {
        {"setmt", native_setmt},         {"raise", native_raise},
        {"fail", native_fail},           {"pcall", native_pcall},
        {"traceback", native_traceback}, {"cocreate", native_cocreate},
        {"coresume", native_coresume},   {"costatus", native_costatus},
        {"yield", native_yield},         {"interrupted", native_interrupted},
        {"flip", native_flip},           {"checkint", native_checkint},
        {"checkopt", native_checkopt},   {NULL, NULL},
    };
    lua_pushglobaltable(L);
    luaL_setfuncs(L, natives, 0);
    lua_pop(L, 1);
}

void ScriptTest::SetUp()
{
    lua_reset_cpu_cycles();
    lua_cpu_prepare_for_resume();
    lua_set_cpu_superyielded_coresume(0);
    lua_set_cpu_cycles_slice_max(INT32_MAX); /* nothing yields unless a test asks */
    zorbel_runtime_line = 0;
    L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    zbt_open_natives(L);
}

void ScriptTest::TearDown()
{
    lua_close(L);
    // The slice maximum is global, so it is restored to the default that ApiTest expects.
    lua_set_cpu_cycles_slice_max(ZB_DEFAULT_SLICE_MAX);
    lua_reset_cpu_cycles();
    lua_cpu_prepare_for_resume();
}

std::string ScriptTest::run(const std::string &src)
{
    // A successful run leaves its results on the stack; only a failure goes back to this top.
    int top = lua_gettop(L);
    if (luaL_loadstring(L, src.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
        /* the conversion pushes, above what earlier runs may have left up
           to the end of the stack */
        if (!lua_checkstack(L, LUA_MINSTACK))
            return "(no room for the error)";
        // luaL_tolstring also renders non-string errors, such as tables or nil, and pushes the
        // result; settop then removes both that and the error.
        std::string e = luaL_tolstring(L, -1, NULL);
        lua_settop(L, top);
        return e.empty() ? "(empty error)" : e;
    }
    return "";
}

lua_State *ScriptTest::thread(const std::string &src)
{
    lua_State *co = lua_newthread(L);
    // luaL_ref pops the thread into the registry, so collection keeps it while the test holds only
    // the C pointer.
    luaL_ref(L, LUA_REGISTRYINDEX); /* anchored */
    EXPECT_EQ(luaL_loadstring(co, src.c_str()), LUA_OK) << lua_tostring(co, -1);
    return co;
}

std::string ScriptTest::values(int from)
{
    std::string out;
    for (int i = from; i <= lua_gettop(L); i++) {
        if (i > from)
            out += ",";
        // Each conversion pushes a string, which is popped at once so that gettop stays fixed
        // while the loop runs.
        out += luaL_tolstring(L, i, NULL);
        lua_pop(L, 1);
    }
    return out;
}
