/*
** The engine's memory interface.
*/
#include "lmem.h"

#include <stdio.h>

#include "ldebug.h"
#include "ldo.h"
#include "lgc.h"
#include "lstate.h"

#define MINSIZEARRAY 4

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

void *luaM_realloc_(lua_State *L, void *block, size_t osize, size_t nsize, size_t ofig, size_t nfig)
{
    global_State *g = G(L);
    size_t realofig = block ? ofig : 0;
    void *newblock = (*g->frealloc)(g->ud, block, osize, nsize, nfig);
    if (newblock == NULL && nsize > 0) {
        if (block != NULL && nsize <= osize) {
            /* a shrink the allocator would not serve: the block still holds
               the smaller size. The collector shrinks stacks, the string
               table and the buffer half way through its work, where an error
               would leave it half done. */
            newblock = block;
        } else {
            if (g->gcrunning) {
                luaC_fullgc(L, 1);
                newblock = (*g->frealloc)(g->ud, block, osize, nsize, nfig);
            }
            if (newblock == NULL)
                luaD_throw(L, LUA_ERRMEM);
        }
    }
    g->GCdebt = (l_mem)((lu_mem)g->GCdebt + (lu_mem)nfig - (lu_mem)realofig);
    return newblock;
}
