/*
** Errors, protected runs and the stack.
*/
#ifndef ldo_h
#define ldo_h

#include "lobject.h"
#include "lstate.h"
#include "lzio.h"

#define luaD_checkstack(L, n)                                                                      \
    if (L->stack_last - L->top <= (n))                                                             \
        luaD_growstack(L, n);

#define incr_top(L)                                                                                \
    {                                                                                              \
        L->top++;                                                                                  \
        luaD_checkstack(L, 0);                                                                     \
    }

#define savestack(L, p)    ((char *)(p) - (char *)L->stack)
#define restorestack(L, n) ((TValue *)((char *)L->stack + (n)))

/* the next call record, made when the chain has none left */
#define next_ci(L) (L->ci = (L->ci->next ? L->ci->next : luaE_extendCI(L)))

/* a function run in protected mode */
typedef void (*Pfunc)(lua_State *L, void *ud);

/* compiles or undumps the chunk z reads (mode "t", "b" or both, null for
   any) and pushes its closure; returns the status, the message on the top */
int luaD_protectedparser(lua_State *L, ZIO *z, const char *name, const char *mode);
void luaD_hook(lua_State *L, int event, int line);
/* enters the function at func: a native one runs at once (returns 1), a
   script one gets its frame and waits for the VM (returns 0) */
int luaD_precall(lua_State *L, StkId func, int nresults);
/* leaves the current call, moving its results from firstResult into place;
   returns 0 when the caller wanted every result */
int luaD_poscall(lua_State *L, StkId firstResult);
/* calls the function at func with its arguments above it; allowyield 0
   makes the call non-yieldable */
void luaD_call(lua_State *L, StkId func, int nresults, int allowyield);
int luaD_pcall(lua_State *L, Pfunc func, void *u, ptrdiff_t oldtop, ptrdiff_t ef);
void luaD_reallocstack(lua_State *L, int newsize);
void luaD_growstack(lua_State *L, int n);
void luaD_shrinkstack(lua_State *L);

l_noret luaD_throw(lua_State *L, int errcode);
int luaD_rawrunprotected(lua_State *L, Pfunc f, void *ud);

/* the error value of a status, put at oldtop (the stack top then follows it) */
void luaD_seterrorobj(lua_State *L, int errcode, StkId oldtop);

#endif
