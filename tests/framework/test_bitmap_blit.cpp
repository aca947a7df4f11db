/*
 * Table-driven tests pin down the bitmap copy paths. They cover vemo_clip's rectangle clipping,
 * vemo_blit at edges, on overlaps and across pixel depths, the hand-off to the presentation hook
 * when the display bitmap is the destination, and vemo_stretch_blit with and without transparency.
 * They also cover vemo_blend32, depth conversion through a palette, and the palette fade and
 * colour lookup helpers. 8-bit images are compared as Picture rows of characters through paint and
 * picture, one character per pixel. Tests here that change the globals vemo_palette,
 * vemo_screen_actual or vemo_present_page save them first and restore them at the end, so later
 * tests start from the same state.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_bitmap_util.h"
#include "vemo_bitmap.h"
#include "vemo_palette.h"
#include "vemo_sprite.h"

using Picture = std::vector<std::string>;

namespace
{

// Every pixel of this 4x4 source differs from its neighbours, so a pixel copied from the wrong
// place shows up. The '.' at (2,0) is what a cleared bitmap reads back as.
const Picture source4 = {"12.4", "5678", "9abc", "def1"};

// Records what reaches the presentation when a page is copied onto the
// display bitmap.
struct Presented {
    int calls = 0;
    vemo_bitmap *page = nullptr;
    // The fields start at -1 rather than 0, so a presentation that never happened cannot pass a
    // check that expects zero coordinates.
    int sx = -1, sy = -1, dx = -1, dy = -1;
};
Presented presented;

// Installed as vemo_present_page. It only keeps the arguments of the latest call and counts calls,
// so each check resets presented first.
void record_present(vemo_bitmap *page, int sx, int sy, int dx, int dy)
{
    presented.calls++;
    presented.page = page;
    presented.sx = sx;
    presented.sy = sy;
    presented.dx = dx;
    presented.dy = dy;
}

// Installs a palette as the current one for one test.
class CurrentPalette
{
  public:
    // Keeps the previous global palette and installs a fresh one, so code reading vemo_palette
    // sees only this test's colours.
    CurrentPalette()
    {
        saved = vemo_palette;
        palette = vemo_create_palette();
        vemo_palette = palette;
    }
    // Restores the global before destroying this palette, so vemo_palette never points at a freed
    // palette.
    ~CurrentPalette()
    {
        vemo_palette = saved;
        vemo_destroy_palette(palette);
    }
    // Writes straight into the installed palette, so the next lookup or conversion sees the colour
    // at once.
    void set(int i, uint8_t r, uint8_t g, uint8_t b)
    {
        palette->colour[i] = {r, g, b};
    }
    vemo_rgb_palette *palette;

  private:
    vemo_rgb_palette *saved;
};

} // namespace

TEST_F(BitmapTest, ClipCopyRectangleTable)
{
    vemo_bitmap *src = vemo_create_bitmap(8, 8, 8);
    vemo_bitmap *dst = vemo_create_bitmap(16, 16, 8);
    // The cases show the clip's right and bottom edges are exclusive: with x1=14, dx=10 and w=8
    // the width is cut to 4.
    vemo_set_clip(dst, 2, 2, 14, 14);
    struct Case {
        const char *what;
        int in[6];  // sx, sy, dx, dy, w, h
        // A rejected copy comes back with h=0 and the other five values unchanged, as in the "at
        // ... width/height" and "at clip" cases. In "left of clip", dx=-1 moves to 2, sx moves by
        // the same 3, and w becomes 8-3=5.
        int out[6]; // after clipping
    } cases[] = {
        {"inside", {0, 0, 4, 4, 8, 8}, {0, 0, 4, 4, 8, 8}},
        {"sx at source width", {8, 0, 4, 4, 8, 8}, {8, 0, 4, 4, 8, 0}},
        {"sx past source", {9, 0, 4, 4, 8, 8}, {9, 0, 4, 4, 8, 0}},
        {"sy at source height", {0, 8, 4, 4, 8, 8}, {0, 8, 4, 4, 8, 0}},
        {"dx at clip right", {0, 0, 14, 4, 8, 8}, {0, 0, 14, 4, 8, 0}},
        {"dy at clip bottom", {0, 0, 4, 14, 8, 8}, {0, 0, 4, 14, 8, 0}},
        {"negative sx", {-3, 0, 4, 4, 8, 8}, {0, 0, 7, 4, 5, 8}},
        {"negative sy", {0, -2, 4, 4, 8, 8}, {0, 0, 4, 6, 8, 6}},
        {"past source right", {5, 0, 4, 4, 8, 8}, {5, 0, 4, 4, 3, 8}},
        {"past source bottom", {0, 6, 4, 4, 8, 8}, {0, 6, 4, 4, 8, 2}},
        {"left of clip", {0, 0, -1, 4, 8, 8}, {3, 0, 2, 4, 5, 8}},
        {"above clip", {0, 0, 4, 0, 8, 8}, {0, 2, 4, 2, 8, 6}},
        {"right of clip", {0, 0, 10, 4, 8, 8}, {0, 0, 10, 4, 4, 8}},
        {"below clip", {0, 0, 4, 12, 8, 8}, {0, 0, 4, 12, 8, 2}},
        {"every side", {-1, -1, 0, 0, 20, 20}, {1, 1, 2, 2, 7, 7}},
        {"far left", {0, 0, -20, 4, 8, 8}, {22, 0, 2, 4, -14, 8}},
        {"huge size", {0, 0, 4, 4, 0x7fffffff, 0x7fffffff}, {0, 0, 4, 4, 8, 8}},
    };
    for (const Case &c : cases) {
        int v[6];
        memcpy(v, c.in, sizeof(v));
        // vemo_clip rewrites all six values in place. It clips against both the source bounds and
        // the destination clip, moving source and destination origins together.
        vemo_clip(src, dst, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(v[i], c.out[i]) << c.what << " value " << i;
    }
    vemo_destroy_bitmap(src);
    vemo_destroy_bitmap(dst);
}

TEST_F(BitmapTest, BlitClipsAtEveryEdge)
{
    vemo_bitmap *src = vemo_create_bitmap(4, 4, 8);
    vemo_bitmap *dst = vemo_create_bitmap(8, 8, 8);
    paint(src, source4);
    // The clip leaves a one-pixel border at every side. It catches writes outside the clip as well
    // as outside the bitmap.
    vemo_set_clip(dst, 1, 1, 7, 7);
    struct Case {
        int sx, sy, dx, dy, w, h;
        Picture expected;
    } cases[] = {
        {0,
         0,
         2,
         2,
         4,
         4,
         {"........", "........", "..12.4..", "..5678..", "..9abc..", "..def1..", "........",
          "........"}},
        {0,
         0,
         -1,
         -1,
         4,
         4,
         {"........", ".bc.....", ".f1.....", "........", "........", "........", "........",
          "........"}},
        {0,
         0,
         5,
         5,
         4,
         4,
         {"........", "........", "........", "........", "........", ".....12.", ".....56.",
          "........"}},
        {1,
         2,
         0,
         3,
         3,
         2,
         {"........", "........", "........", ".bc.....", ".f1.....", "........", "........",
          "........"}},
        {-2,
         -1,
         3,
         1,
         4,
         4,
         {"........", "........", ".....12.", ".....56.", ".....9a.", "........", "........",
          "........"}},
        {0,
         0,
         7,
         2,
         4,
         4,
         {"........", "........", "........", "........", "........", "........", "........",
          "........"}},
    };
    for (const Case &c : cases) {
        vemo_clear_bitmap(dst);
        // The destination is cleared before each case, so only this case's pixels appear. In the
        // case with sx=-2 and sy=-1, the source origin moves to (0,0) and the destination to
        // (5,2), giving a 2x3 block "12","56","9a".
        vemo_blit(src, dst, c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        EXPECT_EQ(picture(dst), c.expected) << c.sx << "," << c.sy << " to " << c.dx << "," << c.dy;
    }
    vemo_destroy_bitmap(src);
    vemo_destroy_bitmap(dst);
}

// Source and destination are the same bitmap, so the copy must not read rows or pixels it has
// already overwritten.
TEST_F(BitmapTest, BlitWithinOneBitmapOverlaps)
{
    vemo_bitmap *b = vemo_create_bitmap(4, 6, 8);
    const Picture rows = {"1111", "2222", "3333", "4444", "5555", "6666"};
    paint(b, rows);
    // Moving rows down by one must give each row its old upper neighbour with no smearing. Copying
    // top-down would repeat "1111" into every row.
    vemo_blit(b, b, 0, 0, 0, 1, 4, 5);
    EXPECT_EQ(picture(b), (Picture{"1111", "1111", "2222", "3333", "4444", "5555"}));
    paint(b, rows);
    vemo_blit(b, b, 0, 1, 0, 0, 4, 5);
    EXPECT_EQ(picture(b), (Picture{"2222", "3333", "4444", "5555", "6666", "6666"}));
    paint(b, {"1234"});
    // A one-pixel shift to the right within a row must behave like memmove: "1234" becomes "1123",
    // not "1111".
    vemo_blit(b, b, 0, 0, 1, 0, 3, 1);
    EXPECT_EQ(picture(b)[0], "1123");
    vemo_destroy_bitmap(b);
}

TEST_F(BitmapTest, BlitBetweenDepths)
{
    CurrentPalette pal;
    pal.set(0, 1, 2, 3);
    pal.set(7, 0x70, 0x71, 0x72);
    vemo_bitmap *b8 = vemo_create_bitmap(2, 1, 8);
    vemo_bitmap *b32 = vemo_create_bitmap(2, 1, 32);
    // Index 7 sits at x=1 and index 0 at x=0, so the 8-bit source holds one zero and one non-zero
    // pixel.
    b8->rows[0][1] = 7;

    // 8 to 32 bits: every index opaque, 0 included
    vemo_blit(b8, b32, 0, 0, 0, 0, 2, 1);
    // The 8-to-32-bit copy looks colours up in the current palette and writes alpha 0xff even for
    // index 0. Palette entry 0 (1,2,3) becomes 0xff010203.
    EXPECT_EQ(pixel32(b32, 0, 0), 0xff010203u);
    EXPECT_EQ(pixel32(b32, 1, 0), 0xff707172u);

    // 32 to 8 bits copies nothing
    set_pixel32(b32, 0, 0, 0xffffffffu);
    // A 32-bit source into an 8-bit destination leaves the destination untouched, so both old
    // indices survive.
    vemo_blit(b32, b8, 0, 0, 0, 0, 2, 1);
    EXPECT_EQ(b8->rows[0][0], 0);
    EXPECT_EQ(b8->rows[0][1], 7);

    // equal depths copy whole words
    vemo_bitmap *other = vemo_create_bitmap(2, 1, 32);
    // At equal depths the alpha byte is copied too: the 0xffffffff written above arrives
    // unchanged.
    vemo_blit(b32, other, 0, 0, 0, 0, 2, 1);
    EXPECT_EQ(pixel32(other, 0, 0), 0xffffffffu);
    EXPECT_EQ(pixel32(other, 1, 0), 0xff707172u);

    // A null source or destination is passed on purpose; the test only expects these calls to
    // return.
    vemo_blit(nullptr, other, 0, 0, 0, 0, 2, 1);
    vemo_blit(b8, nullptr, 0, 0, 0, 0, 2, 1);
    vemo_destroy_bitmap(other);
    vemo_destroy_bitmap(b8);
    vemo_destroy_bitmap(b32);
}

TEST_F(BitmapTest, CopiesOntoTheDisplayBitmapGoToThePresentation)
{
    // The display bitmap and the presentation hook are global, so both are saved here and restored
    // at the end.
    vemo_bitmap saved = vemo_screen_actual;
    vemo_present_func saved_present = vemo_present_page;
    vemo_screen_actual.w = 100;
    vemo_screen_actual.h = 80;
    vemo_screen_actual.bpp = 8;
    // Resets the display bitmap's clip after its size is changed, so the later clipping uses the
    // 100x80 bounds.
    vemo_reset_clip(vemo_screen);
    vemo_present_page = record_present;
    vemo_bitmap *page = vemo_create_bitmap(64, 64, 8);

    presented = Presented();
    // A copy that fills the display exactly is presented once with the page itself and all four
    // coordinates zero.
    vemo_blit(page, vemo_screen, 0, 0, 0, 0, 100, 80);
    EXPECT_EQ(presented.calls, 1);
    EXPECT_EQ(presented.page, page);
    EXPECT_EQ(presented.sx + presented.sy + presented.dx + presented.dy, 0);

    presented = Presented();
    // The hook receives clipped coordinates: dx=-5 becomes dx=0 with sx moved to 5, and dy=3
    // passes through.
    vemo_blit(page, vemo_screen, 0, 0, -5, 3, 100, 80);
    EXPECT_EQ(presented.calls, 1);
    EXPECT_EQ(presented.sx, 5);
    EXPECT_EQ(presented.dx, 0);
    EXPECT_EQ(presented.dy, 3);

    presented = Presented();
    vemo_draw_sprite(page, vemo_screen, 0, 0, 0, 0, 64, 64);
    EXPECT_EQ(presented.calls, 1);

    // Nothing to present: clipped away, or the display bitmap as source.
    presented = Presented();
    // dx=100 equals the display width, so the copy clips away and must not call the hook.
    vemo_blit(page, vemo_screen, 0, 0, 100, 0, 64, 64);
    vemo_blit(vemo_screen, page, 0, 0, 0, 0, 64, 64);
    vemo_draw_sprite_col(page, vemo_screen, 0, 0, 0, 0, 64, 64, 1, 0);
    vemo_draw_sprite_h(page, vemo_screen, 0, 0, 0, 0, 64, 64);
    vemo_stretch_blit(page, vemo_screen, 0, 0, 100, 80, 0);
    EXPECT_EQ(presented.calls, 0);

    // Without a presentation installed it is silently dropped.
    vemo_present_page = nullptr;
    // Runs with no hook installed; the test only expects the call to return.
    vemo_blit(page, vemo_screen, 0, 0, 0, 0, 100, 80);

    vemo_destroy_bitmap(page);
    vemo_present_page = saved_present;
    // Restored last, after the page is destroyed, so the display bitmap's saved size and clip come
    // back whole.
    vemo_screen_actual = saved;
}

TEST_F(BitmapTest, StretchRepeatsEachPixelAsABlock)
{
    vemo_bitmap *src = vemo_create_bitmap(128, 128, 8);
    vemo_bitmap *dst = vemo_create_bitmap(384, 384, 8);
    // The pattern x*7+y*13+1 changes with both x and y, so any block taken from a neighbouring
    // source pixel fails the check.
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            src->rows[y][x] = (uint8_t)(x * 7 + y * 13 + 1);
    // 128 to 384 is an exact factor of 3. Every destination pixel (x,y) must equal source
    // (x/3,y/3); ASSERT stops at the first mismatch to avoid thousands of failures.
    vemo_stretch_blit(src, dst, 0, 0, 384, 384, 0);
    for (int y = 0; y < 384; y++)
        for (int x = 0; x < 384; x++)
            ASSERT_EQ(dst->rows[y][x], src->rows[y / 3][x / 3]) << x << "," << y;
    vemo_destroy_bitmap(src);
    vemo_destroy_bitmap(dst);
}

TEST_F(BitmapTest, StretchCases)
{
    struct Case {
        const char *what;
        Picture source;
        int dst_w, dst_h, background;
        // Clip corners are given as x0,y0,x1,y1, with x1 and y1 exclusive as elsewhere in these
        // tests.
        int clip[4]; // x0, y0, x1, y1
        int dx, dy, dw, dh, flags;
        Picture expected;
    } cases[] = {
        {"uneven steps",
         {"12", "34"},
         5,
         3,
         0,
         {0, 0, 5, 3},
         0,
         0,
         5,
         3,
         0,
         {"11122", "11122", "33344"}},
        {"clipped top left",
         {"12", "34"},
         4,
         4,
         0,
         {1, 1, 3, 3},
         0,
         0,
         4,
         4,
         0,
         {"....", ".12.", ".34.", "...."}},
        {"cut at right and bottom",
         {"12", "34"},
         4,
         4,
         0,
         {0, 0, 4, 4},
         2,
         2,
         4,
         4,
         0,
         {"....", "....", "..11", "..11"}},
        {"transparent",
         {"1.", ".2"},
         4,
         4,
         5,
         {0, 0, 4, 4},
         0,
         0,
         4,
         4,
         1,
         {"1155", "1155", "5522", "5522"}},
        {"opaque",
         {"1.", ".2"},
         4,
         4,
         5,
         {0, 0, 4, 4},
         0,
         0,
         4,
         4,
         0,
         {"11..", "11..", "..22", "..22"}},
        {"same size is a sprite",
         {"1.", ".2"},
         4,
         4,
         5,
         {0, 0, 4, 4},
         1,
         1,
         2,
         2,
         1,
         {"5555", "5155", "5525", "5555"}},
        {"same size is a copy",
         {"1.", ".2"},
         4,
         4,
         5,
         {0, 0, 4, 4},
         1,
         1,
         2,
         2,
         0,
         {"5555", "51.5", "5.25", "5555"}},
        {"zero width",
         {"12", "34"},
         4,
         4,
         5,
         {0, 0, 4, 4},
         0,
         0,
         0,
         4,
         0,
         {"5555", "5555", "5555", "5555"}},
        {"negative size",
         {"12", "34"},
         4,
         4,
         5,
         {0, 0, 4, 4},
         3,
         3,
         -3,
         -3,
         0,
         {"5555", "5555", "5555", "5555"}},
        {"off to the right",
         {"12", "34"},
         4,
         4,
         5,
         {0, 0, 4, 4},
         4,
         0,
         3,
         3,
         0,
         {"5555", "5555", "5555", "5555"}},
    };
    for (const Case &c : cases) {
        vemo_bitmap *src = vemo_create_bitmap((int)c.source[0].size(), (int)c.source.size(), 8);
        vemo_bitmap *dst = vemo_create_bitmap(c.dst_w, c.dst_h, 8);
        paint(src, c.source);
        // The background fill marks every pixel the stretch leaves alone: a '5' in the expected
        // picture means "not written".
        vemo_rectfill(dst, 0, 0, c.dst_w, c.dst_h, c.background);
        // The clip is set after the fill, so the background covers the whole bitmap, including
        // pixels outside the clip.
        vemo_set_clip(dst, c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        // In "uneven steps" a 2-wide source spreads over 5 columns as 3+2 and a 2-high source over
        // 3 rows as 2+1. In "clipped top left" the clip removes pixels without moving the
        // sampling, so (1,1) still shows source pixel (0,0).
        vemo_stretch_blit(src, dst, c.dx, c.dy, c.dw, c.dh, c.flags);
        EXPECT_EQ(picture(dst), c.expected) << c.what;
        vemo_destroy_bitmap(src);
        vemo_destroy_bitmap(dst);
    }
}

TEST_F(BitmapTest, Stretch32BlendsByAlphaAndKeepsDestinationAlpha)
{
    vemo_bitmap *src = vemo_create_bitmap(3, 1, 32);
    vemo_bitmap *dst = vemo_create_bitmap(6, 1, 32);
    set_pixel32(src, 0, 0, 0x00ffffffu); // invisible
    set_pixel32(src, 1, 0, 0xff405060u); // opaque
    set_pixel32(src, 2, 0, 0x80405060u); // half
    for (int x = 0; x < 6; x++)
        set_pixel32(dst, x, 0, 0x7f102030u);
    // Flag 1 makes the 2x stretch alpha-aware. Alpha 0 keeps the destination, 0xff replaces its
    // colour, and 0x80 blends. The destination's 0x7f alpha survives in all six pixels.
    vemo_stretch_blit(src, dst, 0, 0, 6, 1, 1);
    // The expected half-alpha pixel is built with vemo_blend32 itself, so this checks that the
    // stretch path uses that blend and keeps the destination alpha.
    const uint32_t half = 0x7f000000u | vemo_blend32(0x102030, 0x405060, 0x80);
    const uint32_t expected[6] = {0x7f102030u, 0x7f102030u, 0x7f405060u, 0x7f405060u, half, half};
    for (int x = 0; x < 6; x++)
        EXPECT_EQ(pixel32(dst, x, 0), expected[x]) << x;

    // Flag 0 copies whole words, alpha included. Destination x=1 takes source pixel 0 (0x00ffffff)
    // and x=5 takes source pixel 2 (0x80405060).
    vemo_stretch_blit(src, dst, 0, 0, 6, 1, 0);
    EXPECT_EQ(pixel32(dst, 1, 0), 0x00ffffffu);
    EXPECT_EQ(pixel32(dst, 5, 0), 0x80405060u);

    // depths must match when scaling
    vemo_bitmap *b8 = vemo_create_bitmap(6, 1, 8);
    // A 32-bit source scaled into an 8-bit bitmap writes nothing, so the row stays cleared.
    vemo_stretch_blit(src, b8, 0, 0, 6, 1, 0);
    EXPECT_EQ(picture(b8)[0], "......");
    vemo_destroy_bitmap(b8);
    vemo_destroy_bitmap(src);
    vemo_destroy_bitmap(dst);
}

TEST(Blend32, Table)
{
    struct Case {
        uint32_t d, s;
        int a;
        uint32_t expected;
    } cases[] = {
        {0xff102030u, 0x12405060u, 0, 0x00102030u},   {0xff102030u, 0x12405060u, 255, 0x00405060u},
        {0xff102030u, 0x12405060u, 128, 0x00283848u}, {0x00ffffffu, 0x00000000u, 1, 0x00fefefeu},
        {0x00000000u, 0x00ffffffu, 254, 0x00fefefeu},
    };
    // The expected colours match (d*(255-a)+s*a)/255 per channel. For example, a=128 turns red
    // 0x10 and 0x40 into (16*127+64*128)/255=40=0x28. The result's top byte is 0 in every row,
    // whatever the inputs' alpha.
    for (const Case &c : cases)
        EXPECT_EQ(vemo_blend32(c.d, c.s, c.a), c.expected)
            << std::hex << c.d << " " << c.s << " " << std::dec << c.a;
}

TEST_F(BitmapTest, ConvertEightToThirtyTwoMakesIndexZeroTransparent)
{
    vemo_rgb_palette *pal = vemo_create_palette();
    // Entry 0 gets a non-black colour, so the test can show its colour is kept while its alpha
    // becomes 0.
    pal->colour[0] = {9, 8, 7};
    pal->colour[3] = {0x30, 0x31, 0x32};
    pal->colour[255] = {1, 2, 3};
    vemo_bitmap *b8 = vemo_create_bitmap(3, 2, 8);
    vemo_bitmap *b32 = vemo_create_bitmap(3, 2, 32);
    paint(b8, {".3.", "3.3"});
    b8->rows[1][1] = 255;
    // Index 0 turns into alpha 0 with the palette colour kept (0x00090807), while every other
    // index, 255 included, gets alpha 0xff.
    vemo_convert_bitmap(b8, b32, pal);
    EXPECT_EQ(pixel32(b32, 0, 0), 0x00090807u);
    EXPECT_EQ(pixel32(b32, 1, 0), 0xff303132u);
    EXPECT_EQ(pixel32(b32, 1, 1), 0xff010203u);

    // only inside the destination's clip
    vemo_clear_bitmap(b32);
    vemo_set_clip(b32, 1, 0, 3, 1);
    // The destination clip is columns 1-2 of row 0 only, so (0,1) and (2,1) stay zero after the
    // clear.
    vemo_convert_bitmap(b8, b32, pal);
    EXPECT_EQ(pixel32(b32, 0, 1), 0u);
    EXPECT_EQ(pixel32(b32, 1, 0), 0xff303132u);
    EXPECT_EQ(pixel32(b32, 2, 1), 0u);

    // sizes must match
    vemo_bitmap *wider = vemo_create_bitmap(4, 2, 32);
    // The 4-pixel-wide destination does not match the 3-pixel source, so the conversion writes
    // nothing.
    vemo_convert_bitmap(b8, wider, pal);
    EXPECT_EQ(pixel32(wider, 1, 0), 0u);
    vemo_destroy_bitmap(wider);
    vemo_destroy_bitmap(b8);
    vemo_destroy_bitmap(b32);
    vemo_destroy_palette(pal);
}

TEST_F(BitmapTest, ConvertThirtyTwoToEightPicksTheNearestColour)
{
    vemo_rgb_palette *pal = vemo_create_palette();
    pal->colour[1] = {100, 100, 100};
    pal->colour[2] = {103, 100, 100};
    pal->colour[3] = {190, 0, 0};
    pal->colour[4] = {210, 0, 0};
    pal->colour[5] = {255, 255, 255};
    pal->colour[6] = {50, 50, 50};
    pal->colour[7] = {51, 55, 50};
    struct Case {
        uint32_t word;
        // Distances are squared RGB differences: 0x67 is 103, 3 away from entry 1's 100, giving 9.
        // The conversion takes the first entry within 26; vemo_find_colour takes the closest one.
        int expected; // convert (close enough at 26)
        int exact;    // vemo_find_colour
    } cases[] = {
        {0xff000000u, 0, 0}, {0xff646464u, 1, 1}, {0xff676464u, 1, 2}, // 9 away from entry 1
        {0xff6a6464u, 2, 2},                                           // 36 from 1, 9 from 2
        {0xffc80000u, 3, 3},                                           // tie: the first
        {0xffd00000u, 4, 4}, {0x00ffffffu, 5, 5}, {0xfffafafau, 5, 5},
        {0xff030301u, 0, 0}, {0xff333732u, 6, 7}, // exactly 26 from entry 6
    };
    // One 32-bit pixel per case in a single row, so a single conversion call covers the whole
    // table.
    vemo_bitmap *b32 = vemo_create_bitmap((int)(sizeof(cases) / sizeof(cases[0])), 1, 32);
    vemo_bitmap *b8 = vemo_create_bitmap(b32->w, 1, 8);
    for (int i = 0; i < b32->w; i++)
        set_pixel32(b32, i, 0, cases[i].word);
    vemo_convert_bitmap(b32, b8, pal);
    for (int i = 0; i < b32->w; i++) {
        uint32_t w = cases[i].word;
        EXPECT_EQ(b8->rows[0][i], cases[i].expected) << std::hex << w;
        // Red, green and blue are taken from bits 16-23, 8-15 and 0-7 of the word, with alpha
        // ignored. That is why 0x00ffffff still maps to white, entry 5.
        EXPECT_EQ(vemo_find_colour((w >> 16) & 0xff, (w >> 8) & 0xff, w & 0xff, pal),
                  cases[i].exact)
            << std::hex << w;
    }

    // Source pixels outside its clip count as black; the destination's clip holds.
    vemo_clear_bitmap(b8);
    // Fills row 0 with 9 so that pixels the conversion skips are told apart from ones it writes as
    // 0.
    memset(b8->pixels, 9, (size_t)b8->w);
    vemo_set_clip(b32, 2, 0, 100, 1);
    vemo_set_clip(b8, 1, 0, 4, 1);
    // Destination x=0 and x=4 fall outside its clip (1..4) and keep 9. Source x=1 lies outside the
    // source clip (from 2), so it reads as black and becomes 0. x=2 and x=3 convert as in the
    // table, giving 1 and 2.
    vemo_convert_bitmap(b32, b8, pal);
    EXPECT_EQ(b8->rows[0][0], 9);
    EXPECT_EQ(b8->rows[0][1], 0);
    EXPECT_EQ(b8->rows[0][2], 1);
    EXPECT_EQ(b8->rows[0][3], 2);
    EXPECT_EQ(b8->rows[0][4], 9);
    vemo_destroy_bitmap(b8);
    vemo_destroy_bitmap(b32);
    vemo_destroy_palette(pal);
}

TEST_F(BitmapTest, PaletteHelpers)
{
    CurrentPalette current;
    vemo_rgb_palette *a = vemo_create_palette();
    vemo_rgb_palette *b = vemo_create_palette();
    // Every entry of a and b is the same colour, so checking entries 0 and 255 covers both ends of
    // the palette.
    for (int i = 0; i < 256; i++) {
        a->colour[i] = {200, 255, 0};
        b->colour[i] = {100, 255, 8};
    }
    struct Case {
        int t;
        vemo_rgb expected;
    } cases[] = {
        {-5, {200, 255, 0}},  {0, {200, 255, 0}},   {64, {175, 254, 2}},
        {128, {150, 254, 4}}, {256, {100, 255, 8}}, {999, {100, 255, 8}},
    };
    for (const Case &c : cases) {
        // The fade writes into the current palette. t is clamped to 0..256, and t=64 moves red a
        // quarter of the way, from 200 to 175.
        vemo_fade_palette_moment(a, b, c.t);
        for (int i : {0, 255}) {
            EXPECT_EQ(current.palette->colour[i].r, c.expected.r) << c.t;
            EXPECT_EQ(current.palette->colour[i].g, c.expected.g) << c.t;
            EXPECT_EQ(current.palette->colour[i].b, c.expected.b) << c.t;
        }
    }
    // the current palette may be one of the two
    vemo_fade_palette_moment(current.palette, b, 256);
    // Fading at t=256 from the current palette itself must give b exactly, even though the source
    // is also the destination.
    EXPECT_EQ(current.palette->colour[7].r, 100);

    // A null palette stands for the current one.
    current.set(9, 1, 2, 3);
    // A null palette makes vemo_find_colour search the installed palette, where index 9 was just
    // set to (1,2,3).
    EXPECT_EQ(vemo_find_colour(1, 2, 3, nullptr), 9);
    vemo_destroy_palette(a);
    vemo_destroy_palette(b);
    // Destroying a null palette is expected to be accepted without effect.
    vemo_destroy_palette(nullptr);
}
