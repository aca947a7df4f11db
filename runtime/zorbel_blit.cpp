#include "zorbel_blit.h"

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

// Writes a row of mapped values; values of 16 and up are not drawn.
static inline void put_row(uint8_t *dst, const uint8_t *src, int n, int keep, int mask)
{
    if (keep == 0) {
        for (int i = 0; i < n; i++)
            if (src[i] < 16)
                dst[i] = (uint8_t)(src[i] & mask);
        return;
    }
    for (int i = 0; i < n; i++)
        if (src[i] < 16)
            dst[i] = (uint8_t)(((src[i] & mask) | (dst[i] & keep)) & 0xf);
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

void zorbel_draw_sprite_pal(vemo_bitmap *sheet, vemo_bitmap *target, int sx, int sy, int tx, int ty,
                            int w, int h, const int32_t *palette)
{
    vemo_clip(sheet, target, &sx, &sy, &tx, &ty, &w, &h);
    if (w <= 0 || h <= 0)
        return;
    // Any of bits 4-7 hides a colour.
    uint8_t map[16];
    for (int c = 0; c < 16; c++)
        map[c] = (palette[c] & 0xf0) ? 0xff : (uint8_t)(palette[c] & 0xf);
    int keep, mask;
    masks(&keep, &mask);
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

static inline int map_cell(const vemo_bitmap *map, int x, int y)
{
    if (x < 0 || y < 0 || x >= map->w || y >= map->h)
        return 0;
    return map->rows[y][x];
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
    int cost = 0;
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < cols; i++) {
            int n = map_cell(cart->map, cx + i, cy + j);
            if (n == 0 || (layer && !(cart->sprite_flags[n] & layer)))
                continue;
            int px = x + 8 * i, py = y + 8 * j;
            zorbel_draw_sprite_pal(cart->gfx, target, (n & 15) * 8, (n >> 4) * 8, px, py, 8, 8,
                                   d->draw_palette);
            cost += count_pixels(target, px, py, 8, 8);
        }
    return cost;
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
    const int32_t *palette = m->draw_state.draw_palette;
    // Map positions wrap as 32-bit 16.16 values do.
    uint32_t u = (uint32_t)mx + (uint32_t)w.first * (uint32_t)mdx;
    uint32_t v = (uint32_t)my + (uint32_t)w.first * (uint32_t)mdy;
    int64_t px = (int64_t)ix0 * 65536 + 0x8000 + w.first * w.sx;
    int64_t py = (int64_t)iy0 * 65536 + 0x8000 + w.first * w.sy;
    for (int64_t k = w.first; k <= w.last;
         k++, px += w.sx, py += w.sy, u += (uint32_t)mdx, v += (uint32_t)mdy) {
        int n = map_cell(cart->map, (((int32_t)u >> 16) & wrap_x) + offset_x,
                         (((int32_t)v >> 16) & wrap_y) + offset_y);
        if (n == 0 || (layer && !(cart->sprite_flags[n] & layer)))
            continue;
        int c =
            palette[cart->gfx->rows[(n >> 4) * 8 + (v >> 13 & 7)][(n & 15) * 8 + (u >> 13 & 7)] &
                    15];
        if (c & 0x10)
            continue;
        int x = (int)(px >> 16), y = (int)(py >> 16);
        if (x < target->clip_x0 || x >= target->clip_x1 || y < target->clip_y0 ||
            y >= target->clip_y1)
            continue;
        uint8_t *p = &target->rows[y][x];
        *p = (uint8_t)(((c & mask) | (*p & keep)) & 0xf);
    }
    return r;
}
