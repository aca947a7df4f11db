#ifndef ZORBEL_BULK_H
#define ZORBEL_BULK_H

// Bulk memory: every byte is read and written by the rules of zorbel_peek and
// zorbel_poke, so a copy into a mirrored region updates the structure behind
// it. Addresses wrap at 64 KiB byte by byte.

#include <cstdint>

struct zorbel_machine;
struct vemo_zorbel_cart;

// Nothing unless 0 < len < 0x8000. Copies first to last when dest < src,
// else last to first, so overlapping ranges copy as through a buffer.
void zorbel_memcpy(zorbel_machine *machine, vemo_zorbel_cart *cart, int32_t dest, int32_t src,
                   int32_t len);
// Nothing unless 1 <= len <= 0x7fff.
void zorbel_memset(zorbel_machine *machine, vemo_zorbel_cart *cart, int32_t dest, int32_t value,
                   int32_t len);
// From the loaded cart (pitem entry 0) into the machine; the loaded cart has
// nothing from 0x4300 up.
void zorbel_reload(zorbel_machine *machine, vemo_zorbel_cart *cart, int32_t dest, int32_t src,
                   int32_t len);
// From pstate's memory into cart's structures, then the loaded cart is saved
// to the machine's cart path. Returns len when it was saved, else 0.
int32_t zorbel_cstore(zorbel_machine *machine, vemo_zorbel_cart *cart, int32_t dest, int32_t src,
                      int32_t len);

#endif
