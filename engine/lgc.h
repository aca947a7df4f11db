/*
** The collector: incremental tri-colour marking with weak tables and
** ephemerons, and a generational mode. Objects with a "__gc" metamethod are
** kept apart and revived once as usual, but the metamethod is never called.
*/
#ifndef lgc_h
#define lgc_h

#include "lobject.h"
#include "lstate.h"

/* work the debt is converted into, and its units */
#define GCSTEPSIZE 1600 /* 100 strings of the console's 16-byte header */

/* collector phases */
#define GCSpropagate   0
#define GCSatomic      1
#define GCSsweepstring 2
#define GCSsweepudata  3
#define GCSsweep       4
#define GCSpause       5

#define issweepphase(g) (GCSsweepstring <= (g)->gcstate && (g)->gcstate <= GCSsweep)

#define isgenerational(g) ((g)->gckind == KGC_GEN)

/* while marking, no black object may point to a white one; in generational
   mode always, as its sweeps leave black objects black */
#define keepinvariant(g) (isgenerational(g) || (g)->gcstate <= GCSatomic)

#define resetbits(x, m)  ((x) &= cast(lu_byte, ~(m)))
#define setbits(x, m)    ((x) |= (m))
#define testbits(x, m)   ((x) & (m))
#define bitmask(b)       (1 << (b))
#define bit2mask(b1, b2) (bitmask(b1) | bitmask(b2))
#define l_setbit(x, b)   setbits(x, bitmask(b))
#define resetbit(x, b)   resetbits(x, bitmask(b))
#define testbit(x, b)    testbits(x, bitmask(b))

/* mark bits */
#define WHITE0BIT    0
#define WHITE1BIT    1
#define BLACKBIT     2
#define FINALIZEDBIT 3 /* separated for finalization once already */
#define SEPARATED    4 /* on the finobj or tobefnz list */
#define FIXEDBIT     5 /* never collected */
#define OLDBIT       6
/* bit 7 is free */

#define WHITEBITS bit2mask(WHITE0BIT, WHITE1BIT)

#define iswhite(x) testbits((x)->gch.marked, WHITEBITS)
#define isblack(x) testbit((x)->gch.marked, BLACKBIT)
#define isgray(x)  (!testbits((x)->gch.marked, WHITEBITS | bitmask(BLACKBIT)))

/* an old object survived a generational sweep: a minor collection stops
   at the first one of a list, as everything behind it is old too. So an
   object moved to the front of a list must lose its old bit. */
#define isold(x)       testbit((x)->gch.marked, OLDBIT)
#define resetoldbit(o) resetbit((o)->gch.marked, OLDBIT)

#define otherwhite(g) ((g)->currentwhite ^ WHITEBITS)
/* the current white carries FIXEDBIT, so a fixed object never reads as dead
   (until lua_close drops that bit to free everything) */
#define isdeadm(ow, m) (!(((m) ^ WHITEBITS) & (ow)))
#define isdead(g, v)   isdeadm(otherwhite(g), (v)->gch.marked)

#define changewhite(x) ((x)->gch.marked ^= WHITEBITS)
#define gray2black(x)  l_setbit((x)->gch.marked, BLACKBIT)

#define isfinalized(x) testbit((x)->gch.marked, FINALIZEDBIT)

#define luaC_white(g) cast(lu_byte, (g)->currentwhite &WHITEBITS)

#define luaC_condGC(L, c)                                                                          \
    {                                                                                              \
        if (G(L)->GCdebt > 0) {                                                                    \
            c;                                                                                     \
        }                                                                                          \
    }
#define luaC_checkGC(L) luaC_condGC(L, luaC_step(L);)

#define luaC_barrier(L, p, v)                                                                      \
    {                                                                                              \
        if (iscollectable(v) && isblack(obj2gco(p)) && iswhite(gcvalue(v)))                        \
            luaC_barrier_(L, obj2gco(p), gcvalue(v));                                              \
    }

#define luaC_barrierback(L, p, v)                                                                  \
    {                                                                                              \
        if (iscollectable(v) && isblack(obj2gco(p)) && iswhite(gcvalue(v)))                        \
            luaC_barrierback_(L, obj2gco(p));                                                      \
    }

#define luaC_objbarrier(L, p, o)                                                                   \
    {                                                                                              \
        if (isblack(obj2gco(p)) && iswhite(obj2gco(o)))                                            \
            luaC_barrier_(L, obj2gco(p), obj2gco(o));                                              \
    }

#define luaC_objbarrierback(L, p, o)                                                               \
    {                                                                                              \
        if (isblack(obj2gco(p)) && iswhite(obj2gco(o)))                                            \
            luaC_barrierback_(L, obj2gco(p));                                                      \
    }

#define luaC_barrierproto(L, p, c)                                                                 \
    {                                                                                              \
        if (isblack(obj2gco(p)))                                                                   \
            luaC_barrierproto_(L, p, c);                                                           \
    }

void luaC_freeallobjects(lua_State *L);
void luaC_step(lua_State *L);
void luaC_forcestep(lua_State *L);
void luaC_runtilstate(lua_State *L, int statesmask);
void luaC_fullgc(lua_State *L, int isemergency);
GCObject *luaC_newobj(lua_State *L, int tt, size_t sz, size_t fig, GCObject **list);
void luaC_barrier_(lua_State *L, GCObject *o, GCObject *v);
void luaC_barrierback_(lua_State *L, GCObject *o);
void luaC_barrierproto_(lua_State *L, Proto *p, Closure *c);
void luaC_checkfinalizer(lua_State *L, GCObject *o, Table *mt);
void luaC_checkupvalcolor(global_State *g, UpVal *uv);
void luaC_changemode(lua_State *L, int mode);

#endif
