/*
** Small blocks for an allocator. Most of the engine's blocks are a few dozen
** bytes (closures, upvalues, short strings, small tables) and live briefly;
** a trip to the C library for each costs more than the work done with it.
** A pool serves blocks up to POOL_MAXSMALL bytes from one free list per size
** class, carved from large chunks, and larger ones from the C library. The
** chunks are kept while the pool is open and go back together when it
** closes, which it does by itself once its last block and hold are gone.
*/
#ifndef lpool_h
#define lpool_h

#include <stddef.h>

#define POOL_GRAIN    16
#define POOL_MAXSMALL 512
#define POOL_CLASSES  (POOL_MAXSMALL / POOL_GRAIN)

struct luaM_Pool {
    void *freelist[POOL_CLASSES]; /* freed blocks of each class, linked by their first word */
    char *next;                   /* the uncarved rest of the newest chunk */
    char *end;
    void *chunks; /* every chunk, linked through its first word */
    size_t live;  /* blocks handed out, small and large, plus holds */
};

/* A new pool with one hold on it; null when memory is short. */
luaM_Pool *luaM_poolopen(void);
/* Drops a hold. The pool closes once nothing is held or handed out. */
void luaM_poolrelease(luaM_Pool *p);
/* The lua_Alloc contract on a pool: a null block asks for a new block (osize
   is then not a size), nsize 0 frees, and a null result leaves the block as
   it was. osize must be the size the block was last given. */
void *luaM_poolrealloc(luaM_Pool *p, void *block, size_t osize, size_t nsize);

#endif
