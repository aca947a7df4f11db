/*
 * Makes transparent rectangle copies between bitmaps. Each public entry point first clips and
 * checks the rectangle, through clip_sprite for equal-depth sprites or clip_stencil for the
 * colour, palette and shadow copies, and then runs per-row loops. The 8-bit, 32-bit and mirrored
 * inner loops expect a rectangle that is already clipped. An 8-bit source treats index 0 as
 * transparent, and the 32-bit path passes each source word and destination pixel to
 * vemo_blend_over.
 */
#include "vemo_sprite.h"

#include "vemo_bitmap_internal.h"

// The first test and clipping of the transparent copies: equal depths, and a
// rectangle that starts on the source and before the destination's clip ends.
static bool clip_sprite(vemo_bitmap *src, vemo_bitmap *dst, int *sx, int *sy, int *dx, int *dy,
                        int *w, int *h)
{
    // The depths must match because the inner loops read the source and the destination at the
    // same pixel size; vemo_screen_actual is refused as a source.
    if (!src || !dst || src == &vemo_screen_actual || src->bpp != dst->bpp)
        return false;
    // A rectangle that starts past the source's right or bottom edge, or past the destination's
    // clip_x1 or clip_y1, is dropped before vemo_clip runs. vemo_clip may then shrink w or h to
    // zero or below, and that also ends the copy.
    if (*sx >= src->w || *sy >= src->h || *dx >= dst->clip_x1 || *dy >= dst->clip_y1)
        return false;
    vemo_clip(src, dst, sx, sy, dx, dy, w, h);
    return *w > 0 && *h > 0;
}

void vemo_draw_sprite8(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                       int h)
{
    if (!src || !dst || !src->rows || !dst->rows)
        return;
    for (int j = 0; j < h; j++) {
        const uint8_t *s = src->rows[sy + j] + sx;
        uint8_t *d = dst->rows[dy + j] + dx;
        for (int i = 0; i < w; i++) {
            uint8_t v = s[i];
            // Index 0 leaves the destination pixel as it was.
            d[i] = v ? v : d[i];
        }
    }
}

void vemo_draw_sprite32(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                        int h)
{
    if (!src || !dst || !src->rows || !dst->rows)
        return;
    for (int j = 0; j < h; j++) {
        const uint32_t *s = vemo_row32(src, sy + j) + sx;
        uint32_t *d = vemo_row32(dst, dy + j) + dx;
        for (int i = 0; i < w; i++)
            d[i] = vemo_blend_over(d[i], s[i]);
    }
}

void vemo_draw_sprite8_h(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                         int h)
{
    if (!src || !dst || !src->rows || !dst->rows)
        return;
    for (int j = 0; j < h; j++) {
        const uint8_t *s = src->rows[sy + j] + sx;
        // d points at the rightmost destination column, and d[-i] walks left while s[i] walks
        // right, so each row comes out mirrored.
        uint8_t *d = dst->rows[dy + j] + dx + w - 1;
        for (int i = 0; i < w; i++) {
            uint8_t v = s[i];
            if (v)
                d[-i] = v;
        }
    }
}

void vemo_draw_sprite(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                      int h)
{
    if (!clip_sprite(src, dst, &sx, &sy, &dx, &dy, &w, &h))
        return;
    // When vemo_copy_goes_ahead returns false, nothing more is drawn here.
    if (!vemo_copy_goes_ahead(src, dst, sx, sy, dx, dy, w, h))
        return;
    if (src->bpp == 8)
        vemo_draw_sprite8(src, dst, sx, sy, dx, dy, w, h);
    else
        vemo_draw_sprite32(src, dst, sx, sy, dx, dy, w, h);
}

void vemo_draw_sprite_h(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                        int h)
{
    // Only 8-bit sources are mirrored; a 32-bit pair passes clip_sprite but stops here.
    if (!clip_sprite(src, dst, &sx, &sy, &dx, &dy, &w, &h) || src->bpp != 8)
        return;
    if (!vemo_drawable(src) || !vemo_drawable(dst) || !vemo_on_bitmap(dst, dx, dy, w, h))
        return;
    // sx is a column of the mirror image, and the source column at its right end is src->w - sx -
    // w. For a 100-wide source, sx = 10 and w = 20 read source columns 70 to 89, drawn right to
    // left.
    vemo_draw_sprite8_h(src, dst, src->w - sx - w, sy, dx, dy, w, h);
}

// The stencil copies read the source as one byte a pixel, whatever its depth,
// and never draw on the display bitmap.
static bool clip_stencil(vemo_bitmap *src, vemo_bitmap *dst, int *sx, int *sy, int *dx, int *dy,
                         int *w, int *h)
{
    // Rejects sources under one byte a pixel. Unlike clip_sprite, the two depths may differ, and
    // the clipped rectangle must lie on dst.
    if (!src || !dst || !src->rows || src->bpp < 8 || !vemo_drawable(dst))
        return false;
    vemo_clip(src, dst, sx, sy, dx, dy, w, h);
    return *w > 0 && *h > 0 && vemo_on_bitmap(dst, *dx, *dy, *w, *h);
}

void vemo_draw_sprite_col(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                          int h, int32_t colour, int flags)
{
    (void)flags;
    if (!clip_stencil(src, dst, &sx, &sy, &dx, &dy, &w, &h))
        return;
    for (int j = 0; j < h; j++) {
        const uint8_t *s = src->rows[sy + j] + sx;
        if (dst->bpp == 8) {
            uint8_t *d = dst->rows[dy + j] + dx;
            for (int i = 0; i < w; i++)
                d[i] = s[i] ? (uint8_t)colour : d[i];
        } else {
            uint32_t *d = vemo_row32(dst, dy + j) + dx;
            for (int i = 0; i < w; i++)
                d[i] = s[i] ? (uint32_t)colour : d[i];
        }
    }
}

void vemo_draw_sprite_pal(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                          int h, const uint8_t *table)
{
    if (!table || !dst || dst->bpp != 8 || !clip_stencil(src, dst, &sx, &sy, &dx, &dy, &w, &h))
        return;
    for (int j = 0; j < h; j++) {
        const uint8_t *s = src->rows[sy + j] + sx;
        uint8_t *d = dst->rows[dy + j] + dx;
        for (int i = 0; i < w; i++)
            d[i] = s[i] ? table[s[i]] : d[i];
    }
}

void vemo_draw_sprite_shadow(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy,
                             int w, int h, const uint8_t *table)
{
    if (!table || !dst || dst->bpp != 8 || !clip_stencil(src, dst, &sx, &sy, &dx, &dy, &w, &h))
        return;
    for (int j = 0; j < h; j++) {
        const uint8_t *s = src->rows[sy + j] + sx;
        uint8_t *d = dst->rows[dy + j] + dx;
        for (int i = 0; i < w; i++)
            d[i] = s[i] ? table[d[i]] : d[i];
    }
}
