#ifndef VEMO_MEMORY_H
#define VEMO_MEMORY_H

#include <cstddef>
#include <cstdint>

// Every block handed out carries two 32-bit words in front of it: a magic
// word while it is live and the usable length, so a damaged or foreign
// pointer is caught at free time instead of corrupting the heap.
#define VEMO_BLOCK_MAGIC   0xA110B10Cu
#define VEMO_BLOCK_FREED_1 0x00ABBA00u
#define VEMO_BLOCK_FREED_2 0x00CDDC00u
#define VEMO_BLOCK_FILL    0xDEADBEEFu
#define VEMO_BLOCK_LIMIT   0x40000000u
#define VEMO_BLOCK_HEADER  8
#define VEMO_MALLOC_SPARE  16

// A zeroed block of n + 16 usable bytes; null when that exceeds the limit.
void *vemo_malloc(size_t n);
// A zeroed block of exactly n bytes; null for 0 or over the limit.
void *vemo_calloc(size_t n);
// A block of exactly n bytes, not cleared; null for 0 or over the limit.
void *vemo_malloc_(size_t n);
// Resizes to exactly n usable bytes (null block: as vemo_malloc). Returns null
// and leaves the block alone when n is 0, over the limit or memory is short.
void *vemo_realloc(void *block, size_t n);
// Releases a block; a block whose magic is wrong is reported and kept.
int vemo_free(void *block);
void *vemo_memset(void *dst, int byte, size_t n);

// The two header words of a block (for diagnostics and tests).
uint32_t vemo_block_magic(const void *block);
uint32_t vemo_block_length(const void *block);
// Overwrites a block's usable bytes with the fill word and its header with
// the freed pair; vemo_free does this just before releasing the block.
void vemo_scrub_block(void *block);

#endif
