/*
** Script states: the per-thread record, the global state its threads share
** and the call records.
*/
#ifndef lstate_h
#define lstate_h

#include "lua.h"

#include "lobject.h"
#include "ltm.h"
#include "lzio.h"

struct lua_longjmp; /* defined in ldo.cpp */

/* extra stack space for metamethod calls and the like */
#define EXTRA_STACK 5

#define BASIC_STACK_SIZE (2 * LUA_MINSTACK)

/* kinds of collection */
#define KGC_NORMAL    0
#define KGC_EMERGENCY 1 /* no finalizer phase, no resizing */
#define KGC_GEN       2

typedef struct stringtable {
    GCObject **hash;
    lu_int32 nuse; /* number of strings */
    int size;
} stringtable;

/*
** A call record. For a script call u.l holds its base and saved program
** counter; for a native call u.c holds its continuation state.
*/
typedef struct CallInfo {
    StkId func;
    StkId top;
    struct CallInfo *previous, *next;
    short nresults;
    lu_byte callstatus;
    ptrdiff_t extra;
    union {
        struct {
            StkId base;
            const Instruction *savedpc;
        } l;
        struct {
            int ctx;
            lua_CFunction k;
            ptrdiff_t old_errfunc;
            lu_byte old_allowhook;
            lu_byte status;
        } c;
    } u;
} CallInfo;

#define FIG_CALLINFO 40
template <> struct luaM_fig<CallInfo> {
    static const size_t size = FIG_CALLINFO;
};

/* call status bits */
#define CIST_LUA       (1 << 0)
#define CIST_HOOKED    (1 << 1)
#define CIST_REENTRY   (1 << 2)
#define CIST_YIELDED   (1 << 3)
#define CIST_YPCALL    (1 << 4)
#define CIST_STAT      (1 << 5)
#define CIST_TAIL      (1 << 6)
#define CIST_HOOKYIELD (1 << 7)

#define isLua(ci) ((ci)->callstatus & CIST_LUA)

typedef struct global_State {
    lua_Alloc frealloc;
    void *ud;
    lu_mem totalbytes; /* figure of allocated memory, minus GCdebt */
    l_mem GCdebt;      /* bytes allocated but not yet paid for by the collector */
    lu_mem GCmemtrav;  /* memory traversed by the collector */
    lu_mem GCestimate; /* estimate of memory in use */
    stringtable strt;
    TValue l_registry;
    unsigned int seed;
    lu_byte currentwhite;
    lu_byte gcstate;
    lu_byte gckind;
    lu_byte gcrunning;
    int sweepstrgc;      /* position of the sweep in the string table */
    GCObject *allgc;     /* every collectable object but short strings */
    GCObject *finobj;    /* objects with finalizers */
    GCObject **sweepgc;  /* sweep position in allgc */
    GCObject **sweepfin; /* sweep position in finobj */
    GCObject *gray;      /* gray objects */
    GCObject *grayagain; /* objects to traverse again in the atomic phase */
    GCObject *weak;      /* tables with weak values */
    GCObject *ephemeron; /* tables with weak keys */
    GCObject *allweak;   /* tables with weak keys and values */
    GCObject *tobefnz;   /* objects separated for finalization */
    UpVal uvhead;        /* head of the double list of open upvalues */
    Mbuffer buff;        /* concatenation buffer */
    int gcpause;
    int gcmajorinc;
    int gcstepmul;
    lua_CFunction panic;
    struct lua_State *mainthread;
    const lua_Number *version;
    TString *memerrmsg;
    TString *tmname[TM_N];
    struct Table *mt[LUA_NUMTAGS];
} global_State;

struct lua_State {
    CommonHeader;
    lu_byte status;
    StkId top;
    global_State *l_G;
    CallInfo *ci;
    const Instruction *oldpc;
    StkId stack_last; /* last usable slot */
    StkId stack;
    int stacksize;
    unsigned short nny;     /* number of non-yieldable calls */
    unsigned short nCcalls; /* number of nested native calls */
    lu_byte hookmask;
    lu_byte allowhook;
    int basehookcount;
    int hookcount;
    lua_Hook hook;
    GCObject *openupval;
    GCObject *gclist;
    struct lua_longjmp *errorJmp;
    ptrdiff_t errfunc; /* stack offset of the message handler */
    CallInfo base_ci;
};

/* the 32-bit figures of a thread and of the main thread with its global state */
#define FIG_THREAD     112
#define FIG_STATEBLOCK 424

#define G(L) (L->l_G)

/* every collectable object, to convert between kinds */
union GCObject {
    GCheader gch;
    union TString ts;
    union Udata u;
    union Closure cl;
    struct Table h;
    struct Proto p;
    struct UpVal uv;
    struct lua_State th;
};

#define gch(o) (&(o)->gch)

#define rawgco2ts(o) check_exp(novariant((o)->gch.tt) == LUA_TSTRING, &((o)->ts))
#define gco2ts(o)    (&rawgco2ts(o)->tsv)
#define rawgco2u(o)  check_exp((o)->gch.tt == LUA_TUSERDATA, &((o)->u))
#define gco2u(o)     (&rawgco2u(o)->uv)
#define gco2lcl(o)   check_exp((o)->gch.tt == LUA_TLCL, &((o)->cl.l))
#define gco2ccl(o)   check_exp((o)->gch.tt == LUA_TCCL, &((o)->cl.c))
#define gco2cl(o)    check_exp(novariant((o)->gch.tt) == LUA_TFUNCTION, &((o)->cl))
#define gco2t(o)     check_exp((o)->gch.tt == LUA_TTABLE, &((o)->h))
#define gco2p(o)     check_exp((o)->gch.tt == LUA_TPROTO, &((o)->p))
#define gco2uv(o)    check_exp((o)->gch.tt == LUA_TUPVAL, &((o)->uv))
#define gco2th(o)    check_exp((o)->gch.tt == LUA_TTHREAD, &((o)->th))

#define obj2gco(v) (cast(GCObject *, (v)))

/* actual memory in use, as a figure */
#define gettotalbytes(g) ((g)->totalbytes + (g)->GCdebt)

/* the number 502 that lua_version points at */
extern const lua_Number luaE_versionnum;

void luaE_setdebt(global_State *g, l_mem debt);
void luaE_freethread(lua_State *L, lua_State *L1);
CallInfo *luaE_extendCI(lua_State *L);
void luaE_freeCI(lua_State *L);

#endif
