// Drawing primitives on the machine's draw target: the pixel write rule, fill
// patterns, lines with clipping, circles, text, display pages, dimming and
// image conversion.
#include <algorithm>
#include <cstdlib>

#include "test_draw_support.h"
#include "vemo_video.h"
#include "zorbel_draw.h"
#include "zorbel_memmap.h"

using rows = std::vector<std::string>;

TEST_F(DrawTest, PixelWriteRuleUnderTheMasks)
{
    // Each case gives the masks register, the pixel already there, the colour drawn and the stored
    // result. Going by the cases, the high nibble of the masks filters the colour, the low nibble
    // picks which bits change, and only a low nibble is stored: for masks 0xf3 over 0xc with
    // colour 5, 5 & 3 = 1 joins 0xc & ~3 = 0xc, giving 0xd.
    struct {
        int masks, old, colour, expect;
    } cases[] = {
        {0xff, 3, 12, 12},       {0x0f, 3, 12, 0},    // read mask 0 stores 0
        {0xf0, 3, 12, 3},        {0xf0, 0x17, 12, 7}, // write mask 0 keeps the low nibble
        {0x3f, 0, 15, 3},        {0xf3, 0xc, 5, 0xd}, // partial masks
        {0xff, 0x95, 0x2c, 0xc},
    };
    for (auto &c : cases) {
        poke(ZORBEL_REG_MASKS, c.masks);
        // The old value goes straight into the row, so it does not pass through the masks itself.
        t->rows[4][4] = (uint8_t)c.old;
        putpixel(t, 4, 4, c.colour, 0);
        EXPECT_EQ(screen(4, 4), c.expect) << std::hex << c.masks << " " << c.old << " " << c.colour;
        // A span goes through the same rule.
        t->rows[5][4] = (uint8_t)c.old;
        // A one-pixel span from column 4 to 4 with pattern 0, so only the primary colour is used.
        draw_hline(t, 4, 4, 5, c.colour, 0);
        EXPECT_EQ(screen(4, 5), c.expect);
    }
}

TEST_F(DrawTest, FillPatternPicksColoursAndTransparency)
{
    // 0x5a5a: rows 0101 1010 0101 1010 from the top, bit 1 takes the high nibble.
    memset(t->pixels, 9, 128 * 128);
    // The pattern is 4 by 4 and follows the target's rows and columns, so each 8-pixel row shows
    // its 4-bit pattern row twice.
    for (int y = 0; y < 4; y++)
        draw_hline(t, 0, 7, y, 0x2c, 0x5a5a);
    EXPECT_EQ(area(0, 0, 8, 4), (rows{"c2c2c2c2", "2c2c2c2c", "c2c2c2c2", "2c2c2c2c"}));
    // The same pattern pixel by pixel with the transparency flag: pixels whose bit is 1 keep the 9
    // instead of taking the high nibble.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++)
            putpixel(t, x, y + 4, 0x2c, 0x5a5a | ZORBEL_FILL_TRANSPARENT);
    EXPECT_EQ(area(0, 4, 8, 8), (rows{"c9c9c9c9", "9c9c9c9c", "c9c9c9c9", "9c9c9c9c"}));
    // Anchored to the target: a span starting at an odd column keeps the phase.
    draw_hline(t, 7, 3, 8, 0x2c, 0x5a5a | ZORBEL_FILL_TRANSPARENT);
    // The span is given right to left, 7 to 3, and row 8 uses pattern row 0 (0101): column 3 has
    // bit 1 and stays 9, column 4 has bit 0 and takes c, and columns 0 to 2 lie outside the span.
    EXPECT_EQ(area(0, 8, 8, 9), (rows{"9999c9c9"}));
    // Bits above 16 are ignored; pattern 0 draws the primary colour only.
    draw_hline(t, 0, 7, 9, 0x2c, 0x7fe00000);
    // All low 16 bits of 0x7fe00000 are clear, so every pixel takes the primary nibble c.
    EXPECT_EQ(area(0, 9, 8, 10), (rows{"cccccccc"}));
    // The masks apply to pattern pixels too.
    poke(ZORBEL_REG_MASKS, 0xf3);
    draw_hline(t, 0, 3, 10, 0x2c, 0x5a5a);
    // Row 10 uses pattern row 2 (0101) over the 9 background: column 0 writes c & 3 = 0 into 9 &
    // ~3 = 8, column 1 writes 2 & 3 = 2 into 8, giving 0xa.
    EXPECT_EQ(area(0, 10, 4, 11), (rows{"8a8a"}));
}

TEST_F(DrawTest, SpansAreCutToTheClip)
{
    // The clip is half open, columns 2 to 5 and row 1 only, so rows 0 and 3 draw nothing and the
    // span from -5 to 200 is cut to columns 2 to 5.
    vemo_set_clip(t, 2, 1, 6, 3);
    draw_hline(t, -5, 200, 1, 7, 0);
    draw_hline(t, 0, 10, 0, 7, 0);
    draw_hline(t, 0, 10, 3, 7, 0);
    EXPECT_EQ(area(0, 0, 8, 4), (rows{"........", "..7777..", "........", "........"}));
}

TEST_F(DrawTest, LinesWalkFromTheUpperEnd)
{
    // In these cases the return value is the larger of the x and y distances, so a single point
    // returns 0, and swapping the two ends draws the same pixels.
    struct {
        int x0, y0, x1, y1, r;
        rows expect;
    } cases[] = {
        {0, 0, 3, 1, 3, {"77..", "..77", "....", "...."}},
        {3, 1, 0, 0, 3, {"77..", "..77", "....", "...."}},
        {1, 1, 1, 1, 0, {"....", ".7..", "....", "...."}},
        {3, 0, 0, 3, 3, {"...7", "..7.", ".7..", "7..."}},
        {0, 3, 3, 0, 3, {"...7", "..7.", ".7..", "7..."}},
        {0, 0, 1, 3, 3, {"7...", "7...", ".7..", ".7.."}},
        {2, 2, 0, 2, 2, {"....", "....", "777.", "...."}},
    };
    for (auto &c : cases) {
        vemo_clear_bitmap(t);
        // The target is cleared before each case, so each picture holds only its own line.
        EXPECT_EQ(draw_line(t, c.x0, c.y0, c.x1, c.y1, 7), c.r);
        EXPECT_EQ(area(0, 0, 4, 4), c.expect) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

TEST_F(DrawTest, ClippedLinesReturnTheTrimmedLength)
{
    // Only return values are checked here: a line that misses the clip returns 0 and one wholly
    // inside returns its full step count.
    struct {
        int cx0, cy0, cx1, cy1;
        int x0, y0, x1, y1, r;
    } cases[] = {
        {0, 0, 128, 128, 0, -10, 0, 20, 21},      // lead skip 10, walk from step 9
        {0, 0, 128, 128, -10, 5, 200, 5, 129},    // and a trail skip of 73
        {10, 10, 20, 20, 0, 0, 5, 30, 0},         // both ends left of the clip
        {10, 10, 20, 20, 0, 0, 30, 5, 0},         // wholly above
        {0, 0, 128, 128, 10, 10, 100, 100, 90},   // inside: n
        {0, 0, 128, 128, -40000, 5, 5, 5, 40005}, // a far end: its distance wraps in 16 bits
    };
    for (auto &c : cases) {
        vemo_set_clip(t, c.cx0, c.cy0, c.cx1, c.cy1);
        EXPECT_EQ(draw_line(t, c.x0, c.y0, c.x1, c.y1, 7), c.r)
            << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
    // The line that returned 0 must also leave the target untouched.
    vemo_set_clip(t, 10, 10, 20, 20);
    vemo_clear_bitmap(t);
    draw_line(t, 0, 0, 5, 30, 7);
    EXPECT_EQ(count_nonzero(), 0);
}

// Every pixel of a clipped line is one the unclipped line sets, and every
// pixel of the unclipped line inside the clip is set.
TEST_F(DrawTest, ClippingKeepsEveryOnScreenPixelOfTheWholeLine)
{
    // A fixed seed makes every run draw the same 1500 lines.
    srand(12345);
    vemo_bitmap *full = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    // The reference: the same line on a bitmap big enough to hold it all.
    vemo_bitmap *big = vemo_create_bitmap(512, 512, 8);
    int lines = 0;
    for (int i = 0; i < 1500; i++) {
        int cx0 = rand() % 100, cy0 = rand() % 100;
        // cx1 ranges from cx0 + 1 to 128 (likewise cy1), so each clip holds at least one pixel and
        // stays on the screen.
        int cx1 = cx0 + 1 + rand() % (128 - cx0), cy1 = cy0 + 1 + rand() % (128 - cy0);
        // End points run from -36 to 163, so many lines start or end off the screen.
        int x0 = rand() % 200 - 36, y0 = rand() % 200 - 36;
        int x1 = rand() % 200 - 36, y1 = rand() % 200 - 36;
        // For i = 4, 12, 20 and so on, x1 lands within 2 of x0, a steep line; for i = 0, 8, 16, y1
        // lands within 2 of y0, a shallow one.
        if (i % 4 == 0) // steep and shallow lines from far outside
            (i % 8 ? x1 : y1) = (i % 8 ? x0 : y0) + rand() % 5 - 2;
        vemo_clear_bitmap(big);
        // Shifting by 200 puts every end between 164 and 363, inside the 512-pixel reference, so
        // its line is drawn whole.
        draw_line(big, x0 + 200, y0 + 200, x1 + 200, y1 + 200, 7);
        vemo_clear_bitmap(full);
        vemo_set_clip(full, cx0, cy0, cx1, cy1);
        draw_line(full, x0, y0, x1, y1, 7);
        bool same = true;
        for (int y = 0; y < 128 && same; y++)
            for (int x = 0; x < 128 && same; x++) {
                bool inside = x >= cx0 && x < cx1 && y >= cy0 && y < cy1;
                // Outside the clip a pixel must stay 0; inside it must equal the reference pixel
                // at the shifted position.
                int want = inside ? big->rows[y + 200][x + 200] : 0;
                same = full->rows[y][x] == want;
            }
        EXPECT_TRUE(same) << "line " << x0 << "," << y0 << " " << x1 << "," << y1 << " clip " << cx0
                          << "," << cy0 << " " << cx1 << "," << cy1;
        lines += same;
        // Stopping at the first mismatch reports one line rather than many; lines then falls short
        // of 1500, so the final check fails as well.
        if (!same)
            break;
    }
    vemo_destroy_bitmap(big);
    vemo_destroy_bitmap(full);
    EXPECT_EQ(lines, 1500);
}

TEST_F(DrawTest, LinesUseTheFillPattern)
{
    // draw_line takes no pattern argument and reads it from the machine's draw state.
    m->draw_state.fill_pattern = 0x5a5a | ZORBEL_FILL_TRANSPARENT;
    draw_line(t, 0, 0, 7, 0, 0x2c);
    EXPECT_EQ(area(0, 0, 8, 1), (rows{"c.c.c.c."}));
}

TEST_F(DrawTest, CirclesOfSmallRadii)
{
    // Radius 0 sets only the centre, a negative radius draws nothing, and a filled radius 1 is its
    // outline plus the centre.
    struct {
        int r;
        bool fill;
        rows expect;
    } cases[] = {
        {0, false, {".....", ".....", "..8..", ".....", "....."}},
        {0, true, {".....", ".....", "..8..", ".....", "....."}},
        {1, false, {".....", "..8..", ".8.8.", "..8..", "....."}},
        {1, true, {".....", "..8..", ".888.", "..8..", "....."}},
        {2, false, {".888.", "8...8", "8...8", "8...8", ".888."}},
        {2, true, {".888.", "88888", "88888", "88888", ".888."}},
        {-1, false, {".....", ".....", ".....", ".....", "....."}},
        {-1, true, {".....", ".....", ".....", ".....", "....."}},
    };
    for (auto &c : cases) {
        vemo_clear_bitmap(t);
        if (c.fill)
            draw_fillcircle(t, 12, 12, c.r, 8);
        else
            draw_circle(t, 12, 12, c.r, 8);
        EXPECT_EQ(area(10, 10, 15, 15), c.expect) << "r " << c.r << " fill " << c.fill;
        int ink = 0;
        for (auto &row : c.expect)
            ink += (int)std::count(row.begin(), row.end(), '8');
        // Counting over the whole target, not just the window, shows that nothing was drawn
        // outside the 5 by 5 area.
        EXPECT_EQ(count_nonzero(), ink);
    }
}

TEST_F(DrawTest, FilledCircleWithPatternAndClip)
{
    memset(t->pixels, 1, 128 * 128);
    // With all 16 bits set and transparency on, every pixel takes the transparent side.
    m->draw_state.fill_pattern = 0xffff | ZORBEL_FILL_TRANSPARENT;
    draw_fillcircle(t, 64, 64, 10, 8);
    EXPECT_EQ(screen(64, 64), 1); // every pattern bit set: nothing drawn
    m->draw_state.fill_pattern = 0x5a5a;
    // Centred on the corner, three quarters of the disc fall off the target; the visible quarter
    // uses the pattern without transparency, so both nibbles of 0x2c appear over the 1 background.
    draw_fillcircle(t, 0, 0, 3, 0x2c);
    EXPECT_EQ(area(0, 0, 5, 5), (rows{"c2c21", "2c2c1", "c2c11", "2c111", "11111"}));
}

// The whole text, by its length.
static int draw_text(vemo_bitmap *t, const std::string &text, vemo_pod *font, int x, int y,
                     int flags, int colour)
{
    // The length comes from the std::string, so the text may hold any byte, such as 0x80.
    return zorbel_draw_text_ex(t, text.data(), text.size(), font, x, y, flags, colour);
}

TEST_F(DrawTest, TextGlyphsAdvanceAndWrap)
{
    vemo_pod *font = load_console_font_source();
    ASSERT_NE(font, nullptr);
    // '|' (a small font glyph) and glyph 128 (a wide one) from the font source.
    auto *bar = (vemo_bitmap *)cpod_get_item(font, '|', VEMO_ITEM_BITMAP);
    ASSERT_EQ(bar->w, 3);
    // The returned value is the pen's y after the text, unchanged when no line feed or wrap
    // occurs.
    int y = draw_text(t, "||", font, 10, 20, 0, 0x1c);
    EXPECT_EQ(y, 20);
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 8; i++) {
            // The first bar fills columns 0 to 2 and the second starts at column 4, so a small
            // glyph advances 4 and columns 3 and 7 stay blank.
            int g = i < 3 ? bar->rows[j][i] : i >= 4 && i < 7 ? bar->rows[j][i - 4] : 0;
            ASSERT_EQ(screen(10 + i, 20 + j), g ? 0xc : 0) << i << "," << j; // low nibble only
        }
    // A line feed starts a new line 6 rows down at the starting x.
    EXPECT_EQ(draw_text(t, "a\nb\n", font, 40, 0, 0, 7), 12);
    // Wrap: the pen passes clip right - 4 after the sixth small glyph in 24.
    vemo_set_clip(t, 0, 0, 24, 128);
    // With the wrap flag six glyphs move the pen down one line, to 50 + 6; five do not, and
    // without the flag six stay on row 50.
    EXPECT_EQ(draw_text(t, "aaaaaa", font, 0, 50, ZORBEL_TEXT_WRAP, 7), 56);
    EXPECT_EQ(draw_text(t, "aaaaa", font, 0, 50, ZORBEL_TEXT_WRAP, 7), 50);
    EXPECT_EQ(draw_text(t, "aaaaaa", font, 0, 50, 0, 7), 50);
    // Wide glyphs advance 8.
    vemo_reset_clip(t);
    vemo_clear_bitmap(t);
    // Glyph 128 is 7 wide; if the second one starts at column 8, its ink ends between columns 8
    // and 14.
    draw_text(t, "\x80\x80", font, 0, 100, 0, 7);
    int last = -1;
    for (int x = 0; x < 128; x++)
        for (int j = 100; j < 105; j++)
            if (screen(x, j))
                last = x;
    EXPECT_GE(last, 8);
    EXPECT_LT(last, 15);
    // Text ignores the fill pattern and obeys the masks.
    vemo_clear_bitmap(t);
    m->draw_state.fill_pattern = 0xffff | ZORBEL_FILL_TRANSPARENT;
    // Read mask 3 turns colour 0xf into 3, and the all-transparent pattern, which would draw
    // nothing, has no effect on text.
    poke(ZORBEL_REG_MASKS, 0x3f);
    draw_text(t, "|", font, 0, 0, 0, 0xf);
    EXPECT_EQ(screen(1, 0), bar->rows[0][1] ? 3 : 0);
    vemo_destroy_pod(font);
}

TEST_F(DrawTest, MissingGlyphIsSkipped)
{
    vemo_pod *font = load_console_font_source();
    ASSERT_NE(font, nullptr);
    // With 'b' removed, the third glyph is expected at column 4, straight after the first, so the
    // missing glyph takes no advance.
    cpod_delete_item(font, 'b');
    draw_text(t, "|b|", font, 0, 0, 0, 7);
    auto *bar = (vemo_bitmap *)cpod_get_item(font, '|', VEMO_ITEM_BITMAP);
    for (int j = 0; j < 5; j++)
        EXPECT_EQ(screen(4 + 1, j), bar->rows[j][1] ? 7 : 0);
    vemo_destroy_pod(font);
}

TEST_F(DrawTest, DisplayPages)
{
    // Each number is stored as given, while in these cases the page is that number held between 0
    // and 3: 7 gives page 3, -5 gives page 0.
    struct {
        int n, page;
    } cases[] = {{7, 3}, {2, 2}, {-5, 0}, {0, 0}};
    for (auto &c : cases) {
        set_draw_display(c.n);
        EXPECT_EQ(m->draw_display, c.n);
        EXPECT_EQ(m->draw_target, m->display_pages[c.page]) << c.n;
    }
    m->draw_display = 9;
    m->draw_target = nullptr;
    // The page is chosen from the stored number, here 9, in the same way as by set_draw_display.
    fetch_draw_display();
    EXPECT_EQ(m->draw_target, m->display_pages[3]);
    // Without a loaded cart only the number is kept.
    vemo_zorbel_cart *cart = pitem[0].cart;
    // With the cart slot empty, set_draw_display keeps the number but leaves the target on page 3
    // from before.
    pitem[0].cart = nullptr;
    set_draw_display(1);
    EXPECT_EQ(m->draw_display, 1);
    EXPECT_EQ(m->draw_target, m->display_pages[3]);
    // The cart pointer and the target go back to their values from before the test.
    pitem[0].cart = cart;
    m->draw_target = t;
}

TEST_F(DrawTest, NumberOfDisplaysFollowsTheBackPage)
{
    // get_number_of_displays reads the back page, so it is swapped for each case and restored at
    // the end.
    vemo_bitmap *saved = vemo_back_page;
    // In these cases the count is the number of whole 128 by 128 pages, at most 4: 512x256 gives 4
    // rather than 8, and 144x136 gives 1.
    struct {
        int w, h, n;
    } cases[] = {{128, 128, 1}, {256, 128, 2}, {256, 256, 4}, {512, 256, 4}, {144, 136, 1}};
    for (auto &c : cases) {
        vemo_back_page = vemo_create_bitmap(c.w, c.h, 8);
        EXPECT_EQ(get_number_of_displays(), c.n) << c.w << "x" << c.h;
        vemo_destroy_bitmap(vemo_back_page);
    }
    vemo_back_page = saved;
}

TEST_F(DrawTest, Dimming)
{
    struct {
        int fill, mode, expect;
    } cases[] = {{7, 1, 1}, {0, 1, 0}, {7, 0, 5}, {2, 0, 1}, {10, 2, 5}};
    for (auto &c : cases) {
        memset(t->pixels, c.fill, 128 * 128);
        // The corners come as (20,30) and (10,40) with x reversed; both corners change and (21,40)
        // and (15,41) do not, so the rectangle is inclusive whatever the order.
        draw_tinted_rect_adaptive(t, 20, 30, 10, 40, c.mode);
        EXPECT_EQ(screen(10, 30), c.expect) << c.fill << " mode " << c.mode;
        EXPECT_EQ(screen(20, 40), c.expect);
        EXPECT_EQ(screen(21, 40), c.fill);
        EXPECT_EQ(screen(15, 41), c.fill);
    }
    // Half bright, half dark: the threshold falls between them.
    memset(t->pixels, 0, 128 * 128);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            t->rows[y][x] = x < 5 ? 7 : 6; // ranks 15 and 11
    draw_tinted_rect_adaptive(t, 0, 0, 9, 9, 1);
    EXPECT_EQ(screen(0, 0), 1);
    EXPECT_EQ(screen(9, 0), 0);
}

TEST_F(DrawTest, ImageConversion)
{
    vemo_rgb_palette pal;
    ASSERT_TRUE(load_palette_source(&pal));
    vemo_bitmap *b8 = vemo_create_bitmap(4, 2, 8);
    vemo_bitmap *b32 = vemo_create_bitmap(4, 2, 32);
    vemo_bitmap *back = vemo_create_bitmap(4, 2, 8);
    const uint8_t colours[8] = {0, 1, 7, 15, 128, 135, 143, 8};
    memcpy(b8->pixels, colours, 8);
    zorbel_convert_bitmap(b8, b32, &pal);
    auto word = [&](int i) { return ((uint32_t *)(void *)b32->pixels)[i]; };
    // Index 0 becomes a word with alpha 0; the others get alpha 0xff and their palette colour
    // packed r, g, b from high to low.
    EXPECT_EQ(word(0) >> 24, 0u);
    for (int i = 1; i < 8; i++) {
        const vemo_rgb &c = pal.colour[colours[i]];
        EXPECT_EQ(word(i), 0xff000000u | c.r << 16 | c.g << 8 | c.b) << i;
    }
    // Going back from 32 bits finds each colour's palette entry, restoring the original indices, 0
    // included.
    zorbel_convert_bitmap(b32, back, &pal);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(back->pixels[i], colours[i]) << i;
    // A near colour goes to its nearest entry; sizes must match.
    ((uint32_t *)(void *)b32->pixels)[0] = 0xff000000u | (uint32_t)(pal.colour[9].r ^ 1) << 16 |
                                           (uint32_t)pal.colour[9].g << 8 | pal.colour[9].b;
    // Flipping the lowest red bit of entry 9's colour still leaves entry 9 as the nearest match.
    zorbel_convert_bitmap(b32, back, &pal);
    EXPECT_EQ(back->pixels[0], 9);
    vemo_bitmap *other = vemo_create_bitmap(2, 4, 8);
    memset(other->pixels, 5, 8);
    // other is 2 by 4 and b8 is 4 by 2, so other's 5s must stay untouched.
    zorbel_convert_bitmap(b8, other, &pal);
    EXPECT_EQ(other->pixels[0], 5);
    // Between two 8-bit bitmaps of the same size the indices are copied unchanged.
    zorbel_convert_bitmap(b8, back, &pal);
    EXPECT_EQ(memcmp(back->pixels, b8->pixels, 8), 0);
    for (auto b : {b8, b32, back, other})
        vemo_destroy_bitmap(b);
}

TEST_F(DrawTest, PlainColourVariants)
{
    vemo_bitmap *b = vemo_create_bitmap(8, 8, 8);
    vemo_clear_bitmap(b);
    // Masks 0 would store 0 under the usual rule and the all-transparent pattern would draw
    // nothing, so any ink here comes from the plain variants.
    poke(ZORBEL_REG_MASKS, 0); // the plain variants ignore the masks
    m->draw_state.fill_pattern = 0xffff | ZORBEL_FILL_TRANSPARENT;
    // The even variant with radius 0 covers the 2 by 2 block from (3,3) to (4,4).
    draw_fillcircle_even(b, 3, 3, 0, 5);
    EXPECT_EQ(picture8(b), (rows{"........", "........", "........", "...55...", "...55...",
                                 "........", "........", "........"}));
    vemo_clear_bitmap(b);
    draw_fillcircle_even(b, 3, 3, 1, 5);
    EXPECT_EQ(picture8(b), (rows{"........", "........", "...55...", "..5555..", "..5555..",
                                 "...55...", "........", "........"}));
    vemo_clear_bitmap(b);
    // The map variants store the whole byte, so 0x25 and 0x26 show as '#', and the line from -3 to
    // 20 is cut to the bitmap's 8 columns.
    draw_fillcircle_map(b, 3, 3, 1, 0x25);
    draw_circle_map(b, 3, 3, 2, 0x26);
    draw_line_map(b, -3, 7, 20, 7, 4);
    EXPECT_EQ(picture8(b), (rows{"........", "..###...", ".#.#.#..", ".#####..", ".#.#.#..",
                                 "..###...", "........", "44444444"}));
    EXPECT_EQ(b->rows[3][3], 0x25);
    EXPECT_EQ(b->rows[1][3], 0x26);
    const int table[16] = {3, 0x12, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Each pixel takes the table entry chosen by its low nibble: 0 becomes 3, while 4, 0x25 and
    // 0x26 pick entries holding 0.
    remap_bmp_palette(b, table);
    EXPECT_EQ(b->rows[0][0], 3);
    EXPECT_EQ(b->rows[3][3], 0); // 0x25: entry 5
    EXPECT_EQ(b->rows[1][3], 0); // 0x26: entry 6
    EXPECT_EQ(b->rows[7][0], 0); // 4
    vemo_destroy_bitmap(b);
}
