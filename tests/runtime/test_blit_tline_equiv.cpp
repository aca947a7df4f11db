// The textured line against a plain model of it: the model below is the
// straightforward walk, one map lookup and one sheet read per pixel, and the
// drawn pixels and returned lengths must match it over many random lines,
// maps, sheets, wrap and offset registers, clip rectangles, palettes, masks,
// fill patterns and layers.
#include <climits>

#include "blit_equiv_fixture.h"
#include "vemo_bitmap.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_blit.h"
#include "zorbel_draw.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"

namespace
{

// Cells off the map read as 0, the blank cell, so a wrap or offset that pushes a lookup past the
// map's edge draws nothing there.
int model_cell(const vemo_bitmap *map, int x, int y)
{
    if (x < 0 || y < 0 || x >= map->w || y >= map->h)
        return 0;
    return map->rows[y][x];
}

// Walks the pixels zorbel_plan_line picks, from w.first to w.last, reading one map cell and one
// sheet pixel for each. It returns whatever the planner returned, whether or not anything was
// drawn.
int model_tline(vemo_bitmap *target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mx,
                int32_t my, int32_t mdx, int32_t mdy, int layer)
{
    zorbel_machine *m = pstate;
    vemo_zorbel_cart *cart = m->live_cart;
    // Without a live cart, map or sheet, nothing is planned or drawn and the result is 0.
    if (!cart || !cart->map || !cart->gfx)
        return 0;
    int ix0 = x0 >> 16, iy0 = y0 >> 16, ix1 = x1 >> 16, iy1 = y1 >> 16;
    zorbel_line_walk w;
    int r = zorbel_plan_line(target, ix0, iy0, ix1, iy1, &w);
    // A wrap register becomes an AND mask one below it, kept to eight bits: 16 gives 15, so cells
    // repeat every 16, while 0 gives 0xff.
    int wrap_x = (zorbel_peek(m, cart, ZORBEL_REG_TLINE_WRAP_X) - 1) & 0xff;
    int wrap_y = (zorbel_peek(m, cart, ZORBEL_REG_TLINE_WRAP_Y) - 1) & 0xff;
    int offset_x = zorbel_peek(m, cart, ZORBEL_REG_TLINE_OFFSET_X),
        offset_y = zorbel_peek(m, cart, ZORBEL_REG_TLINE_OFFSET_Y);
    const draw_state *d = &m->draw_state;
    // keep holds the bits the write mask leaves alone, and mask holds the bits both masks pass.
    // With write 0x3 and read 0xf, mask is 3 and keep 12, so palette entry 6 over pixel 9 writes
    // (6 & 3) | (9 & 12) = 10.
    int keep = ~d->write_mask & 0xf, mask = d->read_mask & d->write_mask & 0xf;
    for (int64_t k = w.first; k <= w.last; k++) {
        // Pixel k starts from the centre of the whole start pixel, adds k steps of w.sx or w.sy in
        // 16.16, and then floors.
        int px = (int)(((int64_t)ix0 * 65536 + 0x8000 + k * w.sx) >> 16);
        int py = (int)(((int64_t)iy0 * 65536 + 0x8000 + k * w.sy) >> 16);
        // Map positions grow by k steps in unsigned arithmetic, so the products of extreme steps
        // such as INT32_MAX wrap modulo 2^32 instead of overflowing.
        uint32_t u = (uint32_t)mx + (uint32_t)k * (uint32_t)mdx;
        uint32_t v = (uint32_t)my + (uint32_t)k * (uint32_t)mdy;
        int cx = (((int32_t)u >> 16) & wrap_x) + offset_x;
        int cy = (((int32_t)v >> 16) & wrap_y) + offset_y;
        int n = model_cell(cart->map, cx, cy);
        // Cell 0 is blank. With a nonzero layer, a cell draws only if its sprite flags share a bit
        // with the layer.
        if (n == 0 || (layer && !(cart->sprite_flags[n] & layer)))
            continue;
        // Cell n names the 8x8 block at column (n & 15) * 8 and row (n >> 4) * 8, and bits 13 to
        // 15 of u and v choose the pixel inside it. With u = 0x12000 the lookup is map column 1
        // and pixel 1 of that block.
        int s = cart->gfx->rows[(n >> 4) * 8 + (v >> 13 & 7)][(n & 15) * 8 + (u >> 13 & 7)] & 15;
        int32_t e = d->draw_palette[s];
        // Palette entries with bit 0x10 set are transparent. Otherwise only the low four bits are
        // written, through the masks.
        if (e & 0x10)
            continue;
        uint8_t *p = &target->rows[py][px];
        *p = (uint8_t)(((e & 15) & mask) | (*p & keep));
    }
    return r;
}

class TlineEquivTest : public BlitEquivTest
{
  protected:
    // A 16.16 step: often a simple fraction of a cell, sometimes anything.
    int32_t step()
    {
        switch (any(0, 5)) {
        case 0:
            return 0;
        case 1:
            // A step of 0x2000 moves one sheet pixel per screen pixel, and the shifts give halves
            // of that down to a sixteenth.
            return (any(0, 1) ? 1 : -1) * (0x2000 >> any(0, 4));
        case 2:
            return any(-0x30000, 0x30000);
        case 3:
            return one_in(2) ? INT32_MIN : INT32_MAX;
        default:
            return (int32_t)rng();
        }
    }
    // A screen coordinate in 16.16, mostly near the screen.
    int32_t coord()
    {
        int whole = one_in(8) ? any(-40000, 40000) : any(-40, 167);
        return (int32_t)((uint32_t)whole << 16 | (uint32_t)any(0, 0xffff));
    }
    void randomize_machine()
    {
        // Few distinct cells, so that runs of one cell and blank cells both
        // turn up.
        int kinds = any(1, 255);
        for (int y = 0; y < live->map->h; y++)
            for (int x = 0; x < live->map->w; x++)
                live->map->rows[y][x] = one_in(4) ? 0 : (uint8_t)any(0, kinds);
        randomize_sheet();
        for (int n = 0; n < VEMO_CART_SPRITE_COUNT; n++)
            live->sprite_flags[n] = (int32_t)(rng() & 0xff);
        // The masks a setup picks stay for the setups after it that pick none.
        randomize_draw_state();
        for (int a = ZORBEL_REG_TLINE_WRAP_X; a <= ZORBEL_REG_TLINE_OFFSET_Y; a++)
            poke(a, one_in(2) ? 0 : any(0, 255));
        randomize_target();
    }
    void check_lines(int setups);
};

// Draws each line once with the model and once with draw_tline from the same starting pixels. It
// compares the return values first and then every pixel, naming the first pixel that differs.
void TlineEquivTest::check_lines(int setups)
{
    size_t size = (size_t)target->w * (size_t)target->h;
    std::vector<uint8_t> before(size), expected(size);
    for (int setup = 0; setup < setups; setup++) {
        randomize_machine();
        for (int line = 0; line < 150; line++) {
            int32_t x0 = coord(), y0 = coord(), x1, y1;
            switch (any(0, 3)) {
            case 0: // level
                x1 = coord();
                y1 = y0;
                break;
            case 1: // upright
                x1 = x0;
                y1 = coord();
                break;
            default:
                x1 = coord();
                y1 = coord();
            }
            int32_t mx = one_in(4) ? (int32_t)rng() : any(-0x100000, 0x800000);
            int32_t my = one_in(4) ? (int32_t)rng() : any(-0x100000, 0x400000);
            int32_t mdx = step(), mdy = one_in(2) ? 0 : step();
            int layer = one_in(2) ? 0 : any(0, 255);
            memcpy(before.data(), target->pixels, before.size());
            int want = model_tline(target, x0, y0, x1, y1, mx, my, mdx, mdy, layer);
            memcpy(expected.data(), target->pixels, expected.size());
            memcpy(target->pixels, before.data(), before.size());
            int got = draw_tline(target, x0, y0, x1, y1, mx, my, mdx, mdy, layer);
            ASSERT_EQ(got, want) << "setup " << setup << " line " << line;
            if (memcmp(target->pixels, expected.data(), expected.size()) == 0)
                continue;
            for (size_t i = 0; i < size; i++)
                ASSERT_EQ(target->pixels[i], expected[i])
                    << "setup " << setup << " line " << line << " at " << i % target->w << ","
                    << i / target->w << ": (" << x0 << "," << y0 << ")-(" << x1 << "," << y1
                    << ") map " << mx << "," << my << " step " << mdx << "," << mdy << " layer "
                    << layer;
        }
    }
}

TEST_F(TlineEquivTest, MatchesThePlainWalkPixelForPixel)
{
    target = t;
    check_lines(150);
}

TEST_F(TlineEquivTest, MatchesThePlainWalkOnABitmapOfAnotherSize)
{
    target = vemo_create_bitmap(97, 83, 8);
    ASSERT_NE(target, nullptr);
    check_lines(40);
    vemo_destroy_bitmap(target);
}

} // namespace
