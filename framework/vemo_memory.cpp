/*
 * Wraps the C allocator so each block carries an 8-byte header holding a magic word and its
 * recorded usable length, and callers get the address just past it. make_block serves all three
 * allocators, vemo_realloc moves the header along with the data, and vemo_free checks the magic,
 * scrubs the block and releases the header address. When the config's deferred_dealloc is set,
 * vemo_free releases nothing.
 */
#include "vemo_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vemo_config.h"
#include "vemo_log.h"

// Valid only for pointers this file returned; steps back over the header.
static uint32_t *header_of(const void *block)
{
    return (uint32_t *)((char *)block - VEMO_BLOCK_HEADER);
}

static void *make_block(size_t n, size_t recorded, bool clear)
{
    // Checking the limit before adding the header keeps n + 8 from wrapping and the length within
    // 32 bits.
    if (n == 0 || n > VEMO_BLOCK_LIMIT)
        return nullptr;
    char *raw = (char *)(clear ? calloc(1, n + VEMO_BLOCK_HEADER) : malloc(n + VEMO_BLOCK_HEADER));
    if (!raw) {
        // The caller sees null like any refused request; the log keeps the size.
        snprintf(vemo_debug_string, sizeof vemo_debug_string, "out of memory: %zu bytes\n", n);
        vemo_debug(vemo_debug_string);
        return nullptr;
    }
    uint32_t *h = (uint32_t *)raw;
    h[0] = VEMO_BLOCK_MAGIC;
    h[1] = (uint32_t)recorded;
    return raw + VEMO_BLOCK_HEADER;
}

void *vemo_malloc(size_t n)
{
    // The limit is checked less the spare so n + 16 stays within it; n = 0 still yields a zeroed
    // 16-byte block.
    if (n > VEMO_BLOCK_LIMIT - VEMO_MALLOC_SPARE)
        return nullptr;
    return make_block(n + VEMO_MALLOC_SPARE, n + VEMO_MALLOC_SPARE, true);
}

void *vemo_calloc(size_t n)
{
    return make_block(n, n, true);
}

void *vemo_malloc_(size_t n)
{
    return make_block(n, n, false);
}

void *vemo_realloc(void *block, size_t n)
{
    if (!block)
        return vemo_malloc(n);
    if (n == 0 || n > VEMO_BLOCK_LIMIT)
        return nullptr;
    // realloc carries the header along, so the magic survives and only the length is rewritten;
    // bytes past the old length are not cleared.
    char *raw = (char *)realloc(header_of(block), n + VEMO_BLOCK_HEADER);
    if (!raw)
        return nullptr;
    uint32_t *h = (uint32_t *)raw;
    h[1] = (uint32_t)n;
    return raw + VEMO_BLOCK_HEADER;
}

uint32_t vemo_block_magic(const void *block)
{
    return header_of(block)[0];
}

uint32_t vemo_block_length(const void *block)
{
    return header_of(block)[1];
}

void vemo_scrub_block(void *block)
{
    uint32_t *h = header_of(block);
    // Only whole words are filled, so a length of 10 fills 8 bytes; memcpy avoids any alignment
    // requirement.
    uint32_t words = h[1] / 4;
    unsigned char *p = (unsigned char *)block;
    const uint32_t fill = VEMO_BLOCK_FILL;
    for (uint32_t i = 0; i < words; i++)
        memcpy(p + (size_t)i * 4, &fill, 4);
    h[0] = VEMO_BLOCK_FREED_1;
    h[1] = VEMO_BLOCK_FREED_2;
}

int vemo_free(void *block)
{
    if (!block || cconfig.deferred_dealloc)
        return 0;
    uint32_t *h = header_of(block);
    // A second free of the same block lands here, because scrubbing replaced the magic; the block
    // is then neither scrubbed nor released.
    if (h[0] != VEMO_BLOCK_MAGIC) {
        snprintf(vemo_debug_string, sizeof vemo_debug_string, "vemo_free fail %x %x\n", h[0], h[1]);
        fputs(vemo_debug_string, stdout);
        fflush(stdout);
        vemo_debug(vemo_debug_string);
        return 0;
    }
    vemo_scrub_block(block);
    // The header address is the one malloc, calloc or realloc returned.
    free(h);
    return 0;
}

void *vemo_memset(void *dst, int byte, size_t n)
{
    return memset(dst, byte, n);
}
