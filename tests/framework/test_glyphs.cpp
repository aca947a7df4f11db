/*
 * Checks the two glyph converters against an independent reference: every single-byte glyph code
 * is encoded to UTF-8 that this file builds from code points, then decoded back. Mixed, damaged
 * and random inputs are decoded into buffers of exactly the promised size. escape and unescape
 * wrap the caller-buffer forms and preset every output byte to a nonzero filler, so a result ends
 * only where the converter wrote its terminator. expected_escape is the reference: ranges of codes
 * map to fixed tables, and all other codes pass through as the same byte. The last test covers the
 * allocating form, whose blocks must be released with vemo_free.
 */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vemo_glyphs.h"
#include "vemo_memory.h"

// Written from the code points, not the byte tables, so a wrong byte in a
// table shows up here.
static std::string utf8(std::initializer_list<uint32_t> cps)
{
    // Standard UTF-8 chosen by code point range: one byte below 0x80, two below 0x800, three below
    // 0x10000, four above. For example, 0x3042 gives 0xE3 0x81 0x82, 0x1F17E gives 0xF0 0x9F 0x85
    // 0xBE, and 0xFE0F gives 0xEF 0xB8 0x8F.
    std::string s;
    for (uint32_t c : cps) {
        if (c < 0x80) {
            s += (char)c;
        } else if (c < 0x800) {
            s += (char)(0xC0 | (c >> 6));
            s += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += (char)(0xE0 | (c >> 12));
            s += (char)(0x80 | ((c >> 6) & 0x3F));
            s += (char)(0x80 | (c & 0x3F));
        } else {
            s += (char)(0xF0 | (c >> 18));
            s += (char)(0x80 | ((c >> 12) & 0x3F));
            s += (char)(0x80 | ((c >> 6) & 0x3F));
            s += (char)(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Follows the main code point in some high-table entries, so those codes escape to two code points
// and the decoder must see both to map them back.
static const uint32_t VS16 = 0xFE0F;

// The UTF-8 form every glyph code is expected to take (letters off).
static std::string expected_escape(int code)
{
    // Codes 16 to 31 index this table by code - 16.
    static const uint32_t low[16] = {0x25AE, 0x25A0, 0x25A1, 0x2059, 0x2058, 0x2016,
                                     0x25C0, 0x25B6, 0x300C, 0x300D, 0x00A5, 0x2022,
                                     0x3001, 0x3002, 0x309B, 0x309C};
    // Codes 128 to 153 index this by code - 128. Entries carrying VS16 are the longest escapes:
    // code 142 is entry 14, four bytes plus three.
    static const std::vector<std::vector<uint32_t>> high = {
        {0x2588},  {0x2592}, {0x1F431},       {0x2B07, VS16}, {0x2591}, {0x273D},
        {0x25CF},  {0x2665}, {0x2609},        {0xC6C3},       {0x2302}, {0x2B05, VS16},
        {0x1F610}, {0x266A}, {0x1F17E, VS16}, {0x25C6},       {0x2026}, {0x27A1, VS16},
        {0x2605},  {0x29D7}, {0x2B06, VS16},  {0x02C7},       {0x2227}, {0x274E},
        {0x25A4},  {0x25A5}};
    // Fifty entries serve two code ranges: 154 to 203 read it directly, and 204 to 253 add 0x60.
    // So code 204 gives 0x3042 + 0x60 = 0x30A2, and code 253 gives 0x3087 + 0x60 = 0x30E7.
    static const uint32_t hiragana[50] = {
        0x3042, 0x3044, 0x3046, 0x3048, 0x304A, 0x304B, 0x304D, 0x304F, 0x3051, 0x3053,
        0x3055, 0x3057, 0x3059, 0x305B, 0x305D, 0x305F, 0x3061, 0x3064, 0x3066, 0x3068,
        0x306A, 0x306B, 0x306C, 0x306D, 0x306E, 0x306F, 0x3072, 0x3075, 0x3078, 0x307B,
        0x307E, 0x307F, 0x3080, 0x3081, 0x3082, 0x3084, 0x3086, 0x3088, 0x3089, 0x308A,
        0x308B, 0x308C, 0x308D, 0x308F, 0x3092, 0x3093, 0x3063, 0x3083, 0x3085, 0x3087};
    if (code >= 16 && code <= 31)
        return utf8({low[code - 16]});
    if (code == 127)
        return utf8({0x25CB});
    if (code >= 128 && code <= 153) {
        std::string s;
        for (uint32_t c : high[code - 128])
            s += utf8({c});
        return s;
    }
    if (code >= 154 && code <= 203)
        return utf8({hiragana[code - 154]});
    if (code >= 204 && code <= 253)
        return utf8({hiragana[code - 204] + 0x60});
    if (code == 254)
        return utf8({0x25DC});
    if (code == 255)
        return utf8({0x25DD});
    // Codes 1 to 15 and 32 to 126 appear in no table and escape to themselves.
    return std::string(1, (char)code);
}

static std::string escape(const std::string &glyphs, int letters = 0)
{
    // The worst case gives every glyph VEMO_GLYPH_ESCAPE_MAX bytes plus one terminator. The
    // nonzero fill means a missing terminator makes the string read run past the vector, where the
    // sanitizer sees it, instead of stopping early.
    std::vector<char> out(glyphs.size() * VEMO_GLYPH_ESCAPE_MAX + 1, '\x55');
    char *r = convert_glyphs_to_escaped_ex(glyphs.c_str(), out.data(), letters);
    // When a buffer is supplied, the converter must return that same buffer.
    EXPECT_EQ(r, out.data());
    return std::string(out.data());
}

// Decodes into a block of exactly the documented size, so the sanitizer
// sees any write past it.
static std::string unescape(const std::string &text)
{
    std::vector<char> out(text.size() + 1, '\x55');
    char *r = convert_escaped_to_glyphs(text.c_str(), out.data());
    EXPECT_EQ(r, out.data());
    return std::string(out.data());
}

TEST(Glyphs, EveryCodeEscapesToItsCharacter)
{
    // Starts at 1 because a zero byte would end the C string before the converter saw it.
    for (int code = 1; code < 256; code++) {
        std::string g(1, (char)code);
        EXPECT_EQ(escape(g), expected_escape(code)) << "code " << code;
    }
    for (int code = 'A'; code <= 'Z'; code++) {
        std::string g(1, (char)code);
        // With the letter flag on, 'A' maps to 0x1D622 and 'Z' to 0x1D63B, 26 consecutive code
        // points of four UTF-8 bytes each.
        EXPECT_EQ(escape(g, 1), utf8({0x1D622u + (uint32_t)(code - 'A')})) << "letter " << code;
    }
    // The letter flag touches nothing but the capitals.
    EXPECT_EQ(escape("az09\x8b", 1), escape("az09\x8b", 0));
}

TEST(Glyphs, EveryCodeComesBack)
{
    for (int letters = 0; letters < 2; letters++) {
        std::string all;
        for (int code = 1; code < 256; code++) {
            std::string g(1, (char)code);
            std::string back = unescape(escape(g, letters));
            // The decoder drops every carriage return, so code 13 cannot survive a round trip.
            if (code == '\r')
                EXPECT_EQ(back, "") << "a carriage return is dropped";
            else
                EXPECT_EQ(back, g) << "code " << code << " letters " << letters;
            // Leaving code 13 out of the concatenation keeps the whole-string round trip exact.
            if (code != '\r')
                all += g;
        }
        // One string of the 254 remaining codes checks that neighbouring escapes neither merge nor
        // split when decoded in sequence, with and without the letter flag.
        EXPECT_EQ(unescape(escape(all, letters)), all) << "letters " << letters;
    }
}

TEST(Glyphs, FullSevenByteEscapeStaysInBounds)
{
    // Code 142 fills its whole table entry; a text of nothing else needs the
    // full seven bytes a glyph that the output is sized for.
    std::string g(40, '\x8e');
    std::string e = escape(g);
    // Each copy takes four bytes for 0x1F17E and three for VS16, so 40 copies give 280 bytes.
    EXPECT_EQ(e.size(), g.size() * 7);
    EXPECT_EQ(e.substr(0, 7), utf8({0x1F17E, VS16}));
    EXPECT_EQ(unescape(e), g);
}

TEST(Glyphs, MixedTextsRoundTrip)
{
    // These texts mix ASCII, quotes, tabs and newlines with glyph codes from every range,
    // including back-to-back two-code-point escapes such as the doubled 0x8e.
    const std::string texts[] = {
        "print(\"\x8b\x91 to move, \x8e to jump\")\n",
        "-- \x9a\x9b\x9c \xcc\xcd\xce \x10\x11\x1f \xfe\xff \x7f\n\tx=1",
        "a\x8e\x8e"
        "b\x8e",
        std::string("\x83\x94\x97\x80\x81", 5),
    };
    for (const std::string &t : texts)
        EXPECT_EQ(unescape(escape(t)), t) << t;

    // 0x8b is code 139, entry 11 of the high table with VS16 appended; 0x7f is code 127, which has
    // its own branch.
    EXPECT_EQ(escape("x\x8by\x7f"), "x" + utf8({0x2B05, VS16}) + "y" + utf8({0x25CB}));
}

TEST(Glyphs, DecodingOddInput)
{
    struct Case {
        const char *what;
        std::string in, out;
    };
    // In each of these cases, any input that is not a complete known sequence (a lone lead byte, a
    // sequence cut short, a known character missing its selector) passes through byte for byte.
    // Only complete sequences turn into glyph codes.
    const Case cases[] = {
        {"plain capitals stay", "ABC", "ABC"},
        {"italic small a is a capital", utf8({0x1D622}) + utf8({0x1D63B}), "AZ"},
        {"carriage returns vanish", "a\r\nb\r", "a\nb"},
        {"lone kana lead before ASCII", "\xE3x", "\xE3x"},
        {"kana lead at the end", "z\xE3", "z\xE3"},
        {"kana cut after two bytes", "\xE3\x81", "\xE3\x81"},
        {"unknown kana pair", "\xE3\x81\x81", "\xE3\x81\x81"},
        {"seven-byte escape cut short", "\xF0\x9F\x85\xBE\xEF\xB8", "\xF0\x9F\x85\xBE\xEF\xB8"},
        {"arrow without its selector", utf8({0x2B07}), utf8({0x2B07})},
        {"circle cut short", "\xE2\x97", "\xE2\x97"},
        {"stray continuation and invalid bytes", "\x80\xBF\xFF\xC0", "\x80\xBF\xFF\xC0"},
        {"other characters pass through", utf8({0x00E9, 0x4E2D}), utf8({0x00E9, 0x4E2D})},
        {"kana and katakana", utf8({0x3042, 0x30A2, 0x3087, 0x30E7}), "\x9a\xcc\xcb\xfd"},
        {"circle", utf8({0x25CB}), "\x7f"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unescape(c.in), c.out) << c.what;
}

TEST(Glyphs, RandomBytesNeverOverrunTheOutput)
{
    // A fixed seed makes every failing round repeat with the same bytes.
    std::mt19937 rng(7);
    // Bias towards the lead bytes of the known sequences, so partial matches
    // are common.
    const uint8_t leads[] = {0xE2, 0xE3, 0xF0, 0xC2, 0xCB, 0xEC, 0xEF};
    for (int round = 0; round < 2000; round++) {
        std::string in;
        int n = (int)(rng() % 24);
        for (int i = 0; i < n; i++) {
            // About two thirds of the bytes are continuation bytes and one third are lead bytes.
            // Then one byte in eight becomes ASCII 1 to 127, which is never zero, so the C string
            // stays whole.
            uint8_t b = (rng() % 3) ? (uint8_t)(0x80 + rng() % 0x80) : leads[rng() % sizeof leads];
            if (rng() % 8 == 0)
                b = (uint8_t)(1 + rng() % 127);
            in += (char)b;
        }
        std::string out = unescape(in);
        // The decoder never lengthens its input, which is what lets unescape size its buffer at
        // text.size() + 1.
        EXPECT_LE(out.size(), in.size());
        EXPECT_EQ(out.find('\r'), std::string::npos);
        // Random glyph text comes back unchanged.
        std::string g;
        for (int i = 0; i < n; i++) {
            uint8_t b = (uint8_t)(1 + rng() % 255);
            // Bytes are 1 to 255. A carriage return becomes a newline because the decoder would
            // drop it.
            g += (char)(b == '\r' ? '\n' : b);
        }
        // ASSERT ends the test at the first failing round rather than repeating the report for
        // later rounds.
        ASSERT_EQ(unescape(escape(g)), g);
    }
}

TEST(Glyphs, NullOutputAllocatesAFrameworkBlock)
{
    // With no output buffer, the converter allocates one from the framework allocator, marked with
    // VEMO_BLOCK_MAGIC, so it is released with vemo_free.
    char *e = convert_glyphs_to_escaped("\x8e\x80", nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(vemo_block_magic(e), VEMO_BLOCK_MAGIC);
    // 0x8e is code 142, which takes two code points; 0x80 is code 128, the first high-table entry.
    EXPECT_EQ(std::string(e), utf8({0x1F17E, VS16, 0x2588}));
    char *g = convert_escaped_to_glyphs(e, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g, "\x8e\x80");
    vemo_free(e);
    vemo_free(g);
    // A null input gives null instead of an empty block, for either direction.
    EXPECT_EQ(convert_glyphs_to_escaped(nullptr, nullptr), nullptr);
    EXPECT_EQ(convert_escaped_to_glyphs(nullptr, nullptr), nullptr);
}
