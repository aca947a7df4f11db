// Fonts and text drawing: the built-in fonts, text widths, the set chosen for
// a target, alignment, wrapping, line breaks, tail fit and outlined text.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_bitmap_util.h"
#include "test_video_util.h"
#include "vemo_pod.h"
#include "vemo_text.h"

namespace
{

// The rows of the framework font's source, code -> five bit rows.
std::map<int, std::vector<int>> read_framework_font_source()
{
    std::map<int, std::vector<int>> glyphs;
    FILE *f = fopen(ZORBEL_SOURCE_DIR "/assets/font/framework_font.txt", "r");
    if (!f)
        return glyphs;
    char line[256];
    int code = -1;
    while (fgets(line, sizeof line, f)) {
        std::string s(line);
        s = s.substr(0, s.find(';'));
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r'))
            s.pop_back();
        if (s.empty())
            continue;
        if (s.compare(0, 5, "glyph") == 0) {
            code = std::stoi(s.substr(6));
            continue;
        }
        int bits = 0;
        for (char c : s)
            bits = bits * 2 + (c == '#');
        glyphs[code].push_back(bits);
    }
    fclose(f);
    return glyphs;
}

// Bounding box of the non-zero pixels of an 8-bit bitmap.
struct ink_box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

ink_box ink(const vemo_bitmap *b, int x0 = 0, int x1 = -1)
{
    ink_box r;
    if (x1 < 0)
        x1 = b->w;
    for (int y = 0; y < b->h; y++)
        for (int x = x0; x < x1; x++)
            if (b->rows[y][x]) {
                r.x0 = std::min(r.x0, x);
                r.y0 = std::min(r.y0, y);
                r.x1 = std::max(r.x1, x);
                r.y1 = std::max(r.y1, y);
            }
    return r;
}

// A font of one 96-glyph set of 8-bit 3x5 blocks, every pixel ink 9.
vemo_pod *make_block_font96()
{
    vemo_pod *font = vemo_create_pod(96);
    for (int i = 0; i < 96; i++) {
        vemo_bitmap *g = vemo_create_bitmap(3, 5, 8);
        memset(g->pixels, 9, 15);
        cpod_add_item(font, VEMO_ITEM_BITMAP, g);
    }
    return font;
}

class TextTest : public BitmapTest
{
  protected:
    vemo_bitmap *b = nullptr;
    void SetUp() override
    {
        BitmapTest::SetUp();
        ASSERT_EQ(vemo_text_init(), 0);
        b = vemo_create_bitmap(128, 64, 8);
        vemo_clear_bitmap(b);
    }
    void TearDown() override
    {
        vemo_destroy_bitmap(b);
        vemo_text_exit();
        vemo_set_text_spacing(1);
        BitmapTest::TearDown();
    }
};

} // namespace

TEST(TextTable, BuiltInTableMatchesItsSource)
{
    auto glyphs = read_framework_font_source();
    ASSERT_EQ(glyphs.size(), 96u);
    for (int c = 32; c < 128; c++) {
        ASSERT_EQ(glyphs[c].size(), 5u) << c;
        for (int r = 0; r < 5; r++)
            EXPECT_EQ(vemo_font1_dat[(c - 32) * 5 + r], glyphs[c][r])
                << "code " << c << " row " << r;
    }
}

TEST_F(TextTest, BuiltInFontsHoldTwoSetsOfGlyphs)
{
    for (vemo_pod *font : {vemo_font1, vemo_font2}) {
        ASSERT_EQ(font->count, 512);
        int w = font == vemo_font1 ? 5 : 6;
        for (int slot : {0, 31, 32, 127, 255, 256, 300, 511}) {
            auto *g = (vemo_bitmap *)cpod_get_item(font, slot, VEMO_ITEM_BITMAP);
            ASSERT_NE(g, nullptr) << slot;
            EXPECT_EQ(g->w, w);
            EXPECT_EQ(g->h, 5);
            EXPECT_EQ(g->bpp, slot < 256 ? 8 : 32);
        }
    }
    // '1' is 04 0c 04 04 1f; 'A' 1f 11 1f 11 11; code 31 and 128 are blank.
    auto *one = (vemo_bitmap *)cpod_get_item(vemo_font1, '1', VEMO_ITEM_BITMAP);
    EXPECT_EQ(picture(one),
              (std::vector<std::string>{"..#..", ".##..", "..#..", "..#..", "#####"}));
    EXPECT_EQ(one->rows[0][2], 255);
    auto *fat = (vemo_bitmap *)cpod_get_item(vemo_font2, '1', VEMO_ITEM_BITMAP);
    EXPECT_EQ(picture(fat),
              (std::vector<std::string>{"..##..", ".###..", "..##..", "..##..", "######"}));
    auto *grey = (vemo_bitmap *)cpod_get_item(vemo_font1, 256 + 'A', VEMO_ITEM_BITMAP);
    EXPECT_EQ(pixel32(grey, 0, 0), 0xFFC0C0C0u);
    EXPECT_EQ(pixel32(grey, 1, 1), 0u);
    auto *white = (vemo_bitmap *)cpod_get_item(vemo_font2, 256 + 'A', VEMO_ITEM_BITMAP);
    EXPECT_EQ(pixel32(white, 5, 0), 0xFFFFFFFFu);
    for (int slot : {31, 128, 255})
        EXPECT_EQ(ink((vemo_bitmap *)cpod_get_item(vemo_font1, slot, VEMO_ITEM_BITMAP)).x1, -1)
            << slot;
}

TEST_F(TextTest, TextWidths)
{
    struct {
        const char *text;
        int spacing;
        int width;
    } cases[] = {
        {"12", 1, 11}, {"", 1, -1}, {"12", 0, 10}, {"12", 3, 13}, {"a\x80z", 1, 17},
    };
    for (auto &c : cases) {
        vemo_set_text_spacing(c.spacing);
        EXPECT_EQ(vemo_get_text_width(c.text, vemo_font1), c.width) << c.text << " " << c.spacing;
    }
    vemo_set_text_spacing(-4);
    EXPECT_EQ(vemo_get_text_spacing(), 0);
    vemo_set_text_spacing(1);
    EXPECT_EQ(vemo_get_text_width("12", vemo_font2), 13);
}

TEST_F(TextTest, PlacementOfDrawnText)
{
    struct {
        const char *text;
        int x, y, flags;
        int x0, y0, x1, y1; // ink box expected
    } cases[] = {
        {"1", 10, 10, 0, 10, 10, 14, 14},
        {"10", 100, 0, VEMO_TEXT_RIGHT, 89, 0, 99, 4},
        {"10", 100, 0, VEMO_TEXT_CENTRE, 95, 0, 105, 4},
        // The 'b' of the second line starts at the caller's x, 6 rows down.
        {"a\nb", 20, 3, 0, 20, 3, 24, 13},
        {"1\n\n1", 0, 0, 0, 0, 0, 4, 16},
    };
    for (auto &c : cases) {
        vemo_clear_bitmap(b);
        vemo_draw_text_ex(b, c.text, vemo_font1, c.x, c.y, c.flags, 0);
        ink_box r = ink(b);
        EXPECT_EQ(r.x0, c.x0) << c.text << " flags " << c.flags;
        EXPECT_EQ(r.y0, c.y0) << c.text;
        EXPECT_EQ(r.x1, c.x1) << c.text;
        EXPECT_EQ(r.y1, c.y1) << c.text;
    }
    // The glyphs are drawn in their own colour: 255 in the 8-bit set.
    vemo_clear_bitmap(b);
    vemo_draw_text(b, "A", vemo_font1, 0, 0);
    EXPECT_EQ(b->rows[0][0], 255);
}

TEST_F(TextTest, WrapAtTheClipEdge)
{
    // Eight glyphs of advance 6 in a clip 30 wide: the pen passes 30 - 6 after
    // the fifth glyph, so the sixth starts the second line.
    vemo_set_clip(b, 0, 0, 30, 64);
    vemo_draw_text_ex(b, "11111111", vemo_font1, 0, 0, VEMO_TEXT_WRAP, 0);
    EXPECT_EQ(ink(b).y1, 10);
    EXPECT_EQ(picture(b)[0].substr(0, 30), "..#.....#.....#.....#.....#...");
    EXPECT_EQ(picture(b)[6].substr(0, 30), "..#.....#.....#...............");
}

TEST_F(TextTest, SmallFontSkipsCodesOutsideItsSet)
{
    vemo_pod *font = make_block_font96();
    // Codes below 32 and from 128 on neither draw nor advance.
    vemo_draw_text_ex(b, "\x01\x90 A", font, 0, 0, 0, 0);
    EXPECT_EQ(b->rows[0][0], 9); // the space's block is drawn at x = 0
    EXPECT_EQ(b->rows[0][4], 9); // 'A' right after it
    EXPECT_EQ(ink(b).x1, 6);
    EXPECT_EQ(vemo_get_text_width("\x01\x90 A", font), 7);
    // A slot left empty is skipped the same way.
    cpod_delete_item(font, 'B' - 32);
    vemo_clear_bitmap(b);
    vemo_draw_text_ex(b, "ABA", font, 0, 0, 0, 0);
    EXPECT_EQ(ink(b).x1, 6);
    // Onto a 32-bit target nothing of its depth exists: drawn in one colour.
    vemo_bitmap *b32 = vemo_create_bitmap(16, 8, 32);
    vemo_clear_bitmap(b32);
    vemo_draw_text_ex(b32, "A", font, 1, 1, 0, (int32_t)0xFF123456);
    EXPECT_EQ(pixel32(b32, 1, 1), 0xFF123456u);
    EXPECT_EQ(pixel32(b32, 0, 0), 0u);
    vemo_destroy_bitmap(b32);
    vemo_destroy_pod(font);
}

TEST_F(TextTest, DepthOfTheTargetPicksTheSet)
{
    vemo_bitmap *b32 = vemo_create_bitmap(16, 8, 32);
    for (auto font : {vemo_font1, vemo_font2}) {
        vemo_clear_bitmap(b32);
        vemo_draw_text(b32, "A", font, 0, 0);
        // The copy keeps the target's alpha byte.
        EXPECT_EQ(pixel32(b32, 0, 0) & 0xFFFFFF, font == vemo_font1 ? 0xC0C0C0u : 0xFFFFFFu);
        // One colour always takes the first set as a stencil.
        vemo_draw_text_ex(b32, "A", font, 0, 0, VEMO_TEXT_ONE_COLOUR, 0x7f010203);
        EXPECT_EQ(pixel32(b32, 0, 0), 0x7f010203u);
    }
    vemo_destroy_bitmap(b32);
    vemo_draw_text_ex(b, "A", vemo_font1, 0, 0, VEMO_TEXT_ONE_COLOUR, 0x1c3);
    EXPECT_EQ(b->rows[0][0], 0xc3);
}

TEST_F(TextTest, TailFitShowsTheEndAfterTwoDots)
{
    // Clip 20..60 wide: "0123456789" is 59 wide, more than the 40 of room.
    vemo_set_clip(b, 20, 0, 60, 64);
    vemo_draw_text_ex(b, "0123456789", vemo_font1, 20, 10, VEMO_TEXT_TAIL_FIT, 0);
    // The text ends at the clip's right edge...
    EXPECT_EQ(ink(b).x1, 59);
    // ...nothing of it lands in the 15 columns kept for the dots...
    ink_box head = ink(b, 20, 35);
    EXPECT_EQ(head.y0, 14);
    EXPECT_EQ(head.y1, 14);
    // ...which are '.' glyphs (ink only in their bottom row) at the left edge.
    EXPECT_EQ(picture(b)[14].substr(20, 10), "..#.....#.");
    EXPECT_EQ(picture(b)[13].substr(20, 15), "...............");
    EXPECT_EQ(b->clip_x0, 20);
    // A text that fits is left where it is.
    vemo_clear_bitmap(b);
    vemo_draw_text_ex(b, "01", vemo_font1, 30, 10, VEMO_TEXT_TAIL_FIT, 0);
    EXPECT_EQ(ink(b).x0, 30);
}

TEST_F(TextTest, OutlinedText)
{
    vemo_draw_text_phat(b, ".", vemo_font1, 10, 10, 0, 1, 7);
    // '.' is the single pixel (2, 4) of its glyph: a 3x3 ring of 1 around 7.
    std::vector<std::string> p = picture(b);
    EXPECT_EQ(p[13].substr(10, 5), ".111.");
    EXPECT_EQ(p[14].substr(10, 5), ".171.");
    EXPECT_EQ(p[15].substr(10, 5), ".111.");
    EXPECT_EQ(ink(b).x0, 11);
    EXPECT_EQ(ink(b).y1, 15);
}

namespace
{

// Text entry on the fake platform, the typed codes queued beforehand.
class TextEntry : public FakePlatformTest
{
  protected:
    void SetUp() override
    {
        FakePlatformTest::SetUp();
        cconfig.foreground_sleep_ms = 0;
        vemo_text_init();
    }
    void TearDown() override
    {
        vemo_text_exit();
        FakePlatformTest::TearDown();
    }
    void type(std::initializer_list<int> codes)
    {
        vemokey_buffer_pos = 0;
        for (int c : codes)
            vemokey_buffer[vemokey_buffer_pos++] = c;
    }
};

} // namespace

TEST_F(TextEntry, TypedCodesEditTheBuffer)
{
    struct {
        std::initializer_list<int> codes;
        int max_len, field_w;
        const char *start, *result;
    } cases[] = {
        {{'a', 'b', 8, 'c', 13}, 16, 100, "", "ac"},
        {{'x', 0, 0, 'y', 13}, 16, 100, "ab", "ay"},
        {{'1', '2', '3', '4', '5', 13}, 4, 100, "", "123"}, // max length - 1 characters
        // 6 a glyph; the field less '_' (5 wide) leaves room below 25: four glyphs
        // are 23 wide, five 29.
        {{'1', '2', '3', '4', '5', '6', 13}, 16, 30, "", "1234"},
    };
    for (auto &c : cases) {
        char buffer[32];
        snprintf(buffer, sizeof buffer, "%s", c.start);
        type(c.codes);
        EXPECT_EQ(vemo_get_keyboard_string_ex(buffer, 0, 0, vemo_font1, c.max_len, c.field_w), 1);
        EXPECT_STREQ(buffer, c.result);
    }
    char buffer[8] = "";
    EXPECT_EQ(vemo_get_keyboard_string_ex(buffer, 0, 0, vemo_font1, 0, 100), 0);
    EXPECT_EQ(vemo_get_keyboard_string_ex(nullptr, 0, 0, vemo_font1, 8, 100), 0);
}
