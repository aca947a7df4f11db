#ifndef VEMO_BITMAP_H
#define VEMO_BITMAP_H

#include <cstdint>

#include "vemo_palette.h"

// The framework's raster. 8-bit bitmaps hold palette indices, 32-bit ones
// native 0xAARRGGBB words. Every primitive writes only inside the clip
// rectangle, whose right and bottom edges are exclusive.
struct vemo_bitmap {
    int32_t w;
    int32_t h;
    int32_t bpp;
    uint8_t *pixels;
    uint8_t **rows; // h row pointers, allocated right behind the record
    int32_t extra;  // kept with the bitmap in POD files; nothing draws with it
    int32_t clip_x0;
    int32_t clip_x1;
    int32_t clip_y0;
    int32_t clip_y1;
};

// The display bitmap: window-sized, without pixels. Drawing primitives leave
// it alone; a copy or sprite aimed at it is the presentation of a frame.
extern vemo_bitmap vemo_screen_actual;
extern vemo_bitmap *vemo_screen;

// Set by the video output: receives a page copied onto the display bitmap,
// with the clipped source and destination positions.
typedef void (*vemo_present_func)(vemo_bitmap *page, int sx, int sy, int dx, int dy);
extern vemo_present_func vemo_present_page;

// Null when a side is not positive, bpp is not a positive multiple of 8, or
// the pixel block would not fit in one memory block.
vemo_bitmap *vemo_create_bitmap(int w, int h, int bpp);
int vemo_destroy_bitmap(vemo_bitmap *bitmap);
void vemo_clear_bitmap(vemo_bitmap *bitmap);

void vemo_putpixel(vemo_bitmap *bitmap, int x, int y, int32_t colour);
void vemo_put_pixel(vemo_bitmap *bitmap, int x, int y, int32_t colour);
uint32_t vemo_getpixel(const vemo_bitmap *bitmap, int x, int y);

void vemo_set_clip(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1);
void vemo_reset_clip(vemo_bitmap *bitmap);
void vemo_save_clip(const vemo_bitmap *bitmap);
void vemo_restore_clip(vemo_bitmap *bitmap);

// Lines and rectangles take two inclusive corners in either order.
void vemo_hline(vemo_bitmap *bitmap, int x0, int x1, int y, int32_t colour);
void vemo_vline(vemo_bitmap *bitmap, int x, int y0, int y1, int32_t colour);
void vemo_rect(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1, int32_t colour);
void vemo_rectfill(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1, int32_t colour);
void vemo_rect_lit(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1, int32_t colour_low,
                   int32_t colour_fill, int32_t colour_high);
void vemo_line(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1, int32_t colour);
void vemo_line_noclip(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1, int32_t colour);
// Outcode bits: 1 left of the clip, 2 above, 4 right of it, 8 below.
int code_point(const vemo_bitmap *bitmap, int x, int y);

// Clips a copy rectangle against the source's size and the destination's
// clip rectangle; a width or height left at 0 or below means nothing to copy.
void vemo_clip(const vemo_bitmap *src, const vemo_bitmap *dst, int *sx, int *sy, int *dx, int *dy,
               int *w, int *h);
void vemo_blit(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w, int h);
// Scales the whole source into dw x dh at (dx, dy); flags bit 0: transparent.
void vemo_stretch_blit(vemo_bitmap *src, vemo_bitmap *dst, int dx, int dy, int dw, int dh,
                       int flags);
uint32_t vemo_blend32(uint32_t dst, uint32_t src, int alpha);
// Depth conversion between bitmaps of equal size: 8 to 32 bits makes index 0
// transparent; 32 to 8 bits picks the nearest palette entry.
void vemo_convert_bitmap(vemo_bitmap *src, vemo_bitmap *dst, const vemo_rgb_palette *palette);

#endif
