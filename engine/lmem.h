/*
** The engine's memory interface. Every request carries two sizes: the host's
** bytes and the figure the same request has on the 32-bit console, which the
** collector's debt and the cart-visible count are kept in.
*/
#ifndef lmem_h
#define lmem_h

#include <stddef.h>

#include "llimits.h"
#include "lua.h"

l_noret luaM_toobig(lua_State *L);

void *luaM_realloc_(lua_State *L, void *block, size_t oldsize, size_t size, size_t oldfig,
                    size_t fig);
/* luaM_realloc_ for a release, the commonest request */
void luaM_freemem_(lua_State *L, void *block, size_t sz, size_t fig);
/* what luaM_realloc_ does once the allocator has refused a request: a
   shrink keeps the block, anything else gets one full collection and one more
   try before the memory error (with the collector stopped, only when the
   refusal_collects hook says so). The debt is settled for what was had. */
void *luaM_refused(lua_State *L, void *block, size_t osize, size_t nsize, size_t ofig, size_t nfig);
void *luaM_growaux_(lua_State *L, void *block, int *size, size_t size_elem, size_t fig_elem,
                    int limit, const char *what);

/* resize a vector of T from oldn to n elements, failing cleanly on overflow */
template <typename T> inline T *luaM_reallocvec(lua_State *L, T *v, size_t oldn, size_t n)
{
    if (n + 1 > MAX_SIZET / sizeof(T))
        luaM_toobig(L);
    return static_cast<T *>(luaM_realloc_(L, v, oldn * sizeof(T), n * sizeof(T),
                                          oldn * luaM_fig<T>::size, n * luaM_fig<T>::size));
}

#define luaM_reallocvector(L, v, oldn, n, t) ((v) = luaM_reallocvec<t>(L, v, oldn, n))
#define luaM_newvector(L, n, t)              luaM_reallocvec<t>(L, (t *)NULL, 0, n)
#define luaM_freearray(L, b, n)              luaM_reallocvec(L, b, n, 0)

/* a single untyped record of type t */
#define luaM_new(L, t)     cast(t *, luaM_realloc_(L, NULL, 0, sizeof(t), 0, luaM_fig<t>::size))
#define luaM_free(L, b, t) luaM_freemem_(L, (b), sizeof(t), luaM_fig<t>::size)

/* a block of sz bytes (figure fig) for a new object of type code tag */
#define luaM_newobject(L, tag, sz, fig) luaM_realloc_(L, NULL, tag, (sz), 0, (fig))
#define luaM_freemem(L, b, sz, fig)     luaM_freemem_(L, (b), (sz), (fig))

#define luaM_growvector(L, v, nelems, cap, t, limit, e)                                            \
    if ((nelems) + 1 > (cap))                                                                      \
    ((v) = cast(t *, luaM_growaux_(L, v, &(cap), sizeof(t), luaM_fig<t>::size, limit, e)))

#endif
