#include "zorbel_blit.h"

#include <climits>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_draw.h"
#include "zorbel_machine.h"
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

// The spr rule's mapping: any of bits 4-7 hides a colour (0xff).
static void spr_colour_map(const int32_t *palette, uint8_t *map)
{
    for (int c = 0; c < 16; c++)
        map[c] = (palette[c] & 0xf0) ? 0xff : (uint8_t)(palette[c] & 0xf);
}

// A block of the sheet mapped through map, clipped to both bitmaps.
static void draw_block_mapped(vemo_bitmap *sheet, vemo_bitmap *target, int sx, int sy, int tx,
                              int ty, int w, int h, const uint8_t *map, int keep, int mask)
{
    vemo_clip(sheet, target, &sx, &sy, &tx, &ty, &w, &h);
    if (w <= 0 || h <= 0)
        return;
    uint8_t line[256];
    for (int j = 0; j < h; j++) {
        const uint8_t *src = sheet->rows[sy + j] + sx;
        for (int x0 = 0; x0 < w; x0 += 256) {
            int n = w - x0 < 256 ? w - x0 : 256;
            for (int i = 0; i < n; i++)
                line[i] = map[src[x0 + i] & 15];
            put_row(target->rows[ty + j] + (tx + x0), line, n, keep, mask);
        }
    }
}

void zorbel_draw_sprite_pal(vemo_bitmap *sheet, vemo_bitmap *target, int sx, int sy, int tx, int ty,
                            int w, int h, const int32_t *palette)
{
    uint8_t map[16];
    spr_colour_map(palette, map);
    int keep, mask;
    masks(&keep, &mask);
    draw_block_mapped(sheet, target, sx, sy, tx, ty, w, h, map, keep, mask);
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
    uint8_t map[16];
    spr_colour_map(d->draw_palette, map);
    int keep, mask;
    masks(&keep, &mask);
    int cost = 0;
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < cols; i++) {
            int n = map_cell(cart->map, cx + i, cy + j);
            if (!sprite_drawn(cart, n, layer))
                continue;
            int px = x + 8 * i, py = y + 8 * j;
            draw_block_mapped(cart->gfx, target, (n & 15) * 8, (n >> 4) * 8, px, py, 8, 8, map,
                              keep, mask);
            cost += count_pixels(target, px, py, 8, 8);
        }
    return cost;
}

// Steps from position u, moving d a step, while u's whole part stays the same
// (at least 1; d == 0 never leaves it).
static inline int64_t steps_in_cell(uint32_t u, int32_t d)
{
    if (d == 0)
        return INT64_MAX;
    if (d > 0)
        return (0x10000 - (u & 0xffff) + (uint32_t)d - 1) / (uint32_t)d;
    return (u & 0xffff) / (uint32_t)(-(int64_t)d) + 1;
}

// The sheet rows and column of the sprite cell (cx, cy) shows, or null when
// the cell draws nothing (blank, off the map or not in the layer).
static inline uint8_t *const *cell_sprite(const vemo_zorbel_cart *cart, int cx, int cy, int layer,
                                          int *sprite_x)
{
    int n = map_cell(cart->map, cx, cy);
    if (!sprite_drawn(cart, n, layer))
        return nullptr;
    *sprite_x = (n & 15) * 8;
    return cart->gfx->rows + (n >> 4) * 8;
}

// The offset in the sheet, from a sprite's corner, of the pixel that the
// fractions packed in uv (v's above u's) fall on. In the 128-wide sheet the
// top three bits of each are gathered by one multiply: u's land at bit 22,
// v's at bit 29, a row apart.
template <bool sheet_128> static inline size_t sheet_offset(uint32_t uv, size_t sheet_pitch)
{
    if (sheet_128)
        return ((uv & 0xe000e000u) * 0x201u) >> 22;
    return (uv >> 29) * sheet_pitch + (uv >> 13 & 7);
}

// Steps with a moving row: x_major lines step one column a step (the pen's
// column is then a whole number), the rest step a fraction of a column.
// Bitmaps keep their rows back to back (vemo_create_bitmap), so a pixel is
// found from the block's start and the row length, with no row pointer
// loaded a step.
template <bool x_major, bool sheet_128>
static void tline_steps(const vemo_zorbel_cart *cart, uint8_t *target, size_t target_pitch,
                        int64_t left, uint32_t u, uint32_t v, int32_t mdx, int32_t mdy, uint32_t px,
                        uint32_t py, uint32_t sx, uint32_t sy, int wrap_x, int wrap_y, int offset_x,
                        int offset_y, int layer, const uint8_t *kept, const uint8_t *set)
{
    // Inside a run both fractions stay inside the cell, so they step at
    // once in one word without carrying into each other.
    uint32_t duv = ((uint32_t)mdy << 16) + (uint32_t)mdx;
    int x = (int)(px >> 16), dir = (int32_t)sx < 0 ? -1 : 1;
    // Held here, as the pixel stores could otherwise alias them.
    const uint8_t *sheet = cart->gfx->pixels;
    size_t sheet_pitch = (size_t)cart->gfx->w;
    const uint8_t *cells = cart->map->pixels;
    int map_w = cart->map->w, map_h = cart->map->h;
    // Steps left in the cell along each axis.
    int64_t in_u = steps_in_cell(u, mdx), in_v = steps_in_cell(v, mdy);
    while (left > 0) {
        int64_t run = in_u < in_v ? in_u : in_v;
        int n = (int)(run < left ? run : left);
        left -= n;
        int cx = (((int32_t)u >> 16) & wrap_x) + offset_x;
        int cy = (((int32_t)v >> 16) & wrap_y) + offset_y;
        int s = cell_at(cells, map_w, map_h, cx, cy);
        if (sprite_drawn(cart, s, layer)) {
            const uint8_t *sprite = sheet + (size_t)(s >> 4) * 8 * sheet_pitch + (s & 15) * 8;
            uint32_t uv = (v << 16) | (u & 0xffff), qx = px, qy = py;
            if (x_major) {
                uint8_t *col = target + x, *end = col + dir * n;
                for (; col != end; col += dir, uv += duv, qy += sy) {
                    int c = sprite[sheet_offset<sheet_128>(uv, sheet_pitch)];
                    uint8_t *q = col + (qy >> 16) * target_pitch;
                    *q = (uint8_t)((*q & kept[c]) | set[c]);
                }
            } else {
                for (int i = 0; i < n; i++, uv += duv, qx += sx, qy += sy) {
                    int c = sprite[sheet_offset<sheet_128>(uv, sheet_pitch)];
                    uint8_t *q = target + (qy >> 16) * target_pitch + (qx >> 16);
                    *q = (uint8_t)((*q & kept[c]) | set[c]);
                }
            }
        }
        if (x_major)
            x += dir * n;
        else
            px += sx * (uint32_t)n;
        py += sy * (uint32_t)n;
        u += (uint32_t)n * (uint32_t)mdx;
        v += (uint32_t)n * (uint32_t)mdy;
        in_u -= n;
        in_v -= n;
        if (in_u == 0)
            in_u = steps_in_cell(u, mdx);
        if (in_v == 0)
            in_v = steps_in_cell(v, mdy);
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
    zorbel_line_walk w;
    int r = zorbel_plan_line(target, ix0, iy0, ix1, iy1, &w);
    if (w.first > w.last)
        return r;
    int wrap_x = (zorbel_peek(m, cart, 0x5f38) - 1) & 0xff;
    int wrap_y = (zorbel_peek(m, cart, 0x5f39) - 1) & 0xff;
    int offset_x = zorbel_peek(m, cart, 0x5f3a), offset_y = zorbel_peek(m, cart, 0x5f3b);
    int keep, mask;
    masks(&keep, &mask);
    // Each sheet colour as the bits it sets and the bits of the old pixel it
    // keeps, so that a pixel is one and-or with no branch. Only the
    // palette's bit 0x10 hides a colour here: it keeps the whole old pixel.
    // The 16 entries repeat over every byte value, so a sheet pixel's low
    // four bits choose its colour with no mask a step.
    uint8_t set[256], kept[256];
    for (int c = 0; c < 16; c++) {
        int32_t e = m->draw_state.draw_palette[c];
        set[c] = (e & 0x10) ? 0 : (uint8_t)(e & mask);
        kept[c] = (e & 0x10) ? 0xff : (uint8_t)keep;
    }
    for (int b = 16; b < 256; b += 16) {
        memcpy(set + b, set, 16);
        memcpy(kept + b, kept, 16);
    }
    // Map positions wrap as 32-bit 16.16 values do.
    uint32_t u = (uint32_t)mx + (uint32_t)w.first * (uint32_t)mdx;
    uint32_t v = (uint32_t)my + (uint32_t)w.first * (uint32_t)mdy;
    // Every step of first..last lies inside the clip rectangle, so the pen's
    // 16.16 position fits 32 bits there.
    uint32_t px = (uint32_t)((int64_t)ix0 * 65536 + 0x8000 + w.first * w.sx);
    uint32_t py = (uint32_t)((int64_t)iy0 * 65536 + 0x8000 + w.first * w.sy);
    uint32_t sx = (uint32_t)w.sx, sy = (uint32_t)w.sy;
    // The walk goes in runs of steps that stay in one map cell: the cell is
    // looked up once a run, and a run over a cell that draws nothing is
    // passed over whole. Inside a run only the positions' fractions move,
    // and they stay inside the cell, so they index the sprite directly.
    int64_t left = w.last - w.first + 1;
    if (sy == 0 && mdy == 0) {
        // A level line over one map row, as floors are drawn: one target row
        // and one sprite row.
        uint8_t *p = target->rows[py >> 16] + (px >> 16);
        int dir = (int32_t)sx < 0 ? -1 : 1;
        int cy = (((int32_t)v >> 16) & wrap_y) + offset_y;
        int sprite_x = 0, sprite_y = v >> 13 & 7;
        while (left > 0) {
            int64_t run = steps_in_cell(u, mdx);
            int n = (int)(run < left ? run : left);
            left -= n;
            int cx = (((int32_t)u >> 16) & wrap_x) + offset_x;
            uint8_t *const *sprite_rows = cell_sprite(cart, cx, cy, layer, &sprite_x);
            if (sprite_rows) {
                const uint8_t *sprite = sprite_rows[sprite_y] + sprite_x;
                uint32_t fu = u & 0xffff;
                uint8_t *q = p;
                for (int i = 0; i < n; i++, q += dir, fu += (uint32_t)mdx) {
                    int c = sprite[fu >> 13];
                    *q = (uint8_t)((*q & kept[c]) | set[c]);
                }
            }
            p += dir * n;
            u += (uint32_t)n * (uint32_t)mdx;
        }
        return r;
    }
    // Carts' sheets are all 128 pixels wide; any other width takes the
    // general offset.
    bool x_major = w.sx == 65536 || w.sx == -65536, sheet_128 = cart->gfx->w == 128;
    auto steps = x_major ? (sheet_128 ? tline_steps<true, true> : tline_steps<true, false>)
                         : (sheet_128 ? tline_steps<false, true> : tline_steps<false, false>);
    steps(cart, target->pixels, (size_t)target->w, left, u, v, mdx, mdy, px, py, sx, sy, wrap_x,
          wrap_y, offset_x, offset_y, layer, kept, set);
    return r;
}
