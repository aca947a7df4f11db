// Sprite, stretch, map and textured-line blits from the live cart's sheet and
// map into the draw target.
#include "test_draw_support.h"
#include "vemo_input.h"
#include "vemo_scancodes.h"
#include "zorbel_blit.h"
#include "zorbel_draw.h"
#include "zorbel_memmap.h"

using rows = std::vector<std::string>;

class BlitTest : public DrawTest
{
  protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        vemo_clear_bitmap(live->gfx);
        vemo_clear_bitmap(live->map);
    }
    // Sprite n filled by f(i, j).
    template <typename F> void sprite(int n, F f)
    {
        for (int j = 0; j < 8; j++)
            for (int i = 0; i < 8; i++)
                live->gfx->rows[(n >> 4) * 8 + j][(n & 15) * 8 + i] = (uint8_t)f(i, j);
    }
    uint8_t sheet(int x, int y)
    {
        return live->gfx->rows[y][x];
    }
    // A sprite block as spr draws it.
    void spr(int n, int x, int y, int w, int h, int flip_x, int flip_y)
    {
        zorbel_draw_spr(live->gfx, t, (n & 15) * 8, (n >> 4) * 8, x, y, w, h, flip_x, flip_y,
                        m->draw_state.draw_palette);
    }
};

TEST_F(BlitTest, SpriteFlips)
{
    sprite(1, [](int i, int j) { return 1 + (i + 2 * j) % 15; });
    struct {
        int fx, fy;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (auto &c : cases) {
        vemo_clear_bitmap(t);
        spr(1, 20, 30, 8, 8, c.fx, c.fy);
        for (int j = 0; j < 8; j++)
            for (int i = 0; i < 8; i++)
                ASSERT_EQ(screen(20 + i, 30 + j), sheet(8 + (c.fx ? 7 - i : i), c.fy ? 7 - j : j))
                    << "flips " << c.fx << c.fy << " at " << i << "," << j;
        EXPECT_EQ(count_nonzero(), 64);
    }
}

TEST_F(BlitTest, BlockBeyondTheSheetIsLeftOut)
{
    sprite(15, [](int i, int) { return 1 + i; });
    memset(t->pixels, 12, 128 * 128);
    spr(15, 40, 0, 16, 8, 0, 0);
    EXPECT_EQ(area(40, 0, 56, 1), (rows{"12345678cccccccc"}));
    // Flipped, the part on the sheet mirrors within its own eight columns.
    spr(15, 40, 1, 16, 8, 1, 0);
    EXPECT_EQ(area(40, 1, 56, 2), (rows{"87654321cccccccc"}));
    // A block reaching past the bottom and the left of the sheet.
    vemo_bitmap *s = zorbel_scratch_bitmap(&tmp_sspr_bmp, 4, 4);
    live->gfx->rows[126][0] = 5;
    live->gfx->rows[127][1] = 6;
    zorbel_blit(live->gfx, s, -2, 126, 0, 0, 4, 4, 0, 0, m->draw_state.draw_palette);
    zorbel_draw_sprite(s, t, 0, 0, 60, 60, 4, 4);
    EXPECT_EQ(area(60, 60, 64, 64), (rows{"cc5c", "ccc6", "cccc", "cccc"}));
}

TEST_F(BlitTest, DrawPaletteAndTransparency)
{
    sprite(2, [](int i, int) { return i < 4 ? 0 : 3; });
    memset(t->pixels, 1, 128 * 128);
    spr(2, 0, 0, 8, 1, 0, 0);
    EXPECT_EQ(area(0, 0, 8, 1), (rows{"11113333"})); // colour 0 transparent by default
    poke(ZORBEL_REG_DRAW_PALETTE, 0x05);             // palt(0, false) with pal(0, 5)
    poke(ZORBEL_REG_DRAW_PALETTE + 3, 0x0a);
    spr(2, 0, 1, 8, 1, 0, 0);
    EXPECT_EQ(area(0, 1, 8, 2), (rows{"5555aaaa"}));
    // Any high bit hides a colour from spr and map; tline only looks at 0x10.
    poke(ZORBEL_REG_DRAW_PALETTE + 3, 0x23);
    spr(2, 0, 2, 8, 1, 0, 0);
    EXPECT_EQ(area(0, 2, 8, 3), (rows{"55551111"}));
    live->map->rows[0][0] = 2;
    zorbel_draw_map(live, t, 0, 0, 0, 3, 1, 1, 0);
    EXPECT_EQ(area(0, 3, 8, 4), (rows{"55551111"}));
    draw_tline(t, 0, 4 << 16, 7 << 16, 4 << 16, 0, 0, 0x2000, 0, 0);
    EXPECT_EQ(area(0, 4, 8, 5), (rows{"55553333"}));
    poke(ZORBEL_REG_DRAW_PALETTE + 3, 0x13);
    draw_tline(t, 0, 5 << 16, 7 << 16, 5 << 16, 0, 0, 0x2000, 0, 0);
    EXPECT_EQ(area(0, 5, 8, 6), (rows{"55551111"}));
}

TEST_F(BlitTest, MasksApplyToEveryBlit)
{
    sprite(1, [](int, int) { return 15; });
    live->map->rows[0][0] = 1;
    poke(ZORBEL_REG_MASKS, 0x3f);
    spr(1, 0, 0, 8, 1, 0, 0);                      // row 0
    zorbel_draw_map(live, t, 0, 0, 0, 1, 1, 1, 0); // rows 1-8
    draw_tline(t, 0, 10 << 16, 7 << 16, 10 << 16, 0, 0, 0x2000, 0, 0);
    vemo_bitmap *s = zorbel_scratch_bitmap(&tmp_sspr_bmp, 8, 8);
    zorbel_blit(live->gfx, s, 8, 0, 0, 0, 8, 8, 0, 0, m->draw_state.draw_palette);
    zorbel_stretch_blit(s, t, 0, 12, 8, 2);
    EXPECT_EQ(count_nonzero(), 8 + 64 + 8 + 16);
    for (int y : {0, 1, 8, 10, 12, 13})
        EXPECT_EQ(area(0, y, 8, y + 1), (rows{"33333333"})) << y;
}

TEST_F(BlitTest, StretchSamplesPixelCentres)
{
    vemo_bitmap *s = zorbel_scratch_bitmap(&tmp_sspr_bmp, 8, 2);
    for (int i = 0; i < 8; i++) {
        s->rows[0][i] = (uint8_t)(1 + i);
        s->rows[1][i] = (uint8_t)(8 + i);
    }
    // Half size: the centre samples, columns 1, 3, 5 and 7 of row 1.
    zorbel_stretch_blit(s, t, 0, 0, 4, 1);
    EXPECT_EQ(area(0, 0, 5, 1), (rows{"9bdf."}));
    // Three columns to five: 0, 0, 1, 2, 2.
    s = zorbel_scratch_bitmap(&tmp_sspr_bmp, 3, 1);
    for (int i = 0; i < 3; i++)
        s->rows[0][i] = (uint8_t)(1 + i);
    zorbel_stretch_blit(s, t, 0, 2, 5, 1);
    EXPECT_EQ(area(0, 2, 5, 3), (rows{"11233"}));
    // Double size repeats every pixel twice each way; the clip skips samples.
    s = zorbel_scratch_bitmap(&tmp_sspr_bmp, 2, 2);
    s->rows[0][0] = 1;
    s->rows[0][1] = 2;
    s->rows[1][0] = 3;
    s->rows[1][1] = 0x10; // transparent
    zorbel_stretch_blit(s, t, 10, 10, 4, 4);
    EXPECT_EQ(area(10, 10, 14, 14), (rows{"1122", "1122", "33..", "33.."}));
    vemo_clear_bitmap(t);
    vemo_set_clip(t, 11, 11, 13, 128);
    zorbel_stretch_blit(s, t, 10, 10, 4, 4);
    EXPECT_EQ(area(10, 10, 14, 14), (rows{"....", ".12.", ".3..", ".3.."}));
    // The scratch size drawn 1:1.
    vemo_reset_clip(t);
    vemo_clear_bitmap(t);
    zorbel_stretch_blit(s, t, 0, 0, 2, 2);
    EXPECT_EQ(area(0, 0, 3, 3), (rows{"12.", "3..", "..."}));
}

TEST_F(BlitTest, MapCellsWithFlagsAndClipSkips)
{
    sprite(0, [](int, int) { return 9; });
    sprite(1, [](int, int) { return 1; });
    sprite(2, [](int, int) { return 2; });
    live->sprite_flags[1] = 0x01;
    live->sprite_flags[2] = 0x06;
    const int cells[4] = {1, 0, 2, 1};
    for (int i = 0; i < 4; i++)
        live->map->rows[5][3 + i] = (uint8_t)cells[i];
    struct {
        int layer;
        std::string row; // one pixel a cell
        int cost;
    } cases[] = {{0, "1.21", 192}, {1, "1..1", 128}, {4, "..2.", 64}, {8, "....", 0}};
    for (auto &c : cases) {
        vemo_clear_bitmap(t);
        EXPECT_EQ(zorbel_draw_map(live, t, 3, 5, 16, 8, 4, 1, c.layer), c.cost) << c.layer;
        std::string got;
        for (int i = 0; i < 4; i++)
            got += area(16 + 8 * i, 8, 17 + 8 * i, 9)[0];
        EXPECT_EQ(got, c.row) << c.layer;
        EXPECT_EQ(count_nonzero(), c.cost);
    }
    // Cells partly clipped cost only what is left of them.
    vemo_clear_bitmap(t);
    m->draw_state.clip_x0 = 20;
    vemo_set_clip(t, 20, 0, 128, 128);
    EXPECT_EQ(zorbel_draw_map(live, t, 3, 5, 16, 8, 4, 1, 0), 32 + 64 + 64);
    // Far to the left, whole columns are skipped: cell 99 lands at x = -4 and
    // cell 100 at x = 4.
    vemo_reset_clip(t);
    m->draw_state.clip_x0 = 0;
    vemo_clear_bitmap(t);
    live->map->rows[0][100] = 2;
    live->map->rows[0][99] = 1;
    EXPECT_EQ(zorbel_draw_map(live, t, 0, 0, -796, 0, 128, 1, 0), 64 + 32);
    EXPECT_EQ(screen(4, 0), 2);
    EXPECT_EQ(screen(0, 0), 1);
    // Cells outside the map read as 0.
    vemo_clear_bitmap(t);
    EXPECT_EQ(zorbel_draw_map(live, t, 126, 62, 0, 0, 8, 8, 0), 0);
}

TEST_F(BlitTest, TextureLineWrapsInsideTheMap)
{
    sprite(1, [](int i, int) { return 1 + i; });
    sprite(2, [](int i, int) { return 9 + i % 4; });
    sprite(3, [](int, int) { return 15; });
    for (int x = 0; x < 128; x++)
        live->map->rows[0][x] = 3;
    live->map->rows[0][10] = 1;
    live->map->rows[0][11] = 2;
    poke(ZORBEL_REG_TLINE_WRAP_X, 2);
    poke(ZORBEL_REG_TLINE_OFFSET_X, 10);
    EXPECT_EQ(draw_tline(t, 0, 0, 31 << 16, 0, 0, 0, 0x2000, 0, 0), 31);
    EXPECT_EQ(area(0, 0, 32, 1), (rows{"123456789abc9abc123456789abc9abc"}));
    // Without wrap the map position runs on: column 0 onwards, all sprite 3.
    poke(ZORBEL_REG_TLINE_WRAP_X, 0);
    poke(ZORBEL_REG_TLINE_OFFSET_X, 0);
    draw_tline(t, 0, 1 << 16, 15 << 16, 1 << 16, 0, 0, 0x2000, 0, 0);
    EXPECT_EQ(area(0, 1, 16, 2), (rows{"ffffffffffffffff"}));
    // Fractions of the end points are dropped; a step of 1/8 cell per pixel
    // walks the sheet's rows too, and the layer filters by flags.
    sprite(4, [](int, int j) { return 1 + j; });
    live->map->rows[2][0] = 4;
    live->sprite_flags[4] = 2;
    vemo_clear_bitmap(t);
    EXPECT_EQ(
        draw_tline(t, 5 << 16 | 0xffff, 0, 5 << 16, 7 << 16 | 0x8000, 0, 2 << 16, 0, 0x2000, 2), 7);
    EXPECT_EQ(area(5, 0, 6, 8), (rows{"1", "2", "3", "4", "5", "6", "7", "8"}));
    vemo_clear_bitmap(t);
    draw_tline(t, 5 << 16, 0, 5 << 16, 7 << 16, 0, 2 << 16, 0, 0x2000, 1);
    EXPECT_EQ(count_nonzero(), 0);
}

TEST_F(BlitTest, TextureLineClippedKeepsItsMapPositions)
{
    sprite(1, [](int, int j) { return 1 + j; });
    for (int y = 0; y < 64; y++)
        live->map->rows[y][0] = 1;
    // From (10, 120) up to (10, -20): the part inside, map y walking down as
    // the line goes up.
    EXPECT_EQ(draw_tline(t, 10 << 16, 120 << 16, 10 << 16, -20 * 65536, 0, 0, 0, 0x2000, 0), 121);
    int drawn = 0;
    for (int y = 0; y < 128; y++)
        if (screen(10, y)) {
            drawn++;
            ASSERT_EQ(screen(10, y), 1 + (120 - y) % 8) << y;
        }
    EXPECT_EQ(drawn, 121);
    // The same line through a small clip sets exactly its pixels inside.
    vemo_clear_bitmap(t);
    vemo_set_clip(t, 0, 50, 128, 60);
    EXPECT_GT(draw_tline(t, 10 << 16, 120 << 16, 10 << 16, -20 * 65536, 0, 0, 0, 0x2000, 0), 0);
    for (int y = 50; y < 60; y++)
        EXPECT_EQ(screen(10, y), 1 + (120 - y) % 8) << y;
    EXPECT_EQ(count_nonzero(), 10);
    // Both ends beyond one side: nothing, and a length of 0.
    EXPECT_EQ(draw_tline(t, 0, 0, 100 << 16, 40 << 16, 0, 0, 0x2000, 0, 0), 0);
    // A level line clipped on the left starts its map walk where the clip
    // cuts it; one drawn right to left walks the sheet backwards.
    vemo_reset_clip(t);
    vemo_clear_bitmap(t);
    sprite(2, [](int i, int) { return 1 + i; });
    live->map->rows[0][1] = 2;
    live->map->rows[0][2] = 2;
    vemo_set_clip(t, 4, 0, 128, 128);
    EXPECT_EQ(draw_tline(t, 0, 0, 15 << 16, 0, 1 << 16, 0, 0x2000, 0, 0), 12);
    EXPECT_EQ(area(0, 0, 16, 1), (rows{"....567812345678"}));
    vemo_reset_clip(t);
    draw_tline(t, 15 << 16, 1 << 16, 0, 1 << 16, 1 << 16, 0, 0x2000, 0, 0);
    EXPECT_EQ(area(0, 1, 16, 2), (rows{"8765432187654321"}));
}

TEST_F(BlitTest, PixelCountsAfterClipping)
{
    vemo_set_clip(t, 10, 20, 100, 110);
    struct {
        int x, y, w, h, n;
    } cases[] = {{0, 0, 8, 8, 0},
                 {8, 18, 8, 8, 36},
                 {50, 50, 8, 8, 64},
                 {96, 106, 8, 8, 16},
                 {-1000, 0, 5000, 200, 90 * 90},
                 {20, 30, 0, 5, 0}};
    for (auto &c : cases)
        EXPECT_EQ(count_pixels(t, c.x, c.y, c.w, c.h), c.n) << c.x << "," << c.y;
}

// The tline variant rounds its ends, ignores layers, and with the right
// shift key held walks a rising line from its upper end with the map walk
// turned round; each case against draw_tline drawn as it should be.
TEST_F(BlitTest, SubpixelTextureLine)
{
    sprite(1, [](int i, int j) { return 1 + (i + j) % 15; });
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++)
            live->map->rows[y][x] = 1;
    live->sprite_flags[1] = 0; // no layer would pass it
    vemo_bitmap *want = vemo_create_bitmap(t->w, t->h, 8);
    const int32_t h = 0x8000, f = 65536;
    struct row {
        const char *what;
        int32_t x0, y0, x1, y1;
        bool shift;
        // the same line as draw_tline walks it
        int32_t wx0, wy0, wx1, wy1, mx, my, mdx, mdy;
    } rows[] = {
        {"rounded ends", 4 * f + h, 3 * f + h - 1, 20 * f + h - 1, 9 * f + h, false, //
         5 * f, 3 * f, 20 * f, 10 * f, 0, 0, 0x2000, 0x1000},
        {"rising, no shift", 3 * f, 40 * f, 0, 30 * f, false, //
         3 * f, 40 * f, 0, 30 * f, 0, 0, 0x2000, 0x1000},
        {"rising, shift", 3 * f, 40 * f, 0, 30 * f, true, //
         0, 30 * f, 3 * f, 40 * f, 10 * 0x2000, 10 * 0x1000, -0x2000, -0x1000},
        {"falling, shift", 0, 30 * f, 3 * f, 40 * f, true, //
         0, 30 * f, 3 * f, 40 * f, 0, 0, 0x2000, 0x1000},
    };
    for (const row &r : rows) {
        vemokey[VEMO_SCANCODE_RSHIFT] = r.shift;
        vemo_clear_bitmap(t);
        vemo_clear_bitmap(want);
        int got = draw_tline_subpixel_deleteme(t, r.x0, r.y0, r.x1, r.y1, 0, 0, 0x2000, 0x1000);
        vemokey[VEMO_SCANCODE_RSHIFT] = 0;
        int expected = draw_tline(want, r.wx0, r.wy0, r.wx1, r.wy1, r.mx, r.my, r.mdx, r.mdy, 0);
        EXPECT_EQ(got, expected) << r.what;
        EXPECT_GT(count_nonzero(), 0) << r.what;
        EXPECT_EQ(memcmp(t->pixels, want->pixels, (size_t)t->w * t->h), 0) << r.what;
    }
    // The walk turned round lands the same map pixels on the same screen
    // pixels of a straight vertical line.
    vemo_clear_bitmap(t);
    draw_tline_subpixel_deleteme(t, 10 * f, 20 * f, 10 * f, 13 * f, 0, 0, 0, 0x2000);
    memcpy(want->pixels, t->pixels, (size_t)t->w * t->h);
    vemokey[VEMO_SCANCODE_RSHIFT] = 1;
    vemo_clear_bitmap(t);
    draw_tline_subpixel_deleteme(t, 10 * f, 20 * f, 10 * f, 13 * f, 0, 0, 0, 0x2000);
    vemokey[VEMO_SCANCODE_RSHIFT] = 0;
    EXPECT_EQ(memcmp(t->pixels, want->pixels, (size_t)t->w * t->h), 0);
    EXPECT_EQ(screen(10, 20), 1);
    EXPECT_EQ(screen(10, 13), 8);
    // Ends at the far edge of the number range still round to a pixel.
    EXPECT_EQ(draw_tline_subpixel_deleteme(t, INT32_MAX, 0, INT32_MAX, 5 * f, 0, 0, 0, 0x2000), 0);
    vemo_destroy_bitmap(want);
}
