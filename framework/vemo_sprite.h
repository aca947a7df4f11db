#ifndef VEMO_SPRITE_H
#define VEMO_SPRITE_H

#include <cstdint>

#include "vemo_bitmap.h"

// Copies of a w x h rectangle from (sx, sy) of one bitmap to (dx, dy) of
// another in which some source pixels are transparent: index 0 of an 8-bit
// source, or a 32-bit source word by its own alpha byte.

// Between bitmaps of equal depth; a sprite aimed at the display bitmap goes to
// the presentation.
void vemo_draw_sprite(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                      int h);
// Every non-zero source byte becomes colour (its low byte in an 8-bit
// destination, the whole word in a 32-bit one). flags is unused.
void vemo_draw_sprite_col(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                          int h, int32_t colour, int flags);
// 8-bit destination: each non-zero source index s writes table[s].
void vemo_draw_sprite_pal(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                          int h, const uint8_t *table);
// 8-bit destination: where the source is non-zero, pixel d becomes table[d].
void vemo_draw_sprite_shadow(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy,
                             int w, int h, const uint8_t *table);
// Transparent copy of the mirror image of the source (8 bits only); sx and w
// are positions in the mirror image.
void vemo_draw_sprite_h(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                        int h);

// Inner loops for a rectangle that is already clipped to both bitmaps.
void vemo_draw_sprite8(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                       int h);
void vemo_draw_sprite32(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                        int h);
// Source columns sx .. sx + w - 1, written from dx + w - 1 leftwards.
void vemo_draw_sprite8_h(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                         int h);

#endif
