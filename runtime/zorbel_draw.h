#ifndef ZORBEL_DRAW_H
#define ZORBEL_DRAW_H

// The console's pixel-level drawing into the draw target: pixels, spans,
// lines, circles and text under the draw state's pixel masks and fill
// pattern, clipped to the target's clip rectangle. Coordinates are target
// coordinates (camera applied); a colour byte carries the primary colour in
// its low nibble and the secondary colour, which the fill pattern picks, in
// its high nibble.

#include <cstddef>
#include <cstdint>

struct vemo_bitmap;
struct vemo_pod;
struct vemo_rgb_palette;

// Bit 16 of a fill pattern: pattern bit 1 leaves the pixel alone.
#define ZORBEL_FILL_TRANSPARENT 0x10000
// Text flag: wrap at the clip rectangle's right edge.
#define ZORBEL_TEXT_WRAP 0x10

// The walk of a line: n + 1 points from (x0 + 1/2, y0 + 1/2) by 16.16 steps,
// and the steps first..last whose pixels lie inside a clip rectangle.
struct zorbel_line_walk {
    int64_t n, sx, sy;
    int64_t first, last;
};
// Plans the walk from (x0, y0) to (x1, y1) against the target's clip; returns
// the walk length R of the clip trimming (0 when the line misses the clip).
int zorbel_plan_line(const vemo_bitmap *target, int x0, int y0, int x1, int y1,
                     zorbel_line_walk *walk);

// The pixel write rule under pstate's masks: colour nibble c over old pixel p.
int zorbel_masked_pixel(int c, int p);

void putpixel(vemo_bitmap *target, int x, int y, int colour, int32_t pattern);
void draw_hline(vemo_bitmap *target, int x0, int x1, int y, int colour, int32_t pattern);
// Both under pstate's fill pattern. draw_line returns the walk length R.
int draw_line(vemo_bitmap *target, int x0, int y0, int x1, int y1, int colour);
void draw_circle(vemo_bitmap *target, int cx, int cy, int r, int colour);
void draw_fillcircle(vemo_bitmap *target, int cx, int cy, int r, int colour);
// The len bytes of text, zero bytes included (a cart's string may hold
// them): glyph b is the font's slot b; a slot without a glyph is skipped.
// Returns the y of the last line.
int zorbel_draw_text_ex(vemo_bitmap *target, const char *text, size_t len, vemo_pod *font, int x,
                        int y, int flags, int colour);

// Plain-colour variants without pattern or masks.
void draw_line_map(vemo_bitmap *target, int x0, int y0, int x1, int y1, int32_t colour);
void draw_circle_map(vemo_bitmap *target, int cx, int cy, int r, int32_t colour);
void draw_fillcircle_map(vemo_bitmap *target, int cx, int cy, int r, int32_t colour);
// A filled circle of diameter 2r + 2 centred on the corner between (cx, cy)
// and (cx + 1, cy + 1).
void draw_fillcircle_even(vemo_bitmap *target, int cx, int cy, int r, int32_t colour);
void remap_bmp_palette(vemo_bitmap *bitmap, const int *table);

void set_draw_display(int n);
int get_number_of_displays();
void fetch_draw_display();
void store_draw_display();

// Dims the rectangle (inclusive, inside the bitmap) in place; mode 1 adapts
// the threshold to the rectangle's brightness.
void draw_tinted_rect_adaptive(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1, int mode);
// Between 8-bit and 32-bit images of the same size.
void zorbel_convert_bitmap(vemo_bitmap *src, vemo_bitmap *dst, const vemo_rgb_palette *palette);

#endif
