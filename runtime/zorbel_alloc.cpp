#include "zorbel_alloc.h"

#include <cstdio>
#include <cstring>

#include "lbudget.h"
#include "lpool.h"
#include "vemo_memory.h"
#include "zorbel_console.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"

// The charge lives in front of the block. The console's header is 4 bytes;
// here it is 8 so the engine's objects keep their alignment on 64-bit hosts.
// Its second word says where the block came from: 0 for a framework block,
// else the block's length in the pool.
#define CHARGE_HEADER 8

size_t zorbel_script_host_bytes = 0;
size_t zorbel_script_host_cap = 0x10000000;

// Most of a cart's blocks are a few dozen bytes and short-lived: they come
// from a pool, which costs less than a framework block each (its header, its
// fill on release and a trip to the C library). The pool opens with the first
// small block and closes with the last, so no state leaves anything held.
static luaM_Pool *script_pool;
static size_t script_pool_blocks;

// Whether the last refusal was the host's (its cap or its memory) for a
// request that fits under the cap. The console's own refusal and a request
// no collection can make room for are final.
static int host_refusal;

int zorbel_script_refusal_collects()
{
    return host_refusal;
}

static void *refuse(int by_host)
{
    host_refusal = by_host;
    return nullptr;
}

static int32_t *header_of(void *block)
{
    return (int32_t *)((uint8_t *)block - CHARGE_HEADER);
}

static int32_t charge_for(size_t type, size_t figure, int compiling)
{
    if (type == 0)
        return compiling ? 0 : (int32_t)figure;
    if (type == 2 || type >= 20)
        return 0;
    if (type >= 7)
        return 32;
    return (int32_t)figure;
}

// What a block of the pool really takes: its whole size class.
static size_t pool_host_bytes(size_t length)
{
    return (length + POOL_GRAIN - 1) / POOL_GRAIN * POOL_GRAIN;
}

// What a block really takes of the host; a framework block has the
// framework's header in front of it.
static size_t host_bytes_of(int32_t *h)
{
    if (h[1] != 0)
        return pool_host_bytes((size_t)h[1]);
    return vemo_block_length(h) + VEMO_BLOCK_HEADER;
}

static int32_t *pool_new(size_t wanted)
{
    luaM_Pool *opened = nullptr;
    if (!script_pool) {
        script_pool = opened = luaM_poolopen();
        if (!opened)
            return nullptr;
    }
    int32_t *h = (int32_t *)luaM_poolrealloc(script_pool, nullptr, 0, wanted);
    if (h) {
        script_pool_blocks++;
        h[1] = (int32_t)wanted;
    }
    if (opened) { // from now on the blocks keep the pool open
        luaM_poolrelease(opened);
        if (!h)
            script_pool = nullptr;
    }
    return h;
}

static void *pool_free(int32_t *h)
{
    luaM_Pool *p = script_pool;
    if (--script_pool_blocks == 0) // the last block closes the pool
        script_pool = nullptr;
    return luaM_poolrealloc(p, h, (size_t)h[1], 0);
}

// A block of the pool resized: it stays in the pool while it is small, else
// moves to a framework block. A shrink the pool cannot serve keeps the block.
static int32_t *pool_resize(int32_t *h, size_t wanted, int shrink)
{
    if (wanted <= POOL_MAXSMALL) {
        int32_t *n = (int32_t *)luaM_poolrealloc(script_pool, h, (size_t)h[1], wanted);
        if (!n)
            return shrink ? h : nullptr;
        n[1] = (int32_t)wanted;
        return n;
    }
    int32_t *n = (int32_t *)vemo_malloc_(wanted);
    if (!n)
        return nullptr;
    memcpy(n, h, (size_t)h[1]);
    n[1] = 0;
    pool_free(h);
    return n;
}

void *zorbel_lua_alloc(void *ud, void *block, size_t old, size_t size, size_t figure)
{
    (void)ud;
    zorbel_machine *m = pstate;
    if (size == 0) {
        if (!block)
            return nullptr;
        int32_t *h = header_of(block);
        m->script_memory -= h[0];
        zorbel_script_host_bytes -= host_bytes_of(h);
        if (h[1] != 0)
            return pool_free(h);
        vemo_free(h);
        return nullptr;
    }
    size_t wanted = size + CHARGE_HEADER;
    int32_t *oh = block ? header_of(block) : nullptr;
    // A shrink is never refused: the collector shrinks half way through its
    // work, and whatever the counts say, a smaller block is no more memory.
    int shrink = oh && wanted <= (oh[1] != 0 ? (size_t)oh[1] : vemo_block_length(oh));
    if (m->script_memory - m->token_overhead > ZORBEL_ESCAPE_BYTES) {
        m->escape_slice = 1;
        lua_cpu_superyield();
        if (!shrink && m->script_memory - m->token_overhead > ZORBEL_REFUSE_BYTES) {
            char line[64];
            zorbel_print_col("host allocation error", ZORBEL_PRINT_ERROR);
            snprintf(line, sizeof line, "%dmb + %dk\n", m->script_memory / 1048576,
                     (int)(figure / 1024));
            zorbel_print_col(line, ZORBEL_PRINT_ERROR);
            m->alloc_failed = 1;
            return refuse(0);
        }
    }
    size_t held = oh ? host_bytes_of(oh) : 0;
    if (!shrink) {
        if (figure > (size_t)INT32_MAX || size > (size_t)INT32_MAX)
            return refuse(0);
        // a block born in the framework stays there whatever its size
        int pooled = wanted <= POOL_MAXSMALL && (!oh || oh[1] != 0);
        size_t needs = pooled ? pool_host_bytes(wanted) : wanted + VEMO_BLOCK_HEADER;
        if (zorbel_script_host_bytes - held + needs > zorbel_script_host_cap)
            return refuse(needs <= zorbel_script_host_cap);
    }
    int32_t *h;
    int32_t charge;
    if (oh) {
        int32_t old_charge = oh[0];
        if (oh[1] != 0) {
            h = pool_resize(oh, wanted, shrink);
            if (!h)
                return refuse(1);
        } else {
            h = (int32_t *)vemo_realloc(oh, wanted);
            if (!h && !shrink)
                return refuse(1);
            if (!h) // the host kept the block whole: it holds the smaller size
                h = oh;
        }
        // a block that was not charged stays uncharged
        charge = old_charge ? (int32_t)figure : 0;
        m->script_memory -= old_charge;
    } else {
        h = wanted <= POOL_MAXSMALL ? pool_new(wanted) : (int32_t *)vemo_malloc_(wanted);
        if (!h)
            return refuse(1);
        if (wanted > POOL_MAXSMALL)
            h[1] = 0;
        charge = charge_for(old, figure, m->compiling);
    }
    zorbel_script_host_bytes = zorbel_script_host_bytes - held + host_bytes_of(h);
    h[0] = charge;
    m->script_memory += charge;
    return (uint8_t *)h + CHARGE_HEADER;
}
