#ifndef VEMO_BITMAP_INTERNAL_H
#define VEMO_BITMAP_INTERNAL_H

// Helpers shared by the bitmap primitives and the sprite blits.

#include <cstdint>

#include "vemo_bitmap.h"

// A bitmap with pixels that the primitives know how to draw on; the display
// bitmap has none.
static inline bool vemo_drawable(const vemo_bitmap *b)
{
    return b && b->rows && (b->bpp == 8 || b->bpp == 32);
}

static inline uint32_t *vemo_row32(const vemo_bitmap *b, int y)
{
    return (uint32_t *)(void *)b->rows[y];
}

// The clip rectangle as far as it lies on the bitmap (x1, y1 exclusive).
struct vemo_box {
    int x0, y0, x1, y1;
};

static inline vemo_box vemo_clip_box(const vemo_bitmap *b)
{
    vemo_box c;
    c.x0 = b->clip_x0 > 0 ? b->clip_x0 : 0;
    c.y0 = b->clip_y0 > 0 ? b->clip_y0 : 0;
    c.x1 = b->clip_x1 < b->w ? b->clip_x1 : b->w;
    c.y1 = b->clip_y1 < b->h ? b->clip_y1 : b->h;
    return c;
}

static inline bool vemo_inside_clip(const vemo_bitmap *b, int x, int y)
{
    vemo_box c = vemo_clip_box(b);
    return x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
}

// A 32-bit source word drawn over a destination word by its own alpha; the
// destination keeps its alpha byte.
static inline uint32_t vemo_blend_over(uint32_t d, uint32_t s)
{
    uint32_t a = s >> 24;
    if (a == 0)
        return d;
    if (a == 255)
        return (d & 0xff000000u) | (s & 0x00ffffffu);
    return (d & 0xff000000u) | vemo_blend32(d, s, (int)a);
}

// True when a clipped copy rectangle lies on the bitmap. It always does while
// the clip rectangle is set through vemo_set_clip; this guards hand-set ones.
static inline bool vemo_on_bitmap(const vemo_bitmap *b, int x, int y, int w, int h)
{
    return x >= 0 && y >= 0 && w <= b->w - x && h <= b->h - y;
}

// The last step before a clipped copy: one aimed at the display bitmap goes to
// the presentation. True when the copy itself should go ahead.
bool vemo_copy_goes_ahead(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                          int h);

#endif
