// The graphics API: argument rules, camera, colours and the draw palette,
// CPU costs, the print cursor, pal, palt, fillp, the line state and the
// sheet, map and flag accessors; composite scenes drawn by cart code.
#include "test_gfx_support.h"
#include "zorbel_blit.h"
#include "zorbel_draw.h"
#include "zorbel_memmap.h"

using rows = std::vector<std::string>;

// Cycles for a spend_cpu(n) charge.
static int64_t charge(int n)
{
    // A negative count charges nothing, a count of zero is raised to one, and each unit costs two
    // cycles. So charge(-3) is 0, charge(0) is 2 and charge(1024) is 2048, which lets each test
    // name a handler's cost by the count the handler works from.
    return n < 0 ? 0 : 2 * (int64_t)(n < 1 ? 1 : n);
}

TEST_F(GfxTest, ClsFillsAndResets)
{
    // Clip and cursor are moved away from their defaults first, so the checks below show that cls
    // puts both back.
    call(zb_clip, {10, 10, 20, 20});
    call(zb_cursor, {30, 40});
    // Every pixel starts at 3, so the count of non-zero pixels after cls(17) shows that all 16384
    // pixels were overwritten.
    memset(t->pixels, 3, 128 * 128);
    EXPECT_EQ(call(zb_cls, {17}), charge(1024));
    EXPECT_EQ(count_nonzero(), 128 * 128);
    EXPECT_EQ(screen(127, 127), 17);
    // The stored pixel is 17, but pget reports 1, only its low four bits.
    call(zb_pget, {0, 0});
    EXPECT_EQ(result(1), 1 << 16);
    // The reset reaches both the draw state and the target bitmap's own clip.
    EXPECT_EQ(m->draw_state.clip_x1, 128);
    EXPECT_EQ(t->clip_x0, 0);
    EXPECT_EQ(m->draw_state.cursor_x, 0);
    EXPECT_EQ(m->draw_state.cursor_y, 0);
    call(zb_cls);
    EXPECT_EQ(count_nonzero(), 0);
}

TEST_F(GfxTest, PixelsWithCameraPaletteAndPattern)
{
    // A point is drawn at its coordinates minus the camera, so (0, 5) lands on screen at (10, 0).
    call(zb_camera, {-10, 5});
    EXPECT_EQ(call(zb_pset, {0, 5, 9}), 0);
    EXPECT_EQ(screen(10, 0), 9);
    EXPECT_EQ(m->draw_state.pen_colour, 9);
    call(zb_pset, {1, 5}); // the pen colour
    EXPECT_EQ(screen(11, 0), 9);
    call(zb_pset, {2}); // fewer than two arguments: nothing
    // From here pen 9 lands on screen as 4.
    call(zb_pal, {9, 4});
    call(zb_pset, {3, 5});
    EXPECT_EQ(screen(13, 0), 4);
    // Both nibbles of the pen go through the draw palette.
    call(zb_pal, {2, 7});
    call(zb_fillp, {0xffff});
    // Pen 0x29 with every pattern bit set draws its high nibble, 2, and pal(2, 7) turns that into
    // 7.
    call(zb_pset, {4, 5, 0x29});
    EXPECT_EQ(screen(14, 0), 7);
    // pget reads the screen as stored (7), not the pen it was drawn with.
    call(zb_pget, {4, 5});
    EXPECT_EQ(result(1), 7 << 16);
    // pget: outside the clip, and without enough arguments, 0.
    call(zb_clip, {0, 0, 12, 12});
    // (4, 5) goes through the camera to (14, 0), which lies outside the 12-wide clip.
    call(zb_pget, {4, 5});
    EXPECT_EQ(result(1), 0);
    call(zb_pget, {4});
    EXPECT_EQ(result(1), 0);
}

TEST_F(GfxTest, ColourArgumentCarriesAPattern)
{
    memset(t->pixels, 1, 128 * 128);
    // Without 0x5f34 = 1 the fraction is ignored.
    call(zb_circfill, {64, 64, 10, 0x1108 + 0x5a5a / 65536.0});
    // The fill pattern is untouched and only the low byte 8 becomes the pen.
    EXPECT_EQ(m->draw_state.fill_pattern, 0);
    EXPECT_EQ(m->draw_state.pen_colour, 8);
    EXPECT_EQ(screen(64, 64), 8);
    // With this register set, the fraction of a colour argument becomes the fill pattern.
    poke(ZORBEL_REG_COLOUR_PATTERN, 1);
    memset(t->pixels, 1, 128 * 128);
    call(zb_circfill, {64, 64, 10, 0x1108 + 0x5a5a / 65536.0});
    EXPECT_EQ(m->draw_state.fill_pattern, 0x5a5a | ZORBEL_FILL_TRANSPARENT);
    // With 0x100 in the colour, the pattern's 1 bits leave the 1s that were already underneath
    // showing.
    EXPECT_EQ(area(64, 64, 68, 66), (rows{"8181", "1818"}));
    // Without bit 0x100 the pattern's 1 bits take the high nibble.
    call(zb_circfill, {64, 64, 10, 0x1028 + 0x5a5a / 65536.0});
    EXPECT_EQ(area(64, 64, 68, 66), (rows{"8282", "2828"}));
    // The pen keeps the colour's low byte, 0x28.
    EXPECT_EQ(m->draw_state.pen_colour, 0x28);
}

TEST_F(GfxTest, LineStateAndForms)
{
    // With no arguments, line_state becomes 1, which means there is no previous point.
    call(zb_line);
    EXPECT_EQ(m->draw_state.line_state, 1);
    EXPECT_EQ(call(zb_line, {10, 10}), 0); // only stores the point
    EXPECT_EQ(count_nonzero(), 0);
    EXPECT_EQ(m->draw_state.line_state, 0);
    // From the stored (10, 10) to (20, 10): 11 pixels inclusive, costing charge(1 + 10 / 2) = 12
    // cycles.
    EXPECT_EQ(call(zb_line, {20, 10, 8}), charge(1 + 10 / 2));
    EXPECT_EQ(count_nonzero(), 11);
    EXPECT_EQ(screen(10, 10), 8);
    EXPECT_EQ(screen(20, 10), 8);
    // The end just drawn becomes the start for the next two-argument call.
    EXPECT_EQ(m->draw_state.line_x, 20);
    // The four-point form leaves its far end (before the camera) as the point.
    call(zb_camera, {0, -20});
    // The camera moves the drawing down 20 rows; the cost 1 + 7 / 2 = 4 units is worked out from
    // the unshifted points.
    EXPECT_EQ(call(zb_line, {0, 0, 0, 7, 9}), charge(1 + 7 / 2));
    EXPECT_EQ(screen(0, 20), 9);
    EXPECT_EQ(screen(0, 27), 9);
    EXPECT_EQ(m->draw_state.line_y, 7);
    // This draws from the stored (0, 7) to (7, 7), which the camera still puts on screen row 27.
    call(zb_line, {7, 7});
    EXPECT_EQ(screen(7, 27), 9);
    EXPECT_EQ(screen(1, 27), 9);
    // One argument: a colour, and no previous point.
    call(zb_line, {12});
    EXPECT_EQ(m->draw_state.line_state, 1);
    EXPECT_EQ(m->draw_state.pen_colour, 12);
    // Far ends are kept as 16-bit values.
    call(zb_line, {0, 0, 40000, -40000});
    EXPECT_EQ(m->draw_state.line_x, 40000 - 65536);
    EXPECT_EQ(m->draw_state.line_y, -40000 + 65536);
}

TEST_F(GfxTest, RectanglesAndTheirCosts)
{
    // Each case gives the corners and the exact cycles expected; the fifth case shows that even a
    // one-pixel rectangle charges one unit.
    struct {
        int x0, y0, x1, y1;
        int64_t cycles;
    } cases[] = {
        {10, 10, 20, 30, charge(3 + 3 + 9 + 9)}, // W 10, H 19
        {20, 30, 10, 10, charge(3 + 3 + 9 + 9)}, // corners in any order
        {-5, 10, 200, 12, charge(32 + 32)},      // left and right edges off the clip; H 1
        {130, 0, 140, 10, 0},                    // wholly outside: nothing charged
        {5, 5, 5, 5, charge(0)},                 // one pixel
    };
    for (auto &c : cases) {
        // The bitmap is cleared for each case, so the cases cannot affect each other.
        vemo_clear_bitmap(t);
        EXPECT_EQ(call(zb_rect, {c.x0, c.y0, c.x1, c.y1, 7}), c.cycles)
            << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
    vemo_clear_bitmap(t);
    call(zb_rect, {1, 1, 4, 3, 7});
    // Corners are inclusive: an outline from (1, 1) to (4, 3) is 4 by 3 with a hollow middle.
    EXPECT_EQ(area(0, 0, 6, 5), (rows{"......", ".7777.", ".7..7.", ".7777.", "......"}));
    vemo_clear_bitmap(t);
    // Corners are given in reverse; 12 pixels >> 4 is 0 units, which charge raises to 2 cycles.
    EXPECT_EQ(call(zb_rectfill, {4, 3, 1, 1, 6}), charge((4 * 3) >> 4));
    EXPECT_EQ(area(0, 0, 6, 5), (rows{"......", ".6666.", ".6666.", ".6666.", "......"}));
    // With no colour, the pen set by the last call (6) is used; the fill is clipped to the screen,
    // and 16384 >> 4 = 1024 units.
    EXPECT_EQ(call(zb_rectfill, {-100, -100, 300, 300}), charge(128 * 128 >> 4));
    EXPECT_EQ(count_nonzero(), 128 * 128);
    call(zb_clip, {0, 0, 8, 8});
    // Only the 64 pixels inside the 8x8 clip are counted and cleared (64 >> 4 = 4 units).
    EXPECT_EQ(call(zb_rectfill, {0, 0, 127, 127, 0}), charge(64 >> 4));
    EXPECT_EQ(count_nonzero(), 128 * 128 - 64);
}

TEST_F(GfxTest, CirclesArgumentsAndCosts)
{
    // A negative radius draws and charges nothing, yet circ still takes 8 as the pen.
    EXPECT_EQ(call(zb_circ, {64, 64, -1, 8}), 0);
    EXPECT_EQ(m->draw_state.pen_colour, 8);
    call(zb_color, {3});
    // With a negative radius, circfill leaves the pen at 3 from color, unlike circ above.
    EXPECT_EQ(call(zb_circfill, {64, 64, -1, 8}), 0);
    EXPECT_EQ(m->draw_state.pen_colour, 3);
    EXPECT_EQ(count_nonzero(), 0);
    EXPECT_EQ(call(zb_circ, {64}), 0);
    EXPECT_EQ(call(zb_circfill, {64}), 0);
    // Default radius 4; costs from the clipped bounding box.
    EXPECT_EQ(call(zb_circ, {64, 64}), charge(2 * 9));
    EXPECT_EQ(screen(68, 64), 3);
    // At y 0 the box is cut to rows 0..10, so 11 rows count.
    EXPECT_EQ(call(zb_circ, {64, 0, 10}), charge(2 * (10 - 0 + 1)));
    EXPECT_EQ(call(zb_circ, {64, 127, 10}), charge(2 * (128 - 117 + 1)));
    EXPECT_EQ(call(zb_circ, {200, 64, 10}), 0);
    // Radius 10: box side 21, area 441; 21 + 27 - 1 = 47 units.
    EXPECT_EQ(call(zb_circfill, {64, 64, 10}), charge(21 + (441 >> 4) - 1));
    // At the corner the box clips to 11x11 = 121, but the 21 term still uses the full diameter.
    EXPECT_EQ(call(zb_circfill, {0, 0, 10}), charge(21 + (121 >> 4) - 1));
    EXPECT_EQ(call(zb_circfill, {64, 64, 0}), charge(1 + 0 - 1));
    // Entirely off screen, circfill is still charged its diameter 7 minus 1, while circ above
    // charged nothing.
    EXPECT_EQ(call(zb_circfill, {500, 64, 3}), charge(7 - 1));
}

TEST_F(GfxTest, SpritesAndTheirArguments)
{
    // Sheet columns 8..23 of rows 0..7 (sprites 1 and 2) get non-zero values, so every drawn pixel
    // counts as ink.
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 16; i++)
            live->gfx->rows[j][8 + i] = (uint8_t)(1 + (i + j) % 15);
    // Each case gives spr's arguments, the pixels that must end up non-zero and the cycles
    // expected; the cost matches the pixels drawn.
    struct {
        std::initializer_list<gfx_arg> args;
        int drawn;
        int64_t cost;
    } cases[] = {
        {{1, 0, 0}, 64, charge(64)},
        {{1, 0, 0, 2}, 0, 0}, // a width without a height
        {{256, 0, 0}, 0, 0},
        {{-1, 0, 0}, 0, 0},
        {{1, 0, 0, 1.5, 0.5}, 12 * 4, charge(48)},
        {{1, -4, 0}, 32, charge(32)},
        {{1, 0, 0, 0.1, 1}, 0, 0},
        {{1, 120, 120, 2, 2}, 64, charge(64)},
    };
    for (auto &c : cases) {
        vemo_clear_bitmap(t);
        EXPECT_EQ(call(zb_spr, c.args), c.cost);
        EXPECT_EQ(count_nonzero(), c.drawn);
    }
    // Flips and the camera.
    vemo_clear_bitmap(t);
    call(zb_camera, {-2, -3});
    call(zb_spr, {1, 0, 0, 1, 1, true, false});
    // Flipping in x puts the sprite's last column (sheet column 15) at the left.
    EXPECT_EQ(screen(2, 3), live->gfx->rows[0][15]);
    call(zb_spr, {1, 10, 0, 1, 1, false, true});
    // Flipping in y puts sprite row 7 at the top.
    EXPECT_EQ(screen(12, 3), live->gfx->rows[7][8]);
}

TEST_F(GfxTest, StretchedSpritesAndNegativeSizes)
{
    for (int i = 0; i < 4; i++)
        live->gfx->rows[0][i] = (uint8_t)(1 + i);
    // At natural size, the cost is the 4 pixels copied.
    EXPECT_EQ(call(zb_sspr, {0, 0, 4, 1, 10, 10}), charge(4));
    EXPECT_EQ(area(10, 10, 14, 11), (rows{"1234"}));
    // Stretched to 8x2, each source pixel covers 2x2 and the cost is 16.
    EXPECT_EQ(call(zb_sspr, {0, 0, 4, 1, 10, 11, 8, 2}), charge(16));
    EXPECT_EQ(area(10, 11, 18, 13), (rows{"11223344", "11223344"}));
    // A negative width ends at dx and mirrors.
    EXPECT_EQ(call(zb_sspr, {0, 0, 4, 1, 30, 20, -4, 1}), charge(4));
    EXPECT_EQ(area(26, 20, 30, 21), (rows{"4321"}));
    // flip_x on top of a negative width cancels the mirror.
    call(zb_sspr, {0, 0, 4, 1, 30, 21, -4, 1, true});
    EXPECT_EQ(area(26, 21, 30, 22), (rows{"1234"}));
    // A negative height flips the rows the same way.
    live->gfx->rows[1][0] = 9;
    // A height of -2 at dy 32 covers rows 30..31, with sheet row 1 on top.
    call(zb_sspr, {0, 0, 1, 2, 40, 32, 1, -2});
    EXPECT_EQ(area(40, 30, 41, 32), (rows{"9", "1"}));
    int before = count_nonzero();
    // Rejected forms: zero size, a source wider than 128, a width without a height, a zero width,
    // and a negative source height.
    struct {
        std::initializer_list<gfx_arg> args;
    } none[] = {{{0, 0, 0, 1, 0, 0}},
                {{0, 0, 129, 1, 0, 0}},
                {{0, 0, 4, 1, 0, 0, 4}},
                {{0, 0, 4, 1, 0, 0, 0, 4}},
                {{0, 0, 4, -1, 0, 0}}};
    for (auto &c : none)
        EXPECT_EQ(call(zb_sspr, c.args), 0);
    EXPECT_EQ(count_nonzero(), before);
}

TEST_F(GfxTest, MapDrawingAndCells)
{
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++)
            live->gfx->rows[j][8 + i] = 5;
    // Cells (2, 1) and (3, 1) hold sprite 1, and flag bit 0 of sprite 1 is set for the layer
    // checks.
    call(zb_mset, {2, 1, 1});
    call(zb_mset, {3, 1, 1});
    call(zb_fset, {1, 0, true});
    call(zb_mget, {2, 1});
    EXPECT_EQ(result(1), 1 << 16);
    // Two 8x8 cells give 128 pixels, and the charge equals that count; cell (2, 1) lands at screen
    // (16, 8).
    EXPECT_EQ(call(zb_map, {0, 0, 0, 0}), charge(128));
    EXPECT_EQ(screen(16, 8), 5);
    EXPECT_EQ(screen(31, 15), 5);
    EXPECT_EQ(count_nonzero(), 128);
    vemo_clear_bitmap(t);
    EXPECT_EQ(call(zb_map, {2, 1, 4, 4, 1, 1, 1}), charge(64)); // layer bit 0 set
    EXPECT_EQ(screen(4, 4), 5);
    // Layer 2 shares no bit with sprite 1's flags, so nothing is drawn, but the minimum charge
    // still applies.
    EXPECT_EQ(call(zb_map, {2, 1, 4, 4, 1, 1, 2}), charge(0)); // no shared bit: no cell
    EXPECT_EQ(call(zb_map, {2, 1, 4, 4, 1}), 0);               // a width without a height
    EXPECT_EQ(call(zb_map, {2, 1, 4, 4, 0.5, 1}), 0);
    // The camera moves the map; mapdraw is the same handler.
    vemo_clear_bitmap(t);
    call(zb_camera, {4, 0});
    // Cell (2, 1), drawn at (4, 0) with the camera at 4, lands at screen 0; only one cell wide, so
    // x 8 stays blank.
    call(zb_map, {2, 1, 4, 0, 1, 1});
    EXPECT_EQ(screen(0, 0), 5);
    EXPECT_EQ(screen(8, 0), 0);
}

TEST_F(GfxTest, MapCellsShareTheSheetsLowerHalf)
{
    call(zb_mset, {5, 40, 0x7c});
    // Row 40 of the map is the byte 0x1000 + 8 * 128 + 5: sheet row 80,
    // pixels 10 and 11.
    EXPECT_EQ(live->gfx->rows[80][10], 0xc);
    EXPECT_EQ(live->gfx->rows[80][11], 0x7);
    call(zb_mget, {5, 40});
    EXPECT_EQ(result(1), 0x7c << 16);
    struct {
        int x, y;
    } outside[] = {{-1, 0}, {128, 0}, {0, 64}, {0, -1}};
    for (auto &c : outside) {
        call(zb_mset, {c.x, c.y, 9});
        call(zb_mget, {c.x, c.y});
        EXPECT_EQ(result(1), 0);
    }
    call(zb_mset, {0, 0, 300});
    call(zb_mget, {0, 0});
    // 300 is stored as a byte: 300 & 255 = 44.
    EXPECT_EQ(result(1), 44 << 16);
}

TEST_F(GfxTest, SheetPixels)
{
    call(zb_sset, {3, 2, 9});
    // Only the low nibble of 0x1c is kept.
    call(zb_sset, {4, 2, 0x1c});
    EXPECT_EQ(live->gfx->rows[2][3], 9);
    EXPECT_EQ(live->gfx->rows[2][4], 0xc);
    // A sheet row is 64 bytes: pixel 3 is the high nibble of byte 129, and pixel 4 is the low
    // nibble of byte 130.
    EXPECT_EQ(peek(2 * 64 + 1), 0x90);
    EXPECT_EQ(peek(2 * 64 + 2), 0x0c);
    call(zb_color, {5});
    call(zb_pal, {5, 1}); // the pen goes in unmapped
    // With no colour, sset writes the raw pen 5, not its draw-palette mapping to 1.
    call(zb_sset, {5, 2});
    EXPECT_EQ(live->gfx->rows[2][5], 5);
    call(zb_sget, {5, 2});
    EXPECT_EQ(result(1), 5 << 16);
    call(zb_sset, {128, 0, 7});
    call(zb_sset, {-1, 0, 7});
    // Reads outside the 128-wide sheet give 0.
    call(zb_sget, {128, 0});
    EXPECT_EQ(result(1), 0);
    call(zb_sget, {0, -1});
    EXPECT_EQ(result(1), 0);
}

TEST_F(GfxTest, SpriteFlags)
{
    // The two-argument form sets the whole flag byte, which is stored at 0x3003 for sprite 3.
    call(zb_fset, {3, 0xa5});
    call(zb_fget, {3});
    EXPECT_EQ(result(1), 0xa5 << 16);
    EXPECT_EQ(peek(0x3003), 0xa5);
    call(zb_fset, {3, 1, true});
    call(zb_fset, {3, 7, false});
    call(zb_fget, {3});
    // 0xa5 with bit 1 set is 0xa7; clearing bit 7 gives 0x27.
    EXPECT_EQ(result(1), 0x27 << 16);
    struct {
        int n, f;
        bool set;
    } bits[] = {{3, 0, true}, {3, 3, false}, {3, 8, false}, {3, -1, false}, {256, 0, false}};
    for (auto &c : bits) {
        call(zb_fget, {c.n, c.f});
        ASSERT_EQ(lua_type(L, 1), LUA_TBOOLEAN);
        EXPECT_EQ(lua_toboolean(L, 1), c.set) << c.n << " " << c.f;
    }
    // An out-of-range sprite with no bit gives the number 0.
    call(zb_fget, {300});
    EXPECT_EQ(result(1), 0);
    call(zb_fget);
    EXPECT_EQ(results, 0);
    // None of these three calls changes the flags: bad sprite, no value, bit 9.
    call(zb_fset, {300, 1});
    call(zb_fset, {4});
    call(zb_fset, {3, 9, true});
    call(zb_fget, {3});
    EXPECT_EQ(result(1), 0x27 << 16);
}

TEST_F(GfxTest, TextureLineCostAndCamera)
{
    // Row 0 of sprite 1 holds 1..8, and map cell (0, 0) is sprite 1.
    for (int i = 0; i < 8; i++)
        live->gfx->rows[0][8 + i] = (uint8_t)(1 + i);
    live->map->rows[0][0] = 1;
    call(zb_camera, {-4, -2});
    // Eight pixels at the default step walk across one cell row, for 2 * 7 + 1 units, shifted on
    // screen by the camera.
    EXPECT_EQ(call(zb_tline, {0, 0, 7, 0, 0, 0}), charge(2 * 7 + 1));
    EXPECT_EQ(area(4, 2, 12, 3), (rows{"12345678"}));
    // A step of a quarter cell a pixel, and a layer that hides the cell.
    call(zb_tline, {0, 1, 3, 1, 0, 0, 0.25, 0});
    // A quarter-cell step skips every other sheet column.
    EXPECT_EQ(area(4, 3, 8, 4), (rows{"1357"}));
    // Layer 4 is not among sprite 1's flags, so the cell draws nothing.
    call(zb_tline, {0, 2, 3, 2, 0, 0, 0.125, 0, 4});
    EXPECT_EQ(area(4, 4, 8, 5), (rows{"...."}));
    // A line wholly off screen still costs one unit.
    EXPECT_EQ(call(zb_tline, {-10, -10, -20, -20, 0, 0}), charge(1));
}

TEST_F(GfxTest, PrintFormsAndTheCursor)
{
    call(zb_color, {7});
    call(zb_pal, {7, 3});
    // (text): at the cursor, in the pen itself; the cursor moves down a line.
    EXPECT_EQ(call(zb_print, {"ab"}), charge(8 * 2 + 2));
    EXPECT_EQ(m->draw_state.cursor_y, 6);
    int ink = count_nonzero();
    EXPECT_GT(ink, 0);
    // Without a colour argument, the ink is the pen 7 itself, not its mapping to 3.
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++)
            ASSERT_TRUE(screen(x, y) == 0 || screen(x, y) == 7);
    // (text, c): mapped through the draw palette.
    call(zb_print, {"ab", 7});
    EXPECT_EQ(m->draw_state.cursor_y, 12);
    for (int x = 0; x < 8; x++)
        for (int y = 6; y < 12; y++)
            ASSERT_TRUE(screen(x, y) == 0 || screen(x, y) == 3);
    // Two lines: two line feeds.
    call(zb_print, {"a\nb"});
    // The cursor goes from 12 to 24: two line feeds of 6.
    EXPECT_EQ(m->draw_state.cursor_y, 24);
    // (text, x, y) and (text, x, y, c) set the cursor and leave it there.
    call(zb_print, {"a", 50, 60});
    EXPECT_EQ(m->draw_state.cursor_x, 50);
    EXPECT_EQ(m->draw_state.cursor_y, 60);
    call(zb_print, {"a", 70, 60, 7});
    EXPECT_EQ(m->draw_state.cursor_y, 60);
    // Whichever of these pixels carry ink, they hold 3; at least one does.
    EXPECT_EQ(screen(70, 62) | screen(71, 62) | screen(72, 62), 3);
    // Values that are not text.
    struct {
        gfx_arg value;
        const char *as;
    } values[] = {{true, "true"}, {false, "false"}, {nullptr, "[nil]"}, {12.5, "12.5"}};
    for (auto &c : values) {
        vemo_clear_bitmap(t);
        call(zb_print, {c.value, 0, 0});
        std::vector<std::string> got = area(0, 0, 64, 6);
        vemo_clear_bitmap(t);
        // Reference rendering: the same text drawn straight through the text routine at (0, 0) in
        // colour 7.
        zorbel_draw_text_ex(t, c.as, strlen(c.as), font, 0, 0, 0, 7);
        EXPECT_EQ(got, area(0, 0, 64, 6)) << c.as;
    }
    EXPECT_EQ(call(zb_print), 0);
}

TEST_F(GfxTest, PrintScrollsAtTheBottom)
{
    for (int y = 0; y < 128; y++)
        memset(t->rows[y], y & 15, 128);
    call(zb_cursor, {0, 120});
    // One character costs charge(10); going past the bottom adds the scroll's charge(0x10000).
    EXPECT_EQ(call(zb_print, {"a"}), charge(10) + charge(0x10000));
    EXPECT_EQ(m->draw_state.cursor_y, 120);
    // Row 0 now holds what row 6 held: the screen moved up by one text line.
    EXPECT_EQ(screen(100, 0), 6);
    // Row 115 holds what row 121 held (121 & 15 = 9).
    EXPECT_EQ(screen(100, 115), (121) & 15);
    for (int y = 122; y < 128; y++)
        EXPECT_EQ(screen(100, y), 0) << y;
    // The text drawn at y 120 moved up with the rest.
    EXPECT_EQ(screen(0, 114) & 15, screen(0, 114));
    // At y 116 the cursor still fits: no scroll.
    call(zb_cursor, {0, 116});
    EXPECT_EQ(call(zb_print, {"a"}), charge(10));
    // 116 + 6 = 122, with no scroll needed.
    EXPECT_EQ(m->draw_state.cursor_y, 122);
}

// A zero byte is text like any other: its glyph is drawn and the text goes on
// after it, in every form of print, down to the cursor and the scroll. Glyph
// 0 is given the ink of 'x' here, so the text must draw as it does with 'x'.
TEST_F(GfxTest, PrintDrawsZeroBytes)
{
    auto *zero = (vemo_bitmap *)cpod_get_item(font, 0, VEMO_ITEM_BITMAP);
    auto *x = (vemo_bitmap *)cpod_get_item(font, 'x', VEMO_ITEM_BITMAP);
    ASSERT_TRUE(zero && x && zero->w == x->w && zero->h == x->h);
    // Glyph 0 gets the pixels of 'x'; the size check above makes the copy fit.
    vemo_blit(x, zero, 0, 0, 0, 0, x->w, x->h);
    // print's forms by their number of arguments: (text), (text, c),
    // (text, x, y), (text, x, y, c).
    auto print = [this](const std::string &s, int arguments) {
        switch (arguments) {
        case 1:
            return call(zb_print, {s});
        case 2:
            return call(zb_print, {s, 9});
        case 3:
            return call(zb_print, {s, 10, 20});
        default:
            return call(zb_print, {s, 10, 20, 9});
        }
    };
    struct {
        const char *form;
        std::string text;
        int cursor_y, arguments;
    } cases[] = {
        {"at a position, in a colour", std::string("a\0b", 3), 0, 4},
        {"at a position", std::string("\0\0", 2), 0, 3},
        {"at the cursor, two lines", std::string("a\0\nb", 4), 30, 1},
        {"at the cursor in a colour, scrolling twice", std::string("a\0\nb\0", 5), 120, 2},
    };
    for (auto &c : cases) {
        // The same text with each zero byte replaced by 'x', for comparison.
        std::string with_x = c.text;
        for (char &ch : with_x)
            ch = ch ? ch : 'x';
        std::vector<std::string> screens[2];
        int cursors[2];
        int64_t charges[2];
        for (int i = 0; i < 2; i++) {
            // Both runs start from the same striped screen and cursor, so any difference comes
            // from the zero bytes alone.
            for (int y = 0; y < 128; y++)
                memset(t->rows[y], y & 15, 128);
            // The third cursor argument also sets the pen to 7.
            call(zb_cursor, {0, c.cursor_y, 7});
            charges[i] = print(i ? with_x : c.text, c.arguments);
            screens[i] = area(0, 0, 128, 128);
            cursors[i] = m->draw_state.cursor_y;
        }
        EXPECT_EQ(screens[0], screens[1]) << c.form;
        EXPECT_EQ(cursors[0], cursors[1]) << c.form;
        EXPECT_EQ(charges[0], charges[1]) << c.form;
    }
}

TEST_F(GfxTest, PrintWrapsOnlyWhileAStopIsPending)
{
    // 40 characters are wider than the 128-pixel screen.
    std::string text(40, 'a');
    call(zb_print, {text.c_str(), 0, 0});
    EXPECT_EQ(count_nonzero() > 0, true);
    int below = 0;
    for (int x = 0; x < 128; x++)
        below += screen(x, 8) != 0;
    // Without a pending stop, nothing reaches row 8: the text is cut at the edge, not wrapped.
    EXPECT_EQ(below, 0);
    // With a stop pending, the same text continues on the next line.
    m->pending_action = ZORBEL_PENDING_STOP;
    call(zb_print, {text.c_str(), 0, 0});
    for (int x = 0; x < 128; x++)
        below += screen(x, 8) != 0;
    EXPECT_GT(below, 0);
}

TEST_F(GfxTest, ColorCursorCameraResults)
{
    call(zb_color);
    // With no arguments, color returns the previous pen (6 by default) and sets it to 6.
    EXPECT_EQ(result(1), 6 << 16);
    EXPECT_EQ(m->draw_state.pen_colour, 6);
    call(zb_color, {0x1f3});
    // Only the low byte of 0x1f3 is kept.
    EXPECT_EQ(m->draw_state.pen_colour, 0xf3);
    // cursor returns the previous x, y and pen, and its third argument becomes the pen.
    call(zb_cursor, {5, 6, 7});
    EXPECT_EQ(results, 3);
    EXPECT_EQ(result(1), 0);
    EXPECT_EQ(result(3), 0xf3 << 16);
    call(zb_cursor);
    EXPECT_EQ(result(1), 5 << 16);
    EXPECT_EQ(result(2), 6 << 16);
    EXPECT_EQ(result(3), 7 << 16);
    // Called with no arguments, it moved the cursor back to 0.
    EXPECT_EQ(m->draw_state.cursor_x, 0);
    call(zb_camera, {-10, 300});
    call(zb_camera);
    // camera returns the previous offset, which can be negative.
    EXPECT_EQ(result(1), -10 * 65536);
    EXPECT_EQ(result(2), 300 << 16);
    call(zb_camera, {40000, 1.5});
    // 40000 wraps to 16 bits, and 1.5 truncates to 1.
    EXPECT_EQ(m->draw_state.camera_x, 40000 - 65536);
    EXPECT_EQ(m->draw_state.camera_y, 1);
}

TEST_F(GfxTest, ClipClampsAndReturnsThePrevious)
{
    // Arguments are x, y, width and height; the far edge 150 clamps to 128, and the results are
    // the previous clip as x, y, width, height.
    call(zb_clip, {100, 100, 50, 50});
    EXPECT_EQ(results, 4);
    EXPECT_EQ(result(3), 128 << 16);
    const draw_state &d = m->draw_state;
    EXPECT_EQ(d.clip_x0, 100);
    EXPECT_EQ(d.clip_y0, 100);
    EXPECT_EQ(d.clip_x1, 128);
    EXPECT_EQ(d.clip_y1, 128);
    EXPECT_EQ(t->clip_x0, 100);
    // The clip is also written into its register in memory.
    EXPECT_EQ(peek(ZORBEL_REG_CLIP_X1), 128);
    call(zb_camera, {50, 50}); // the camera does not move the clip
    // The right edge is -5 + 10 = 5 and the left clamps to 0; the results are the old clip, whose
    // height was 128 - 100 = 28.
    call(zb_clip, {-5, 2, 10, 300});
    EXPECT_EQ(result(1), 100 << 16);
    EXPECT_EQ(result(4), 28 << 16);
    EXPECT_EQ(d.clip_x0, 0);
    EXPECT_EQ(d.clip_x1, 5);
    EXPECT_EQ(d.clip_y1, 128);
    call(zb_clip, {1, 2, 3}); // fewer than four: the whole screen
    EXPECT_EQ(d.clip_x1 - d.clip_x0, 128);
    EXPECT_EQ(t->clip_y0, 0);
}

TEST_F(GfxTest, PaletteForms)
{
    const draw_state &d = m->draw_state;
    call(zb_pal, {0, 5});
    EXPECT_EQ(result(1), 0x10 << 16);
    // Entry 0 returns its old 0x10, and the new colour 5 keeps that transparency bit.
    EXPECT_EQ(d.draw_palette[0], 0x15); // keeps its transparency bit
    // Colour 17 is taken as 1, only the low nibble of 0x23 is stored, and p 0.5 counts as 0.
    call(zb_pal, {17, 0x23, 0.5});      // p in [0, 1): the draw palette
    EXPECT_EQ(d.draw_palette[1], 3);
    // p = 1 selects the display palette, which stores the whole byte.
    call(zb_pal, {2, 0x8b, 1});
    EXPECT_EQ(result(1), 2 << 16);
    EXPECT_EQ(d.display_palette[2], 0x8b);
    call(zb_pal, {3, 0x7c, -1});
    EXPECT_EQ(d.display_palette[3], 0x0c);
    // A table: the draw palette, or the display with p; 2 a visited entry.
    run("pal({[4]=9, [5]=10, x=3})");
    EXPECT_EQ(d.draw_palette[4], 9);
    EXPECT_EQ(d.draw_palette[5], 10);
    lua_settop(L, 0);
    luaL_dostring(L, "return {[6]=1, [7]=2, [8]=3}");
    // Called by hand so the table and p = 2 stay as built; each of the 3 entries costs charge(2),
    // 12 cycles in all.
    lua_pushnumber(L, 2 << 16);
    int64_t before = lua_get_cpu_cycles();
    zb_pal(L);
    EXPECT_EQ(lua_get_cpu_cycles() - before, 3 * charge(2));
    EXPECT_EQ(d.display_palette[6], 1);
    EXPECT_EQ(d.display_palette[8], 3);
    // Reset: also for one argument that is not a table.
    call(zb_pal, {7});
    EXPECT_EQ(result(1), 0);
    EXPECT_EQ(d.draw_palette[0], 0x10);
    EXPECT_EQ(d.draw_palette[4], 4);
    EXPECT_EQ(d.display_palette[2], 2);
    EXPECT_EQ(d.display_palette[6], 6);
}

TEST_F(GfxTest, TransparencyForms)
{
    const draw_state &d = m->draw_state;
    call(zb_palt);
    // The default mask, read as a 16-bit value, is -32768 (0x8000): bit 15 is colour 0.
    EXPECT_EQ(result(1), -32768 * 65536);
    call(zb_pal, {3, 9});
    // Bit 15 - c stands for colour c, so 0x0101 makes colours 7 and 15 transparent and colour 0
    // opaque; entry 3 keeps its mapping to 9.
    EXPECT_EQ(call(zb_palt, {0x0101}), charge(2));
    EXPECT_EQ(result(1), -32768 * 65536);
    EXPECT_EQ(d.draw_palette[0], 0);
    EXPECT_EQ(d.draw_palette[7], 0x17);
    EXPECT_EQ(d.draw_palette[15], 0x1f);
    EXPECT_EQ(d.draw_palette[3], 9);
    // The single-colour form returns the old state (false) and sets entry 3's 0x10 bit.
    call(zb_palt, {3, true});
    EXPECT_FALSE(lua_toboolean(L, 1));
    EXPECT_EQ(d.draw_palette[3], 0x19);
    call(zb_palt, {3, false});
    EXPECT_TRUE(lua_toboolean(L, 1));
    // palt() returns the mask in force (0x0101) and brings back the default, with only colour 0
    // transparent.
    EXPECT_EQ(call(zb_palt), 0);
    EXPECT_EQ(result(1), 0x0101 << 16);
    EXPECT_EQ(d.draw_palette[0], 0x10);
    EXPECT_EQ(d.draw_palette[7], 7);
}

TEST_F(GfxTest, FillPatternResults)
{
    // A fraction of 0.5 sets the transparent flag; the result is the previous pattern, 0.
    call(zb_fillp, {0x5a5a + 0.5});
    EXPECT_EQ(result(1), 0);
    EXPECT_EQ(m->draw_state.fill_pattern, 0x5a5a | ZORBEL_FILL_TRANSPARENT);
    call(zb_fillp);
    // The pattern comes back as 16.16, with the flag as the 0.5 fraction: 0x5a5a8000.
    EXPECT_EQ(result(1), 0x5a5a8000);
    EXPECT_EQ(m->draw_state.fill_pattern, 0);
    call(zb_fillp, {-1});
    // -1 keeps its low 16 bits, 0xffff.
    EXPECT_EQ(m->draw_state.fill_pattern, 0xffff);
    // A fraction of 0.25 leaves the transparent flag off; the previous pattern 0xffff, with no
    // fraction, reads back as 0xffff0000.
    call(zb_fillp, {0x5a5a + 0.25});
    EXPECT_EQ(result(1), (int32_t)0xffff0000);
    EXPECT_EQ(m->draw_state.fill_pattern, 0x5a5a);
}

TEST_F(GfxTest, MapDisplay)
{
    call(zb_map_display, {2});
    EXPECT_FALSE(lua_toboolean(L, 1));
    EXPECT_EQ(m->draw_target, m->display_pages[0]);
    call(zb_map_display, {0.5});
    EXPECT_TRUE(lua_toboolean(L, 1));
    EXPECT_EQ(m->draw_display, 0);
    // With this machine flag set, the same call reaches higher pages: 9 gives draw_display 7 and
    // targets page 3.
    poke(ZORBEL_REG_MACHINE_FLAGS, 1);
    call(zb_map_display, {9});
    EXPECT_TRUE(lua_toboolean(L, 1));
    EXPECT_EQ(m->draw_display, 7);
    EXPECT_EQ(m->draw_target, m->display_pages[3]);
    call(zb_map_display, {-3});
    EXPECT_EQ(m->draw_target, m->display_pages[0]);
}

// Whole scenes drawn by cart code; the sums pin every pixel.
TEST_F(GfxTest, CompositeScenes)
{
    // The top two sprite rows get a pattern that varies with x and y, so sprites and sspr draw
    // distinct pixels.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 128; x++)
            live->gfx->rows[y][x] = (uint8_t)((x ^ y) * 7 % 16);
    struct {
        const char *code;
        uint32_t hash;
    } scenes[] = {
        {"cls(1) rectfill(10,10,50,40,0x2c) fillp(0x5a5a) circfill(64,64,20,0x8e) fillp() "
         "line(0,127,127,0,7) rect(5,5,122,122,9) circ(64,64,30,10) pset(1,1,11)",
         2842279004u},
        {"cls() camera(8,-8) for i=0,15 do spr(i,i*9,0) spr(i+16,i*9,20,1,1,true,true) end "
         "pal(3,12) palt(0,false) sspr(0,0,32,16,0,40,64,48) camera() clip(4,4,100,100) "
         "mset(1,1,5) mset(2,1,7) map(0,0,0,90,4,3)",
         462187053u},
        {"cls(2) color(9) for i=1,12 do print(\"line \"..i) end print(\"\\x80\\x81 wide\",7) "
         "cursor(60,60) print(123.5,8) print(true,100,100,14) tline(0,0,127,127,0,0,0.25,0.125)",
         2207495877u},
    };
    // Scenes run in order on one state, so anything cls does not reset, such as palettes set by an
    // earlier scene, carries into the next, and the order is part of each sum.
    for (auto &s : scenes) {
        run(s.code);
        EXPECT_EQ(screen_hash(), s.hash) << s.code;
    }
}
