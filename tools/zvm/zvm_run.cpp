/*
** The engine runner (see zvm_run.h).
**
** The script runs in a thread so that the budget can interrupt it. A
** coroutine that the budget interrupts comes back from its resume with no
** values; coresume then yields its own thread too, and when that thread is
** resumed it resumes the coroutine again, so that nested coroutines continue
** transparently and only a genuine yield reaches the script.
*/
#include "zvm_run.h"

#include <stdlib.h>
#include <string.h>

#include "lauxlib.h"
#include "lbudget.h"
#include "lstate.h"
#include "lua.h"
#include "lualib.h"
#include "lvm.h"
#include "zorbel_api_table.h"

static FILE *printh_out;

static int zvm_printh(lua_State *L)
{
    size_t len;
    const char *s = luaL_tolstring(L, 1, &len);
    fwrite(s, 1, len, printh_out);
    fputc('\n', printh_out);
    return 0;
}

static int coresume_k(lua_State *L);

/* stopped by the budget, here or in a coroutine it was resuming */
static int interrupted(lua_State *co)
{
    if (lua_cpu_interrupted(co))
        return 1;
    return co->status == LUA_YIELD && !isLua(co->ci) && co->ci->u.c.k == coresume_k;
}

static int finish_resume(lua_State *L, lua_State *co, int r)
{
    if (r >= 0 && interrupted(co)) { /* out of budget: this thread waits too */
        lua_settop(L, 1);
        return lua_yieldk(L, 0, 1, coresume_k);
    }
    return luaB_coresume_results(L, r);
}

static int coresume_k(lua_State *L)
{
    lua_State *co = lua_tothread(L, 1);
    lua_settop(L, 1); /* values given to an interrupted resume are dropped */
    return finish_resume(L, co, luaB_auxresume(L, co, 0));
}

static int zvm_coresume(lua_State *L)
{
    lua_State *co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    return finish_resume(L, co, luaB_auxresume(L, co, lua_gettop(L) - 1));
}

/* the console's globals that the engine's libraries implement, then what
   the console's own handlers and header script give a cart, made here of the
   engine's functions */
// clang-format off
static const luaL_Reg zvm_funcs[] = {
    ZORBEL_API_FUNCTIONS(ZORBEL_API_SKIP, ZORBEL_API_LIB_REG)
    ZORBEL_API_SYSTEM_FUNCTIONS(ZORBEL_API_SKIP, ZORBEL_API_LIB_REG)
    {"pairs", luaB_pairs},
    {"ipairs", luaB_ipairs},
    {"coresume", zvm_coresume},
    {"yield", luaB_yield},
    {"printh", zvm_printh},
    {NULL, NULL},
};
// clang-format on

static void report(lua_State *L, FILE *err)
{
    const char *msg = lua_tostring(L, -1);
    if (msg != NULL)
        fprintf(err, "%s\n", msg);
    else
        fprintf(err, "(error object is a %s value)\n", luaL_typename(L, -1));
}

int zvm_run(const char *name, const char *text, size_t len, int32_t slice_max, FILE *out, FILE *err,
            int64_t *cycles)
{
    lua_State *L = luaL_newstate();
    if (L == NULL) {
        fprintf(err, "cannot create a script state\n");
        return 1;
    }
    printh_out = out;
    for (const luaL_Reg *f = zvm_funcs; f->name; f++) {
        lua_pushcfunction(L, f->func);
        lua_setglobal(L, f->name);
    }
    lua_State *co = lua_newthread(L);
    char *chunkname = (char *)malloc(strlen(name) + 2);
    chunkname[0] = '@';
    strcpy(chunkname + 1, name);
    int status = luaL_loadbufferx(co, text, len, chunkname, NULL);
    free(chunkname);
    lua_reset_cpu_cycles();
    lua_set_cpu_cycles_slice_max(slice_max);
    lua_cpu_prepare_for_resume();
    while (status == LUA_OK) {
        status = lua_resume(co, L, 0);
        if (status != LUA_YIELD)
            break;
        if (!interrupted(co)) { /* a yield that no coroutine takes */
            lua_settop(co, 0);
            lua_pushliteral(co, "attempt to yield from outside a coroutine");
            status = LUA_ERRRUN;
            break;
        }
        lua_cpu_prepare_for_slice();
        lua_cpu_prepare_for_resume();
        status = LUA_OK;
    }
    if (cycles)
        *cycles = lua_get_cpu_cycles();
    if (status != LUA_OK)
        report(co, err);
    fflush(out);
    lua_close(L);
    return status == LUA_OK ? 0 : 1;
}
