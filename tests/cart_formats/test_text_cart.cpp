#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <filesystem>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "../framework/framework_fixture.h"
#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_stream.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_machine.h"
#include "zorbel_program.h"
#include "zorbel_text_cart.h"

namespace
{

struct cart_deleter {
    void operator()(vemo_zorbel_cart *c) const
    {
        vemo_destroy_zorbel_cart(c);
    }
};
using cart_ptr = std::unique_ptr<vemo_zorbel_cart, cart_deleter>;

cart_ptr read_text(const std::string &text)
{
    std::string copy = text;
    vemo_stream *f = vemo_fopen_memory(copy.empty() ? nullptr : &copy[0], (int)copy.size());
    cart_ptr cart(vemo_load_zorbel_cart_from_file(f));
    vemo_fclose(f);
    return cart;
}

std::string write_text(const vemo_zorbel_cart *cart)
{
    vemo_stream *b = vemo_create_buffer(0);
    EXPECT_EQ(vemo_save_zorbel_cart_to_file(cart, b), 0);
    std::string out((const char *)b->data, (size_t)b->size);
    vemo_destroy_buffer(b);
    return out;
}

const std::string header = "zorbel cartridge // https://zorbel.example/\nversion 27\n";

// A cart with every section filled from a fixed seed, with values in the
// ranges the sections can hold.
cart_ptr random_cart(unsigned seed)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    cart_ptr c(vemo_create_zorbel_cart());
    // Every byte but NUL and CR can be code (CR ends a line like LF does).
    int length = 2000 + pick(2000);
    for (int i = 0; i < length; i++) {
        int b = pick(12) == 0 ? '\n' : 1 + pick(255);
        c->code[i] = (char)(b == '\r' ? 'r' : b);
    }
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            c->gfx->rows[y][x] = (uint8_t)pick(16);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 128; x++)
            c->map->rows[y][x] = (uint8_t)pick(256);
    c->label = vemo_create_bitmap(128, 128, 8);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            c->label->rows[y][x] = (uint8_t)(pick(16) | (pick(2) ? 128 : 0));
    for (int &f : c->sprite_flags)
        f = pick(256);
    for (vemo_sfx &s : c->sfx) {
        s.mode = pick(256);
        s.speed = pick(256);
        s.loop_start = pick(256);
        s.loop_end = pick(256);
        for (vemo_sfx_note &n : s.notes) {
            n.pitch = pick(64);
            n.waveform = pick(8);
            n.volume = pick(8);
            n.effect = pick(8);
            n.custom = pick(2) ? 128 : 0;
        }
    }
    for (int p = 0; p < VEMO_CART_PATTERN_COUNT; p++) {
        c->pattern_flags[p] = pick(256);
        for (int ch = 0; ch < 4; ch++)
            c->patterns[p][ch] = pick(128);
    }
    for (uint8_t &b : c->change_mask)
        b = (uint8_t)pick(256);
    return c;
}

bool same_bitmap(const vemo_bitmap *a, const vemo_bitmap *b, int rows)
{
    for (int y = 0; y < rows; y++)
        if (memcmp(a->rows[y], b->rows[y], (size_t)a->w) != 0)
            return false;
    return true;
}

void expect_same_cart(const vemo_zorbel_cart *a, const vemo_zorbel_cart *b)
{
    EXPECT_STREQ(a->code, b->code);
    EXPECT_TRUE(same_bitmap(a->gfx, b->gfx, 128));
    EXPECT_TRUE(same_bitmap(a->map, b->map, 32));
    ASSERT_EQ(a->label == nullptr, b->label == nullptr);
    if (a->label) {
        EXPECT_TRUE(same_bitmap(a->label, b->label, 128));
    }
    EXPECT_EQ(memcmp(a->sprite_flags, b->sprite_flags, sizeof a->sprite_flags), 0);
    for (int s = 0; s < VEMO_CART_SFX_COUNT; s++)
        EXPECT_EQ(memcmp(&a->sfx[s], &b->sfx[s], sizeof a->sfx[s]), 0) << "sfx " << s;
    EXPECT_EQ(memcmp(a->patterns, b->patterns, sizeof a->patterns), 0);
    EXPECT_EQ(memcmp(a->pattern_flags, b->pattern_flags, sizeof a->pattern_flags), 0);
    EXPECT_EQ(memcmp(a->change_mask, b->change_mask, sizeof a->change_mask), 0);
}

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += s;
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Round trips

TEST(TextCart, EverySectionSurvivesAWriteAndARead)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        cart_ptr c = random_cart(seed);
        cart_ptr back = read_text(write_text(c.get()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->version, TEXT_CART_VERSION);
        expect_same_cart(c.get(), back.get());
    }
}

TEST(TextCart, DiskFileAndVirtualDiskRoundTrips)
{
    TempDir dir;
    cart_ptr c = random_cart(7);
    std::string path = dir.file("game.zb");
    ASSERT_EQ(vemo_save_zorbel_cart(c.get(), path.c_str()), 0);
    cart_ptr from_disk(vemo_load_zorbel_cart(path.c_str()));
    ASSERT_NE(from_disk, nullptr);
    expect_same_cart(c.get(), from_disk.get());

    // A file missing on disk is looked for on the virtual disk by its name.
    vemo_stream *v = vemo_fopen_vdisk("text_cart_round_trip.zb", "w");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(vemo_save_zorbel_cart_to_file(c.get(), v), 0);
    cart_ptr from_vdisk(vemo_load_zorbel_cart(dir.file("text_cart_round_trip.zb").c_str()));
    ASSERT_NE(from_vdisk, nullptr);
    expect_same_cart(c.get(), from_vdisk.get());

    EXPECT_EQ(vemo_load_zorbel_cart(dir.file("missing.zb").c_str()), nullptr);
}

TEST(TextCart, CodeLineBreaksSurviveAtTheEnds)
{
    for (const char *code : {"", "\n", "a", "a\n", "\n\na\n\n", "x = 1\ny = 2"}) {
        SCOPED_TRACE(code);
        cart_ptr c(vemo_create_zorbel_cart());
        strcpy(c->code, code);
        cart_ptr back = read_text(write_text(c.get()));
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->code, code);
    }
}

// One line holding the longest code, every glyph written as a long escape:
// the line is far longer than a plain text line and must come back whole.
TEST(TextCart, LongestCodeOfEscapedGlyphsRoundTrips)
{
    cart_ptr c(vemo_create_zorbel_cart());
    for (int i = 0; i < 65535; i++)
        c->code[i] = (char)142; // the longest escape
    std::string text = write_text(c.get());
    EXPECT_GT(text.size(), (size_t)0x30000);
    cart_ptr back = read_text(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(strlen(back->code), (size_t)65535);
    EXPECT_STREQ(back->code, c->code);
}

// A code over the limit would come back as nothing at all (its one line
// cannot fit); the writer keeps to what the reader takes.
TEST(TextCart, CodeOverTheLimitComesBackCut)
{
    cart_ptr c(vemo_create_zorbel_cart());
    memset(c->code, 'a', 65536);
    cart_ptr back = read_text(write_text(c.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back->code), std::string(65535, 'a'));
}

// ---------------------------------------------------------------------------
// The writer

TEST(TextCartWriter, NewCartIsHeaderAndEmptyCodeOnly)
{
    cart_ptr c(vemo_create_zorbel_cart());
    EXPECT_EQ(write_text(c.get()), header + "__lua__\n\n");
}

TEST(TextCartWriter, WritesEachSectionUpToItsLastChangedRow)
{
    cart_ptr c(vemo_create_zorbel_cart());
    strcpy(c->code, "?");
    c->gfx->rows[1][0] = 15;
    c->gfx->rows[0][127] = 0x3f; // above 14 is written as f
    c->sprite_flags[255] = 0x1ff;
    c->map->rows[0][1] = 0xab;
    c->map->rows[40][0] = 7; // shares memory with the sprite sheet: not written
    c->sfx[1].speed = 17;
    c->sfx[1].notes[0] = {63, 7, 5, 3, 128};
    c->sfx[1].notes[1] = {70, 9, -1, 8, 0}; // out of range: pitch keeps its digits
    c->patterns[1][3] = 0x05;
    c->pattern_flags[0] = 4;
    c->change_mask[2143] = 0x7f;

    std::string want = header + "__lua__\n?\n__gfx__\n" + repeat("0", 127) + "f\n" + "f" +
                       repeat("0", 127) + "\n__gff__\n" + repeat("00", 128) + "\n" +
                       repeat("00", 127) + "ff\n__map__\n00ab" + repeat("00", 126) +
                       "\n__sfx__\n00010000" + repeat("00000", 32) + "\n00110000" + "3ff53" +
                       "46707" + repeat("00000", 30) + "\n__music__\n04 41424344\n00 41424305\n" +
                       "\n__change_mask__\n" + repeat("ff", 2143) + "7f\n";
    EXPECT_EQ(write_text(c.get()), want);
}

TEST(TextCartWriter, LabelOnlyWhenItHasInk)
{
    cart_ptr c(vemo_create_zorbel_cart());
    // A label of another shape is not one the reader could give back.
    c->label = vemo_create_bitmap(128, 128, 32);
    vemo_rectfill(c->label, 0, 0, 127, 127, 7);
    EXPECT_EQ(write_text(c.get()).find("__label__"), std::string::npos);
    vemo_destroy_bitmap(c->label);
    c->label = vemo_create_bitmap(128, 128, 8);
    EXPECT_EQ(write_text(c.get()).find("__label__"), std::string::npos);
    c->label->rows[127][127] = 0x80;
    c->label->rows[0][0] = 0x8f;
    c->label->rows[0][1] = 0x0c;
    std::string text = write_text(c.get());
    std::string want = "__label__\nvc" + repeat("0", 126) + "\n" +
                       repeat(repeat("0", 128) + "\n", 126) + repeat("0", 127) + "g\n\n";
    EXPECT_NE(text.find(want), std::string::npos);
    cart_ptr back = read_text(text);
    ASSERT_NE(back->label, nullptr);
    EXPECT_EQ(back->label->rows[127][127], 0x80);
    EXPECT_EQ(back->label->rows[0][0], 0x8f);
}

TEST(TextCartWriter, ReportsAWriteThatFallsShort)
{
    cart_ptr c = random_cart(3);
    char block[100];
    vemo_stream *f = vemo_fopen_memory(block, sizeof block);
    EXPECT_EQ(vemo_save_zorbel_cart_to_file(c.get(), f), 1);
    vemo_fclose(f);
}

// ---------------------------------------------------------------------------
// The reader: small files for each section's edge cases

TEST(TextCartReader, HeaderLine)
{
    struct {
        const char *line;
        bool accepted;
    } cases[] = {
        {"zorbel cartridge", true},
        {"// zorbel cartridge", true},
        {"zorbel cartridge // anything after", true},
        {"Zorbel cartridge", false},
        {"zzorbel cartridge", false},
        {"a z zorbel cartridge", false},
        {"zorbel cartridg", false},
        {"", false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.line);
        cart_ptr c = read_text(std::string(k.line) + "\nversion 5\n");
        EXPECT_EQ(c != nullptr, k.accepted);
        if (c) {
            EXPECT_EQ(c->version, 5);
        }
    }
    EXPECT_EQ(read_text(""), nullptr);
}

TEST(TextCartReader, VersionLine)
{
    const int refused = 1000;
    struct {
        const char *text;
        int version;
    } cases[] = {
        {"zorbel cartridge\nversion 27\n", 27},
        {"zorbel cartridge\nversion 28\n", refused},
        {"zorbel cartridge\nversion 99999999999999999999\n", refused},
        {"zorbel cartridge\nversion  3 trailing\n", 3},
        {"zorbel cartridge\nversion -4\n", -4},
        {"zorbel cartridge\n version 12\n", 0},
        {"zorbel cartridge\nversion\n", 0},
        {"zorbel cartridge\n", 0},
        {"zorbel cartridge", 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        pstate->cart_version_refused = 7;
        cart_ptr c = read_text(k.text);
        EXPECT_EQ(pstate->cart_version_refused, k.version == refused ? 1 : 0);
        ASSERT_EQ(c != nullptr, k.version != refused);
        if (c) {
            EXPECT_EQ(c->version, k.version);
        }
    }
}

// Line 2 is the version line whatever it holds: a section header there is
// consumed, and the file then reads as version 0.
TEST(TextCartReader, SectionHeaderOnTheVersionLineMakesAnOldCart)
{
    cart_ptr c = read_text("zorbel cartridge\n__gff__\n__gff__\n" + repeat("3", 128) +
                           "\n__music__\n00410500\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->version, 0);
    EXPECT_EQ(c->sprite_flags[127], 3); // one digit a flag
    EXPECT_EQ(c->sprite_flags[128], 0);
    // No flags column; zero channels become 0x41.
    EXPECT_EQ(c->patterns[0][0], 0x41);
    EXPECT_EQ(c->patterns[0][1], 0x41);
    EXPECT_EQ(c->patterns[0][2], 0x05);
    EXPECT_EQ(c->patterns[0][3], 0x41);
    EXPECT_EQ(c->pattern_flags[0], 0);
}

TEST(TextCartReader, LineEndingsAndStrayLines)
{
    cart_ptr c = read_text("zorbel cartridge\r\nversion 27\rignored before any section\n"
                           "__lua__\r\na\rb\r\n\nc\n__gfx__\r\n12\r\n3");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->version, 27);
    EXPECT_STREQ(c->code, "a\nb\n\nc");
    EXPECT_EQ(c->gfx->rows[0][0], 1);
    EXPECT_EQ(c->gfx->rows[0][1], 2);
    EXPECT_EQ(c->gfx->rows[1][0], 3); // the last line needs no line break
}

TEST(TextCartReader, GraphicsTakeLowerCaseHexOnly)
{
    cart_ptr c = read_text(header + "__gfx__\n0aAfF9g\n" + repeat("1\n", 130) + "__map__\nA1b2c\n" +
                           "__change_mask__\n12Ab3\n__gff__\nzz0f\n");
    ASSERT_NE(c, nullptr);
    const uint8_t row0[] = {0, 10, 0, 15, 0, 9, 0, 0};
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(c->gfx->rows[0][x], row0[x]) << x;
    // 128 rows at most; the lines past them are dropped.
    EXPECT_EQ(c->gfx->rows[127][0], 1);
    EXPECT_EQ(c->map->rows[0][0], 0x01);
    EXPECT_EQ(c->map->rows[0][1], 0xb2);
    EXPECT_EQ(c->map->rows[0][2], 0xc0); // a lone last digit is the high nibble
    EXPECT_EQ(c->map->rows[0][3], 0);
    EXPECT_EQ(c->change_mask[0], 0x12);
    EXPECT_EQ(c->change_mask[1], 0x0b);
    EXPECT_EQ(c->change_mask[2], 0x30);
    EXPECT_EQ(c->change_mask[3], 0xff); // past the line: unchanged
    EXPECT_EQ(c->sprite_flags[0], 0);
    EXPECT_EQ(c->sprite_flags[1], 0x0f);
}

TEST(TextCartReader, ChangeMaskTakesOneLineThenCloses)
{
    cart_ptr c = read_text(header + "__change_mask__\n00\n11\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->change_mask[0], 0x00);
    EXPECT_EQ(c->change_mask[1], 0xff);
}

TEST(TextCartReader, SoundEffectLines)
{
    // Fields stop at the first character that is not a hex digit, and each
    // note is read from its own column, so a bad character spoils one note.
    std::string line = std::string("0A5Z0102") + // mode 0a, speed 5, then 'Z' stops
                       "7f8F3" +                 // pitch keeps 6 bits; waveform 8: custom
                       "0102a" +                 // effect digit a: custom, effect 2
                       "05x33" +                 // 'x' stops after the pitch
                       "FF7G7" +                 // 'G' stops after the waveform
                       "Q1234" +                 // nothing read
                       "123";                    // cut short
    cart_ptr c = read_text(header + "__sfx__\n" + line + "\n\n0020\n");
    ASSERT_NE(c, nullptr);
    const vemo_sfx &s = c->sfx[0];
    EXPECT_EQ(s.mode, 0x0a);
    EXPECT_EQ(s.speed, 5);
    EXPECT_EQ(s.loop_start, 0);
    EXPECT_EQ(s.loop_end, 0);
    const vemo_sfx_note want[] = {
        {0x3f, 0, 7, 3, 128}, {0x01, 0, 2, 2, 128}, {0x05, 0, 0, 0, 0}, {0x3f, 7, 0, 0, 0},
        {0, 0, 0, 0, 0},      {0x12, 3, 0, 0, 0},   {0, 0, 0, 0, 0},
    };
    for (int k = 0; k < 7; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s.notes[k].pitch, want[k].pitch);
        EXPECT_EQ(s.notes[k].waveform, want[k].waveform);
        EXPECT_EQ(s.notes[k].volume, want[k].volume);
        EXPECT_EQ(s.notes[k].effect, want[k].effect);
        EXPECT_EQ(s.notes[k].custom, want[k].custom);
    }
    // An empty line keeps the reader's defaults; a short one sets what it holds.
    EXPECT_EQ(c->sfx[1].speed, 16);
    EXPECT_EQ(c->sfx[2].speed, 0x20);
    EXPECT_EQ(c->sfx[3].speed, 16);
}

TEST(TextCartReader, MusicLines)
{
    struct {
        int version;
        const char *line;
        int flags, ch[4];
    } cases[] = {
        {27, "05 0102417f", 5, {1, 2, 0x41, 0x7f}},
        {27, "0300010203", 3, {0, 1, 2, 3}},          // the blank is optional
        {27, "01 0A0b", 1, {0x0a, 0x0b, 0x43, 0x44}}, // short: the rest keep defaults
        {27, "x1 01020304", 0, {0x41, 0x42, 0x43, 0x44}},
        {4, "00 00000000", 0, {0, 0, 0, 0}},
        {3, "07 00010002", 7, {0x41, 1, 0x41, 2}}, // old files: zero is "off"
        {2, "00010002", 0, {0x41, 1, 0x41, 2}},    // no flags column
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.line);
        cart_ptr c = read_text("zorbel cartridge\nversion " + std::to_string(k.version) +
                               "\n__music__\n" + k.line + "\n");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->pattern_flags[0], k.flags);
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(c->patterns[0][ch], k.ch[ch]) << ch;
        EXPECT_EQ(c->patterns[1][0], 0x41);
    }
}

TEST(TextCartReader, LabelCharacters)
{
    cart_ptr c = read_text(header + "__label__\n09afAFgvGVwz-\n");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->label, nullptr);
    const int want[] = {0, 9, 10, 15, 10, 15, 128, 143, 128, 143, 0, 0, 0, 0};
    for (int x = 0; x < 14; x++)
        EXPECT_EQ(c->label->rows[0][x], want[x]) << x;
    EXPECT_EQ(read_text(header)->label, nullptr);
}

// A code that passes the limit refuses the cart: leaving out the line that
// does not fit while later lines still came in ran another program.
TEST(TextCartReader, CodeOverTheLimitRefusesTheCart)
{
    std::string big(65000, 'a'), rest(534, 'b');
    // A 210-character line that the old reader left out, so lives stayed 3.
    std::string filler;
    while (filler.size() < 65400)
        filler += "-- " + std::string(96, 'x') + "\n";
    std::string lives1 = "lives=1 --" + std::string(200, 'y');
    struct Case {
        const char *what;
        std::string code; // the lines of the lua section
        int refused;      // the length told, 0 when the cart loads
    };
    const Case cases[] = {
        {"exactly at the limit", big + "\n" + rest, 0},
        {"one over", big + "\n" + rest + "b", 65536},
        {"a line past the limit, then one that fits", big + "\n" + rest + "\n" + rest.substr(1),
         65000 + 1 + 534 + 1 + 533},
        {"a dropped assignment", "lives=3\n" + filler + lives1 + "\nprinth(lives)",
         (int)(8 + filler.size() + lives1.size() + 1 + 13)},
        {"one huge line", "x\n" + std::string(400000, 'c') + "\ny", 400000 + 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cart_ptr cart = read_text(header + "__lua__\n" + c.code + "\n__gfx__\n1\n");
        EXPECT_EQ(zorbel_code_refused_length, c.refused);
        if (c.refused) {
            EXPECT_EQ(cart, nullptr);
            continue;
        }
        ASSERT_NE(cart, nullptr);
        EXPECT_EQ(std::string(cart->code), c.code);
        EXPECT_EQ(cart->gfx->rows[0][0], 1);
    }
    // A line longer than the line buffer, whose excess is dropped unread, is
    // still over the limit on what was read of it.
    EXPECT_EQ(read_text(header + "__lua__\nx\n" + std::string(600000, 'c') + "\ny\n"), nullptr);
    EXPECT_GT(zorbel_code_refused_length, ZORBEL_CODE_CHAR_LIMIT);
    // Each read tells its own refusal.
    EXPECT_NE(read_text(header + "__lua__\nx\n"), nullptr);
    EXPECT_EQ(zorbel_code_refused_length, 0);
}

TEST(TextCartReader, SectionsInAnyOrderAndRepeated)
{
    cart_ptr c = read_text(header + "__gfx__\n1\n__lua__\nfirst\n__gfx__\n2\n__lua__\nsecond\n" +
                           "__lua__ is a header by its prefix\nthird\n");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->code, "first\nsecond\nthird");
    // Row counters carry on where the section left off.
    EXPECT_EQ(c->gfx->rows[0][0], 1);
    EXPECT_EQ(c->gfx->rows[1][0], 2);
}

// The system cart in assets/ is a text cart the bundle carries as it is.
TEST(TextCartReader, BundleSystemCartReads)
{
    cart_ptr c(vemo_load_zorbel_cart(ZORBEL_SOURCE_DIR "/assets/carts/system.zb"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->version, TEXT_CART_VERSION);
    EXPECT_NE(c->sfx[0].notes[0].volume, 0);
}

// ---------------------------------------------------------------------------
// Damaged input: never a crash, and whatever is read stays in range

namespace
{

void expect_cart_in_range(const vemo_zorbel_cart *c)
{
    EXPECT_LE(strlen(c->code), (size_t)65535);
    for (const vemo_sfx &s : c->sfx) {
        for (const vemo_sfx_note &n : s.notes) {
            ASSERT_TRUE(n.pitch >= 0 && n.pitch < 64);
            ASSERT_TRUE(n.waveform >= 0 && n.waveform < 8);
            ASSERT_TRUE(n.volume >= 0 && n.volume < 8);
            ASSERT_TRUE(n.effect >= 0 && n.effect < 8);
            ASSERT_TRUE(n.custom == 0 || n.custom == 128);
        }
        ASSERT_TRUE(s.speed >= 0 && s.speed < 256);
    }
    for (int f : c->sprite_flags)
        ASSERT_TRUE(f >= 0 && f < 256);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            ASSERT_LT(c->gfx->rows[y][x], 16);
}

} // namespace

TEST(TextCartDamage, EveryTruncationReads)
{
    cart_ptr c = random_cart(11);
    std::string text = write_text(c.get());
    for (size_t n = 0; n < text.size(); n += 1 + n / 64) {
        cart_ptr part = read_text(text.substr(0, n));
        if (n < 16) { // the header's words are cut
            EXPECT_EQ(part, nullptr);
            continue;
        }
        ASSERT_NE(part, nullptr) << n;
        expect_cart_in_range(part.get());
    }
}

TEST(TextCartDamage, MutatedCartsReadWithoutHarm)
{
    cart_ptr c = random_cart(12);
    c->code[300] = 0; // keep the text small so many mutations run
    const std::string text = write_text(c.get());
    std::mt19937 rng(20261214);
    const char noise[] = "\n\r _0123456789abcdefABCDEFgGvVzZ\x80\xe2\xff";
    for (int round = 0; round < 300; round++) {
        std::string t = text;
        int edits = 1 + (int)(rng() % 16);
        for (int e = 0; e < edits && !t.empty(); e++) {
            size_t at = rng() % t.size();
            switch (rng() % 4) {
            case 0:
                t[at] = noise[rng() % (sizeof noise - 1)];
                break;
            case 1:
                t.erase(at, 1 + rng() % 64);
                break;
            case 2:
                t.insert(at, 1 + rng() % 8, noise[rng() % (sizeof noise - 1)]);
                break;
            case 3: // a line copied somewhere else
                t.insert(at, t.substr(rng() % t.size(), 1 + rng() % 300));
                break;
            }
        }
        cart_ptr got = read_text(t);
        if (got)
            expect_cart_in_range(got.get());
        if (HasFatalFailure())
            FAIL() << "round " << round;
    }
}

// ---------------------------------------------------------------------------
// Saving to a path

TEST(TextCartSave, FailureKeepsTheOldFile)
{
    TempDir dir;
    std::string path = dir.file("game.zb");
    cart_ptr old_cart(vemo_create_zorbel_cart());
    strcpy(old_cart->code, "old");
    ASSERT_EQ(vemo_save_zorbel_cart(old_cart.get(), path.c_str()), 0);
    const std::string before = read_file(path);
    cart_ptr c = random_cart(5);

    // The disk refuses a file that large part way through writing it.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {4096, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    int result = vemo_save_zorbel_cart(c.get(), path.c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_file(path), before);

    // A folder where the file should be, and a folder that is missing.
    mkdir(dir.file("taken.zb").c_str(), 0755);
    EXPECT_EQ(vemo_save_zorbel_cart(c.get(), dir.file("taken.zb").c_str()), 1);
    EXPECT_EQ(vemo_save_zorbel_cart(c.get(), dir.file("no/such/game.zb").c_str()), 1);

    // Nothing is left behind beside the target.
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"game.zb", "taken.zb"}));

    ASSERT_EQ(vemo_save_zorbel_cart(c.get(), path.c_str()), 0);
    cart_ptr back(vemo_load_zorbel_cart(path.c_str()));
    ASSERT_NE(back, nullptr);
    expect_same_cart(c.get(), back.get());
}

// ---------------------------------------------------------------------------

TEST(TextCart, OldestVersionForCode)
{
    struct {
        const char *code;
        int version;
    } cases[] = {
        {"", 8},
        {"x = 1", 8},
        {"[[long]]", 9},
        {"a = [[s]]", 9},
        {"--[[comment]]", 8},
        {"-[[", 8},
        {"printh(\"one\")", 8},
        {"printh \n ( x )", 8},
        {"printh", 8},
        {"printh  \n", 8},
        {"printh \"bare\"", 10},
        {"printh(a, b)", 10},
        {"printh(f(a, b))", 8},
        {"printh(\"a,b\")", 10}, // quotes are not skipped
        {"printh(x) printh(y, z)", 10},
        {"printh(unclosed", 8},
        {"s = [[x]] printh(a, b)", 9},
    };
    for (const auto &k : cases)
        EXPECT_EQ(vemo_determine_cart_version(k.code), k.version) << k.code;
}
