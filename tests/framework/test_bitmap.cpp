/*
 * Checks bitmap creation, clipping and the drawing primitives against expected pixels, with most
 * results compared as a Picture, one string per row. BitmapPrimitives gives its tests an 8 x 8
 * one-byte bitmap clipped to the square from 2 to 5, so the same expectations show each edge of
 * the clip; the other tests build their own bitmaps. Clip rectangles are half-open:
 * vemo_set_clip(b, x0, y0, x1, y1) allows columns x0 to x1 - 1 and rows y0 to y1 - 1.
 */
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_bitmap_util.h"
#include "vemo_bitmap.h"

using Picture = std::vector<std::string>;

namespace
{

class BitmapPrimitives : public BitmapTest
{
  protected:
    void SetUp() override
    {
        BitmapTest::SetUp();
        b = vemo_create_bitmap(8, 8, 8);
        ASSERT_NE(b, nullptr);
        // clip columns 2..5 and rows 2..5
        vemo_set_clip(b, 2, 2, 6, 6);
    }
    void TearDown() override
    {
        vemo_destroy_bitmap(b);
        BitmapTest::TearDown();
    }
    vemo_bitmap *b = nullptr;
};

// The expected picture when nothing is drawn.
const Picture blank8 = {"........", "........", "........", "........",
                        "........", "........", "........", "........"};

} // namespace

TEST_F(BitmapTest, CreateRefusesBadSizes)
{
    struct Case {
        int w, h, bpp;
    } cases[] = {
        {0, 5, 8},       {5, -1, 8},          {-3, -3, 8},        {5, 5, 0},
        {5, 5, 7},       {5, 5, -32},         {70000, 70000, 32}, {INT_MAX, INT_MAX, 32},
        {1, INT_MAX, 8}, {0x20000000, 1, 32}, {32768, 32769, 8},
    };
    // Refused: a zero or negative side, a depth of 0, 7 or below zero, and sizes whose byte count
    // is too large, such as 0x20000000 x 1 at four bytes (2^31 bytes) and 32768 x 32769 at one
    // byte (2^30 + 32768 bytes).
    for (const Case &c : cases) {
        EXPECT_EQ(vemo_create_bitmap(c.w, c.h, c.bpp), nullptr)
            << c.w << "x" << c.h << "x" << c.bpp;
    }
}

TEST_F(BitmapTest, NewBitmapIsBlankWithFullClipAndRowTable)
{
    for (int bpp : {8, 32}) {
        // vemo_items_created goes up by one on creation and back down on destruction.
        int before = vemo_items_created;
        vemo_bitmap *b = vemo_create_bitmap(5, 3, bpp);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(vemo_items_created, before + 1);
        EXPECT_EQ(b->w, 5);
        EXPECT_EQ(b->h, 3);
        EXPECT_EQ(b->bpp, bpp);
        EXPECT_EQ(b->extra, 0);
        EXPECT_EQ(b->clip_x0, 0);
        EXPECT_EQ(b->clip_x1, 5);
        EXPECT_EQ(b->clip_y0, 0);
        EXPECT_EQ(b->clip_y1, 3);
        // Rows lie end to end with no padding: row y starts y * w * bpp / 8 bytes in, 40 bytes for
        // row 2 at 5 wide and 32 bits.
        for (int y = 0; y < 3; y++)
            EXPECT_EQ(b->rows[y], b->pixels + y * 5 * bpp / 8);
        for (int i = 0; i < 5 * 3 * bpp / 8; i++)
            ASSERT_EQ(b->pixels[i], 0);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                EXPECT_EQ(vemo_getpixel(b, x, y), 0u);
        EXPECT_EQ(vemo_destroy_bitmap(b), 0);
        EXPECT_EQ(vemo_items_created, before);
    }
    // Destroying null is allowed and returns 0.
    EXPECT_EQ(vemo_destroy_bitmap(nullptr), 0);
}

TEST_F(BitmapTest, SetClipClampsToTheBitmapAndKeepsInvertedRectangles)
{
    vemo_bitmap *b = vemo_create_bitmap(128, 128, 8);
    struct Case {
        int x0, y0, x1, y1;
        int cx0, cx1, cy0, cy1;
    } cases[] = {
        {-5, -5, 1000, 1000, 0, 128, 0, 128},
        {10, 20, 30, 40, 10, 30, 20, 40},
        {50, 50, 40, 40, 50, 40, 50, 40},
        {200, 0, 300, -4, 200, 128, 0, -4},
    };
    // Only x0 and y0 are raised to 0 and only x1 and y1 lowered to the size; the corners are not
    // swapped, so 50,50 to 40,40 stays inverted and 200,0 to 300,-4 keeps x0 200 and y1 -4, an
    // empty clip.
    for (const Case &c : cases) {
        vemo_set_clip(b, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(b->clip_x0, c.cx0);
        EXPECT_EQ(b->clip_x1, c.cx1);
        EXPECT_EQ(b->clip_y0, c.cy0);
        EXPECT_EQ(b->clip_y1, c.cy1);
    }
    // An inverted rectangle clips everything away.
    vemo_set_clip(b, 50, 50, 40, 40);
    vemo_rectfill(b, 0, 0, 127, 127, 1);
    vemo_line(b, 0, 0, 127, 127, 1);
    vemo_line(b, 0, 127, 127, 0, 1);
    vemo_rect(b, 0, 0, 127, 127, 1);
    vemo_putpixel(b, 45, 45, 1);
    for (int i = 0; i < 128 * 128; i++)
        ASSERT_EQ(b->pixels[i], 0) << i;

    // save_clip keeps one clip that restore_clip brings back after reset_clip opened it to the
    // whole bitmap.
    vemo_set_clip(b, 1, 2, 3, 4);
    vemo_save_clip(b);
    vemo_reset_clip(b);
    EXPECT_EQ(b->clip_x1, 128);
    vemo_restore_clip(b);
    EXPECT_EQ(b->clip_x0, 1);
    EXPECT_EQ(b->clip_y0, 2);
    EXPECT_EQ(b->clip_x1, 3);
    EXPECT_EQ(b->clip_y1, 4);
    vemo_destroy_bitmap(b);
}

TEST_F(BitmapPrimitives, PixelsOnlyInsideTheClip)
{
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {
        {2, 2, true},  {5, 5, true},  {1, 3, false},  {6, 3, false},
        {3, 1, false}, {3, 6, false}, {-1, 0, false}, {100, 100, false},
    };
    for (const Case &c : cases) {
        // Colour 0x107 is stored as its low byte, 7, at 8 bits a pixel.
        vemo_putpixel(b, c.x, c.y, 0x107);
        // The bitmap is read directly only inside its bounds; outside them drawn is false.
        bool drawn = c.x >= 0 && c.x < 8 && c.y >= 0 && c.y < 8 && b->rows[c.y][c.x] == 7;
        EXPECT_EQ(drawn, c.inside) << c.x << "," << c.y;
        EXPECT_EQ(vemo_getpixel(b, c.x, c.y), c.inside ? 7u : 0u);
    }
    // A null bitmap is ignored by put_pixel and reads as 0.
    vemo_put_pixel(nullptr, 1, 1, 1);
    EXPECT_EQ(vemo_getpixel(nullptr, 1, 1), 0u);

    // A pixel outside the clip reads as 0 even when it is set.
    b->rows[0][0] = 9;
    EXPECT_EQ(vemo_getpixel(b, 0, 0), 0u);

    vemo_bitmap *wide = vemo_create_bitmap(4, 4, 32);
    // At 32 bits the whole word, top bit included, comes back.
    vemo_putpixel(wide, 1, 2, (int32_t)0x80ff1020);
    EXPECT_EQ(vemo_getpixel(wide, 1, 2), 0x80ff1020u);
    vemo_destroy_bitmap(wide);

    // Depths other than 8 and 32 can be stored but are not drawn.
    vemo_bitmap *odd = vemo_create_bitmap(4, 4, 16);
    ASSERT_NE(odd, nullptr);
    vemo_putpixel(odd, 1, 1, 0x1234);
    vemo_rectfill(odd, 0, 0, 3, 3, 0x1234);
    EXPECT_EQ(vemo_getpixel(odd, 1, 1), 0u);
    // 4 x 4 pixels of two bytes: 32 bytes, all still zero.
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(odd->pixels[i], 0);
    vemo_destroy_bitmap(odd);
}

TEST_F(BitmapPrimitives, RectfillClipsAtEveryEdgeInEitherCornerOrder)
{
    // From -3,-3 to 2,2 only pixel 2,2 falls inside the clip; 7,1 to 0,3 loses row 1 to the top
    // edge and columns 0, 1, 6 and 7 to the sides.
    struct Case {
        int x0, y0, x1, y1;
        Picture expected;
    } cases[] = {
        {3,
         3,
         4,
         4,
         {"........", "........", "........", "...11...", "...11...", "........", "........",
          "........"}},
        {0,
         0,
         7,
         7,
         {"........", "........", "..1111..", "..1111..", "..1111..", "..1111..", "........",
          "........"}},
        {4,
         4,
         10,
         10, // right and bottom
         {"........", "........", "........", "........", "....11..", "....11..", "........",
          "........"}},
        {-3,
         -3,
         2,
         2, // left and top
         {"........", "........", "..1.....", "........", "........", "........", "........",
          "........"}},
        {7,
         1,
         0,
         3,
         {"........", "........", "..1111..", "..1111..", "........", "........", "........",
          "........"}},
        {6, 0, 7, 7, blank8}, // wholly right of the clip
        {0, 6, 7, 9, blank8}, // wholly below
        {0, 0, 1, 7, blank8}, // wholly left
        {0, 0, 7, 1, blank8}, // wholly above
    };
    // Each rectangle is given by all four pairs of opposite corners, so the result must not depend
    // on which corner comes first.
    for (const Case &c : cases) {
        int corners[4][4] = {{c.x0, c.y0, c.x1, c.y1},
                             {c.x1, c.y1, c.x0, c.y0},
                             {c.x1, c.y0, c.x0, c.y1},
                             {c.x0, c.y1, c.x1, c.y0}};
        for (auto &k : corners) {
            vemo_clear_bitmap(b);
            // 0x301 draws as 1, its low byte.
            vemo_rectfill(b, k[0], k[1], k[2], k[3], 0x301);
            EXPECT_EQ(picture(b), c.expected)
                << k[0] << "," << k[1] << " - " << k[2] << "," << k[3];
        }
    }
}

TEST_F(BitmapPrimitives, RectOutlineAndSpansAreClipped)
{
    // An outline from 1,1 to 4,4 loses its left and top sides to the clip: what is left is column
    // 4 in rows 2 to 4 and row 4 in columns 2 to 4.
    struct Case {
        const char *what;
        int x0, y0, x1, y1;
        Picture expected;
    } cases[] = {
        {"rect",
         1,
         1,
         4,
         4,
         {"........", "........", "....1...", "....1...", "..111...", "........", "........",
          "........"}},
        {"rect",
         5,
         5,
         2,
         2,
         {"........", "........", "..1111..", "..1..1..", "..1..1..", "..1111..", "........",
          "........"}},
        {"rect",
         3,
         0,
         3,
         7, // a degenerate rectangle is a clipped column
         {"........", "........", "...1....", "...1....", "...1....", "...1....", "........",
          "........"}},
        {"hline",
         0,
         3,
         7,
         3,
         {"........", "........", "........", "..1111..", "........", "........", "........",
          "........"}},
        {"hline",
         5,
         2,
         -5,
         2,
         {"........", "........", "..1111..", "........", "........", "........", "........",
          "........"}},
        {"hline", 0, 6, 7, 6, blank8},
        {"hline", 6, 3, 9, 3, blank8},
        {"vline",
         5,
         9,
         5,
         4,
         {"........", "........", "........", "........", ".....1..", ".....1..", "........",
          "........"}},
        {"vline", 1, 0, 1, 7, blank8},
    };
    for (const Case &c : cases) {
        vemo_clear_bitmap(b);
        std::string what = c.what;
        // The fields are read per primitive: hline takes x0 to x1 on row y0; vline takes column x0
        // from y0 to y1.
        if (what == "rect")
            vemo_rect(b, c.x0, c.y0, c.x1, c.y1, 1);
        else if (what == "hline")
            vemo_hline(b, c.x0, c.x1, c.y0, 1);
        else
            vemo_vline(b, c.x0, c.y0, c.y1, 1);
        EXPECT_EQ(picture(b), c.expected) << what << " " << c.x0 << "," << c.y0;
    }
}

TEST_F(BitmapTest, ShadedRectangleKeepsFillColourInTwoCorners)
{
    vemo_bitmap *b = vemo_create_bitmap(6, 5, 8);
    // Outline with three colours over columns 0 to 4 and rows 0 to 3: the last colour takes the
    // top and right sides, the first the left and bottom, and the middle one fills the inside and
    // the top-left and bottom-right corners.
    vemo_rect_lit(b, 0, 0, 4, 3, 1, 2, 3);
    Picture expected = {"23333.", "12223.", "12223.", "11112.", "......"};
    EXPECT_EQ(picture(b), expected);
    vemo_clear_bitmap(b);
    // The same picture with the corners given the other way round.
    vemo_rect_lit(b, 4, 3, 0, 0, 1, 2, 3);
    EXPECT_EQ(picture(b), expected);
    vemo_destroy_bitmap(b);
}

TEST_F(BitmapTest, ThirtyTwoBitPrimitivesStoreTheWholeWord)
{
    vemo_bitmap *b = vemo_create_bitmap(6, 6, 32);
    // Clip columns and rows 1 to 4; the three draws overlap and later ones overwrite earlier ones,
    // so want below is set in the same order.
    vemo_set_clip(b, 1, 1, 5, 5);
    const uint32_t c = 0x80a0b0c0u;
    // Columns 0 to 2 are cut to 1 and 2, rows 0 to 9 to 1 to 4.
    vemo_rectfill(b, 0, 0, 2, 9, (int32_t)c);
    vemo_hline(b, 9, 0, 4, (int32_t)0x11223344);
    vemo_line(b, 0, 0, 5, 5, 0x7f000001);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) {
            uint32_t want = 0;
            bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            if (inside && x <= 2)
                want = c;
            if (inside && y == 4)
                want = 0x11223344u;
            if (inside && x == y)
                want = 0x7f000001u;
            EXPECT_EQ(pixel32(b, x, y), want) << x << "," << y;
        }
    vemo_destroy_bitmap(b);
}

TEST_F(BitmapTest, LineSteppingRoundsFromPixelCentres)
{
    // From 0,0 to 4,2 the steps give pixels 0,0, 1,1, 2,1, 3,2 and 4,2, and drawing the other way
    // gives the same pixels; a line from a point to itself is one pixel.
    struct Case {
        int x0, y0, x1, y1;
        Picture expected;
    } cases[] = {
        {0, 0, 4, 2, {"1.....", ".11...", "...11.", "......"}},
        {4, 2, 0, 0, {"1.....", ".11...", "...11.", "......"}},
        {0, 0, 1, 3, {"1.....", "1.....", ".1....", ".1...."}},
        {5, 0, 2, 3, {".....1", "....1.", "...1..", "..1..."}},
        {2, 1, 2, 1, {"......", "..1...", "......", "......"}},
    };
    for (const Case &c : cases) {
        vemo_bitmap *b = vemo_create_bitmap(6, 4, 8);
        vemo_line(b, c.x0, c.y0, c.x1, c.y1, 1);
        EXPECT_EQ(picture(b), c.expected) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
        vemo_clear_bitmap(b);
        // Within the bitmap the unclipped line must draw exactly the same pixels.
        vemo_line_noclip(b, c.x0, c.y0, c.x1, c.y1, 1);
        EXPECT_EQ(picture(b), c.expected);
        vemo_destroy_bitmap(b);
    }
}

TEST_F(BitmapTest, LinesAcrossTheWholeScreen)
{
    vemo_bitmap *b = vemo_create_bitmap(128, 128, 8);
    struct Case {
        int x0, y0, x1, y1;
        int dx, dy; // direction of the expected run from (sx, sy)
        int sx, sy;
    } cases[] = {
        {-10, 64, 200, 64, 1, 0, 0, 64},  {200, 64, -10, 64, 1, 0, 0, 64},
        {30, -50, 30, 500, 0, 1, 30, 0},  {30, 500, 30, -50, 0, 1, 30, 0},
        {-10, -10, 200, 200, 1, 1, 0, 0}, {200, 200, -10, -10, 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        vemo_clear_bitmap(b);
        // Each line runs far past the 128 x 128 bitmap; exactly the 128 pixels inside must be
        // drawn, from the edge at sx,sy in steps of dx,dy, so -10,-10 to 200,200 gives the
        // diagonal 0,0 to 127,127.
        vemo_line(b, c.x0, c.y0, c.x1, c.y1, 5);
        int count = 0;
        for (int i = 0; i < 128 * 128; i++)
            count += b->pixels[i] != 0;
        EXPECT_EQ(count, 128) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
        for (int i = 0; i < 128; i++)
            EXPECT_EQ(b->rows[c.sy + i * c.dy][c.sx + i * c.dx], 5)
                << c.x0 << "," << c.y0 << " step " << i;
    }
    vemo_destroy_bitmap(b);
}

// A clipped line stays inside the clip rectangle, is one connected run and
// reaches the clip edges it crosses; a line that passes by draws nothing.
TEST_F(BitmapTest, ClippedLinesStayConnectedAndReachTheEdgesTheyCross)
{
    vemo_bitmap *b = vemo_create_bitmap(40, 40, 8);
    vemo_set_clip(b, 10, 10, 30, 30); // columns and rows 10..29
    struct Case {
        int x0, y0, x1, y1;
        const char *edges; // l, r, t, b: clip edges the line must reach
    } cases[] = {
        {0, 12, 39, 27, "lr"},
        {3, 25, 36, 14, "lr"},
        {12, 0, 27, 39, "tb"},
        {25, 2, 14, 37, "tb"},
        {0, 0, 39, 39, "lrtb"},
        {2, 39, 39, 2, "rb"},
        {15, 15, 39, 20, "r"},
        {15, 15, 0, 18, "l"},
        {15, 15, 18, 0, "t"},
        {15, 15, 20, 39, "b"},
        {0, 15, 25, 40, "lb"},
        {15, 0, 40, 25, "tr"},
        {5, 14, 14, 5, ""},
        {0, 35, 35, 39, ""},
        {31, 0, 39, 39, ""},
        {-1000, 20, 1000, 21, "lr"},
        {20, -100000, 21, 100000, "tb"},
    };
    // The last two cases have endpoints hundreds or many thousands of pixels away and must still
    // be clipped to a connected run.
    for (const Case &c : cases) {
        // Each line is drawn in both directions, which must both keep these properties.
        for (int order = 0; order < 2; order++) {
            vemo_clear_bitmap(b);
            if (order == 0)
                vemo_line(b, c.x0, c.y0, c.x1, c.y1, 1);
            else
                vemo_line(b, c.x1, c.y1, c.x0, c.y0, 1);
            std::set<std::pair<int, int>> drawn;
            for (int y = 0; y < 40; y++)
                for (int x = 0; x < 40; x++)
                    if (b->rows[y][x]) {
                        drawn.insert({x, y});
                        EXPECT_TRUE(x >= 10 && x < 30 && y >= 10 && y < 30)
                            << "pixel " << x << "," << y << " outside the clip";
                    }
            std::string edges = c.edges;
            SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " - " +
                         std::to_string(c.x1) + "," + std::to_string(c.y1) +
                         (order ? " reversed" : ""));
            // A line that passes by the clip must leave the bitmap blank.
            if (edges.empty()) {
                EXPECT_TRUE(drawn.empty());
                continue;
            }
            if (drawn.empty()) {
                ADD_FAILURE() << "nothing drawn";
                continue;
            }
            // connected: every pixel but one has a neighbour drawn before it in a walk
            std::set<std::pair<int, int>> seen = {*drawn.begin()};
            std::vector<std::pair<int, int>> todo = {*drawn.begin()};
            while (!todo.empty()) {
                auto p = todo.back();
                todo.pop_back();
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        std::pair<int, int> q = {p.first + dx, p.second + dy};
                        if (drawn.count(q) && !seen.count(q)) {
                            seen.insert(q);
                            todo.push_back(q);
                        }
                    }
            }
            EXPECT_EQ(seen.size(), drawn.size()) << "line is broken";
            struct Edge {
                char name;
                // Edges are the outermost columns and rows inside the clip: 10 and 29, since the
                // clip's upper bound 30 is excluded.
                bool (*on)(int x, int y);
            } edge_tests[] = {{'l', [](int x, int) { return x == 10; }},
                              {'r', [](int x, int) { return x == 29; }},
                              {'t', [](int, int y) { return y == 10; }},
                              {'b', [](int, int y) { return y == 29; }}};
            for (const Edge &e : edge_tests) {
                if (edges.find(e.name) == std::string::npos)
                    continue;
                bool reached = false;
                for (auto &p : drawn)
                    reached = reached || e.on(p.first, p.second);
                EXPECT_TRUE(reached) << "edge " << e.name << " not reached";
            }
        }
    }
    vemo_destroy_bitmap(b);
}

TEST_F(BitmapTest, OutcodeBits)
{
    vemo_bitmap *b = vemo_create_bitmap(20, 20, 8);
    vemo_set_clip(b, 5, 5, 10, 10);
    struct Case {
        int x, y, code;
    } cases[] = {{5, 5, 0},  {9, 9, 0}, {4, 7, 1},    {7, 4, 2},  {10, 7, 4},
                 {7, 10, 8}, {4, 4, 3}, {10, 10, 12}, {4, 10, 9}, {10, 4, 6}};
    // Bits: 1 left of the clip, 2 above, 4 right, 8 below, with x1 and y1 themselves outside; a
    // corner point sets two, so 4,4 gives 1 | 2 = 3 and 10,10 gives 4 | 8 = 12.
    for (const Case &c : cases)
        EXPECT_EQ(code_point(b, c.x, c.y), c.code) << c.x << "," << c.y;
    vemo_destroy_bitmap(b);
}

TEST_F(BitmapTest, NothingDrawsOnTheDisplayBitmap)
{
    // vemo_screen points at vemo_screen_actual, whose size is changed here and put back at the end
    // so later tests see it as it was.
    vemo_bitmap saved = vemo_screen_actual;
    vemo_screen_actual.w = 128;
    vemo_screen_actual.h = 128;
    vemo_screen_actual.bpp = 8;
    // Resets the clip to the new 128 x 128 size so the calls below fall inside the clip and only
    // the missing pixels keep them from drawing.
    vemo_reset_clip(vemo_screen);
    ASSERT_EQ(vemo_screen->pixels, nullptr);

    vemo_putpixel(vemo_screen, 3, 3, 1);
    vemo_put_pixel(vemo_screen, 3, 3, 1);
    vemo_hline(vemo_screen, 0, 100, 3, 1);
    vemo_vline(vemo_screen, 3, 0, 100, 1);
    vemo_line(vemo_screen, 0, 0, 100, 60, 1);
    vemo_line_noclip(vemo_screen, 0, 0, 100, 60, 1);
    vemo_rect(vemo_screen, 0, 0, 100, 100, 1);
    vemo_rectfill(vemo_screen, 0, 0, 100, 100, 1);
    vemo_rect_lit(vemo_screen, 0, 0, 100, 100, 1, 2, 3);
    vemo_clear_bitmap(vemo_screen);
    EXPECT_EQ(vemo_getpixel(vemo_screen, 3, 3), 0u);
    // Destroying the screen returns 0 and leaves vemo_screen pointing at the same struct.
    EXPECT_EQ(vemo_destroy_bitmap(vemo_screen), 0);
    EXPECT_EQ(vemo_screen, &vemo_screen_actual);
    vemo_screen_actual = saved;
}
