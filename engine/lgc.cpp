/*
** The collector.
**
** Incremental mark and sweep over the tri-colour invariant: white objects
** are not yet reached, gray ones are reached with their references still to
** follow, black ones are done. Barriers keep black objects from pointing at
** white ones while marking. Threads and weak tables stay gray and are
** traversed again in the atomic phase, which also settles the ephemerons,
** clears weak entries and flips the current white; the sweep then frees what
** is left of the old white.
**
** In generational mode the collector rests in the propagate phase, with the
** invariant kept by the barriers. A minor collection marks from the gray
** lists and sweeps only the young objects: the survivors keep their colour
** and become old. An old object is not swept, so old garbage stays until a
** major collection, a full one in the regular way; it is traversed again
** only when a barrier or its kind (threads, weak tables) keeps it gray. A
** major collection follows a minor one after which memory has grown past
** the major increment over what the last major collection left.
**
** Objects whose metatable has "__gc" live on their own list. When one
** becomes unreachable it is separated, marked once more (it survives this
** cycle, as would an object whose finalizer runs), and then simply returned
** to the list of all objects: the finalizer is never called, and a later
** cycle frees the object like any other.
*/
#include "lgc.h"

#include <string.h>

#include "ldo.h"
#include "lfunc.h"
#include "lmem.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

/* cost of sweeping one object, in work units (the console's figures) */
#define GCSWEEPCOST ((FIG_TSTRING + 4) / 4)

/* objects or string chains swept per step */
#define GCSWEEPMAX (cast_int((GCSTEPSIZE / GCSWEEPCOST) / 4))

/* objects returned from separation per step */
#define GCFINALIZENUM 4

/* debt, in bytes, per unit of work */
#define STEPMULADJ 200

/* the pause is a percentage */
#define PAUSEADJ 100

#define maskcolors      (~(bit2mask(BLACKBIT, OLDBIT) | WHITEBITS))
#define makewhite(g, x) (gch(x)->marked = cast_byte((gch(x)->marked & maskcolors) | luaC_white(g)))

#define white2gray(x) resetbits(gch(x)->marked, WHITEBITS)
#define black2gray(x) resetbit(gch(x)->marked, BLACKBIT)

#define isfinalizedobj(x) testbit(gch(x)->marked, FINALIZEDBIT)

#define checkdeadkey(n) lua_assert(!ttisdeadkey(gkey(n)) || ttisnil(gval(n)))

#define markvalue(g, o)                                                                            \
    {                                                                                              \
        if (valiswhite(o))                                                                         \
            reallymarkobject(g, gcvalue(o));                                                       \
    }

#define markobject(g, t)                                                                           \
    {                                                                                              \
        if ((t) && iswhite(obj2gco(t)))                                                            \
            reallymarkobject(g, obj2gco(t));                                                       \
    }

#define valiswhite(x) (iscollectable(x) && iswhite(gcvalue(x)))

#define gnodelast(h) gnode(h, cast(size_t, sizenode(h)))

#define linktable(h, p) ((h)->gclist = *(p), *(p) = obj2gco(h))

static void reallymarkobject(global_State *g, GCObject *o);

/* an entry whose value is nil: a white key becomes a dead key */
static void removeentry(Node *n)
{
    lua_assert(ttisnil(gval(n)));
    if (valiswhite(gkey(n)))
        setdeadvalue(gkey(n));
}

/*
** Whether a weak entry holding o is to be cleared. Strings are values, not
** objects, for this purpose: they are never removed (and get marked here).
*/
static int iscleared(global_State *g, const TValue *o)
{
    if (!iscollectable(o))
        return 0;
    if (ttisstring(o)) {
        markobject(g, rawtsvalue(o));
        return 0;
    }
    return iswhite(gcvalue(o));
}

void luaC_barrier_(lua_State *L, GCObject *o, GCObject *v)
{
    global_State *g = G(L);
    lua_assert(isblack(o) && iswhite(v) && !isdead(g, v) && !isdead(g, o));
    lua_assert(gch(o)->tt != LUA_TTABLE);
    if (keepinvariant(g)) {
        reallymarkobject(g, v);
    } else {
        /* sweeping: whiten the black one so no further barrier fires for it */
        lua_assert(issweepphase(g));
        makewhite(g, o);
    }
}

void luaC_barrierback_(lua_State *L, GCObject *o)
{
    global_State *g = G(L);
    lua_assert(isblack(o) && !isdead(g, o) && gch(o)->tt == LUA_TTABLE);
    black2gray(o);
    gco2t(o)->gclist = g->grayagain;
    g->grayagain = o;
}

/*
** A prototype's closure cache is set without a forward barrier in general;
** when the cache is already set, the prototype goes back to gray.
*/
void luaC_barrierproto_(lua_State *L, Proto *p, Closure *c)
{
    global_State *g = G(L);
    lua_assert(isblack(obj2gco(p)));
    if (p->cache == NULL) {
        luaC_objbarrier(L, p, c);
    } else {
        black2gray(obj2gco(p));
        p->gclist = g->grayagain;
        g->grayagain = obj2gco(p);
    }
}

/* colour of an upvalue that has just been closed (it was gray while open) */
void luaC_checkupvalcolor(global_State *g, UpVal *uv)
{
    GCObject *o = obj2gco(uv);
    lua_assert(!isblack(o));
    if (isgray(o)) {
        if (keepinvariant(g)) {
            resetoldbit(o);
            gray2black(o);
            markvalue(g, uv->v);
        } else {
            lua_assert(issweepphase(g));
            makewhite(g, o);
        }
    }
}

GCObject *luaC_newobj(lua_State *L, int tt, size_t sz, size_t fig, GCObject **list)
{
    global_State *g = G(L);
    /* luaM_newobject's work done here, one call less for every object */
    GCObject *o = obj2gco((*g->frealloc)(g->ud, NULL, (size_t)tt, sz, fig));
    if (o == NULL)
        o = obj2gco(luaM_refused(L, NULL, (size_t)tt, sz, 0, fig));
    else
        g->GCdebt = (l_mem)((lu_mem)g->GCdebt + (lu_mem)fig);
    if (list == NULL)
        list = &g->allgc;
    gch(o)->marked = luaC_white(g);
    gch(o)->tt = cast_byte(tt);
    gch(o)->next = *list;
    *list = o;
    return o;
}

/*
** Mark
*/

/* the gray-list link of an object that has references to follow */
static GCObject **gclistof(GCObject *o)
{
    switch (gch(o)->tt) {
    case LUA_TTABLE:
        return &gco2t(o)->gclist;
    case LUA_TLCL:
        return &gco2lcl(o)->gclist;
    case LUA_TCCL:
        return &gco2ccl(o)->gclist;
    case LUA_TTHREAD:
        return &gco2th(o)->gclist;
    default:
        lua_assert(gch(o)->tt == LUA_TPROTO);
        return &gco2p(o)->gclist;
    }
}

static void reallymarkobject(global_State *g, GCObject *o)
{
    lu_mem size;
    white2gray(o);
    switch (gch(o)->tt) {
    case LUA_TSHRSTR:
    case LUA_TLNGSTR:
        size = figstring(gco2ts(o));
        break;
    case LUA_TUSERDATA: {
        Table *mt = gco2u(o)->metatable;
        markobject(g, mt);
        markobject(g, gco2u(o)->env);
        size = figudata(gco2u(o));
        break;
    }
    case LUA_TUPVAL: {
        UpVal *uv = gco2uv(o);
        markvalue(g, uv->v);
        if (uv->v != &uv->u.value) /* open upvalues stay gray */
            return;
        size = FIG_UPVAL;
        break;
    }
    case LUA_TLCL:
    case LUA_TCCL:
    case LUA_TTABLE:
    case LUA_TTHREAD:
    case LUA_TPROTO:
        /* objects with references wait on the gray list */
        *gclistof(o) = g->gray;
        g->gray = o;
        return;
    default:
        lua_assert(0);
        return;
    }
    gray2black(o);
    g->GCmemtrav += size;
}

static void markmt(global_State *g)
{
    for (int i = 0; i < LUA_NUMTAGS; i++)
        markobject(g, g->mt[i]);
}

/* objects waiting to be returned from separation survive this cycle */
static void markbeingfnz(global_State *g)
{
    for (GCObject *o = g->tobefnz; o != NULL; o = gch(o)->next) {
        makewhite(g, o);
        reallymarkobject(g, o);
    }
}

/* an open upvalue still reachable may belong to a thread no longer marked */
static void remarkupvals(global_State *g)
{
    for (UpVal *uv = g->uvhead.u.l.next; uv != &g->uvhead; uv = uv->u.l.next) {
        if (isgray(obj2gco(uv)))
            markvalue(g, uv->v);
    }
}

static void restartcollection(global_State *g)
{
    g->gray = g->grayagain = NULL;
    g->weak = g->allweak = g->ephemeron = NULL;
    markobject(g, g->mainthread);
    markvalue(g, &g->l_registry);
    markmt(g);
    markbeingfnz(g);
}

/*
** Traverse
*/

/* mark the keys of the live nodes, and their values unless those are weak;
   returns whether a weak value is to be cleared */
static int traversenodes(global_State *g, Table *h, int weakvalues)
{
    int hasclears = 0;
    for (Node *n = gnode(h, 0), *limit = gnodelast(h); n < limit; n++) {
        checkdeadkey(n);
        if (ttisnil(gval(n))) {
            removeentry(n);
        } else {
            lua_assert(!ttisnil(gkey(n)));
            markvalue(g, gkey(n));
            if (!weakvalues) {
                markvalue(g, gval(n));
            } else if (iscleared(g, gval(n))) {
                hasclears = 1;
            }
        }
    }
    return hasclears;
}

static void traverseweakvalue(global_State *g, Table *h)
{
    /* an array part is always cleared in the atomic phase */
    int hasclears = traversenodes(g, h, 1) || h->sizearray > 0;
    if (g->gcstate == GCSpropagate)
        linktable(h, &g->grayagain); /* traverse again in the atomic phase */
    else if (hasclears)
        linktable(h, &g->weak);
    else
        linktable(h, &g->grayagain);
}

/* returns whether it marked anything */
static int traverseephemeron(global_State *g, Table *h)
{
    int marked = 0;
    int hasclears = 0; /* white keys */
    int prop = 0;      /* a white key with a white value */
    Node *n, *limit = gnodelast(h);
    /* array keys are numbers: strong */
    for (int i = 0; i < h->sizearray; i++) {
        if (valiswhite(&h->array[i])) {
            marked = 1;
            reallymarkobject(g, gcvalue(&h->array[i]));
        }
    }
    for (n = gnode(h, 0); n < limit; n++) {
        checkdeadkey(n);
        if (ttisnil(gval(n))) {
            removeentry(n);
        } else if (iscleared(g, gkey(n))) {
            hasclears = 1;
            if (valiswhite(gval(n)))
                prop = 1;
        } else if (valiswhite(gval(n))) {
            marked = 1;
            reallymarkobject(g, gcvalue(gval(n)));
        }
    }
    if (g->gcstate != GCSatomic || prop)
        linktable(h, &g->ephemeron); /* may change again */
    else if (hasclears)
        linktable(h, &g->allweak); /* keys to clear */
    else
        linktable(h, &g->grayagain);
    return marked;
}

static void traversestrongtable(global_State *g, Table *h)
{
    for (int i = 0; i < h->sizearray; i++)
        markvalue(g, &h->array[i]);
    traversenodes(g, h, 0);
}

static lu_mem traversetable(global_State *g, Table *h)
{
    const TValue *mode = gfasttm(g, h->metatable, TM_MODE);
    markobject(g, h->metatable);
    const char *weakkey = NULL, *weakvalue = NULL;
    if (mode && ttisstring(mode)) {
        weakkey = strchr(svalue(mode), 'k');
        weakvalue = strchr(svalue(mode), 'v');
    }
    if (weakkey || weakvalue) {
        black2gray(obj2gco(h)); /* weak tables stay gray */
        if (!weakkey)
            traverseweakvalue(g, h);
        else if (!weakvalue)
            traverseephemeron(g, h);
        else
            linktable(h, &g->allweak); /* nothing to mark */
    } else {
        traversestrongtable(g, h);
    }
    return FIG_TABLE + (lu_mem)FIG_TVALUE * (lu_mem)h->sizearray +
           (lu_mem)FIG_NODE * (lu_mem)sizenode(h);
}

static lu_mem traverseproto(global_State *g, Proto *f)
{
    /* the closure cache must not keep its closure alive */
    if (f->cache && iswhite(obj2gco(f->cache)))
        f->cache = NULL;
    markobject(g, f->source);
    for (int i = 0; i < f->sizek; i++)
        markvalue(g, &f->k[i]);
    for (int i = 0; i < f->sizeupvalues; i++)
        markobject(g, f->upvalues[i].name);
    for (int i = 0; i < f->sizep; i++)
        markobject(g, f->p[i]);
    for (int i = 0; i < f->sizelocvars; i++)
        markobject(g, f->locvars[i].varname);
    return FIG_PROTO + 4 * (lu_mem)f->sizecode + 4 * (lu_mem)f->sizep +
           FIG_TVALUE * (lu_mem)f->sizek + 4 * (lu_mem)f->sizelineinfo +
           FIG_LOCVAR * (lu_mem)f->sizelocvars + FIG_UPVALDESC * (lu_mem)f->sizeupvalues;
}

static lu_mem traverseCclosure(global_State *g, CClosure *cl)
{
    for (int i = 0; i < cl->nupvalues; i++)
        markvalue(g, &cl->upvalue[i]);
    return FIG_CCLOSURE(cl->nupvalues);
}

static lu_mem traverseLclosure(global_State *g, LClosure *cl)
{
    markobject(g, cl->p);
    for (int i = 0; i < cl->nupvalues; i++)
        markobject(g, cl->upvals[i]);
    return FIG_LCLOSURE(cl->nupvalues);
}

static lu_mem traversestack(global_State *g, lua_State *th)
{
    StkId o = th->stack;
    if (o == NULL) /* still being built */
        return 1;
    for (; o < th->top; o++)
        markvalue(g, o);
    if (g->gcstate == GCSatomic) {
        /* the final traversal: clear the dead part so it holds no stale objects */
        StkId lim = th->stack + th->stacksize;
        for (; o < lim; o++)
            setnilvalue(o);
    }
    return FIG_THREAD + FIG_TVALUE * (lu_mem)th->stacksize;
}

static void propagatemark(global_State *g)
{
    lu_mem size;
    GCObject *o = g->gray;
    lua_assert(isgray(o));
    gray2black(o);
    g->gray = *gclistof(o);
    switch (gch(o)->tt) {
    case LUA_TTABLE:
        size = traversetable(g, gco2t(o));
        break;
    case LUA_TLCL:
        size = traverseLclosure(g, gco2lcl(o));
        break;
    case LUA_TCCL:
        size = traverseCclosure(g, gco2ccl(o));
        break;
    case LUA_TTHREAD: {
        /* stacks change without barriers: threads are traversed again at the end */
        lua_State *th = gco2th(o);
        th->gclist = g->grayagain;
        g->grayagain = o;
        black2gray(o);
        size = traversestack(g, th);
        break;
    }
    default:
        size = traverseproto(g, gco2p(o));
        break;
    }
    g->GCmemtrav += size;
}

static void propagateall(global_State *g)
{
    while (g->gray)
        propagatemark(g);
}

static void propagatelist(global_State *g, GCObject *l)
{
    lua_assert(g->gray == NULL);
    g->gray = l;
    propagateall(g);
}

/*
** Traverse again what the barriers, threads and weak tables left gray. The
** all-weak tables too: they stay gray, so no barrier sees a new metatable
** set on one after its traversal (in generational mode, on an old one).
*/
static void retraversegrays(global_State *g)
{
    GCObject *weak = g->weak;
    GCObject *grayagain = g->grayagain;
    GCObject *ephemeron = g->ephemeron;
    GCObject *allweak = g->allweak;
    g->weak = g->grayagain = g->ephemeron = g->allweak = NULL;
    propagateall(g);
    propagatelist(g, grayagain);
    propagatelist(g, weak);
    propagatelist(g, ephemeron);
    propagatelist(g, allweak);
}

/* mark ephemeron values until no key newly reached makes a value reachable */
static void convergeephemerons(global_State *g)
{
    int changed;
    do {
        GCObject *next = g->ephemeron;
        GCObject *w;
        g->ephemeron = NULL;
        changed = 0;
        while ((w = next) != NULL) {
            next = gco2t(w)->gclist;
            if (traverseephemeron(g, gco2t(w))) {
                propagateall(g);
                changed = 1;
            }
        }
    } while (changed);
}

/*
** Sweep
*/

/* clear the entries with unmarked keys in the tables of list l (up to f) */
static void clearkeys(global_State *g, GCObject *l, GCObject *f)
{
    for (; l != f; l = gco2t(l)->gclist) {
        Table *h = gco2t(l);
        Node *n, *limit = gnodelast(h);
        for (n = gnode(h, 0); n < limit; n++) {
            if (!ttisnil(gval(n)) && iscleared(g, gkey(n))) {
                setnilvalue(gval(n));
                removeentry(n);
            }
        }
    }
}

/* clear the entries with unmarked values in the tables of list l (up to f) */
static void clearvalues(global_State *g, GCObject *l, GCObject *f)
{
    for (; l != f; l = gco2t(l)->gclist) {
        Table *h = gco2t(l);
        Node *n, *limit = gnodelast(h);
        for (int i = 0; i < h->sizearray; i++) {
            TValue *o = &h->array[i];
            if (iscleared(g, o))
                setnilvalue(o);
        }
        for (n = gnode(h, 0); n < limit; n++) {
            if (!ttisnil(gval(n)) && iscleared(g, gval(n))) {
                setnilvalue(gval(n));
                removeentry(n);
            }
        }
    }
}

static void freeobj(lua_State *L, GCObject *o)
{
    switch (gch(o)->tt) {
    case LUA_TPROTO:
        luaF_freeproto(L, gco2p(o));
        break;
    case LUA_TLCL:
        luaM_freemem(L, o, sizeLclosure(gco2lcl(o)->nupvalues),
                     FIG_LCLOSURE(gco2lcl(o)->nupvalues));
        break;
    case LUA_TCCL:
        luaM_freemem(L, o, sizeCclosure(gco2ccl(o)->nupvalues),
                     FIG_CCLOSURE(gco2ccl(o)->nupvalues));
        break;
    case LUA_TUPVAL:
        luaF_freeupval(L, gco2uv(o));
        break;
    case LUA_TTABLE:
        luaH_free(L, gco2t(o));
        break;
    case LUA_TTHREAD:
        luaE_freethread(L, gco2th(o));
        break;
    case LUA_TUSERDATA:
        luaM_freemem(L, o, sizeudata(gco2u(o)), figudata(gco2u(o)));
        break;
    case LUA_TSHRSTR:
        G(L)->strt.nuse--;
        luaM_freemem(L, o, sizestring(gco2ts(o)), figstring(gco2ts(o)));
        break;
    case LUA_TLNGSTR:
        luaM_freemem(L, o, sizestring(gco2ts(o)), figstring(gco2ts(o)));
        break;
    default:
        lua_assert(0);
    }
}

#define sweepwholelist(L, p) sweeplist(L, p, MAX_LUMEM)
static GCObject **sweeplist(lua_State *L, GCObject **p, lu_mem count);
static GCObject **sweeptolive(lua_State *L, GCObject **p, int *n);

static void sweepthread(lua_State *L, lua_State *L1)
{
    if (L1->stack == NULL)
        return;
    sweepwholelist(L, &L1->openupval);
    luaE_freeCI(L1);
    /* callers may hold stack pointers across an emergency collection */
    if (G(L)->gckind != KGC_EMERGENCY)
        luaD_shrinkstack(L1);
}

/*
** The generational sweep: the survivors keep their colour and become old.
** New objects go to the front of the lists, so the first old object ends
** the young part: the sweep of this list stops there (returns NULL).
*/
static GCObject **sweepyoung(lua_State *L, GCObject **p, lu_mem count)
{
    int ow = otherwhite(G(L));
    while (*p != NULL && count-- > 0) {
        GCObject *curr = *p;
        int marked = gch(curr)->marked;
        if (isdeadm(ow, marked)) {
            *p = gch(curr)->next;
            freeobj(L, curr);
        } else {
            if (testbit(marked, OLDBIT))
                return NULL;
            if (gch(curr)->tt == LUA_TTHREAD)
                sweepthread(L, gco2th(curr));
            l_setbit(gch(curr)->marked, OLDBIT);
            p = &gch(curr)->next;
        }
    }
    return (*p == NULL) ? NULL : p;
}

/*
** Sweep at most count objects of list p: free the dead ones (old white) and
** whiten the others, clearing their old bit. Returns where to continue, or
** NULL at the end.
*/
static GCObject **sweeplist(lua_State *L, GCObject **p, lu_mem count)
{
    global_State *g = G(L);
    if (isgenerational(g))
        return sweepyoung(L, p, count);
    int ow = otherwhite(g);
    int toset = luaC_white(g);
    while (*p != NULL && count-- > 0) {
        GCObject *curr = *p;
        int marked = gch(curr)->marked;
        if (isdeadm(ow, marked)) {
            *p = gch(curr)->next;
            freeobj(L, curr);
        } else {
            if (gch(curr)->tt == LUA_TTHREAD)
                sweepthread(L, gco2th(curr));
            gch(curr)->marked = cast_byte((marked & maskcolors) | toset);
            p = &gch(curr)->next;
        }
    }
    return (*p == NULL) ? NULL : p;
}

/*
** Finalization
*/

static void checkSizes(lua_State *L)
{
    global_State *g = G(L);
    if (g->gckind != KGC_EMERGENCY) {
        int hs = g->strt.size / 2;
        if (g->strt.nuse < cast(lu_int32, hs))
            luaS_resize(L, hs);
        luaZ_freebuffer(L, &g->buff);
    }
}

/*
** Where a finalizer would run: the object goes back to the list of all
** objects, no longer separated (and marked finalized, so it is never
** separated again), whitened when the sweep is on.
*/
static void GCTM(lua_State *L)
{
    global_State *g = G(L);
    GCObject *o = g->tobefnz;
    lua_assert(isfinalizedobj(o));
    g->tobefnz = gch(o)->next;
    gch(o)->next = g->allgc;
    g->allgc = o;
    resetbit(gch(o)->marked, SEPARATED);
    lua_assert(!isold(o));
    if (!keepinvariant(g))
        makewhite(g, o);
}

static void callallpendingfinalizers(lua_State *L)
{
    global_State *g = G(L);
    while (g->tobefnz) {
        resetoldbit(g->tobefnz);
        GCTM(L);
    }
}

/* move the unreachable objects of finobj (all of them when 'all') to tobefnz */
static void separatetobefnz(lua_State *L, int all)
{
    global_State *g = G(L);
    GCObject **p = &g->finobj;
    GCObject *curr;
    GCObject **lastnext = &g->tobefnz;
    while (*lastnext != NULL)
        lastnext = &gch(*lastnext)->next;
    while ((curr = *p) != NULL) {
        lua_assert(!isfinalizedobj(curr));
        lua_assert(testbit(gch(curr)->marked, SEPARATED));
        if (!(iswhite(curr) || all)) {
            p = &gch(curr)->next;
        } else {
            l_setbit(gch(curr)->marked, FINALIZEDBIT);
            *p = gch(curr)->next;
            gch(curr)->next = *lastnext;
            *lastnext = curr;
            lastnext = &gch(curr)->next;
        }
    }
}

void luaC_checkfinalizer(lua_State *L, GCObject *o, Table *mt)
{
    global_State *g = G(L);
    if (testbit(gch(o)->marked, SEPARATED) || isfinalizedobj(o) || gfasttm(g, mt, TM_GC) == NULL)
        return;
    /* the sweep must not follow o onto the other list: it goes on past the
       next live object instead */
    if (g->sweepgc == &gch(o)->next) {
        lua_assert(issweepphase(g));
        int swept = 0;
        g->sweepgc = sweeptolive(L, g->sweepgc, &swept);
    }
    GCObject **p;
    for (p = &g->allgc; *p != o; p = &gch(*p)->next) {
    }
    *p = gch(o)->next;
    gch(o)->next = g->finobj;
    g->finobj = o;
    l_setbit(gch(o)->marked, SEPARATED);
    if (!keepinvariant(g))
        makewhite(g, o);
    else
        resetoldbit(o);
}

/*
** Steps
*/

static void setpause(global_State *g, l_mem estimate)
{
    estimate = estimate / PAUSEADJ;
    /* a negative pause passes the overflow check: the product and the debt
       are taken in the unsigned 32-bit figures, where they wrap instead of
       overflowing */
    lu_mem threshold = (estimate > 0 && g->gcpause < MAX_LMEM / estimate)
                           ? (lu_mem)estimate * (lu_mem)g->gcpause
                           : (lu_mem)MAX_LMEM;
    luaE_setdebt(g, (l_mem)(gettotalbytes(g) - threshold));
}

/*
** Sweep list p up to its first live object (or its end). Returns where the
** sweep goes on; n grows by the objects swept.
*/
static GCObject **sweeptolive(lua_State *L, GCObject **p, int *n)
{
    GCObject **old = p;
    int i = 0;
    do {
        i++;
        p = sweeplist(L, p, 1);
    } while (p == old);
    *n += i;
    return p;
}

/*
** The sweep positions start inside the lists, past their live heads: an
** object made from now on goes in front of them, already in the current
** white, and the sweep need not walk over it. Returns the objects swept.
*/
static int entersweep(lua_State *L)
{
    global_State *g = G(L);
    int n = 0;
    g->gcstate = GCSsweepstring;
    lua_assert(g->sweepgc == NULL && g->sweepfin == NULL);
    g->sweepstrgc = 0;
    g->sweepfin = sweeptolive(L, &g->finobj, &n);
    g->sweepgc = sweeptolive(L, &g->allgc, &n);
    return n;
}

static l_mem atomic(lua_State *L)
{
    global_State *g = G(L);
    l_mem work = -cast(l_mem, g->GCmemtrav);
    GCObject *origweak, *origall;
    lua_assert(!iswhite(obj2gco(g->mainthread)));
    markobject(g, L); /* the running thread */
    /* the registry and the basic metatables may have changed through the API */
    markvalue(g, &g->l_registry);
    markmt(g);
    remarkupvals(g);
    propagateall(g);
    work += g->GCmemtrav;
    retraversegrays(g);
    work -= g->GCmemtrav;
    convergeephemerons(g);
    /* every strongly reachable object is marked now */
    clearvalues(g, g->weak, NULL);
    clearvalues(g, g->allweak, NULL);
    origweak = g->weak;
    origall = g->allweak;
    work += g->GCmemtrav;
    separatetobefnz(L, 0);
    markbeingfnz(g); /* separated objects survive this cycle */
    propagateall(g);
    work -= g->GCmemtrav;
    convergeephemerons(g);
    /* the revived objects are marked too: clear what is really gone */
    clearkeys(g, g->ephemeron, NULL);
    clearkeys(g, g->allweak, NULL);
    clearvalues(g, g->weak, origweak);
    clearvalues(g, g->allweak, origall);
    g->currentwhite = cast_byte(otherwhite(g));
    work += g->GCmemtrav;
    return work;
}

static lu_mem singlestep(lua_State *L)
{
    global_State *g = G(L);
    switch (g->gcstate) {
    case GCSpause:
        g->GCmemtrav = (lu_mem)g->strt.size * 4;
        restartcollection(g);
        g->gcstate = GCSpropagate;
        return g->GCmemtrav;
    case GCSpropagate:
        if (g->gray) {
            lu_mem oldtrav = g->GCmemtrav;
            propagatemark(g);
            return g->GCmemtrav - oldtrav;
        } else {
            g->gcstate = GCSatomic;
            g->GCestimate = g->GCmemtrav;
            lu_mem work = (lu_mem)atomic(L);
            g->GCestimate += work;
            int swept = entersweep(L);
            return work + (lu_mem)swept * GCSWEEPCOST;
        }
    case GCSsweepstring: {
        int i;
        for (i = 0; i < GCSWEEPMAX && g->sweepstrgc + i < g->strt.size; i++)
            sweepwholelist(L, &g->strt.hash[g->sweepstrgc + i]);
        g->sweepstrgc += i;
        if (g->sweepstrgc >= g->strt.size)
            g->gcstate = GCSsweepudata;
        return (lu_mem)i * GCSWEEPCOST;
    }
    case GCSsweepudata:
        if (g->sweepfin) {
            g->sweepfin = sweeplist(L, g->sweepfin, GCSWEEPMAX);
            return GCSWEEPMAX * GCSWEEPCOST;
        }
        g->gcstate = GCSsweep;
        return 0;
    case GCSsweep:
        if (g->sweepgc) {
            g->sweepgc = sweeplist(L, g->sweepgc, GCSWEEPMAX);
            return GCSWEEPMAX * GCSWEEPCOST;
        } else {
            /* the main thread is on no list */
            GCObject *mt = obj2gco(g->mainthread);
            sweeplist(L, &mt, 1);
            checkSizes(L);
            g->gcstate = GCSpause;
            return GCSWEEPCOST;
        }
    default:
        lua_assert(0);
        return 0;
    }
}

void luaC_runtilstate(lua_State *L, int statesmask)
{
    global_State *g = G(L);
    while (!testbit(statesmask, g->gcstate))
        singlestep(L);
}

static void incstep(lua_State *L)
{
    global_State *g = G(L);
    int stepmul = g->gcstepmul;
    if (stepmul < 40)
        stepmul = 40;
    /* debt in work units, wider than the debt: a large multiplier takes a
       negative debt far below its range */
    int64_t debt = (g->GCdebt / STEPMULADJ) + 1;
    debt = (debt < MAX_LMEM / stepmul) ? debt * stepmul : MAX_LMEM;
    do {
        lu_mem work = singlestep(L);
        debt -= (int64_t)work;
    } while (debt > -GCSTEPSIZE && g->gcstate != GCSpause);
    if (g->gcstate == GCSpause) {
        setpause(g, (l_mem)g->GCestimate);
    } else {
        debt = (debt / stepmul) * STEPMULADJ;
        luaE_setdebt(g, (debt < -MAX_LMEM) ? -MAX_LMEM : (l_mem)debt);
    }
}

/*
** A step in generational mode: a minor collection, or a major one when the
** last minor collection left memory grown past the major increment over
** the estimate (an estimate of 0 asks for it). A minor collection is a
** whole cycle from the propagate phase, which comes back to propagate
** without the restart: the old objects stay marked and the gray lists keep
** what must be traversed again (threads, weak tables).
*/
static void generationalcollection(lua_State *L)
{
    global_State *g = G(L);
    lua_assert(g->gcstate == GCSpropagate);
    if (g->GCestimate == 0) {
        luaC_fullgc(L, 0);
        g->GCestimate = gettotalbytes(g);
    } else {
        lu_mem estimate = g->GCestimate;
        lu_mem base = estimate / 100;
        /* taken as unsigned, a negative increment puts the threshold past
           the memory range: no major collection comes from it */
        lu_mem inc = (lu_mem)g->gcmajorinc;
        /* a threshold past the memory range is never reached */
        lu_mem threshold = (inc == 0 || base < MAX_LUMEM / inc) ? base * inc : MAX_LUMEM;
        luaC_runtilstate(L, bitmask(GCSpause));
        g->gcstate = GCSpropagate;
        if (gettotalbytes(g) > threshold)
            g->GCestimate = 0;
        else
            g->GCestimate = estimate; /* the atomic phase changed it */
    }
    setpause(g, (l_mem)gettotalbytes(g));
    lua_assert(g->gcstate == GCSpropagate);
}

void luaC_forcestep(lua_State *L)
{
    global_State *g = G(L);
    if (isgenerational(g))
        generationalcollection(L);
    else
        incstep(L);
    /* return a few separated objects (all of them at the end of a cycle) */
    for (int i = 0; g->tobefnz && (i < GCFINALIZENUM || g->gcstate == GCSpause); i++)
        GCTM(L);
}

void luaC_step(lua_State *L)
{
    global_State *g = G(L);
    if (g->gcrunning)
        luaC_forcestep(L);
    else
        luaE_setdebt(g, -GCSTEPSIZE); /* not to be asked again too soon */
}

void luaC_fullgc(lua_State *L, int isemergency)
{
    global_State *g = G(L);
    int origkind = g->gckind;
    lua_assert(origkind != KGC_EMERGENCY);
    if (isemergency) {
        g->gckind = KGC_EMERGENCY;
    } else {
        g->gckind = KGC_NORMAL;
        callallpendingfinalizers(L);
    }
    if (keepinvariant(g)) {
        /* black objects may exist: sweep them back to white (nothing is freed,
           as the white has not changed) */
        g->sweepgc = g->sweepfin = NULL;
        entersweep(L);
    }
    luaC_runtilstate(L, bitmask(GCSpause));
    luaC_runtilstate(L, ~bitmask(GCSpause));
    luaC_runtilstate(L, bitmask(GCSpause));
    if (origkind == KGC_GEN) /* generational mode rests in the propagate phase */
        luaC_runtilstate(L, bitmask(GCSpropagate));
    g->gckind = cast_byte(origkind);
    setpause(g, (l_mem)gettotalbytes(g));
    if (!isemergency)
        callallpendingfinalizers(L);
}

#define sweepphases (bitmask(GCSsweepstring) | bitmask(GCSsweepudata) | bitmask(GCSsweep))

void luaC_changemode(lua_State *L, int mode)
{
    global_State *g = G(L);
    if (mode == g->gckind)
        return;
    if (mode == KGC_GEN) {
        /* from the propagate phase the gray lists are whole */
        luaC_runtilstate(L, bitmask(GCSpropagate));
        g->GCestimate = gettotalbytes(g);
        g->gckind = KGC_GEN;
    } else {
        /* sweep everything back to white (the white has not changed: only
           what is already dead goes) and clear the old bits */
        g->gckind = KGC_NORMAL;
        entersweep(L);
        luaC_runtilstate(L, ~sweepphases);
    }
}

void luaC_freeallobjects(lua_State *L)
{
    global_State *g = G(L);
    separatetobefnz(L, 1);
    lua_assert(g->finobj == NULL);
    callallpendingfinalizers(L);
    g->currentwhite = WHITEBITS; /* makes every object, fixed ones too, look dead */
    g->gckind = KGC_NORMAL;
    sweepwholelist(L, &g->finobj);
    sweepwholelist(L, &g->allgc);
    for (int i = 0; i < g->strt.size; i++)
        sweepwholelist(L, &g->strt.hash[i]);
    lua_assert(g->strt.nuse == 0);
}
