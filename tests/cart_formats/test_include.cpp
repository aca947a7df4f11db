/*
 * Tests the include flattener, include file-name resolution, tab lookup and loading of included
 * text, and the forum-code converters for binary files, pictures, sound effects and patterns. The
 * flatten helper and IncludedTextComesByTab route console output through listen into a shared
 * vector and colour, so a case can check what the user was told. They install the global listener
 * only around their calls and then clear it. Most tests are tables run in loops, with the input as
 * the failure message or trace.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../framework/framework_fixture.h"
#include "../framework/save_faults.h"
#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_memory.h"
#include "zorbel_console.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_include.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_text_cart.h"

namespace
{

// Lines printed while a listener is installed, in order; cleared before each flatten and before
// each case that checks it.
std::vector<std::string> console;
// Colour of the last printed line only; earlier colours are overwritten.
int console_colour;

// Installed as zorbel_console_listener: each printed text is appended to console and its colour
// replaces console_colour.
void listen(const char *text, int colour)
{
    console_colour = colour;
    console.push_back(text);
}

int flatten(const std::string &source, std::string *out)
{
    // 0x40000 bytes (262144) of output room, far more than any source here, so this helper never
    // reports the too-long result.
    std::vector<char> buffer(0x40000);
    console.clear();
    // The listener is set only for the one call and reset after it, so prints from later tests do
    // not land in console.
    zorbel_console_listener = listen;
    int result = zorbel_flatten_includes(source.c_str(), buffer.data(), buffer.size());
    zorbel_console_listener = nullptr;
    *out = buffer.data();
    return result;
}

// An #include at the start of a line, even after spaces and tabs, refuses the whole source with
// one console line and empty output. Inside a block comment or a long string, as a longer word,
// without a space, or after code on the line, the source is copied unchanged with nothing printed.
TEST(Include, RefusedLinesTable)
{
    struct {
        const char *source;
        int result;
    } cases[] = {
        {"#include a.lua", ZORBEL_FLATTEN_INCLUDE},
        {"x=1\n  \t#include a.lua\ny=2", ZORBEL_FLATTEN_INCLUDE},
        {"--[[ start\n#include a.lua\n]] x=1", ZORBEL_FLATTEN_OK},
        {"s=[[\n#include a.lua]]", ZORBEL_FLATTEN_OK},
        {"#includes", ZORBEL_FLATTEN_OK},
        {"#includex.lua", ZORBEL_FLATTEN_OK},
        {"x=1 #include a", ZORBEL_FLATTEN_OK},
    };
    for (const auto &c : cases) {
        std::string out;
        EXPECT_EQ(flatten(c.source, &out), c.result) << c.source;
        if (c.result == ZORBEL_FLATTEN_INCLUDE) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(console, std::vector<std::string>{"can not #include"});
        } else {
            EXPECT_EQ(out, c.source);
            EXPECT_TRUE(console.empty());
        }
    }
}

TEST(Include, CopiesAndBounds)
{
    std::string out;
    // CR LF endings, blank lines and comments are copied byte for byte.
    EXPECT_EQ(flatten("a\r\nb\n\nc -- x\n", &out), ZORBEL_FLATTEN_OK);
    EXPECT_EQ(out, "a\r\nb\n\nc -- x\n");
    // Four bytes cannot hold "abcdef" and its NUL; the result is too long and the buffer is left
    // as an empty string.
    std::vector<char> small(4);
    EXPECT_EQ(zorbel_flatten_includes("abcdef", small.data(), small.size()),
              ZORBEL_FLATTEN_TOO_LONG);
    EXPECT_STREQ(small.data(), "");
    // After flattening with no includes, no included file is recorded; asking for name 0 gives
    // null, and start -1 gives 0.
    EXPECT_EQ(last_included_files(), 0);
    EXPECT_EQ(included_name(0), nullptr);
    EXPECT_EQ(included_start(-1), 0);
}

TEST(Include, BinaryFileAsForumText)
{
    TempDir dir;
    std::string source = dir.file("three.bin"), target = dir.file("three.hex");
    write_file(source, "\x01\xab\xff");
    // The three bytes come back as lowercase hex between [cart] tags; 1 means the source could not
    // be read, 2 that the target could not be written.
    ASSERT_EQ(convert_binary_file_to_hex(source.c_str(), target.c_str()), 0);
    EXPECT_EQ(read_file(target), "[cart]01abff[/cart]");
    EXPECT_EQ(convert_binary_file_to_hex(dir.file("missing.bin").c_str(), target.c_str()), 1);
    EXPECT_EQ(convert_binary_file_to_hex(source.c_str(), dir.file("no/such/dir/x").c_str()), 2);
}

// The forum text and the bytes back from it are written whole or not at all.
TEST(Include, ForumTextFilesKeepTheOldOneWhenAStepFails)
{
    TempDir dir;
    std::string source = dir.file("three.bin"), target = dir.file("out");
    write_file(source, "\x01\xab\xff");
    struct Writer {
        const char *name;
        std::function<int()> write;
        std::string written;
    };
    // Each writer pairs a save with the bytes a successful save leaves in out.
    const Writer writers[] = {
        {"to text", [&] { return convert_binary_file_to_hex(source.c_str(), target.c_str()); },
         "[cart]01abff[/cart]"},
        {"from text", [&] { return convert_hex_to_binary_file("01abff[/cart]", target.c_str()); },
         "\x01\xab\xff"},
    };
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        int result = 0;
        // The three lambdas are the save, the setup that puts "old" in out, and the check after a
        // failed save: a nonzero result, "old" intact, and no leftover file beside out and
        // three.bin.
        std::set<int> kinds = fail_each_step({
            [&] { result = w.write(); },
            [&] { write_file(target, "old"); },
            [&](const failed_save &) {
                EXPECT_NE(result, 0);
                EXPECT_EQ(read_file(target), "old");
                EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"out", "three.bin"}));
            },
        });
        // Every kind of step must have been failed, and the result and target read afterwards must
        // show a whole, successful save.
        EXPECT_EQ(kinds, every_kind_of_step());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(read_file(target), w.written);
    }
}

TEST(Include, FileNameTable)
{
    // Relative names resolve against the cart's folder and names starting with '/' against the
    // root, so "/common/util.lua" becomes "/home/u/carts/common/util.lua". Both paths are emptied
    // at the end for later tests.
    snprintf(pstate->root_path, sizeof pstate->root_path, "/home/u/carts/");
    snprintf(pstate->cart_path, sizeof pstate->cart_path, "/home/u/carts/games/jump.zb");
    struct {
        const char *text, *path, *name;
        int tab;
    } cases[] = {
        {"  lib.lua  ", "/home/u/carts/games/lib.lua", "lib.lua", -1},
        {"/common/util.lua:a", "/home/u/carts/common/util.lua", "/common/util.lua:a", 10},
        {"other.zb:1", "/home/u/carts/games/other.zb", "other.zb:1", 1},
    };
    char out[1024], name[256];
    for (const auto &c : cases) {
        // 99 is a sentinel showing that tab is written for each case.
        int tab = 99;
        ASSERT_EQ(get_include_filename(c.text, out, sizeof out, &tab, name), 0) << c.text;
        EXPECT_STREQ(out, c.path);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(tab, c.tab);
    }
    char small[8];
    int tab;
    // An 8-byte output cannot hold the resolved path: the call returns 1 and leaves the output
    // empty.
    EXPECT_EQ(get_include_filename("lib.lua", small, sizeof small, &tab, name), 1);
    EXPECT_STREQ(small, "");
    // a name longer than its field, cut, would name another file
    std::string long_name = std::string(300, 'n') + ".lua";
    // A 304-character name overflows the 256-byte name field and is refused rather than cut.
    EXPECT_EQ(get_include_filename(long_name.c_str(), out, sizeof out, &tab, name), 1);
    EXPECT_STREQ(out, "");
    pstate->root_path[0] = pstate->cart_path[0] = 0;
}

TEST(Include, TabContent)
{
    // Tabs are split by "-->8" lines: tab 0 is "a" (length 1), tab 1 starts at "bb" (length 2),
    // and tab 2, after the last separator, is empty but not null. Tab 3 does not exist and gives
    // null.
    const char *code = "a\n-->8\nbb\n-->8\n";
    int length = -1;
    EXPECT_EQ(find_tab_content(code, 0, &length), code);
    EXPECT_EQ(length, 1);
    EXPECT_STREQ(find_tab_content(code, 1, &length), "bb\n-->8\n");
    EXPECT_EQ(length, 2);
    EXPECT_NE(find_tab_content(code, 2, &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(find_tab_content(code, 3, &length), nullptr);
}

TEST(Include, IncludedTextComesByTab)
{
    TempDir dir;
    vemo_zorbel_cart *c = vemo_create_zorbel_cart();
    // Three tabs saved as a cart file, to be read back whole or one tab at a time.
    snprintf(c->code, VEMO_CART_CODE_SIZE, "a=1\n-->8\nb=2\n-->8\nc=3");
    ASSERT_EQ(vemo_save_zorbel_cart(c, dir.file("lib.zb").c_str()), 0);
    vemo_destroy_zorbel_cart(c);
    // No cart: source text, here UTF-16 with its byte order mark, whatever
    // the file's name.
    std::string utf16("\xff\xfe", 2);
    for (char ch : std::string("x=2\n-->8\ny=3"))
        utf16 += std::string(1, ch) + '\0';
    write_file(dir.file("util.txt"), utf16);

    struct {
        const char *file;
        int tab;
        const char *text; // null: nothing
        const char *printed;
    } cases[] = {
        {"lib.zb", -1, "a=1\nb=2\nc=3\n", nullptr},
        {"lib.zb", 1, "b=2\n", nullptr},
        {"lib.zb", 2, "c=3\n", nullptr},
        {"lib.zb", 3, nullptr, "could not find tab 3"},
        {"lib.zb", 16, nullptr, "could not find tab 16"},
        {"util.txt", -1, "x=2\ny=3\n\n", nullptr},
        {"util.txt", 1, "y=3\n\n", nullptr},
        {"none.zb", -1, nullptr, nullptr},
    };
    zorbel_console_listener = listen;
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.file) + ":" + std::to_string(k.tab));
        console.clear();
        char *text = load_included_text(dir.file(k.file).c_str(), k.tab);
        if (k.text) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, k.text);
        } else {
            EXPECT_EQ(text, nullptr);
        }
        // Called for null results as well as loaded text.
        vemo_free(text);
        if (k.printed) {
            EXPECT_EQ(console, std::vector<std::string>{k.printed});
            EXPECT_EQ(console_colour, ZORBEL_PRINT_ERROR);
        } else {
            EXPECT_TRUE(console.empty());
        }
    }
    zorbel_console_listener = nullptr;
}

TEST(ForumCode, PictureRoundTrip)
{
    // A 3x2 picture whose pixel k is k*3, giving 0, 3, 6, 9, 12 and 15, which encode as width 03,
    // height 02 and the single hex digits 0369cf.
    vemo_bitmap *bitmap = vemo_create_bitmap(3, 2, 8);
    for (int k = 0; k < 6; k++)
        vemo_putpixel(bitmap, k % 3, k / 3, k * 3);
    vemo_stream *buffer = vemo_create_buffer(64);
    ASSERT_EQ(convert_bmp_to_bbs_code(bitmap, buffer, 0), 0);
    // A NUL is appended so the buffer's bytes read as a C string.
    cbuffer_add_uint8(buffer, 0);
    std::string code = (const char *)buffer->data;
    EXPECT_EQ(code, "[gfx]03020369cf[/gfx]");
    // Text before the [gfx] tag is skipped when decoding.
    vemo_bitmap *back = convert_bbs_code_to_bmp(("text before " + code).c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->w, 3);
    EXPECT_EQ(back->h, 2);
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(vemo_getpixel(back, k % 3, k / 3), (uint32_t)(k * 3)) << k;
    vemo_destroy_bitmap(back);
    vemo_destroy_buffer(buffer);
    vemo_destroy_bitmap(bitmap);
}

TEST(ForumCode, PictureCodeIsBounded)
{
    // more digits than pixels, a size of 0, a code cut short
    vemo_bitmap *b = convert_bbs_code_to_bmp("[gfx]0101fffffff");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(vemo_getpixel(b, 0, 0), 15u);
    vemo_destroy_bitmap(b);
    // Zero size, a code cut off before any pixel, and text with no tag all give null.
    EXPECT_EQ(convert_bbs_code_to_bmp("[gfx]0000"), nullptr);
    EXPECT_EQ(convert_bbs_code_to_bmp("[gfx]01"), nullptr);
    EXPECT_EQ(convert_bbs_code_to_bmp("no code"), nullptr);
}

// Appends a NUL and reads the buffer as text; each call adds another byte, so call it once per
// buffer.
std::string code_text(vemo_stream *buffer)
{
    cbuffer_add_uint8(buffer, 0);
    return (const char *)buffer->data;
}

TEST(ForumCode, SfxRoundTrip)
{
    vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
    for (int a = ZORBEL_MEM_SFX; a < ZORBEL_MEM_SFX + ZORBEL_SFX_SIZE * 3; a++)
        zorbel_poke(nullptr, cart, a, a * 7 + 1);
    vemo_stream *buffer = vemo_create_buffer(64);
    ASSERT_EQ(convert_sfxes_to_bbs_code(cart, 3, buffer, 0), 0);
    std::string code = code_text(buffer);
    EXPECT_EQ(code.substr(0, 9), "[sfx]0300");
    // A 9-character header ("[sfx]", a count of 03 and a start of 00), then 138 characters per
    // sound, then "[/sfx]" (6 characters).
    EXPECT_EQ(code.size(), 9 + 3 * 138 + 6);
    vemo_zorbel_cart *song = convert_bbs_code_to_song(code.c_str());
    ASSERT_NE(song, nullptr);
    for (int a = ZORBEL_MEM_SFX; a < ZORBEL_MEM_SFX + ZORBEL_SFX_SIZE * 3; a++)
        EXPECT_EQ(zorbel_peek(nullptr, song, a), zorbel_peek(nullptr, cart, a)) << a;
    // The decoded song holds the sound count in sprite_flags[0] and 0 in sprite_flags[1].
    EXPECT_EQ(song->sprite_flags[0], 3);
    EXPECT_EQ(song->sprite_flags[1], 0);
    vemo_destroy_zorbel_cart(song);
    vemo_destroy_buffer(buffer);
    vemo_destroy_zorbel_cart(cart);
}

TEST(ForumCode, PatternsCarryTheirSfxInstrumentsFirst)
{
    vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
    // A custom note with waveform 2 makes sfx 2 an instrument of sfx 5, so the code carries it
    // before the sounds the patterns name.
    cart->sfx[5].notes[3].custom = 128;
    cart->sfx[5].notes[3].waveform = 2;
    int channels[2][4] = {{5, 0x40, 9, 0x45}, {9, 5, 0x41, 0x42}};
    for (int j = 0; j < 2; j++)
        for (int c = 0; c < 4; c++)
            cart->patterns[j][c] = channels[j][c];
    cart->pattern_flags[1] = 0x13;
    vemo_stream *buffer = vemo_create_buffer(64);
    ASSERT_EQ(convert_patterns_to_bbs_code(cart, 2, buffer, 0), 0);
    std::string code = code_text(buffer);
    // sfx 2 (the instrument), then 5 and 9 in order of first use
    EXPECT_EQ(code.substr(0, 11), "[sfx]030202");
    EXPECT_EQ(code.substr(9 + 138, 2), "05");
    EXPECT_EQ(code.substr(9 + 2 * 138, 2), "09");
    EXPECT_EQ(code.substr(9 + 3 * 138), "05400945009054142"
                                        "3[/sfx]");
    vemo_zorbel_cart *song = convert_bbs_code_to_song(code.c_str());
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->patterns[1][1], 5);
    // Pattern flags 0x13 come back as 3.
    EXPECT_EQ(song->pattern_flags[1], 3);
    EXPECT_EQ(song->sprite_flags[0], 64);
    EXPECT_EQ(song->sprite_flags[1], 2);
    vemo_destroy_zorbel_cart(song);
    vemo_destroy_buffer(buffer);
    vemo_destroy_zorbel_cart(cart);

    // a code cut short keeps what came whole
    vemo_zorbel_cart *cut = convert_bbs_code_to_song("[sfx]0100011");
    ASSERT_NE(cut, nullptr);
    vemo_destroy_zorbel_cart(cut);
    EXPECT_EQ(convert_bbs_code_to_song("[sfx]0"), nullptr);
}

TEST(ForumCode, HexTextToFile)
{
    TempDir dir;
    std::string path = dir.file("bytes.bin");
    struct {
        const char *text;
        std::string bytes;
    } cases[] = {
        {"01abFF", std::string("\x01\xab\xff", 3)},
        {"01a", std::string("\x01", 1)},
        {"0102[/cart]", std::string("\x01\x02", 2)},
        {"", ""},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(convert_hex_to_binary_file(c.text, path.c_str()), 0);
        ASSERT_EQ(access(path.c_str(), F_OK), 0) << c.text;
        EXPECT_EQ(read_file(path), c.bytes) << c.text;
    }
    // 1 means the target file could not be made.
    EXPECT_EQ(convert_hex_to_binary_file("00", dir.file("no/such/dir/x").c_str()), 1);
}

} // namespace
