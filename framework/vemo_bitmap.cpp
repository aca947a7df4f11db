/*
 * Allocates raster bitmaps and draws pixels, spans, rectangles and lines into them, and every
 * primitive is held inside the bitmap's clip rectangle. A bitmap is one block holding the record
 * and then its row pointers, plus a separate pixel block. Rows are indexed directly for 8-bit
 * bitmaps and through vemo_row32 for 32-bit ones. Horizontal and vertical work goes through
 * fill_span and fill_column, which cut an inclusive range to the clip box. vemo_line clips sloped
 * lines one end at a time and then step_line walks them in 16.16 fixed point. Clip rectangles are
 * saved and restored through a single slot shared by the whole file.
 */
#include "vemo_bitmap.h"

#include <climits>
#include <cstring>

#include "vemo_bitmap_internal.h"
#include "vemo_fixed.h"
#include "vemo_memory.h"
#include "vemo_state.h"

// This is the display record itself. vemo_screen points at it, and vemo_destroy_bitmap refuses to
// free it.
vemo_bitmap vemo_screen_actual;
vemo_bitmap *vemo_screen = &vemo_screen_actual;
vemo_present_func vemo_present_page;

// Every bitmap shares this one slot. A second vemo_save_clip overwrites the first, and
// vemo_restore_clip applies the saved rectangle to whatever bitmap it is given.
static int saved_clip_x0, saved_clip_x1, saved_clip_y0, saved_clip_y1;

vemo_bitmap *vemo_create_bitmap(int w, int h, int bpp)
{
    if (w <= 0 || h <= 0 || bpp <= 0 || bpp % 8 != 0)
        return nullptr;
    // Sizes come from files too: work in 64 bits so no product wraps.
    uint64_t row_bytes = (uint64_t)w * (uint64_t)(bpp / 8);
    if (row_bytes > VEMO_BLOCK_LIMIT)
        return nullptr;
    uint64_t pixel_bytes = row_bytes * (uint64_t)h;
    // The record carries h row pointers right after itself, so its size grows with h and is
    // limit-checked like the pixels.
    uint64_t record_bytes = sizeof(vemo_bitmap) + (uint64_t)h * sizeof(uint8_t *);
    if (pixel_bytes > VEMO_BLOCK_LIMIT || record_bytes > VEMO_BLOCK_LIMIT)
        return nullptr;

    // The record and its row pointers share one allocation, so freeing the record also frees the
    // rows. The pixels are a second block that has to be freed on its own.
    vemo_bitmap *b = (vemo_bitmap *)vemo_calloc((size_t)record_bytes);
    if (!b)
        return nullptr;
    b->pixels = (uint8_t *)vemo_calloc((size_t)pixel_bytes);
    if (!b->pixels) {
        vemo_free(b);
        return nullptr;
    }
    b->w = w;
    b->h = h;
    b->bpp = bpp;
    // b + 1 is the first byte past the struct, which is where the row pointer table starts.
    b->rows = (uint8_t **)(b + 1);
    for (int y = 0; y < h; y++)
        b->rows[y] = b->pixels + (size_t)y * (size_t)row_bytes;
    b->extra = 0;
    vemo_reset_clip(b);
    // This counts live bitmaps. vemo_destroy_bitmap takes one off for each bitmap it actually
    // frees.
    vemo_items_created++;
    return b;
}

int vemo_destroy_bitmap(vemo_bitmap *bitmap)
{
    // A null bitmap and the display record are both ignored, and 0 is returned either way.
    if (!bitmap || bitmap == &vemo_screen_actual)
        return 0;
    vemo_free(bitmap->pixels);
    vemo_free(bitmap);
    vemo_items_created--;
    return 0;
}

void vemo_clear_bitmap(vemo_bitmap *bitmap)
{
    if (!bitmap || !bitmap->pixels)
        return;
    // Zeroes the whole pixel block, ignoring the clip rectangle.
    memset(bitmap->pixels, 0, (size_t)bitmap->w * (size_t)(bitmap->bpp / 8) * (size_t)bitmap->h);
}

void vemo_putpixel(vemo_bitmap *bitmap, int x, int y, int32_t colour)
{
    if (!vemo_drawable(bitmap) || !vemo_inside_clip(bitmap, x, y))
        return;
    if (bitmap->bpp == 8)
        bitmap->rows[y][x] = (uint8_t)colour;
    else
        vemo_row32(bitmap, y)[x] = (uint32_t)colour;
}

void vemo_put_pixel(vemo_bitmap *bitmap, int x, int y, int32_t colour)
{
    vemo_putpixel(bitmap, x, y, colour);
}

uint32_t vemo_getpixel(const vemo_bitmap *bitmap, int x, int y)
{
    // A point outside the clip reads as 0, which cannot be told apart from a stored 0.
    if (!vemo_drawable(bitmap) || !vemo_inside_clip(bitmap, x, y))
        return 0;
    if (bitmap->bpp == 8)
        return bitmap->rows[y][x];
    return vemo_row32(bitmap, y)[x];
}

void vemo_set_clip(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1)
{
    if (!bitmap)
        return;
    // The corners are clamped to the bitmap but not put in order. Passing x0 >= x1 or y0 >= y1
    // leaves an empty clip, and every primitive then draws nothing.
    bitmap->clip_x0 = x0 > 0 ? x0 : 0;
    bitmap->clip_y0 = y0 > 0 ? y0 : 0;
    bitmap->clip_x1 = x1 < bitmap->w ? x1 : bitmap->w;
    bitmap->clip_y1 = y1 < bitmap->h ? y1 : bitmap->h;
}

void vemo_reset_clip(vemo_bitmap *bitmap)
{
    if (!bitmap)
        return;
    bitmap->clip_x0 = 0;
    bitmap->clip_x1 = bitmap->w;
    bitmap->clip_y0 = 0;
    bitmap->clip_y1 = bitmap->h;
}

void vemo_save_clip(const vemo_bitmap *bitmap)
{
    if (!bitmap)
        return;
    saved_clip_x0 = bitmap->clip_x0;
    saved_clip_x1 = bitmap->clip_x1;
    saved_clip_y0 = bitmap->clip_y0;
    saved_clip_y1 = bitmap->clip_y1;
}

void vemo_restore_clip(vemo_bitmap *bitmap)
{
    if (!bitmap)
        return;
    // Restoring goes through vemo_set_clip, so the saved rectangle is clamped to this bitmap,
    // which may be smaller than the one it was saved from.
    vemo_set_clip(bitmap, saved_clip_x0, saved_clip_y0, saved_clip_x1, saved_clip_y1);
}

// Ordered spans (a <= b, else nothing), cut to the clip rectangle once.
static void fill_span(vemo_bitmap *b, int64_t xa, int64_t xb, int64_t y, int32_t colour)
{
    vemo_box c = vemo_clip_box(b);
    if (y < c.y0 || y >= c.y1)
        return;
    if (xa < c.x0)
        xa = c.x0;
    if (xb > c.x1 - 1)
        xb = c.x1 - 1;
    if (xa > xb)
        return;
    if (b->bpp == 8) {
        // xa and xb now lie inside the clip, so this writes exactly xb - xa + 1 bytes of one row.
        memset(b->rows[y] + xa, (uint8_t)colour, (size_t)(xb - xa + 1));
        return;
    }
    uint32_t *row = vemo_row32(b, (int)y);
    for (int64_t x = xa; x <= xb; x++)
        row[x] = (uint32_t)colour;
}

static void fill_column(vemo_bitmap *b, int64_t x, int64_t ya, int64_t yb, int32_t colour)
{
    vemo_box c = vemo_clip_box(b);
    if (x < c.x0 || x >= c.x1)
        return;
    if (ya < c.y0)
        ya = c.y0;
    if (yb > c.y1 - 1)
        yb = c.y1 - 1;
    // A column lying wholly above or below the clip ends with ya > yb after clamping, so the loop
    // does not run.
    for (int64_t y = ya; y <= yb; y++) {
        if (b->bpp == 8)
            b->rows[y][x] = (uint8_t)colour;
        else
            vemo_row32(b, (int)y)[x] = (uint32_t)colour;
    }
}

static inline int64_t min64(int64_t a, int64_t b)
{
    return a < b ? a : b;
}

static inline int64_t max64(int64_t a, int64_t b)
{
    return a > b ? a : b;
}

void vemo_hline(vemo_bitmap *bitmap, int x0, int x1, int y, int32_t colour)
{
    // The int ends are widened to int64_t first, so clamp arithmetic such as c.x1 - 1 and xb - xa
    // + 1 cannot overflow.
    if (vemo_drawable(bitmap))
        fill_span(bitmap, min64(x0, x1), max64(x0, x1), y, colour);
}

void vemo_vline(vemo_bitmap *bitmap, int x, int y0, int y1, int32_t colour)
{
    if (vemo_drawable(bitmap))
        fill_column(bitmap, x, min64(y0, y1), max64(y0, y1), colour);
}

void vemo_rect(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1, int32_t colour)
{
    if (!vemo_drawable(bitmap))
        return;
    int64_t xa = min64(x0, x1), xb = max64(x0, x1);
    int64_t ya = min64(y0, y1), yb = max64(y0, y1);
    // Two columns and two spans share the four corners, so each corner is written twice with the
    // same colour.
    fill_column(bitmap, x0, ya, yb, colour);
    fill_column(bitmap, x1, ya, yb, colour);
    fill_span(bitmap, xa, xb, y0, colour);
    fill_span(bitmap, xa, xb, y1, colour);
}

void vemo_rectfill(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1, int32_t colour)
{
    if (!vemo_drawable(bitmap))
        return;
    vemo_box c = vemo_clip_box(bitmap);
    // The row range is cut to the clip before the loop. With y0 = INT_MIN, only the visible rows
    // are visited.
    int64_t ya = max64(min64(y0, y1), c.y0), yb = min64(max64(y0, y1), c.y1 - 1);
    for (int64_t y = ya; y <= yb; y++)
        fill_span(bitmap, min64(x0, x1), max64(x0, x1), y, colour);
}

void vemo_rect_lit(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1, int32_t colour_low,
                   int32_t colour_fill, int32_t colour_high)
{
    if (!vemo_drawable(bitmap))
        return;
    int64_t xa = min64(x0, x1), xb = max64(x0, x1);
    int64_t ya = min64(y0, y1), yb = max64(y0, y1);
    vemo_rectfill(bitmap, x0, y0, x1, y1, colour_fill);
    // The top-left and bottom-right corners keep the fill colour.
    fill_span(bitmap, xa + 1, xb, ya, colour_high);
    fill_column(bitmap, xb, ya, yb - 1, colour_high);
    fill_span(bitmap, xa, xb - 1, yb, colour_low);
    fill_column(bitmap, xa, ya + 1, yb, colour_low);
}

static int outcode(const vemo_bitmap *b, int64_t x, int64_t y)
{
    int code = 0;
    if (x < b->clip_x0)
        code |= 1;
    if (y < b->clip_y0)
        code |= 2;
    if (x >= b->clip_x1)
        code |= 4;
    if (y >= b->clip_y1)
        code |= 8;
    return code;
}

int code_point(const vemo_bitmap *bitmap, int x, int y)
{
    // A null bitmap reports 0, the same result as a point inside the clip.
    return bitmap ? outcode(bitmap, x, y) : 0;
}

static void step_line(vemo_bitmap *b, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                      int32_t colour)
{
    int64_t dx = x1 - x0, dy = y1 - y0;
    // n is the length of the longer axis, so that axis moves exactly one pixel per step and n + 1
    // points are plotted. A single point gets n = 1 and is plotted twice.
    int64_t n = max64(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    if (n == 0)
        n = 1;
    int64_t step_x = dx * VEMO_FIX_ONE / n, step_y = dy * VEMO_FIX_ONE / n;
    // Starting half a pixel in makes the >> 16 below round to the nearest pixel. Example (0,0) to
    // (4,2): step_x is one pixel and step_y is half a pixel, giving y = 0, 1, 1, 2, 2.
    int64_t px = x0 * VEMO_FIX_ONE + VEMO_FIX_HALF, py = y0 * VEMO_FIX_ONE + VEMO_FIX_HALF;
    for (int64_t i = 0; i <= n; i++, px += step_x, py += step_y) {
        int64_t x = px >> 16, y = py >> 16;
        // Every point is tested on its own, so a line lying far off the bitmap still costs n
        // steps.
        if (x < b->clip_x0 || x >= b->clip_x1 || y < b->clip_y0 || y >= b->clip_y1)
            continue;
        if (x < 0 || x >= b->w || y < 0 || y >= b->h)
            continue;
        if (b->bpp == 8)
            b->rows[y][x] = (uint8_t)colour;
        else
            vemo_row32(b, (int)y)[x] = (uint32_t)colour;
    }
}

void vemo_line_noclip(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1, int32_t colour)
{
    if (vemo_drawable(bitmap))
        step_line(bitmap, x0, y0, x1, y1, colour);
}

// Moves a point a fraction t (16.16) of the way towards another. t may lie
// far outside 0..1 when an end is pulled back onto an edge; results that leave
// the 32-bit range are pinned to it so the next pass cannot overflow.
static inline int64_t towards(int64_t from, int64_t to, int64_t t)
{
    int64_t a, b, sum, r;
    // Computes ((1 - t) * from + t * to) >> 16 in 64 bits. If any step overflows, the sign of a
    // double estimate picks which 32-bit bound to return.
    if (__builtin_mul_overflow(VEMO_FIX_ONE - t, from, &a) || __builtin_mul_overflow(t, to, &b) ||
        __builtin_add_overflow(a, b, &sum))
        r = ((double)(VEMO_FIX_ONE - t) * (double)from + (double)t * (double)to) < 0 ? INT32_MIN
                                                                                     : INT32_MAX;
    else
        r = sum >> 16;
    return r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r;
}

void vemo_line(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1, int32_t colour)
{
    vemo_bitmap *b = bitmap;
    if (!vemo_drawable(b))
        return;
    // Axis-aligned lines go straight to the span fillers, which clip them exactly. This also keeps
    // bx == ax away from the divisions below.
    if (x0 == x1) {
        fill_column(b, x0, min64(y0, y1), max64(y0, y1), colour);
        return;
    }
    if (y0 == y1) {
        fill_span(b, min64(x0, x1), max64(x0, x1), y0, colour);
        return;
    }
    // With an empty clip no point can be inside, so nothing is drawn.
    if (b->clip_x0 >= b->clip_x1 || b->clip_y0 >= b->clip_y1)
        return;
    int64_t ax = x0, ay = y0, bx = x1, by = y1;
    // Each pass brings one end onto the clip edges; a handful always suffice,
    // the bound only guards against a rounding cycle.
    for (int pass = 0; pass < 16; pass++) {
        int ca = outcode(b, ax, ay), cb = outcode(b, bx, by);
        if ((ca | cb) == 0) {
            step_line(b, ax, ay, bx, by, colour);
            return;
        }
        // Both ends lie outside on the same side, so the whole segment misses the clip.
        if (ca & cb)
            return;
        if (ca & 1) {
            // t is the 16.16 fraction of the way from a to b where x reaches the left edge. For a
            // = (-10, 0), b = (10, 20) and clip_x0 = 0, t = 32768 and a moves to (0, 10).
            int64_t t = ((b->clip_x0 - ax) * VEMO_FIX_ONE) / (bx - ax);
            // nx is kept apart so both coordinates are moved from the old point. The clamp below
            // absorbs the truncation in t.
            int64_t nx = towards(ax, bx, t);
            ay = towards(ay, by, t);
            ax = nx < b->clip_x0 ? b->clip_x0 : nx;
        } else if (ca & 4) {
            // The right edge is the last inside column, clip_x1 - 1. ax - bx is positive here
            // because b cannot also lie right of the clip, or the shared bit would already have
            // returned.
            int64_t t = ((ax - (b->clip_x1 - 1)) * VEMO_FIX_ONE) / (ax - bx);
            int64_t nx = towards(ax, bx, t);
            ay = towards(ay, by, t);
            ax = nx >= b->clip_x1 ? b->clip_x1 - 1 : nx;
        }
        if (ca & 2) {
            // This guards the division below against by - ay being zero; nothing is drawn in that
            // case.
            if (ay == by)
                return;
            int64_t t = ((b->clip_y0 - ay) * VEMO_FIX_ONE) / (by - ay);
            int64_t ny = towards(ay, by, t);
            ax = towards(ax, bx, t);
            ay = ny < b->clip_y0 ? b->clip_y0 : ny;
        } else if (ca & 8) {
            if (ay == by)
                return;
            int64_t t = ((ay - (b->clip_y1 - 1)) * VEMO_FIX_ONE) / (ay - by);
            int64_t ny = towards(ay, by, t);
            ax = towards(ax, bx, t);
            ay = ny >= b->clip_y1 ? b->clip_y1 - 1 : ny;
        }
        // If the moved end now shares a column or row with the other end, the fillers draw and
        // clip the rest exactly.
        if (ax == bx) {
            fill_column(b, bx, min64(ay, by), max64(ay, by), colour);
            return;
        }
        if (ay == by) {
            fill_span(b, min64(ax, bx), max64(ax, bx), by, colour);
            return;
        }
        // Swapping the ends lets the next pass clip the other end with the same code.
        int64_t tx = ax, ty = ay;
        ax = bx;
        ay = by;
        bx = tx;
        by = ty;
    }
}
