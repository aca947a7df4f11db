/*
** The engine's memory interface.
*/
#include "lmem.h"

#include <stdio.h>

#include "ldebug.h"
#include "ldo.h"
#include "lgc.h"
#include "lhooks.h"
#include "lstate.h"

#define MINSIZEARRAY 4

/* the refused request's path stays out of the common ones, so that they
   need not keep their arguments around the allocator's call for it */
#if defined(__GNUC__)
#define mem_noinline    __attribute__((noinline))
#define mem_unlikely(x) __builtin_expect((x) != 0, 0)
#else
#define mem_noinline
#define mem_unlikely(x) (x)
#endif

void *luaM_growaux_(lua_State *L, void *block, int *size, size_t size_elem, size_t fig_elem,
                    int limit, const char *what)
{
    int newsize;
    if (*size >= limit / 2) {
        if (*size >= limit) {
            /* the limit may exceed what a number can hold: print it as text */
            char lim[16];
            snprintf(lim, sizeof lim, "%d", limit);
            luaG_runerror(L, "too many %s (limit is %s)", what, lim);
        }
        newsize = limit;
    } else {
        newsize = (*size) * 2;
        if (newsize < MINSIZEARRAY)
            newsize = MINSIZEARRAY;
    }
    if ((size_t)newsize + 1 > MAX_SIZET / size_elem)
        luaM_toobig(L);
    void *newblock = luaM_realloc_(L, block, (size_t)*size * size_elem, (size_t)newsize * size_elem,
                                   (size_t)*size * fig_elem, (size_t)newsize * fig_elem);
    *size = newsize; /* only once the block is had */
    return newblock;
}

l_noret luaM_toobig(lua_State *L)
{
    luaG_runerror(L, "memory allocation error: block too big");
}

mem_noinline void *luaM_refused(lua_State *L, void *block, size_t osize, size_t nsize, size_t ofig,
                                size_t nfig)
{
    global_State *g = G(L);
    void *newblock = NULL;
    if (block != NULL && nsize <= osize) {
        /* the block still holds the smaller size. The collector shrinks
           stacks, the string table and the buffer half way through its work,
           where an error would leave it half done. */
        newblock = block;
    } else {
        /* a state is whole once its version is set: before, nothing may
           walk it */
        if (g->gcrunning || (g->version != NULL && zb_hooks.refusal_collects())) {
            luaC_fullgc(L, 1);
            newblock = (*g->frealloc)(g->ud, block, osize, nsize, nfig);
        }
        if (newblock == NULL)
            luaD_throw(L, LUA_ERRMEM);
    }
    g->GCdebt = (l_mem)((lu_mem)g->GCdebt + (lu_mem)nfig - (lu_mem)(block ? ofig : 0));
    return newblock;
}

void *luaM_realloc_(lua_State *L, void *block, size_t osize, size_t nsize, size_t ofig, size_t nfig)
{
    global_State *g = G(L);
    void *newblock = (*g->frealloc)(g->ud, block, osize, nsize, nfig);
    if (mem_unlikely(newblock == NULL && nsize > 0))
        return luaM_refused(L, block, osize, nsize, ofig, nfig);
    g->GCdebt = (l_mem)((lu_mem)g->GCdebt + (lu_mem)nfig - (lu_mem)(block ? ofig : 0));
    return newblock;
}

void luaM_freemem_(lua_State *L, void *block, size_t osize, size_t ofig)
{
    global_State *g = G(L);
    /* nothing the allocator does on a release reads the debt, so it is
       settled first and the release is the last thing done */
    g->GCdebt = (l_mem)((lu_mem)g->GCdebt - (lu_mem)(block ? ofig : 0));
    (*g->frealloc)(g->ud, block, osize, 0, 0);
}
