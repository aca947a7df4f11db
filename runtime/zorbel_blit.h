#ifndef ZORBEL_BLIT_H
#define ZORBEL_BLIT_H

// Copies of the cart's sprite sheet into the draw target: sprite blocks,
// stretched blocks, map cells and textured lines. Each sheet pixel is mapped
// through the draw palette; mapped values with the transparency bits set are
// not drawn, the rest go through the pixel write rule and the target's clip.
// None of them uses the fill pattern.

#include <cstdint>

struct vemo_bitmap;
struct vemo_zorbel_cart;

// The scratch bitmaps of spr and sspr, made again when the size changes.
extern vemo_bitmap *tmp_spr_bmp;
extern vemo_bitmap *tmp_sspr_bmp;
// The scratch bitmap *b at w x h (null when it cannot be made).
vemo_bitmap *zorbel_scratch_bitmap(vemo_bitmap **b, int w, int h);

// The sheet's block at (sx, sy) into the scratch bitmap at (dx, dy), mapped
// through the palette and flipped; the parts beyond the sheet become
// transparent.
void zorbel_blit(vemo_bitmap *sheet, vemo_bitmap *scratch, int sx, int sy, int dx, int dy, int w,
                 int h, int flip_x, int flip_y, const int32_t *palette);
// Scratch pixels below 16, 1:1.
void zorbel_draw_sprite(vemo_bitmap *scratch, vemo_bitmap *target, int sx, int sy, int tx, int ty,
                        int w, int h);
// The whole scratch bitmap scaled to w x h at (tx, ty).
void zorbel_stretch_blit(vemo_bitmap *scratch, vemo_bitmap *target, int tx, int ty, int w, int h);
// A block of the sheet 1:1, mapped through the palette on the way.
void zorbel_draw_sprite_pal(vemo_bitmap *sheet, vemo_bitmap *target, int sx, int sy, int tx, int ty,
                            int w, int h, const int32_t *palette);
// spr in one pass: the sheet's w x h block at (sx, sy) at (tx, ty), flipped
// and mapped through the palette; the parts beyond the sheet are not drawn.
void zorbel_draw_spr(const vemo_bitmap *sheet, vemo_bitmap *target, int sx, int sy, int tx, int ty,
                     int w, int h, int flip_x, int flip_y, const int32_t *palette);
// w x h map cells from (cx, cy), the first at target position (x, y); a
// non-zero layer draws only sprites whose flags share a bit with it. Returns
// the summed clipped area of the cells drawn.
int zorbel_draw_map(vemo_zorbel_cart *cart, vemo_bitmap *target, int cx, int cy, int x, int y,
                    int w, int h, int layer);
// A line from (x0, y0) to (x1, y1) (16.16, integer parts used) textured from
// the live cart's map at (mx, my) stepping (mdx, mdy) cells a pixel; returns
// the walk length R.
int draw_tline(vemo_bitmap *target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mx,
               int32_t my, int32_t mdx, int32_t mdy, int layer);

// draw_tline for every layer, with the ends rounded to the nearest pixel;
// while the right shift key is held, a line going up is walked from its
// upper end instead, the map position starting at the far end and its steps
// negated, so the same map pixels land on the same screen pixels.
int draw_tline_subpixel_deleteme(vemo_bitmap *target, int32_t x0, int32_t y0, int32_t x1,
                                 int32_t y1, int32_t mx, int32_t my, int32_t mdx, int32_t mdy);

// The w x h area of a rectangle at (x, y) left after clipping to the target.
int count_pixels(const vemo_bitmap *target, int x, int y, int w, int h);

#endif
