#include "zorbel_alloc.h"

#include <cstdio>

#include "lbudget.h"
#include "vemo_memory.h"
#include "zorbel_console.h"
#include "zorbel_machine.h"

// The charge lives in front of the block. The console's header is 4 bytes;
// here it is 8 so the engine's objects keep their alignment on 64-bit hosts.
#define CHARGE_HEADER 8

size_t zorbel_script_host_bytes = 0;
size_t zorbel_script_host_cap = 0x10000000;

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

// What a block really takes of the host: its length and the framework's
// header in front of it.
static size_t host_bytes_of(int32_t *h)
{
    return vemo_block_length(h) + VEMO_BLOCK_HEADER;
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
        vemo_free(h);
        return nullptr;
    }
    size_t wanted = size + CHARGE_HEADER;
    // A shrink is never refused: the collector shrinks half way through its
    // work, and whatever the counts say, a smaller block is no more memory.
    int shrink = block && wanted <= vemo_block_length(header_of(block));
    if (m->script_memory - m->token_overhead > ZORBEL_ESCAPE_BYTES) {
        m->escape_slice = 1;
        lua_cpu_superyield();
        if (!shrink && m->script_memory - m->token_overhead > ZORBEL_REFUSE_BYTES) {
            char line[64];
            zorbel_print_col("host allocation error", 6);
            snprintf(line, sizeof line, "%dmb + %dk\n", m->script_memory / 1048576,
                     (int)(figure / 1024));
            zorbel_print_col(line, 6);
            m->alloc_failed = 1;
            return nullptr;
        }
    }
    size_t held = block ? host_bytes_of(header_of(block)) : 0;
    if (!shrink) {
        if (figure > (size_t)INT32_MAX || size > (size_t)INT32_MAX)
            return nullptr;
        if (zorbel_script_host_bytes - held + wanted + VEMO_BLOCK_HEADER > zorbel_script_host_cap)
            return nullptr;
    }
    int32_t *h;
    int32_t charge;
    if (block) {
        int32_t old_charge = header_of(block)[0];
        h = (int32_t *)vemo_realloc(header_of(block), wanted);
        if (!h && !shrink)
            return nullptr;
        if (!h) // the host kept the block whole: it holds the smaller size
            h = header_of(block);
        // a block that was not charged stays uncharged
        charge = old_charge ? (int32_t)figure : 0;
        m->script_memory -= old_charge;
    } else {
        h = (int32_t *)vemo_malloc_(wanted);
        if (!h)
            return nullptr;
        charge = charge_for(old, figure, m->compiling);
    }
    zorbel_script_host_bytes = zorbel_script_host_bytes - held + host_bytes_of(h);
    h[0] = charge;
    m->script_memory += charge;
    return (uint8_t *)h + CHARGE_HEADER;
}
