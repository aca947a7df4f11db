/*
** Small blocks for an allocator (see lpool.h).
*/
#include "lpool.h"

#include <stdlib.h>
#include <string.h>

#if defined(__SANITIZE_ADDRESS__)
#define POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_ASAN 1
#endif
#endif

#if defined(POOL_ASAN)
#include <sanitizer/asan_interface.h>
/* the address checker still sees a freed or uncarved block as out of bounds */
#define pool_poison(b, n)   ASAN_POISON_MEMORY_REGION(b, n)
#define pool_unpoison(b, n) ASAN_UNPOISON_MEMORY_REGION(b, n)
#else
#define pool_poison(b, n)   ((void)(b), (void)(n))
#define pool_unpoison(b, n) ((void)(b), (void)(n))
#endif

#if defined(__GNUC__)
#define pool_slow __attribute__((noinline))
#else
#define pool_slow
#endif

#define POOL_CHUNK 65536

/* in front of every chunk, a grain long so that the blocks stay aligned */
struct ChunkHead {
    void *next;
    size_t size;
};
#define POOL_CHUNKHEAD POOL_GRAIN

#define classof(n)   (((n)-1) / POOL_GRAIN)
#define classsize(c) (((size_t)(c) + 1) * POOL_GRAIN)

luaM_Pool *luaM_poolopen(void)
{
    luaM_Pool *p = (luaM_Pool *)calloc(1, sizeof(luaM_Pool));
    if (p != NULL)
        p->live = 1;
    return p;
}

static void poolclose(luaM_Pool *p)
{
    void *c = p->chunks;
    while (c != NULL) {
        ChunkHead *h = (ChunkHead *)c;
        void *next = h->next;
        pool_unpoison(c, h->size);
        free(c);
        c = next;
    }
    free(p);
}

void luaM_poolrelease(luaM_Pool *p)
{
    if (--p->live == 0)
        poolclose(p);
}

/* a block of class c from a fresh stretch of chunk; what was left of the
   last chunk is too short for it and stays unused */
static void *carve(luaM_Pool *p, size_t c)
{
    size_t size = classsize(c);
    if ((size_t)(p->end - p->next) < size) {
        char *chunk = (char *)malloc(POOL_CHUNK);
        if (chunk == NULL)
            return NULL;
        ChunkHead *h = (ChunkHead *)chunk;
        h->next = p->chunks;
        h->size = POOL_CHUNK;
        p->chunks = chunk;
        p->next = chunk + POOL_CHUNKHEAD;
        p->end = chunk + POOL_CHUNK;
        pool_poison(p->next, (size_t)(p->end - p->next));
    }
    void *b = p->next;
    p->next += size;
    return b;
}

static void *getblock(luaM_Pool *p, size_t nsize)
{
    void *b;
    if (nsize > POOL_MAXSMALL)
        return malloc(nsize);
    size_t c = classof(nsize);
    b = p->freelist[c];
    if (b != NULL) {
        pool_unpoison(b, sizeof(void *));
        p->freelist[c] = *(void **)b;
        pool_poison(b, sizeof(void *));
    } else {
        b = carve(p, c);
        if (b == NULL)
            return NULL;
    }
    pool_unpoison(b, nsize);
    return b;
}

static void putblock(luaM_Pool *p, void *b, size_t osize)
{
    if (osize > POOL_MAXSMALL) {
        free(b);
        return;
    }
    size_t c = classof(osize);
    pool_poison(b, classsize(c));
    pool_unpoison(b, sizeof(void *));
    *(void **)b = p->freelist[c];
    p->freelist[c] = b;
    pool_poison(b, sizeof(void *));
}

/* the paths that may call the C library stay out of luaM_poolrealloc, so
   that its common cases need not save registers for them */

static pool_slow void *newblock(luaM_Pool *p, size_t nsize)
{
    if (nsize == 0)
        return NULL;
    void *b = getblock(p, nsize);
    if (b != NULL)
        p->live++;
    return b;
}

static pool_slow void *freeblock(luaM_Pool *p, void *block, size_t osize)
{
    putblock(p, block, osize);
    luaM_poolrelease(p);
    return NULL;
}

/* A large block shrinking into the small sizes when no chunk can be had
   becomes a chunk of one block itself. Refused, the shrink would leave the
   engine using the old block at the new size, which the pool would then take
   for one of its own and never return; that is left for when not even the few
   bytes a block just over the limit may need can be had. */
static void *donate(luaM_Pool *p, void *block, size_t osize, size_t nsize)
{
    size_t size = POOL_CHUNKHEAD + classsize(classof(nsize));
    char *chunk = (char *)block;
    if (osize < size) {
        chunk = (char *)realloc(block, size);
        if (chunk == NULL)
            return NULL;
    }
    memmove(chunk + POOL_CHUNKHEAD, chunk, nsize);
    ChunkHead *h = (ChunkHead *)chunk;
    h->next = p->chunks;
    h->size = osize < size ? size : osize;
    p->chunks = chunk;
    pool_poison(chunk + POOL_CHUNKHEAD + nsize, h->size - POOL_CHUNKHEAD - nsize);
    return chunk + POOL_CHUNKHEAD;
}

static pool_slow void *resize(luaM_Pool *p, void *block, size_t osize, size_t nsize)
{
    if (osize > POOL_MAXSMALL && nsize > POOL_MAXSMALL)
        return realloc(block, nsize);
    if (osize <= POOL_MAXSMALL && nsize <= POOL_MAXSMALL && classof(osize) == classof(nsize)) {
        pool_poison(block, classsize(classof(osize)));
        pool_unpoison(block, nsize);
        return block;
    }
    void *b = getblock(p, nsize);
    if (b == NULL)
        return osize > POOL_MAXSMALL && nsize <= POOL_MAXSMALL ? donate(p, block, osize, nsize)
                                                               : NULL;
    memcpy(b, block, osize < nsize ? osize : nsize);
    putblock(p, block, osize);
    return b;
}

void *luaM_poolrealloc(luaM_Pool *p, void *block, size_t osize, size_t nsize)
{
    if (block == NULL) {
        if (nsize - 1 < POOL_MAXSMALL) { /* 1 to POOL_MAXSMALL */
            void **list = &p->freelist[classof(nsize)];
            void *b = *list;
            if (b != NULL) {
                pool_unpoison(b, sizeof(void *));
                *list = *(void **)b;
                pool_poison(b, sizeof(void *));
                pool_unpoison(b, nsize);
                p->live++;
                return b;
            }
        }
        return newblock(p, nsize);
    }
    if (nsize == 0) {
        if (osize <= POOL_MAXSMALL && p->live > 1) {
            putblock(p, block, osize);
            p->live--;
            return NULL;
        }
        return freeblock(p, block, osize);
    }
    return resize(p, block, osize, nsize);
}
