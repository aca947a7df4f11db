#include "zorbel_blit.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <utility>

#include "vemo_bitmap.h"
#include "vemo_fixed.h"
#include "vemo_input.h"
#include "vemo_scancodes.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_draw.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"

vemo_bitmap *tmp_spr_bmp;
vemo_bitmap *tmp_sspr_bmp;

// A scratch pixel that is never drawn: the part of a block beyond the sheet.
#define SCRATCH_CLEAR 0xff

vemo_bitmap *zorbel_scratch_bitmap(vemo_bitmap **b, int w, int h)
{
    if (*b && ((*b)->w != w || (*b)->h != h)) {
        vemo_destroy_bitmap(*b);
        *b = nullptr;
    }
    if (!*b)
        *b = vemo_create_bitmap(w, h, 8);
    return *b;
}

int count_pixels(const vemo_bitmap *t, int x, int y, int w, int h)
{
    int64_t x0 = x, y0 = y, x1 = (int64_t)x + w, y1 = (int64_t)y + h;
    if (x0 < t->clip_x0)
        x0 = t->clip_x0;
    if (y0 < t->clip_y0)
        y0 = t->clip_y0;
    if (x1 > t->clip_x1)
        x1 = t->clip_x1;
    if (y1 > t->clip_y1)
        y1 = t->clip_y1;
    return x1 > x0 && y1 > y0 ? (int)((x1 - x0) * (y1 - y0)) : 0;
}

void zorbel_blit(vemo_bitmap *sheet, vemo_bitmap *scratch, int sx, int sy, int dx, int dy, int w,
                 int h, int flip_x, int flip_y, const int32_t *palette)
{
    // Whatever of the scratch bitmap the sheet does not cover stays clear.
    if (sx < 0 || sy < 0 || dx != 0 || dy != 0 || sx + w > sheet->w || sy + h > sheet->h ||
        w < scratch->w || h < scratch->h)
        for (int j = 0; j < scratch->h; j++)
            memset(scratch->rows[j], SCRATCH_CLEAR, (size_t)scratch->w);
    // The part of the block on the sheet keeps its place in the block.
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    if (sx + w > sheet->w)
        w = sheet->w - sx;
    if (sy + h > sheet->h)
        h = sheet->h - sy;
    if (dx + w > scratch->w)
        w = scratch->w - dx;
    if (dy + h > scratch->h)
        h = scratch->h - dy;
    if (w <= 0 || h <= 0 || dx < 0 || dy < 0)
        return;
    uint8_t map[16];
    for (int c = 0; c < 16; c++)
        map[c] = (uint8_t)palette[c];
    for (int j = 0; j < h; j++) {
        const uint8_t *src = sheet->rows[sy + (flip_y ? h - 1 - j : j)] + sx;
        uint8_t *dst = scratch->rows[dy + j] + dx;
        if (flip_x)
            for (int i = 0; i < w; i++)
                dst[i] = map[src[w - 1 - i] & 15];
        else
            for (int i = 0; i < w; i++)
                dst[i] = map[src[i] & 15];
    }
}

// Writes a row of mapped values; values of 16 and up are not drawn. Every
// pixel is loaded and stored, so that the loop has no branch to hinder it.
static inline void put_row(uint8_t *dst, const uint8_t *src, int n, int keep, int mask)
{
    for (int i = 0; i < n; i++) {
        uint8_t s = src[i], o = dst[i];
        dst[i] = s < 16 ? (uint8_t)((s & mask) | (o & keep)) : o;
    }
}

// The masks as put_row takes them: bits of the old pixel kept, bits of the
// colour written.
static void masks(int *keep, int *mask)
{
    const draw_state *d = &pstate->draw_state;
    *keep = ~d->write_mask & 0xf;
    *mask = d->read_mask & d->write_mask & 0xf;
}

void zorbel_draw_sprite(vemo_bitmap *scratch, vemo_bitmap *target, int sx, int sy, int tx, int ty,
                        int w, int h)
{
    vemo_clip(scratch, target, &sx, &sy, &tx, &ty, &w, &h);
    if (w <= 0 || h <= 0)
        return;
    int keep, mask;
    masks(&keep, &mask);
    for (int j = 0; j < h; j++)
        put_row(target->rows[ty + j] + tx, scratch->rows[sy + j] + sx, w, keep, mask);
}

void zorbel_stretch_blit(vemo_bitmap *scratch, vemo_bitmap *target, int tx, int ty, int w, int h)
{
    if (w == scratch->w && h == scratch->h) {
        zorbel_draw_sprite(scratch, target, 0, 0, tx, ty, w, h);
        return;
    }
    if (w <= 0 || h <= 0)
        return;
    int64_t m = ((int64_t)scratch->h << 16) / h, s = ((int64_t)scratch->w << 16) / w;
    int r0 = ty < target->clip_y0 ? target->clip_y0 - ty : 0;
    int c0 = tx < target->clip_x0 ? target->clip_x0 - tx : 0;
    int r1 = target->clip_y1 - ty < h ? target->clip_y1 - ty : h;
    int c1 = target->clip_x1 - tx < w ? target->clip_x1 - tx : w;
    if (r0 >= r1 || c0 >= c1)
        return;
    int keep, mask;
    masks(&keep, &mask);
    // Source columns of one destination row, sampled once for all rows, in
    // parts as wide as the buffers.
    uint8_t columns[256];
    uint8_t line[256];
    for (int c0_part = c0; c0_part < c1; c0_part += 256) {
        int part = c1 - c0_part < 256 ? c1 - c0_part : 256;
        int64_t pos = s / 2 + (int64_t)c0_part * s;
        for (int i = 0; i < part; i++, pos += s)
            columns[i] = (uint8_t)(pos >> 16);
        int64_t rpos = m / 2 + (int64_t)r0 * m;
        for (int r = r0; r < r1; r++, rpos += m) {
            const uint8_t *src = scratch->rows[rpos >> 16];
            for (int i = 0; i < part; i++)
                line[i] = src[columns[i]];
            put_row(target->rows[ty + r] + (tx + c0_part), line, part, keep, mask);
        }
    }
}

// Each sheet colour as the bits of the old pixel it keeps and the bits it
// sets, so that a pixel is one and-or with no branch. The spr rule: any of
// the palette's bits 4-7 hides a colour (it keeps the whole old pixel).
struct block_colours {
    uint8_t kept[16], set[16];
};

static void spr_colours(const int32_t *palette, block_colours *bc)
{
    int keep, mask;
    masks(&keep, &mask);
    for (int c = 0; c < 16; c++) {
        bool hidden = (palette[c] & 0xf0) != 0;
        bc->kept[c] = hidden ? 0xff : (uint8_t)keep;
        bc->set[c] = hidden ? 0 : (uint8_t)(palette[c] & mask);
    }
}

// A block of the sheet drawn through bc, clipped to both bitmaps.
static void draw_block_mapped(vemo_bitmap *sheet, vemo_bitmap *target, int sx, int sy, int tx,
                              int ty, int w, int h, const block_colours *bc)
{
    vemo_clip(sheet, target, &sx, &sy, &tx, &ty, &w, &h);
    if (w <= 0 || h <= 0)
        return;
    for (int j = 0; j < h; j++) {
        const uint8_t *src = sheet->rows[sy + j] + sx;
        uint8_t *dst = target->rows[ty + j] + tx;
        for (int i = 0; i < w; i++) {
            int c = src[i] & 15;
            dst[i] = (uint8_t)((dst[i] & bc->kept[c]) | bc->set[c]);
        }
    }
}

void zorbel_draw_sprite_pal(vemo_bitmap *sheet, vemo_bitmap *target, int sx, int sy, int tx, int ty,
                            int w, int h, const int32_t *palette)
{
    block_colours bc;
    spr_colours(palette, &bc);
    draw_block_mapped(sheet, target, sx, sy, tx, ty, w, h, &bc);
}

void zorbel_draw_spr(const vemo_bitmap *sheet, vemo_bitmap *target, int sx, int sy, int tx, int ty,
                     int w, int h, int flip_x, int flip_y, const int32_t *palette)
{
    // The part of the block on the sheet keeps its place in the block, and a
    // flip turns that part alone.
    int64_t x = tx, y = ty;
    if (sx < 0) {
        x -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        y -= sy;
        h += sy;
        sy = 0;
    }
    if (w > sheet->w - sx)
        w = sheet->w - sx;
    if (h > sheet->h - sy)
        h = sheet->h - sy;
    if (w <= 0 || h <= 0)
        return;
    int64_t x0 = x > target->clip_x0 ? x : target->clip_x0;
    int64_t y0 = y > target->clip_y0 ? y : target->clip_y0;
    int64_t x1 = x + w < target->clip_x1 ? x + w : target->clip_x1;
    int64_t y1 = y + h < target->clip_y1 ? y + h : target->clip_y1;
    if (x0 >= x1 || y0 >= y1)
        return;
    block_colours bc;
    spr_colours(palette, &bc);
    int first = (int)(x0 - x), n = (int)(x1 - x0);
    for (int64_t py = y0; py < y1; py++) {
        int j = (int)(py - y);
        const uint8_t *src = sheet->rows[sy + (flip_y ? h - 1 - j : j)] + sx;
        uint8_t *dst = target->rows[py] + x0;
        if (flip_x) {
            src += w - 1 - first;
            for (int i = 0; i < n; i++) {
                int c = src[-i] & 15;
                dst[i] = (uint8_t)((dst[i] & bc.kept[c]) | bc.set[c]);
            }
        } else {
            src += first;
            for (int i = 0; i < n; i++) {
                int c = src[i] & 15;
                dst[i] = (uint8_t)((dst[i] & bc.kept[c]) | bc.set[c]);
            }
        }
    }
}

// The map's cell (x, y) from its rows laid back to back, or 0 off the map.
static inline int cell_at(const uint8_t *cells, int w, int h, int x, int y)
{
    if (x < 0 || y < 0 || x >= w || y >= h)
        return 0;
    return cells[(size_t)y * (size_t)w + (size_t)x];
}

static inline int map_cell(const vemo_bitmap *map, int x, int y)
{
    return cell_at(map->pixels, map->w, map->h, x, y);
}

// Whether a map cell holding sprite n draws: not blank, and in the layer.
static inline bool sprite_drawn(const vemo_zorbel_cart *cart, int n, int layer)
{
    return n != 0 && (!layer || (cart->sprite_flags[n] & layer));
}

int zorbel_draw_map(vemo_zorbel_cart *cart, vemo_bitmap *target, int cx, int cy, int x, int y,
                    int w, int h, int layer)
{
    const draw_state *d = &pstate->draw_state;
    if (!cart || !cart->map || !cart->gfx)
        return 0;
    if (x < d->clip_x0 - 7) {
        int k = (d->clip_x0 - x) / 8;
        cx += k;
        x += 8 * k;
        w -= k;
    }
    if (y < d->clip_y0 - 7) {
        int k = (d->clip_y0 - y) / 8;
        cy += k;
        y += 8 * k;
        h -= k;
    }
    int cols = (d->clip_x1 - d->clip_x0 + 7) / 8 + 1;
    int rows = (d->clip_y1 - d->clip_y0 + 7) / 8 + 1;
    if (w < cols)
        cols = w;
    if (h < rows)
        rows = h;
    block_colours bc;
    spr_colours(d->draw_palette, &bc);
    int cost = 0;
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < cols; i++) {
            int n = map_cell(cart->map, cx + i, cy + j);
            if (!sprite_drawn(cart, n, layer))
                continue;
            int px = x + 8 * i, py = y + 8 * j;
            draw_block_mapped(cart->gfx, target, (n & 15) * 8, (n >> 4) * 8, px, py, 8, 8, &bc);
            cost += count_pixels(target, px, py, 8, 8);
        }
    return cost;
}

// One map axis of a textured line's walk: how many steps a position moving
// d a step stays in its cell. Moving down, the fraction mirrored (flip)
// moves up by the same amount, so both directions share the rule.
struct tline_axis {
    uint32_t flip, limit, step; // the count from any fraction: see steps_left
    uint32_t whole, part;       // the count just after a crossing: see steps_next
};

static void axis_setup(tline_axis *a, int32_t d)
{
    if (d == 0) {
        // Never leaves its cell: more steps than any line has, so the
        // count never runs out and steps_next is never asked.
        *a = {0, 0xffffffffu, 1, 0, 0};
        return;
    }
    uint32_t m = d < 0 ? (uint32_t)(-(int64_t)d) : (uint32_t)d;
    a->flip = d < 0 ? VEMO_FIX_FRAC : 0;
    a->limit = VEMO_FIX_ONE + m - 1;
    a->step = m;
    a->whole = m >= VEMO_FIX_ONE ? (m == VEMO_FIX_ONE) : VEMO_FIX_ONE / m;
    a->part = m >= VEMO_FIX_ONE ? (m == VEMO_FIX_ONE ? 0 : VEMO_FIX_ONE) : VEMO_FIX_ONE % m;
}

// Steps from position p while its whole part stays the same (at least 1).
static inline uint32_t steps_left(const tline_axis *a, uint32_t p)
{
    return (a->limit - ((p ^ a->flip) & VEMO_FIX_FRAC)) / a->step;
}

// The same, for a position that has just crossed into its cell: its
// (mirrored) fraction f is then below the step m, and the count
// ceil((0x10000 - f) / m) is 0x10000 / m, plus one while f stays under
// 0x10000 % m. No division a cell.
static inline uint32_t steps_next(const tline_axis *a, uint32_t p)
{
    return a->whole + (((p ^ a->flip) & VEMO_FIX_FRAC) < a->part);
}

// What a textured line's walk reads and never changes.
struct tline_walk {
    const uint8_t *cells; // the map's rows back to back
    uint32_t map_w, map_h;
    uint32_t wrap_x, wrap_y, offset_x, offset_y;
    const int32_t *flags;
    int layer;
    const uint8_t *sheet;
    size_t sheet_pitch;
    tline_axis u, v;
};

// Where sprite n starts in a 128-wide sheet.
struct sprite_starts {
    uint16_t at[256];
    constexpr sprite_starts() : at()
    {
        for (int n = 0; n < 256; n++)
            at[n] = (uint16_t)((n >> 4) * 8 * 128 + (n & 15) * 8);
    }
};
static constexpr sprite_starts sprite_start_128;

// Finds the sheet pixels of the sprite that cell (u, v) shows; false when
// the cell draws nothing (off the map, blank or not in the layer).
template <bool sheet_128>
static inline bool walk_sprite(const tline_walk *w, uint32_t u, uint32_t v, const uint8_t **sprite)
{
    uint32_t cx = ((u >> 16) & w->wrap_x) + w->offset_x;
    uint32_t cy = ((v >> 16) & w->wrap_y) + w->offset_y;
    if (cx >= w->map_w || cy >= w->map_h)
        return false;
    int s = w->cells[(size_t)cy * w->map_w + cx];
    if (s == 0 || (w->layer && !(w->flags[s] & w->layer)))
        return false;
    if (sheet_128)
        *sprite = w->sheet + sprite_start_128.at[s];
    else
        *sprite = w->sheet + (size_t)(s >> 4) * 8 * w->sheet_pitch + (s & 15) * 8;
    return true;
}

// The sheet offset, from a sprite's corner, of the pixel that the fractions
// packed in uv (v's above u's) fall on. In the 128-wide sheet the top three
// bits of each are gathered by one multiply by 0x201: u's land at bit 22,
// v's at bit 29, a row apart.
template <bool sheet_128> static inline size_t sheet_offset(uint32_t uv, size_t sheet_pitch)
{
    if (sheet_128)
        return ((uv & 0xe000e000u) * 0x201u) >> 22;
    return (uv >> 29) * sheet_pitch + (uv >> 13 & 7);
}

// Where a walk stands on the map: the positions, the steps left on the
// line, and the steps each axis has before it crosses into a new cell.
struct tline_place {
    uint32_t u, v, left, in_u, in_v;
};

static inline tline_place place_start(const tline_walk *w, uint32_t u, uint32_t v, uint32_t left)
{
    return {u, v, left, steps_left(&w->u, u), steps_left(&w->v, v)};
}

// The steps of the next run: to the nearer crossing or the line's end.
static inline uint32_t run_length(const tline_place *p)
{
    uint32_t n = p->in_u < p->in_v ? p->in_u : p->in_v;
    return n < p->left ? n : p->left;
}

static inline void run_done(tline_place *p, const tline_walk *w, uint32_t n, int32_t mdx,
                            int32_t mdy)
{
    p->u += n * (uint32_t)mdx;
    p->v += n * (uint32_t)mdy;
    p->left -= n;
    p->in_u -= n;
    p->in_v -= n;
    if (p->in_u == 0)
        p->in_u = steps_next(&w->u, p->u);
    if (p->in_v == 0)
        p->in_v = steps_next(&w->v, p->v);
}

// Both walks below go in runs of steps that stay in one map cell: the cell
// is looked up once a run, and a run over a cell that draws nothing is
// passed over whole. Inside a run both fractions stay inside the cell, so
// they step at once, packed in one word (v's above u's), without carrying
// into each other. Bitmaps keep their rows back to back
// (vemo_create_bitmap), so a pixel is found from the row length with no row
// pointer loaded a step. `colours` holds the bits each sheet colour keeps
// of the old pixel, then the bits it sets.

// Lines that step one column a step: the pen's column is an address, and
// its row rides above the packed fractions in one 64-bit word, which a
// run's steps move with one add (no carry or borrow crosses into the row
// while the fractions stay in their cell). fixed_128: sheet and target
// are both 128 wide, so their row lengths are constants. Registers are
// what this loop runs short of: a value spilled and reloaded each run
// costs more than an extra instruction a pixel.
template <bool fixed_128>
static void tline_columns(const tline_walk *w, uint8_t *target, size_t target_pitch, uint32_t left,
                          uint32_t u, uint32_t v, int32_t mdx, int32_t mdy, uint32_t px,
                          uint32_t py, uint32_t sx, uint32_t sy, const uint8_t *colours)
{
    uint64_t dz = ((uint64_t)sy << 32) + (uint64_t)((int64_t)mdy * 65536 + mdx);
    // Kept as 64 bits throughout, so a spilled copy is stored and loaded
    // at the same width.
    uint64_t row = (uint64_t)py << 32, drow = (uint64_t)sy << 32;
    ptrdiff_t dir = (int32_t)sx < 0 ? -1 : 1;
    // The column's address as a number: a run that ends at column 0
    // walking left ends one before the bitmap, where no pointer may point.
    uintptr_t col = (uintptr_t)target + (px >> 16);
    const uint8_t *kept = colours, *set = colours + 256;
    size_t sheet_pitch = w->sheet_pitch;
    tline_place at = place_start(w, u, v, left);
    while (at.left > 0) {
        uint32_t n = run_length(&at);
        const uint8_t *sprite;
        uintptr_t end = col + (uintptr_t)(dir * (ptrdiff_t)n);
        if (walk_sprite<fixed_128>(w, at.u, at.v, &sprite)) {
            uint64_t z = row | (at.v << 16) | (at.u & 0xffff);
            do {
                unsigned k = sprite[sheet_offset<fixed_128>((uint32_t)z, sheet_pitch)];
                uint8_t *q = (uint8_t *)(col + (z >> 48) * (fixed_128 ? 128 : target_pitch));
                z += dz;
                *q = (uint8_t)((*q & kept[k]) | set[k]);
                col += (uintptr_t)dir;
            } while (col != end);
        }
        col = end;
        row += drow * n;
        run_done(&at, w, n, mdx, mdy);
    }
}

// Lines that step one row a step and a fraction of a column.
template <bool sheet_128>
static void tline_rows(const tline_walk *w, uint8_t *target, size_t target_pitch, uint32_t left,
                       uint32_t u, uint32_t v, int32_t mdx, int32_t mdy, uint32_t px, uint32_t py,
                       uint32_t sx, uint32_t sy, const uint8_t *colours)
{
    uint32_t duv = ((uint32_t)mdy << 16) + (uint32_t)mdx;
    const uint8_t *kept = colours, *set = colours + 256;
    tline_place at = place_start(w, u, v, left);
    while (at.left > 0) {
        uint32_t n = run_length(&at);
        const uint8_t *sprite;
        if (walk_sprite<sheet_128>(w, at.u, at.v, &sprite)) {
            uint32_t uv = (at.v << 16) | (at.u & 0xffff), qx = px, qy = py, i = n;
            do {
                unsigned k = sprite[sheet_offset<sheet_128>(uv, w->sheet_pitch)];
                uv += duv;
                uint8_t *q = target + (qy >> 16) * target_pitch + (qx >> 16);
                qx += sx;
                qy += sy;
                *q = (uint8_t)((*q & kept[k]) | set[k]);
            } while (--i);
        }
        px += sx * n;
        py += sy * n;
        run_done(&at, w, n, mdx, mdy);
    }
}

// A level line over one map row, as floors are drawn: one target row and
// one sprite row, and only u moves.
template <bool sheet_128>
static void tline_level(const tline_walk *w, uint8_t *line, ptrdiff_t x, uint32_t left, uint32_t u,
                        uint32_t v, int32_t mdx, uint32_t sx, const uint8_t *colours)
{
    const uint8_t *kept = colours, *set = colours + 256;
    ptrdiff_t dir = (int32_t)sx < 0 ? -1 : 1;
    size_t sprite_y = (v >> 13 & 7) * (sheet_128 ? 128 : w->sheet_pitch);
    // left is at least 1 here.
    uint32_t n = steps_left(&w->u, u);
    for (;;) {
        if (n > left)
            n = left;
        const uint8_t *sprite;
        ptrdiff_t end = x + dir * (ptrdiff_t)n;
        if (walk_sprite<sheet_128>(w, u, v, &sprite)) {
            sprite += sprite_y;
            uint32_t fu = u & 0xffff;
            do {
                unsigned k = sprite[fu >> 13];
                fu += (uint32_t)mdx;
                line[x] = (uint8_t)((line[x] & kept[k]) | set[k]);
                x += dir;
            } while (x != end);
        }
        x = end;
        left -= n;
        if (left == 0)
            break;
        u += n * (uint32_t)mdx;
        n = steps_next(&w->u, u);
    }
}

int draw_tline(vemo_bitmap *target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mx,
               int32_t my, int32_t mdx, int32_t mdy, int layer)
{
    zorbel_machine *m = pstate;
    vemo_zorbel_cart *cart = m->live_cart;
    if (!cart || !cart->map || !cart->gfx)
        return 0;
    int ix0 = x0 >> 16, iy0 = y0 >> 16, ix1 = x1 >> 16, iy1 = y1 >> 16;
    zorbel_line_walk lw;
    int r = zorbel_plan_line(target, ix0, iy0, ix1, iy1, &lw);
    if (lw.first > lw.last)
        return r;
    tline_walk w;
    w.cells = cart->map->pixels;
    w.map_w = (uint32_t)cart->map->w;
    w.map_h = (uint32_t)cart->map->h;
    w.wrap_x = (uint32_t)(zorbel_peek(m, cart, ZORBEL_REG_TLINE_WRAP_X) - 1) & 0xff;
    w.wrap_y = (uint32_t)(zorbel_peek(m, cart, ZORBEL_REG_TLINE_WRAP_Y) - 1) & 0xff;
    w.offset_x = (uint32_t)zorbel_peek(m, cart, ZORBEL_REG_TLINE_OFFSET_X);
    w.offset_y = (uint32_t)zorbel_peek(m, cart, ZORBEL_REG_TLINE_OFFSET_Y);
    w.flags = cart->sprite_flags;
    w.layer = layer;
    w.sheet = cart->gfx->pixels;
    w.sheet_pitch = (size_t)cart->gfx->w;
    axis_setup(&w.u, mdx);
    axis_setup(&w.v, mdy);
    int keep, mask;
    masks(&keep, &mask);
    // Each sheet colour as the bits of the old pixel it keeps (the first
    // 256) and the bits it sets (the next 256), so that a pixel is one
    // and-or with no branch. Only the palette's bit 0x10 hides a colour
    // here: it keeps the whole old pixel. The 16 entries repeat over every
    // byte value, so a sheet pixel's low four bits choose its colour with
    // no mask a step.
    uint8_t colours[512];
    for (int c = 0; c < 16; c++) {
        int32_t e = m->draw_state.draw_palette[c];
        colours[c] = (e & 0x10) ? 0xff : (uint8_t)keep;
        colours[256 + c] = (e & 0x10) ? 0 : (uint8_t)(e & mask);
    }
    for (int b = 16; b < 256; b += 16) {
        memcpy(colours + b, colours, 16);
        memcpy(colours + 256 + b, colours + 256, 16);
    }
    // Map positions wrap as 32-bit 16.16 values do.
    uint32_t u = (uint32_t)mx + (uint32_t)lw.first * (uint32_t)mdx;
    uint32_t v = (uint32_t)my + (uint32_t)lw.first * (uint32_t)mdy;
    // Every step of first..last lies inside the clip rectangle, so the pen's
    // 16.16 position fits 32 bits there, and so does the count of steps.
    uint32_t px = (uint32_t)((int64_t)ix0 * VEMO_FIX_ONE + VEMO_FIX_HALF + lw.first * lw.sx);
    uint32_t py = (uint32_t)((int64_t)iy0 * VEMO_FIX_ONE + VEMO_FIX_HALF + lw.first * lw.sy);
    uint32_t sx = (uint32_t)lw.sx, sy = (uint32_t)lw.sy;
    uint32_t left = (uint32_t)(lw.last - lw.first + 1);
    // Carts' sheets are all 128 pixels wide; any other width takes the
    // general offset.
    bool sheet_128 = cart->gfx->w == 128;
    if (sy == 0 && mdy == 0) {
        auto level = sheet_128 ? tline_level<true> : tline_level<false>;
        level(&w, target->rows[py >> 16], (ptrdiff_t)(px >> 16), left, u, v, mdx, sx, colours);
        return r;
    }
    bool x_major = lw.sx == VEMO_FIX_ONE || lw.sx == -VEMO_FIX_ONE;
    auto steps = x_major
                     ? (sheet_128 && target->w == 128 ? tline_columns<true> : tline_columns<false>)
                     : (sheet_128 ? tline_rows<true> : tline_rows<false>);
    steps(&w, target->pixels, (size_t)target->w, left, u, v, mdx, mdy, px, py, sx, sy, colours);
    return r;
}

// A 16.16 coordinate rounded to the nearest pixel, as a whole 16.16 value
// (the largest coordinates round to the last pixel that still has one).
static int32_t round_to_pixel(int32_t v)
{
    int64_t p = ((int64_t)v + VEMO_FIX_HALF) >> 16;
    if (p > INT16_MAX)
        p = INT16_MAX;
    return (int32_t)(p * VEMO_FIX_ONE);
}

int draw_tline_subpixel_deleteme(vemo_bitmap *target, int32_t x0, int32_t y0, int32_t x1,
                                 int32_t y1, int32_t mx, int32_t my, int32_t mdx, int32_t mdy)
{
    x0 = round_to_pixel(x0);
    y0 = round_to_pixel(y0);
    x1 = round_to_pixel(x1);
    y1 = round_to_pixel(y1);
    if (y1 < y0 && vemo_get_key_state(VEMO_SCANCODE_RSHIFT)) {
        int64_t dx = ((int64_t)x1 - x0) >> 16, dy = ((int64_t)y1 - y0) >> 16;
        int64_t n = dx < 0 ? -dx : dx;
        if (-dy > n)
            n = -dy;
        // 16.16 map positions wrap, as the walk's own do
        mx = (int32_t)((uint32_t)mx + (uint32_t)n * (uint32_t)mdx);
        my = (int32_t)((uint32_t)my + (uint32_t)n * (uint32_t)mdy);
        mdx = (int32_t)(0u - (uint32_t)mdx);
        mdy = (int32_t)(0u - (uint32_t)mdy);
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return draw_tline(target, x0, y0, x1, y1, mx, my, mdx, mdy, 0);
}
