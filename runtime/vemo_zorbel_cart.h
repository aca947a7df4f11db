#ifndef VEMO_ZORBEL_CART_H
#define VEMO_ZORBEL_CART_H

// The cart object. It is declared beside the machine record rather than with
// the cart file formats because the machine's memory map reads and writes its
// structures directly; the formats build on both.

#include <cstdint>

#include "zorbel_memmap.h"

struct vemo_bitmap;
struct vemo_undo_stack;

#define VEMO_CART_CODE_SIZE     65538
#define VEMO_CART_SFX_COUNT     64
#define VEMO_CART_PATTERN_COUNT 64
#define VEMO_CART_SPRITE_COUNT  256
#define VEMO_CART_NOTE_COUNT    32
#define VEMO_CART_UNDO_STACKS   4
// One bit per byte of the cart's part of machine memory.
#define VEMO_CART_CHANGE_MASK_SIZE (ZORBEL_CART_MEM_SIZE / 8)

struct vemo_sfx_note {
    int32_t pitch;
    int32_t waveform;
    int32_t volume;
    int32_t effect;
    int32_t custom; // 0, or 128 when waveform names an instrument sfx
};

struct vemo_sfx {
    int32_t mode;
    int32_t speed;
    int32_t loop_start;
    int32_t loop_end;
    vemo_sfx_note notes[VEMO_CART_NOTE_COUNT];
};

struct vemo_zorbel_cart {
    char *code;
    vemo_bitmap *gfx; // 128x128
    vemo_bitmap *map; // 128x64
    vemo_sfx sfx[VEMO_CART_SFX_COUNT];
    int32_t patterns[VEMO_CART_PATTERN_COUNT][4];
    int32_t pattern_flags[VEMO_CART_PATTERN_COUNT];
    int32_t sprite_flags[VEMO_CART_SPRITE_COUNT];
    vemo_bitmap *label; // null until a label is made
    int32_t version;
    int32_t legacy_fixed;
    vemo_undo_stack *undo[VEMO_CART_UNDO_STACKS];
    uint8_t change_mask[VEMO_CART_CHANGE_MASK_SIZE];
};

// Null when memory is short.
vemo_zorbel_cart *vemo_create_zorbel_cart();
// Stops whatever of the cart still plays before its parts are freed.
void vemo_destroy_zorbel_cart(vemo_zorbel_cart *cart);

#define CART_SLOT_COUNT     4
#define CART_SLOT_NAME_SIZE 256

struct cart_slot {
    char name[CART_SLOT_NAME_SIZE];
    vemo_zorbel_cart *cart;
};

// The loaded-cart table; only entry 0, the working cart, is used.
extern cart_slot pitem[CART_SLOT_COUNT];
extern int32_t pitems;

#endif
