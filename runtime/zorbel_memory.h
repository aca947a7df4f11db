#ifndef ZORBEL_MEMORY_H
#define ZORBEL_MEMORY_H

// The 64 KiB address space: plain memory and windows onto the live cart, the
// cart-data words, the draw state, the registers, the GPIO pins and the
// screen. Every byte access of the console goes through these rules.

#include <cstdint>

struct zorbel_machine;
struct vemo_zorbel_cart;

// machine is pstate or null; cart holds the mirrored structures below 0x4300
// (null reads 0 there and takes no writes). Without a machine every address
// from 0x4300 up reads 0 and takes no writes. Addresses wrap at 64 KiB.
int zorbel_peek(const zorbel_machine *machine, const vemo_zorbel_cart *cart, int32_t address);
void zorbel_poke(zorbel_machine *machine, vemo_zorbel_cart *cart, int32_t address, int32_t value);

// The engine's peek operators: address and result are 16.16 values; bytes
// come from pstate and its live cart.
int32_t zorbel_peek_1(int32_t a);
int32_t zorbel_peek_2(int32_t a);
int32_t zorbel_peek_4(int32_t a);

// Nonzero when any of the n bytes from address (not wrapping) is one the
// mixer reads on the audio thread: the patterns, the sound effects and the
// sound bytes 0x5f40-0x5f43. Writes to them hold the audio lock.
int zorbel_sound_memory(int address, int n);

// Nonzero while 0x5f36 holds 0x10-0x1f.
int zorbel_upper_memory_enabled(const zorbel_machine *machine);

// Block access for the bulk operations. The address space is cut into
// regions at fixed addresses; a block never crosses a region's end. Regions
// whose bytes have effects of their own (flags, music, sound effects, cart
// data, registers, GPIO) and disabled upper memory are not block regions:
// those bytes go through zorbel_peek and zorbel_poke one by one.
int zorbel_region_start(int address);
int zorbel_region_end(int address); // first address past the region
int zorbel_block_readable(const zorbel_machine *machine, int address);
int zorbel_block_writable(const zorbel_machine *machine, int address);
// n bytes from address, all in one block region; the same result and effects
// as n single peeks or pokes.
void zorbel_read_block(const zorbel_machine *machine, const vemo_zorbel_cart *cart, int address,
                       int n, uint8_t *out);
void zorbel_write_block(zorbel_machine *machine, vemo_zorbel_cart *cart, int address, int n,
                        const uint8_t *in);

#endif
