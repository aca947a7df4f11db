/*
 * Draws bitmaps onto each other with the sprite routines and compares the destination with
 * expected pictures. The BitmapTest helpers paint and picture read and write 8-bit bitmaps as one
 * string per row, one character per pixel, with '.' marking the pixel value the sprite copies
 * skip. set_pixel32 and pixel32 handle 32-bit pixels. The cases cover the destination's clip
 * rectangle, negative and out-of-range source positions, alpha blending, colour stencils, palette
 * and shadow tables, mirroring, and calls with mismatched depths or null bitmaps.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_bitmap_util.h"
#include "vemo_bitmap.h"
#include "vemo_sprite.h"

using Picture = std::vector<std::string>;

namespace
{

// A 4x4 source whose pixels are nearly all distinct, so a wrong offset or clip shows in the
// result. The '.' in the top row checks that skipped pixels leave the background.
const Picture sprite4 = {"12.4", "5678", "9abc", "d3e1"};

Picture filled(int w, int h, char c)
{
    return Picture((size_t)h, std::string((size_t)w, c));
}

// Returns a copy of p with the listed rows replaced whole, so each expected picture only spells
// out the rows that change.
Picture with_rows(Picture p, std::vector<std::pair<int, std::string>> rows)
{
    for (auto &r : rows)
        p[(size_t)r.first] = r.second;
    return p;
}

} // namespace

TEST_F(BitmapTest, SpriteClipsAtEveryEdgeAndSkipsIndexZero)
{
    vemo_bitmap *src = vemo_create_bitmap(4, 4, 8);
    vemo_bitmap *dst = vemo_create_bitmap(8, 8, 8);
    paint(src, sprite4);
    const Picture bg = filled(8, 8, 'f');
    // The clip is passed to vemo_set_clip as left, top, right, bottom. The cases show the right
    // and bottom edges are excluded: with clip {1,1,7,7}, drawing at x 7 writes nothing.
    struct Case {
        const char *what;
        int clip[4];
        int sx, sy, dx, dy, w, h;
        Picture expected;
    } cases[] = {
        {"three columns off the left",
         {0, 0, 8, 8},
         0,
         0,
         -3,
         0,
         4,
         4,
         with_rows(bg, {{0, "4fffffff"}, {1, "8fffffff"}, {2, "cfffffff"}, {3, "1fffffff"}})},
        {"inside",
         {1, 1, 7, 7},
         0,
         0,
         2,
         2,
         4,
         4,
         with_rows(bg, {{2, "ff12f4ff"}, {3, "ff5678ff"}, {4, "ff9abcff"}, {5, "ffd3e1ff"}})},
        {"right and bottom",
         {1, 1, 7, 7},
         0,
         0,
         5,
         5,
         4,
         4,
         with_rows(bg, {{5, "fffff12f"}, {6, "fffff56f"}})},
        {"top and right",
         {1, 1, 7, 7},
         0,
         0,
         5,
         -1,
         4,
         4,
         with_rows(bg, {{1, "fffff9af"}, {2, "fffffd3f"}})},
        {"part of the source", {1, 1, 7, 7}, 2, 0, 3, 3, 2, 1, with_rows(bg, {{3, "ffff4fff"}})},
        {"negative source position",
         {0, 0, 8, 8},
         -1,
         -2,
         0,
         0,
         3,
         4,
         with_rows(bg, {{2, "f12fffff"}, {3, "f56fffff"}})},
        {"at the clip's right edge", {1, 1, 7, 7}, 0, 0, 7, 2, 4, 4, bg},
        {"at the clip's bottom edge", {1, 1, 7, 7}, 0, 0, 2, 7, 4, 4, bg},
        {"source x at its width", {0, 0, 8, 8}, 4, 0, 0, 0, 4, 4, bg},
        {"source y at its height", {0, 0, 8, 8}, 0, 4, 0, 0, 4, 4, bg},
    };
    // The background is repainted and the clip reset before every case, so no case sees another's
    // output or clip.
    for (const Case &c : cases) {
        paint(dst, bg);
        vemo_set_clip(dst, c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        vemo_draw_sprite(src, dst, c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        EXPECT_EQ(picture(dst), c.expected) << c.what;
    }
    vemo_destroy_bitmap(src);
    vemo_destroy_bitmap(dst);
}

// Pixels hold alpha in the top byte. Alpha 0 leaves the destination unchanged, and alpha 0xff
// replaces the colour. The destination's own alpha always stays, as the 0x40 at x 1 shows. The
// expected values fit a move of alpha/255 of the way toward the source: for red, 0x10 +
// 0x30*0x80/0xff gives 0x28.
TEST_F(BitmapTest, Sprite32BlendsByAlphaAndKeepsDestinationAlpha)
{
    vemo_bitmap *src = vemo_create_bitmap(4, 1, 32);
    vemo_bitmap *dst = vemo_create_bitmap(4, 1, 32);
    set_pixel32(src, 0, 0, 0x00ffffffu);
    set_pixel32(src, 1, 0, 0xff405060u);
    set_pixel32(src, 2, 0, 0x80ffffffu);
    set_pixel32(src, 3, 0, 0x80405060u);
    set_pixel32(dst, 0, 0, 0xff102030u);
    set_pixel32(dst, 1, 0, 0x40102030u);
    set_pixel32(dst, 2, 0, 0xff000000u);
    set_pixel32(dst, 3, 0, 0xff102030u);
    vemo_draw_sprite(src, dst, 0, 0, 0, 0, 4, 1);
    EXPECT_EQ(pixel32(dst, 0, 0), 0xff102030u);
    EXPECT_EQ(pixel32(dst, 1, 0), 0x40405060u);
    EXPECT_EQ(pixel32(dst, 2, 0), 0xff808080u); // a half mix of white over black
    EXPECT_EQ(pixel32(dst, 3, 0), 0xff283848u);
    vemo_destroy_bitmap(src);
    vemo_destroy_bitmap(dst);
}

// Copies between 8-bit and 32-bit bitmaps must change nothing in either direction. Calls with a
// null source or destination must simply return.
TEST_F(BitmapTest, SpriteNeedsEqualDepths)
{
    vemo_bitmap *b8 = vemo_create_bitmap(2, 2, 8);
    vemo_bitmap *b32 = vemo_create_bitmap(2, 2, 32);
    paint(b8, {"11", "11"});
    vemo_draw_sprite(b8, b32, 0, 0, 0, 0, 2, 2);
    vemo_draw_sprite_h(b8, b32, 0, 0, 0, 0, 2, 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++)
            EXPECT_EQ(pixel32(b32, x, y), 0u);
    set_pixel32(b32, 0, 0, 0xffffffffu);
    vemo_draw_sprite(b32, b8, 0, 0, 0, 0, 2, 2);
    EXPECT_EQ(picture(b8), (Picture{"11", "11"}));
    vemo_draw_sprite(nullptr, b8, 0, 0, 0, 0, 2, 2);
    vemo_draw_sprite(b8, nullptr, 0, 0, 0, 0, 2, 2);
    vemo_destroy_bitmap(b8);
    vemo_destroy_bitmap(b32);
}

// The glyph's '.' pixels are left alone, and its other pixels take the given colour. On an 8-bit
// destination the colour 0x0207 shows as 7.
TEST_F(BitmapTest, StencilWritesTheColourWhereTheGlyphHasInk)
{
    vemo_bitmap *glyph = vemo_create_bitmap(3, 2, 8);
    paint(glyph, {"1.3", ".1."});
    vemo_bitmap *b8 = vemo_create_bitmap(4, 3, 8);
    vemo_draw_sprite_col(glyph, b8, 0, 0, 1, 1, 3, 2, 0x0207, 0);
    EXPECT_EQ(picture(b8), (Picture{"....", ".7.7", "..7."}));

    // clipped on the left: the glyph is read from its second column
    vemo_clear_bitmap(b8);
    // The clip starts at x 1, so glyph column 0 is dropped and columns 1 and 2 land at x 1 and 2.
    // In the top row that gives '.' then '3', so only x 2 becomes 5.
    vemo_set_clip(b8, 1, 0, 4, 3);
    vemo_draw_sprite_col(glyph, b8, 0, 0, 0, 0, 3, 2, 5, 0);
    EXPECT_EQ(picture(b8), (Picture{"..5.", ".5..", "...."}));

    vemo_bitmap *b32 = vemo_create_bitmap(3, 2, 32);
    vemo_draw_sprite_col(glyph, b32, 0, 0, 0, 0, 3, 2, (int32_t)0xff00ff00u, 0);
    const uint32_t expected[2][3] = {{0xff00ff00u, 0, 0xff00ff00u}, {0, 0xff00ff00u, 0}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(pixel32(b32, x, y), expected[y][x]) << x << "," << y;

    vemo_draw_sprite_col(nullptr, b8, 0, 0, 0, 0, 3, 2, 5, 0);
    vemo_draw_sprite_col(glyph, nullptr, 0, 0, 0, 0, 3, 2, 5, 0);
    vemo_destroy_bitmap(glyph);
    vemo_destroy_bitmap(b8);
    vemo_destroy_bitmap(b32);
}

// The table maps each value i to (i+1)&0x0f. The palette copy maps source pixels through the
// table: 1 becomes 2, and 0xa becomes 0xb. The shadow copy maps the destination pixel under each
// inked source pixel instead. At dx -1, source column 2 lands on x 1, whose 2 becomes 3 and 6
// becomes 7.
TEST_F(BitmapTest, PaletteAndShadowCopies)
{
    uint8_t table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (uint8_t)((i + 1) & 0x0f);
    vemo_bitmap *src = vemo_create_bitmap(3, 2, 8);
    vemo_bitmap *dst = vemo_create_bitmap(4, 2, 8);
    paint(src, {"1.3", "a.e"});

    paint(dst, {"5555", "5555"});
    vemo_draw_sprite_pal(src, dst, 0, 0, 1, 0, 3, 2, table);
    EXPECT_EQ(picture(dst), (Picture{"5254", "5b5f"}));

    paint(dst, {"1234", "5678"});
    vemo_draw_sprite_shadow(src, dst, 0, 0, -1, 0, 3, 2, table);
    EXPECT_EQ(picture(dst), (Picture{"1334", "5778"}));

    // 8-bit destinations only
    vemo_bitmap *b32 = vemo_create_bitmap(4, 2, 32);
    vemo_draw_sprite_pal(src, b32, 0, 0, 0, 0, 3, 2, table);
    vemo_draw_sprite_shadow(src, b32, 0, 0, 0, 0, 3, 2, table);
    EXPECT_EQ(pixel32(b32, 0, 0), 0u);
    // A null table is passed only to show the call returns.
    vemo_draw_sprite_pal(src, dst, 0, 0, 0, 0, 3, 2, nullptr);
    vemo_destroy_bitmap(b32);
    vemo_destroy_bitmap(src);
    vemo_destroy_bitmap(dst);
}

// The source is read right to left over the requested span. With sx 1 and w 2, columns "2." become
// ".2", and the second row's "67" becomes "76".
TEST_F(BitmapTest, MirroredSpriteReadsTheMirrorImage)
{
    vemo_bitmap *src = vemo_create_bitmap(4, 2, 8);
    vemo_bitmap *dst = vemo_create_bitmap(8, 2, 8);
    paint(src, {"12.4", "5678"});
    struct Case {
        int sx, dx, w;
        Picture expected;
    } cases[] = {
        {0, 0, 4, {"4f21ffff", "8765ffff"}},
        {0, -1, 4, {"f21fffff", "765fffff"}}, // first mirrored column cut off
        {0, 6, 4, {"ffffff4f", "ffffff87"}},  // cut at the right
        {1, 2, 2, {"ff.2ffff", "ff76ffff"}},
    };
    for (const Case &c : cases) {
        paint(dst, filled(8, 2, 'f'));
        vemo_draw_sprite_h(src, dst, c.sx, 0, c.dx, 0, c.w, 2);
        // The expected pictures use '.' for readability. Transparent pixels leave the background
        // 'f', so '.' is rewritten to 'f' before comparing.
        Picture want = c.expected;
        for (auto &row : want)
            for (auto &ch : row)
                if (ch == '.')
                    ch = 'f'; // transparent
        EXPECT_EQ(picture(dst), want) << c.sx << " at " << c.dx;
    }
    vemo_destroy_bitmap(src);
    vemo_destroy_bitmap(dst);
}
