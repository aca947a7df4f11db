// One composite scene through every primitive and copy, pinned by checksums,
// so that any change in what gets drawn shows up even where no table case
// looks. ZB_SCENE_DUMP=<file.ppm> writes the scene out for a look.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "test_bitmap_util.h"
#include "vemo_bitmap.h"
#include "vemo_palette.h"
#include "vemo_sprite.h"

namespace
{

// Uses the 64-bit FNV-1a constants to hash w*h*(bpp/8) bytes starting at pixels. Any single
// changed byte changes the checksum.
uint64_t fnv1a(const vemo_bitmap *b)
{
    uint64_t h = 0xcbf29ce484222325ull;
    size_t n = (size_t)b->w * (size_t)b->h * (size_t)(b->bpp / 8);
    for (size_t i = 0; i < n; i++) {
        h ^= b->pixels[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Writes a binary PPM (P6) with each pixel's bits 16-23, 8-15 and 0-7 as R, G and B; alpha is
// dropped. If the file cannot be opened, nothing is written.
void dump(const vemo_bitmap *b32, const char *path)
{
    FILE *f = fopen(path, "wb");
    if (!f)
        return;
    fprintf(f, "P6\n%d %d\n255\n", b32->w, b32->h);
    for (int y = 0; y < b32->h; y++)
        for (int x = 0; x < b32->w; x++) {
            uint32_t v = pixel32(b32, x, y);
            unsigned char rgb[3] = {(unsigned char)(v >> 16), (unsigned char)(v >> 8),
                                    (unsigned char)v};
            fwrite(rgb, 1, 3, f);
        }
    fclose(f);
}

} // namespace

TEST_F(BitmapTest, CompositeSceneChecksums)
{
    // The palette is built from arithmetic on the index, so the 32-bit conversion and the
    // conversion back have varied colours to match against.
    vemo_rgb_palette *pal = vemo_create_palette();
    for (int i = 0; i < 256; i++)
        pal->colour[i] = {(uint8_t)((i * 53) & 0xff), (uint8_t)((i * 97 + 40) & 0xff),
                          (uint8_t)((i * 29 + 90) & 0xff)};
    vemo_rgb_palette *saved_palette = vemo_palette;
    vemo_palette = pal;

    vemo_bitmap *screen = vemo_create_bitmap(128, 128, 8);
    vemo_bitmap *sprite = vemo_create_bitmap(8, 8, 8);
    vemo_bitmap *tiny = vemo_create_bitmap(4, 4, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            sprite->rows[y][x] = (uint8_t)(((x ^ y) & 3) == 0 ? 0 : 8 + ((x + y) & 7));
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            tiny->rows[y][x] = (uint8_t)((x + y) % 3 == 0 ? 0 : 2 + x + 4 * y);

    vemo_rectfill(screen, 0, 0, 127, 127, 1);
    vemo_rect(screen, 123, 123, 4, 4, 7);
    // The clip keeps an 8-pixel border, so the lines, sprites and stretches below all get cut at
    // each edge.
    vemo_set_clip(screen, 8, 8, 120, 120);
    for (int k = 0; k < 64; k++) {
        // ends around a square well outside the clip, in both directions
        int p = k * 13 % 208;
        int side = k % 4;
        int ex = side == 0 ? p - 40 : side == 1 ? 168 : side == 2 ? 168 - p : -40;
        int ey = side == 0 ? -40 : side == 1 ? p - 40 : side == 2 ? 168 : 168 - p;
        // Odd k draws toward the centre and even k away from it, so clipping is tested for lines
        // entering and leaving the clip.
        if (k & 1)
            vemo_line(screen, ex, ey, 64, 60, 2 + k % 13);
        else
            vemo_line(screen, 64, 60, ex, ey, 2 + k % 13);
    }
    vemo_rectfill(screen, 30, 90, 10, 70, 3);
    vemo_rect_lit(screen, 80, 20, 110, 40, 4, 5, 6);
    // The sprites march from x=-4 rightward and upward, crossing the left, top and bottom clip
    // edges.
    for (int i = 0; i < 20; i++)
        vemo_draw_sprite(sprite, screen, i % 3, i % 5, -4 + i * 7, 110 - i * 6, 8, 8);
    for (int i = 0; i < 6; i++)
        vemo_draw_sprite_h(sprite, screen, 0, 0, 100 + i * 5, 50 + i * 11, 8, 8);
    vemo_draw_sprite_col(sprite, screen, 0, 0, 40, 40, 8, 8, 14, 0);
    vemo_stretch_blit(tiny, screen, 50, 95, 30, 21, 1);
    vemo_stretch_blit(tiny, screen, 110, 2, 17, 40, 0);
    // The source and destination rectangles overlap within the same bitmap, mixing earlier drawing
    // into a new place.
    vemo_blit(screen, screen, 20, 20, 60, 70, 25, 15);
    for (int i = 0; i < 12; i++)
        vemo_putpixel(screen, 60 + i, 10 + i * 11, 15);
    // Resets the clip before conversion, because source pixels outside a clip convert as black.
    vemo_reset_clip(screen);

    vemo_bitmap *wide = vemo_create_bitmap(128, 128, 32);
    vemo_convert_bitmap(screen, wide, pal);
    vemo_bitmap *glass = vemo_create_bitmap(16, 16, 32);
    // Alpha rises by 17 per column from 0 to 255, and colour changes by row, so blending is
    // checked at every strength.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            set_pixel32(glass, x, y, ((uint32_t)(x * 17) << 24) | (uint32_t)(y * 0x0f0a05));
    vemo_draw_sprite(glass, wide, 0, 0, 56, 56, 16, 16);
    vemo_stretch_blit(glass, wide, -8, 100, 48, 40, 1);
    // An opaque green line across the bottom row gives the conversion back to 8 bits a colour the
    // palette may not hold exactly.
    vemo_hline(wide, 0, 127, 127, (int32_t)0xff00ff00u);

    vemo_bitmap *back = vemo_create_bitmap(128, 128, 8);
    vemo_convert_bitmap(wide, back, pal);

    // The scene is dumped before the checksums are checked, so a failing run still leaves an image
    // to inspect.
    if (const char *path = getenv("ZB_SCENE_DUMP"))
        dump(wide, path);
    // The checksums cover all three stages separately, so a mismatch shows whether the drawing,
    // the 8-to-32 conversion or the 32-to-8 conversion changed.
    EXPECT_EQ(fnv1a(screen), 0xc9712cd673d4135bull);
    EXPECT_EQ(fnv1a(wide), 0xed164c75ca9f2eb1ull);
    EXPECT_EQ(fnv1a(back), 0xb6053e0e90fc633eull);

    vemo_palette = saved_palette;
    vemo_destroy_bitmap(back);
    vemo_destroy_bitmap(glass);
    vemo_destroy_bitmap(wide);
    vemo_destroy_bitmap(tiny);
    vemo_destroy_bitmap(sprite);
    vemo_destroy_bitmap(screen);
    vemo_destroy_palette(pal);
}
