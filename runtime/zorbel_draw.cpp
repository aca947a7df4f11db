/*
 * Rasterises 4-bit pixels: points, spans, lines, circles and font text, plus palette remapping,
 * display page selection and 8/32-bit conversion. Masked drawing goes through plot, draw_hline or
 * zorbel_masked_pixel, which clip to the target's clip rectangle and apply pstate's fill pattern
 * and read/write masks, so pstate must point at the current machine. The _map and _even variants
 * write raw values through vemo_putpixel and vemo_hline instead. Lines are walked in 16.16 fixed
 * point from pixel centres; zorbel_plan_line finds the steps that land inside the clip and
 * separately returns a walk length used for CPU cost.
 */
#include "zorbel_draw.h"

#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_fixed.h"
#include "vemo_input.h"
#include "vemo_palette.h"
#include "vemo_pod.h"
#include "vemo_video.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"

// The new colour c keeps only the bits set in both masks, and bits outside the write mask come
// from the old pixel p. With write mask 3, read mask 15, c 10 and p 5: (10 & 3) | (5 & 12) = 2 | 4
// = 6. Applying it twice gives the same pixel as applying it once.
int zorbel_masked_pixel(int c, int p)
{
    const draw_state *d = &pstate->draw_state;
    return ((c & d->read_mask & d->write_mask) | (p & ~d->write_mask)) & 0xf;
}

// The fill pattern's four bits for row y: bit 3 is the pattern bit of the
// columns x with x & 3 == 0.
static inline int pattern_row(int32_t pattern, int y)
{
    // A row with y % 4 == 0 takes the top nibble (shift 12), and a row with y % 4 == 3 takes the
    // bottom one.
    return (uint32_t)pattern >> (4 * (~y & 3)) & 0xf;
}

static inline void plot(vemo_bitmap *t, int x, int y, int colour, int32_t pattern)
{
    // The clip's x1 and y1 edges are exclusive.
    if (x < t->clip_x0 || x >= t->clip_x1 || y < t->clip_y0 || y >= t->clip_y1)
        return;
    int c = colour;
    // A set pattern bit either skips the pixel (transparent fill) or uses the colour's high nibble
    // as the second colour.
    if (pattern_row(pattern, y) >> (~x & 3) & 1) {
        if (pattern & ZORBEL_FILL_TRANSPARENT)
            return;
        c = colour >> 4;
    }
    uint8_t *p = &t->rows[y][x];
    *p = (uint8_t)zorbel_masked_pixel(c, *p);
}

void putpixel(vemo_bitmap *target, int x, int y, int colour, int32_t pattern)
{
    plot(target, x, y, colour, pattern);
}

void draw_hline(vemo_bitmap *target, int x0, int x1, int y, int colour, int32_t pattern)
{
    vemo_bitmap *t = target;
    if (y < t->clip_y0 || y >= t->clip_y1)
        return;
    if (x1 < x0) {
        int s = x0;
        x0 = x1;
        x1 = s;
    }
    // After swapping, the span is clamped to the clip; a span wholly outside it ends here.
    if (x0 < t->clip_x0)
        x0 = t->clip_x0;
    if (x1 > t->clip_x1 - 1)
        x1 = t->clip_x1 - 1;
    if (x1 < x0)
        return;
    const draw_state *d = &pstate->draw_state;
    uint8_t *row = t->rows[y];
    int bits = pattern_row(pattern, y);
    // No pattern bit is set in this row and the write mask is full, so every pixel gets the value
    // zorbel_masked_pixel would give and one memset is enough.
    if (bits == 0 && d->write_mask == 0xf) {
        memset(row + x0, colour & d->read_mask & 0xf, (size_t)(x1 - x0 + 1));
        return;
    }
    // What each of the four pattern columns writes over an old pixel p:
    // (p & keep) | set, or nothing at all.
    int keep = ~d->write_mask & 0xf;
    int set[4], skip[4];
    for (int k = 0; k < 4; k++) {
        // Column x uses pattern bit 3 - (x & 3), the same bit that plot picks.
        int bit = bits >> (3 - k) & 1;
        skip[k] = bit && (pattern & ZORBEL_FILL_TRANSPARENT);
        set[k] = (bit ? colour >> 4 : colour) & d->read_mask & d->write_mask & 0xf;
    }
    for (int x = x0; x <= x1; x++) {
        int k = x & 3;
        if (!skip[k])
            row[x] = (uint8_t)((row[x] & keep) | set[k]);
    }
}

static inline int64_t floor_div(int64_t a, int64_t b) // b > 0
{
    // Rounds toward minus infinity, so floor_div(-7, 2) is -4 where -7 / 2 is -3.
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

static inline int64_t ceil_div(int64_t a, int64_t b) // b > 0
{
    return -floor_div(-a, b);
}

// The steps k (of 0..n) at which a walk from p0 (16.16) by step stays on
// pixels lo..hi of its axis; an empty range has *first > *last.
static void steps_inside(int64_t p0, int64_t step, int lo, int hi, int64_t *first, int64_t *last)
{
    // Pixels lo..hi cover 16.16 positions a..b, and step k is kept when p0 + k*step lies in that
    // span. The range only narrows *first..*last, so the x and y calls intersect. Example:
    // starting at x0 -3 with one pixel per step and lo 0, k0 = ceil(163840 / 65536) = 3, the step
    // that lands on x 0.
    int64_t a = (int64_t)lo * VEMO_FIX_ONE, b = (int64_t)(hi + 1) * VEMO_FIX_ONE - 1;
    // A zero step never moves, so it either keeps the range or empties it.
    if (step == 0) {
        if (p0 >= a && p0 <= b)
            return;
        *first = 1;
        *last = 0;
        return;
    }
    int64_t k0, k1;
    if (step > 0) {
        k0 = ceil_div(a - p0, step);
        k1 = floor_div(b - p0, step);
    } else {
        k0 = ceil_div(p0 - b, -step);
        k1 = floor_div(p0 - a, -step);
    }
    if (k0 > *first)
        *first = k0;
    if (k1 < *last)
        *last = k1;
}

// One term of the trimming: the integer part of distance / step, the
// distance narrowed to 16 bits and the quotient taken in 16.16.
static int64_t skip_term(int distance, int64_t step)
{
    // Distance 3 at step 0x8000 (half a pixel) gives (3 * 2^32 / 2^15) >> 16 = 6 steps.
    return ((int64_t)(int16_t)distance * ((int64_t)1 << 32) / step) >> 16;
}

// The trimming formulas' walk length, which CPU costs are made of (the
// pixels drawn come from the exact range instead).
static int64_t trimmed_length(const vemo_bitmap *t, int x0, int y0, int x1, int y1,
                              const zorbel_line_walk &w)
{
    // lead is the largest number of steps spent before the start enters the clip across all edges,
    // and trail the largest spent after the end has left it. Each, less one, is cut from n.
    int cl = t->clip_x0, cr = t->clip_x1, ct = t->clip_y0, cb = t->clip_y1;
    int64_t lead = 0, trail = 0, q;
    if (w.sy > 0 && y0 < ct && (q = skip_term(ct - y0, w.sy)) > lead)
        lead = q;
    if (w.sy < 0 && y0 >= cb && (q = skip_term(y0 - cb + 1, -w.sy)) > lead)
        lead = q;
    if (w.sx > 0 && x0 < cl && (q = skip_term(cl - x0, w.sx)) > lead)
        lead = q;
    if (w.sx < 0 && x0 >= cr && (q = skip_term(x0 - cr + 1, -w.sx)) > lead)
        lead = q;
    if (w.sy > 0 && y1 >= cb && (q = skip_term(y1 - cb + 1, w.sy)) > trail)
        trail = q;
    if (w.sy < 0 && y1 < ct && (q = skip_term(ct - y1, -w.sy)) > trail)
        trail = q;
    if (w.sx < 0 && x1 < cl && (q = skip_term(cl - x1, -w.sx)) > trail)
        trail = q;
    if (w.sx > 0 && x1 >= cr && (q = skip_term(x1 - cr + 1, w.sx)) > trail)
        trail = q;
    int64_t s = lead > 1 ? lead - 1 : 0;
    int64_t e = w.n - (trail > 1 ? trail - 1 : 0);
    return e > s ? e - s : 0;
}

int zorbel_plan_line(const vemo_bitmap *t, int x0, int y0, int x1, int y1, zorbel_line_walk *w)
{
    // The walk takes n = max(|dx|, |dy|) steps of sx and sy in 16.16: (0, 0) to (4, 2) gives n 4,
    // sx 65536, sy 32768. A single point has n 0 and draws one pixel if it lies inside the clip.
    int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
    int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    w->n = ax > ay ? ax : ay;
    w->sx = w->n > 0 ? dx * VEMO_FIX_ONE / w->n : 0;
    w->sy = w->n > 0 ? dy * VEMO_FIX_ONE / w->n : 0;
    // The range starts empty: if both ends lie past the same clip edge, nothing is drawn and the
    // cost is 0.
    w->first = 1;
    w->last = 0;
    if ((x0 < t->clip_x0 && x1 < t->clip_x0) || (x0 >= t->clip_x1 && x1 >= t->clip_x1) ||
        (y0 < t->clip_y0 && y1 < t->clip_y0) || (y0 >= t->clip_y1 && y1 >= t->clip_y1))
        return 0;
    w->first = 0;
    w->last = w->n;
    if (x0 >= t->clip_x0 && x0 < t->clip_x1 && x1 >= t->clip_x0 && x1 < t->clip_x1 &&
        y0 >= t->clip_y0 && y0 < t->clip_y1 && y1 >= t->clip_y0 && y1 < t->clip_y1)
        return (int)w->n; // wholly inside: nothing to trim
    // The exact range, so that a clipped line sets every on-screen pixel of
    // the whole line.
    steps_inside((int64_t)x0 * VEMO_FIX_ONE + VEMO_FIX_HALF, w->sx, t->clip_x0, t->clip_x1 - 1,
                 &w->first, &w->last);
    steps_inside((int64_t)y0 * VEMO_FIX_ONE + VEMO_FIX_HALF, w->sy, t->clip_y0, t->clip_y1 - 1,
                 &w->first, &w->last);
    // The returned length comes from the trimming formulas, not from first..last.
    return (int)trimmed_length(t, x0, y0, x1, y1, *w);
}

// Lines walk from the end with the smaller y (from the first end when the
// two are level).
static void upper_end_first(int *x0, int *y0, int *x1, int *y1)
{
    if (*y1 < *y0) {
        int s = *x0;
        *x0 = *x1;
        *x1 = s;
        s = *y0;
        *y0 = *y1;
        *y1 = s;
    }
}

int draw_line(vemo_bitmap *target, int x0, int y0, int x1, int y1, int colour)
{
    vemo_bitmap *t = target;
    int32_t pattern = pstate->draw_state.fill_pattern;
    // Ordering the ends first means a line and its reverse take the same walk.
    upper_end_first(&x0, &y0, &x1, &y1);
    zorbel_line_walk w;
    int r = zorbel_plan_line(t, x0, y0, x1, y1, &w);
    // Positions start at the pixel centre of the first kept step; plot still clips each pixel.
    int64_t px = (int64_t)x0 * VEMO_FIX_ONE + VEMO_FIX_HALF + w.first * w.sx;
    int64_t py = (int64_t)y0 * VEMO_FIX_ONE + VEMO_FIX_HALF + w.first * w.sy;
    for (int64_t k = w.first; k <= w.last; k++, px += w.sx, py += w.sy)
        plot(t, (int)(px >> 16), (int)(py >> 16), colour, pattern);
    return r;
}

// The midpoint circle's steps: calls visit(x, y, d) before each update.
template <typename F> static void circle_walk(int r, F visit)
{
    // r 3 visits (0, 3, -2), (1, 3, 1) and (2, 2, 2): one octant with x <= y, which the callers
    // mirror.
    int x = 0, y = r, d = 1 - r;
    while (y >= x) {
        visit(x, y, d);
        x++;
        if (d < 0) {
            d += 2 * x + 1;
        } else {
            y--;
            d += 2 * (x - y) + 1;
        }
    }
}

void draw_circle(vemo_bitmap *target, int cx, int cy, int r, int colour)
{
    if (r < 0)
        return;
    int32_t pattern = pstate->draw_state.fill_pattern;
    // Points on the axes and diagonals are plotted twice, which leaves the same pixel as plotting
    // them once.
    circle_walk(r, [&](int x, int y, int) {
        plot(target, cx + y, cy + x, colour, pattern);
        plot(target, cx - y, cy + x, colour, pattern);
        plot(target, cx + y, cy - x, colour, pattern);
        plot(target, cx - y, cy - x, colour, pattern);
        plot(target, cx + x, cy + y, colour, pattern);
        plot(target, cx - x, cy + y, colour, pattern);
        plot(target, cx + x, cy - y, colour, pattern);
        plot(target, cx - x, cy - y, colour, pattern);
    });
}

void draw_fillcircle(vemo_bitmap *target, int cx, int cy, int r, int colour)
{
    if (r < 0)
        return;
    int32_t pattern = pstate->draw_state.fill_pattern;
    // Rows cy±x get span ±y at every step. Rows cy±y get span ±x only when d >= 0, which is the
    // last and widest x before y steps down. For r 3: rows cy and cy±1 span ±3, cy±3 span ±1, and
    // cy±2 span ±2.
    circle_walk(r, [&](int x, int y, int d) {
        draw_hline(target, cx - y, cx + y, cy + x, colour, pattern);
        draw_hline(target, cx - y, cx + y, cy - x, colour, pattern);
        if (d >= 0) {
            draw_hline(target, cx - x, cx + x, cy + y, colour, pattern);
            draw_hline(target, cx - x, cx + x, cy - y, colour, pattern);
        }
    });
}

int zorbel_draw_text_ex(vemo_bitmap *target, const char *text, size_t len, vemo_pod *font, int x,
                        int y, int flags, int colour)
{
    vemo_bitmap *t = target;
    if (!t || !text || !font)
        return y;
    // line_h is the height of the tallest glyph drawn on the current line.
    int start_x = x, line_h = 0;
    int c = colour & 0xf;
    const unsigned char *end = (const unsigned char *)text + len;
    for (const unsigned char *p = (const unsigned char *)text; p < end; p++) {
        // A byte without a glyph in the font pod draws nothing and does not move x, but a newline
        // still breaks the line.
        vemo_bitmap *g = (vemo_bitmap *)cpod_get_item(font, *p, VEMO_ITEM_BITMAP);
        int new_line = *p == '\n';
        if (g) {
            // The glyph's own ranges are narrowed to the clip. Only its nonzero pixels are
            // written, masked as in plot.
            int gx0 = x < t->clip_x0 ? t->clip_x0 - x : 0;
            int gy0 = y < t->clip_y0 ? t->clip_y0 - y : 0;
            int gx1 = t->clip_x1 - x < g->w ? t->clip_x1 - x : g->w;
            int gy1 = t->clip_y1 - y < g->h ? t->clip_y1 - y : g->h;
            for (int j = gy0; j < gy1; j++) {
                const uint8_t *src = g->rows[j];
                uint8_t *dst = t->rows[y + j];
                for (int i = gx0; i < gx1; i++)
                    if (src[i])
                        dst[x + i] = (uint8_t)zorbel_masked_pixel(c, dst[x + i]);
            }
            if (g->h > line_h)
                line_h = g->h;
            if (!new_line) {
                x += g->w + 1;
                // With wrapping on, the line breaks once another glyph as wide as this one would
                // cross clip_x1.
                new_line = (flags & ZORBEL_TEXT_WRAP) && x > t->clip_x1 - (g->w + 1);
            }
        }
        if (new_line) {
            x = start_x;
            // Lines are spaced by the tallest glyph plus one. The returned y is the top of the
            // line after the last break, so unbroken text returns y unchanged.
            y += line_h + 1;
            line_h = 0;
        }
    }
    return y;
}

void draw_line_map(vemo_bitmap *target, int x0, int y0, int x1, int y1, int32_t colour)
{
    vemo_bitmap *t = target;
    upper_end_first(&x0, &y0, &x1, &y1);
    zorbel_line_walk w;
    zorbel_plan_line(t, x0, y0, x1, y1, &w);
    // Takes the same walk as draw_line but writes the raw colour, with no pattern, masks or cost.
    for (int64_t k = w.first; k <= w.last; k++)
        vemo_putpixel(t, (int)(((int64_t)x0 * VEMO_FIX_ONE + VEMO_FIX_HALF + k * w.sx) >> 16),
                      (int)(((int64_t)y0 * VEMO_FIX_ONE + VEMO_FIX_HALF + k * w.sy) >> 16), colour);
}

void draw_circle_map(vemo_bitmap *target, int cx, int cy, int r, int32_t colour)
{
    if (r < 0)
        return;
    circle_walk(r, [&](int x, int y, int) {
        vemo_putpixel(target, cx + y, cy + x, colour);
        vemo_putpixel(target, cx - y, cy + x, colour);
        vemo_putpixel(target, cx + y, cy - x, colour);
        vemo_putpixel(target, cx - y, cy - x, colour);
        vemo_putpixel(target, cx + x, cy + y, colour);
        vemo_putpixel(target, cx - x, cy + y, colour);
        vemo_putpixel(target, cx + x, cy - y, colour);
        vemo_putpixel(target, cx - x, cy - y, colour);
    });
}

void draw_fillcircle_map(vemo_bitmap *target, int cx, int cy, int r, int32_t colour)
{
    if (r < 0)
        return;
    circle_walk(r, [&](int x, int y, int d) {
        vemo_hline(target, cx - y, cx + y, cy + x, colour);
        vemo_hline(target, cx - y, cx + y, cy - x, colour);
        if (d >= 0) {
            vemo_hline(target, cx - x, cx + x, cy + y, colour);
            vemo_hline(target, cx - x, cx + x, cy - y, colour);
        }
    });
}

void draw_fillcircle_even(vemo_bitmap *target, int cx, int cy, int r, int32_t colour)
{
    // Fills an even-width circle: spans run from cx - r to cx + r + 1 on rows paired as cy + k and
    // cy - k + 1, mirrored about cx + ½ and cy + ½. A negative r draws nothing.
    int d = 1 - r;
    for (int k = 1; k - 1 <= r; k++) {
        vemo_hline(target, cx - r, cx + r + 1, cy + k, colour);
        vemo_hline(target, cx - r, cx + r + 1, cy - k + 1, colour);
        if (d < 0) {
            d += 2 * k + 1;
        } else {
            vemo_hline(target, cx - k + 1, cx + k, cy + r + 1, colour);
            vemo_hline(target, cx - k + 1, cx + k, cy - r, colour);
            d += 2 * k - 2 * r + 3;
            r--;
        }
    }
}

void remap_bmp_palette(vemo_bitmap *bitmap, const int *table)
{
    if (!bitmap || bitmap->bpp != 8)
        return;
    // Only the low nibble indexes the table, so the table needs 16 entries, and results are cut to
    // 4 bits.
    for (int y = 0; y < bitmap->h; y++)
        for (int x = 0; x < bitmap->w; x++)
            bitmap->rows[y][x] = (uint8_t)(table[bitmap->rows[y][x] & 15] & 15);
}

static int cart_loaded()
{
    return pitem[0].cart != nullptr;
}

void set_draw_display(int n)
{
    // The requested number is stored as given. The target takes the page clamped to 0..3, and only
    // while a cart is loaded.
    pstate->draw_display = n;
    if (cart_loaded())
        pstate->draw_target = pstate->display_pages[n < 0 ? 0 : n > 3 ? 3 : n];
}

void fetch_draw_display()
{
    // Rebinds draw_target from the stored display number, clamped the same way.
    int n = pstate->draw_display;
    if (cart_loaded())
        pstate->draw_target = pstate->display_pages[n < 0 ? 0 : n > 3 ? 3 : n];
}

void store_draw_display() {}

// The TV frame's screen is 144x136, which counts as one display already.
int get_number_of_displays()
{
    if (!vemo_back_page)
        return 1;
    // Counts the screen-sized tiles that fit the back page, from 1 to 4; a page two screens wide
    // and two high gives 4.
    int n = (vemo_back_page->w / ZORBEL_SCREEN_WIDTH) * (vemo_back_page->h / ZORBEL_SCREEN_HEIGHT);
    return n < 1 ? 1 : n > 4 ? 4 : n;
}

void draw_tinted_rect_adaptive(vemo_bitmap *bitmap, int x0, int y0, int x1, int y1, int mode)
{
    static const int fixed[16] = {0, 0, 1, 1, 0, 0, 1, 5, 1, 5, 5, 5, 1, 1, 1, 5};
    static const int col_to_b[16] = {0, 1, 3, 5, 4, 2, 11, 15, 7, 12, 13, 9, 8, 6, 10, 14};
    // The rectangle is inclusive and is not clipped, so its corners must lie inside the bitmap.
    if (x1 < x0) {
        int s = x0;
        x0 = x1;
        x1 = s;
    }
    if (y1 < y0) {
        int s = y0;
        y0 = y1;
        y1 = s;
    }
    int table[16];
    memcpy(table, fixed, sizeof table);
    // Any mode but 1 applies the fixed table. Mode 1 ranks colours through col_to_b and picks the
    // k in 1..14 where ranks 0..k hold closest to two thirds of the pixels; ranks above k become 1
    // and the rest 0. For a 6x5 rect (e 20) with 18 pixels in ranks 0-4 and 4 in rank 5, k 4 and k
    // 5 are both 2 off. The first wins, so ranks 5 and up become 1.
    if (mode == 1) {
        int histogram[16] = {0};
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                histogram[col_to_b[bitmap->rows[y][x] & 0xf]]++;
        int count = (x1 - x0 + 1) * (y1 - y0 + 1);
        int e = 2 * count / 3;
        int cum = histogram[0], best = -1, best_k = 1;
        for (int k = 1; k <= 14; k++) {
            cum += histogram[k];
            int diff = cum > e ? cum - e : e - cum;
            if (best < 0 || diff < best) {
                best = diff;
                best_k = k;
            }
        }
        int g = best_k + 1;
        // Holding the left shift key keeps the fixed dimming table.
        if (!vemo_get_key_state(VEMO_SCANCODE_LSHIFT))
            for (int c = 0; c < 16; c++)
                table[c] = col_to_b[c] >= g ? 1 : 0;
    }
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            bitmap->rows[y][x] = (uint8_t)table[bitmap->rows[y][x] & 0xf];
}

void zorbel_convert_bitmap(vemo_bitmap *src, vemo_bitmap *dst, const vemo_rgb_palette *palette)
{
    // Nothing happens for unequal sizes or for any bit-depth pair other than the three handled
    // here.
    if (!src || !dst || src->w != dst->w || src->h != dst->h)
        return;
    if (src->bpp == dst->bpp) {
        for (int y = 0; y < src->h; y++)
            memcpy(dst->rows[y], src->rows[y], (size_t)src->w * (size_t)(src->bpp / 8));
        return;
    }
    if (src->bpp == 8 && dst->bpp == 32) {
        for (int y = 0; y < src->h; y++) {
            uint32_t *out = (uint32_t *)(void *)dst->rows[y];
            for (int x = 0; x < src->w; x++) {
                int c = src->rows[y][x];
                const vemo_rgb &rgb = palette->colour[c];
                // Index 0 gets alpha 0 and every other index alpha 255; the colour channels come
                // from the palette.
                out[x] = (c == 0 ? 0u : 0xff000000u) | (uint32_t)rgb.r << 16 |
                         (uint32_t)rgb.g << 8 | rgb.b;
            }
        }
        return;
    }
    if (src->bpp == 32 && dst->bpp == 8) {
        for (int y = 0; y < src->h; y++) {
            const uint32_t *in = (const uint32_t *)(const void *)src->rows[y];
            for (int x = 0; x < src->w; x++) {
                int r = in[x] >> 16 & 0xff, g = in[x] >> 8 & 0xff, b = in[x] & 0xff;
                int best = -1, best_d = 0;
                // Picks the nearest colour by squared RGB distance among palette entries 0-15 and
                // 128-143. Alpha is ignored, and ties keep the earlier entry.
                for (int k = 0; k < 32; k++) {
                    int c = k < 16 ? k : 128 + k - 16;
                    const vemo_rgb &p = palette->colour[c];
                    int d = (p.r - r) * (p.r - r) + (p.g - g) * (p.g - g) + (p.b - b) * (p.b - b);
                    if (best < 0 || d < best_d) {
                        best = c;
                        best_d = d;
                    }
                }
                dst->rows[y][x] = (uint8_t)best;
            }
        }
    }
}
