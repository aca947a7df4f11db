#ifndef ZORBEL_ALLOC_H
#define ZORBEL_ALLOC_H

// The allocator of every script state. Besides getting memory it keeps the
// cart-visible count, pstate->script_memory: each block is charged by the
// kind of object it holds, from its size on the 32-bit console.

#include <cstddef>
#include <cstdint>

#define ZORBEL_ESCAPE_BYTES 0x200000  // past this a slice stops to collect garbage
#define ZORBEL_REFUSE_BYTES 0x4000000 // past this nothing more is handed out

// The lua_Alloc contract: block null asks for a new block and old is then the
// object's type code; size 0 frees; figure is the request's console size.
void *zorbel_lua_alloc(void *ud, void *block, size_t old, size_t size, size_t figure);

// Every host byte the script states hold, headers and the objects the
// console's count charges little or nothing for (long strings) included, and
// the cap on them: host memory runs out well before a cart's own count would
// refuse on a small machine. A request past the cap is refused, and fails as
// out of memory when a collection cannot make room for it. A small block
// counts the whole size class it takes in the pool; the pool's free room
// between blocks is not counted.
extern size_t zorbel_script_host_bytes;
extern size_t zorbel_script_host_cap;

// The engine's refusal_collects hook: 1 when the last refusal was the
// host's (its cap or its memory), which a collection may undo; 0 after the
// console's own refusal, which stands. The collector is stopped while a
// slice runs, and what one frame leaves of old copies of a long string can
// reach the cap by itself.
int zorbel_script_refusal_collects();

#endif
