/*
** Script states and threads.
*/
#include "lstate.h"

#include <string.h>
#include <time.h>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "llex.h"
#include "lmem.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

// g->version is set to the address of this constant once a state opens, so every state points at
// the same single object.
const lua_Number luaE_versionnum = LUA_VERSION_NUM;

#define MEMERRMSG "not enough memory"

/* the main thread and the global state share one block */
typedef struct LG {
    lua_State l;
    global_State g;
} LG;

// Valid only for the main thread, because l is the first member of LG; close_state relies on it to
// hand the whole shared block back to the allocator.
#define fromstate(L) (cast(LG *, (L)))

/* the seed of string hashes: the time and a few addresses of this run */
static unsigned int makeseed(lua_State *L)
{
    // Four addresses are copied in as size_t words, so on a 64-bit build 32 bytes are hashed, with
    // the current time as the starting value.
    char buff[4 * sizeof(size_t)];
    unsigned int h = cast(unsigned int, time(NULL));
    size_t p = 0;
    const void *addrs[4] = {L, &h, luaO_nilobject, (const void *)&lua_newstate};
    for (int i = 0; i < 4; i++) {
        size_t t = (size_t)(uintptr_t)addrs[i];
        memcpy(buff + p, &t, sizeof t);
        p += sizeof t;
    }
    return luaS_hash(buff, p, h);
}

/* moving the debt keeps totalbytes + GCdebt, the real figure, unchanged */
void luaE_setdebt(global_State *g, l_mem debt)
{
    // Example: totalbytes 1000 and GCdebt 200 give a real figure of 1200; setting debt to -100
    // adds 300 to totalbytes, making 1300, and the sum stays 1200. Unsigned wraparound still
    // yields the right result.
    g->totalbytes -= (lu_mem)debt - (lu_mem)g->GCdebt;
    g->GCdebt = debt;
}

CallInfo *luaE_extendCI(lua_State *L)
{
    CallInfo *ci = luaM_new(L, CallInfo);
    // The record is only ever appended after the current one, which must have no successor.
    lua_assert(L->ci->next == NULL);
    L->ci->next = ci;
    ci->previous = L->ci;
    ci->next = NULL;
    return ci;
}

/* free the call records above the current one */
void luaE_freeCI(lua_State *L)
{
    CallInfo *ci = L->ci;
    CallInfo *next = ci->next;
    // The current record is cut loose first, so it stays as the last record while everything above
    // it is freed.
    ci->next = NULL;
    while ((ci = next) != NULL) {
        next = ci->next;
        luaM_free(L, ci, CallInfo);
    }
}

static void stack_init(lua_State *L1, lua_State *L)
{
    L1->stack = luaM_newvector(L, BASIC_STACK_SIZE, TValue);
    L1->stacksize = BASIC_STACK_SIZE;
    // Every slot holds a valid nil from the start, not leftover memory.
    for (int i = 0; i < BASIC_STACK_SIZE; i++)
        setnilvalue(L1->stack + i);
    L1->top = L1->stack;
    // The top EXTRA_STACK slots stay outside the usable range as spare room.
    L1->stack_last = L1->stack + L1->stacksize - EXTRA_STACK;
    CallInfo *ci = &L1->base_ci;
    ci->next = ci->previous = NULL;
    ci->callstatus = 0;
    ci->func = L1->top;
    setnilvalue(L1->top++); /* the base record's function slot */
    // The base record is given LUA_MINSTACK slots above its function slot.
    ci->top = L1->top + LUA_MINSTACK;
    L1->ci = ci;
}

static void freestack(lua_State *L)
{
    // A state whose protected opening failed before stack_init has no stack to free.
    if (L->stack == NULL)
        return;
    // Resetting to the base record lets luaE_freeCI free every extended record.
    L->ci = &L->base_ci;
    luaE_freeCI(L);
    luaM_freearray(L, L->stack, (size_t)L->stacksize);
}

static void init_registry(lua_State *L, global_State *g)
{
    TValue v;
    Table *registry = luaH_new(L);
    sethvalue(L, &g->l_registry, registry);
    // Presizing the array part puts the fixed registry indices there, not in the hash part.
    luaH_resize(L, registry, LUA_RIDX_LAST, 0);
    setthvalue(L, &v, L);
    luaH_setint(L, registry, LUA_RIDX_MAINTHREAD, &v);
    sethvalue(L, &v, luaH_new(L));
    luaH_setint(L, registry, LUA_RIDX_GLOBALS, &v);
}

/* the parts of a new state that can fail, run protected */
static void f_luaopen(lua_State *L, void *ud)
{
    global_State *g = G(L);
    UNUSED(ud);
    stack_init(L, L);
    init_registry(L, g);
    luaS_resize(L, MINSTRTABSIZE);
    luaT_init(L);
    luaX_init(L);
    // The memory-error message is made now and fixed against collection, so it already exists when
    // memory later runs out.
    g->memerrmsg = luaS_newliteral(L, MEMERRMSG);
    luaS_fix(g->memerrmsg);
    // Collection is switched on only after every part of the state is built.
    g->gcrunning = 1;
    g->version = &luaE_versionnum;
}

static void preinit_state(lua_State *L, global_State *g)
{
    G(L) = g;
    L->stack = NULL;
    L->ci = NULL;
    L->stacksize = 0;
    L->errorJmp = NULL;
    L->nCcalls = 0;
    L->hook = NULL;
    L->hookmask = 0;
    L->basehookcount = 0;
    L->allowhook = 1;
    L->hookcount = L->basehookcount;
    L->openupval = NULL;
    L->nny = 1;
    L->status = LUA_OK;
    L->errfunc = 0;
    L->oldpc = NULL;
    L->gclist = NULL;
}

static void close_state(lua_State *L)
{
    global_State *g = G(L);
    // Open upvalues on the stack are closed before all objects are freed.
    luaF_close(L, L->stack);
    luaC_freeallobjects(L);
    luaM_freearray(L, G(L)->strt.hash, (size_t)G(L)->strt.size);
    luaZ_freebuffer(L, &g->buff);
    freestack(L);
    // Once everything else is freed, only the shared state block should remain in the figure.
    lua_assert(gettotalbytes(g) == FIG_STATEBLOCK);
    (*g->frealloc)(g->ud, fromstate(L), sizeof(LG), 0, 0);
}

lua_State *lua_newthread(lua_State *L)
{
    luaC_checkGC(L);
    // The new thread is pushed onto L's stack, which keeps it reachable while it is set up.
    lua_State *L1 = &luaC_newobj(L, LUA_TTHREAD, sizeof(lua_State), FIG_THREAD, NULL)->th;
    setthvalue(L, L->top, L1);
    L->top++;
    preinit_state(L1, G(L));
    L1->hookmask = L->hookmask;
    L1->basehookcount = L->basehookcount;
    L1->hook = L->hook;
    L1->hookcount = L1->basehookcount;
    stack_init(L1, L);
    return L1;
}

void luaE_freethread(lua_State *L, lua_State *L1)
{
    luaF_close(L1, L1->stack);
    lua_assert(L1->openupval == NULL);
    freestack(L1);
    // Freed with the same figure FIG_THREAD that luaC_newobj charged.
    luaM_freemem(L, L1, sizeof(lua_State), FIG_THREAD);
}

lua_State *lua_newstate(lua_Alloc f, void *ud)
{
    // Following the allocator contract, a null block means osize is not a size, so LUA_TTHREAD is
    // passed in that place.
    LG *l = cast(LG *, (*f)(ud, NULL, LUA_TTHREAD, sizeof(LG), FIG_STATEBLOCK));
    if (l == NULL)
        return NULL;
    lua_State *L = &l->l;
    global_State *g = &l->g;
    L->next = NULL;
    L->tt = LUA_TTHREAD;
    g->currentwhite = bit2mask(WHITE0BIT, FIXEDBIT);
    L->marked = luaC_white(g);
    g->gckind = KGC_NORMAL;
    preinit_state(L, g);
    g->frealloc = f;
    g->ud = ud;
    g->mainthread = L;
    // The seed has to be set before any string is hashed.
    g->seed = makeseed(L);
    // An empty open-upvalue list is a circle whose head points at itself.
    g->uvhead.u.l.prev = &g->uvhead;
    g->uvhead.u.l.next = &g->uvhead;
    g->gcrunning = 0; /* no collection while the state is built */
    g->GCestimate = 0;
    g->GCmemtrav = 0;
    g->strt.size = 0;
    g->strt.nuse = 0;
    g->strt.hash = NULL;
    setnilvalue(&g->l_registry);
    luaZ_initbuffer(L, &g->buff);
    g->buff.n = 0;
    g->panic = NULL;
    g->version = NULL;
    g->memerrmsg = NULL;
    for (int i = 0; i < TM_N; i++)
        g->tmname[i] = NULL;
    g->gcstate = GCSpause;
    g->allgc = NULL;
    g->finobj = NULL;
    g->tobefnz = NULL;
    g->sweepgc = g->sweepfin = NULL;
    g->sweepstrgc = 0;
    g->gray = g->grayagain = NULL;
    g->weak = g->ephemeron = g->allweak = NULL;
    // The count starts with the state block's figure, which close_state expects to be the only
    // amount left at the end.
    g->totalbytes = FIG_STATEBLOCK;
    g->GCdebt = 0;
    g->gcpause = LUAI_GCPAUSE;
    g->gcmajorinc = LUAI_GCMAJOR;
    g->gcstepmul = LUAI_GCMUL;
    for (int i = 0; i < LUA_NUMTAGS; i++)
        g->mt[i] = NULL;
    // On failure, close_state frees whatever was built; freestack copes with a stack that was
    // never made.
    if (luaD_rawrunprotected(L, f_luaopen, NULL) != LUA_OK) {
        close_state(L);
        L = NULL;
    }
    return L;
}

void lua_close(lua_State *L)
{
    // Any thread may be passed, but closing always goes through the main thread, which owns the
    // shared block.
    L = G(L)->mainthread;
    close_state(L);
}
