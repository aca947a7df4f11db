// The console font: every glyph's size, and a picture of all 256 glyphs in
// the build folder (console_font.png) for people to look at.
#include <lodepng.h>

#include "test_draw_support.h"
#include "vemo_podfile.h"
#include "vemo_stream.h"
#include "zorbel_draw.h"

TEST_F(DrawTest, ConsoleFontGlyphSizesAndPicture)
{
    vemo_pod *font = load_console_font_source();
    ASSERT_NE(font, nullptr);
    vemo_rgb_palette pal;
    ASSERT_TRUE(load_palette_source(&pal));
    // 16 x 16 cells of 10 x 8 pixels, each glyph drawn through the text
    // routine as the console draws it.
    const int cell_w = 10, cell_h = 8;
    vemo_bitmap *sheet = vemo_create_bitmap(16 * cell_w, 16 * cell_h, 8);
    vemo_clear_bitmap(sheet);
    for (int c = 0; c < 256; c++) {
        auto *g = (vemo_bitmap *)cpod_get_item(font, c, VEMO_ITEM_BITMAP);
        ASSERT_NE(g, nullptr) << c;
        EXPECT_EQ(g->w, c < 128 ? 3 : 7) << "glyph " << c;
        EXPECT_EQ(g->h, 5) << "glyph " << c;
        int x = (c & 15) * cell_w + 1, y = (c >> 4) * cell_h + 1;
        vemo_rectfill(sheet, x - 1, y - 1, x + cell_w - 2, y + cell_h - 2, 1);
        char text = (char)c;
        EXPECT_EQ(zorbel_draw_text_ex(sheet, &text, 1, font, x, y, 0, 7), c == '\n' ? y + 6 : y);
    }
    // Every glyph stays inside its own 3x5 or 7x5 box.
    for (int c = 0; c < 256; c++) {
        int x0 = (c & 15) * cell_w, y0 = (c >> 4) * cell_h;
        int w = c < 128 ? 3 : 7;
        for (int j = 0; j < cell_h - 1; j++)
            for (int i = 0; i < cell_w - 1; i++)
                if (sheet->rows[y0 + j][x0 + i] == 7) {
                    EXPECT_TRUE(i >= 1 && i <= w && j >= 1 && j <= 5)
                        << "glyph " << c << " ink at " << i - 1 << "," << j - 1;
                }
    }
    std::vector<unsigned char> rgba;
    for (int y = 0; y < sheet->h; y++)
        for (int x = 0; x < sheet->w; x++) {
            const vemo_rgb &c = pal.colour[sheet->rows[y][x]];
            rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
        }
    unsigned err = lodepng_encode32_file(ZORBEL_BINARY_DIR "/console_font.png", rgba.data(),
                                         (unsigned)sheet->w, (unsigned)sheet->h);
    EXPECT_EQ(err, 0u) << lodepng_error_text(err);
    vemo_destroy_bitmap(sheet);
    vemo_destroy_pod(font);
}

// The font the player loads is the one packed from the source.
TEST_F(DrawTest, PackedConsoleFontMatchesItsSource)
{
    vemo_pod *source = load_console_font_source();
    ASSERT_NE(source, nullptr);
    // data.pod holds files; the font pod is the file in slot 2.
    vemo_pod *bundle = vemo_load_pod(ZORBEL_BINARY_DIR "/data.pod");
    ASSERT_NE(bundle, nullptr);
    auto *file = (vemo_stream *)cpod_get_item(bundle, 2, VEMO_ITEM_STREAM);
    ASSERT_NE(file, nullptr);
    vemo_stream *in = vemo_fopen_memory(file->data, file->size);
    vemo_pod *packed = vemo_load_pod_file(nullptr, in);
    vemo_fclose(in);
    ASSERT_NE(packed, nullptr);
    for (int c = 0; c < 256; c++) {
        auto *a = (vemo_bitmap *)cpod_get_item(source, c, VEMO_ITEM_BITMAP);
        auto *b = (vemo_bitmap *)cpod_get_item(packed, c, VEMO_ITEM_BITMAP);
        ASSERT_NE(b, nullptr) << "glyph " << c;
        ASSERT_EQ(b->w, a->w) << "glyph " << c;
        ASSERT_EQ(b->h, a->h) << "glyph " << c;
        ASSERT_EQ(b->bpp, 8);
        for (int y = 0; y < a->h; y++)
            for (int x = 0; x < a->w; x++)
                ASSERT_EQ(b->rows[y][x] != 0, a->rows[y][x] != 0)
                    << "glyph " << c << " at " << x << "," << y;
    }
    vemo_destroy_pod(packed);
    vemo_destroy_pod(bundle);
    vemo_destroy_pod(source);
}
