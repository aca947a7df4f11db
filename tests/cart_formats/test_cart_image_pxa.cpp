/*
 * Tests the code-area compression: the pxa bit-stream format, the older ":c:" format, and the
 * match finders the compressor uses. stream_builder writes pxa streams item by item so decoder
 * cases can be built by hand; decode and compress wrap decompress_mini and compress_mini with
 * sized buffers. pxa_build_hash_lookup must be run over a text before pxa_find_repeatable_block
 * searches it, since the finder reads the lookup it builds. reference_compress restates the
 * compressor's choices with plain lists and a brute-force search, and the last test requires
 * compress_mini to produce byte-identical output across a wide spread of texts.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_files.h"
#include "zorbel_pxa.h"

namespace
{

// Builds PXA streams bit by bit, least significant bit first, so the decoder
// can be fed exactly the items a case needs.
struct stream_builder {
    std::vector<uint8_t> bytes;
    int bit = 0;
    // Writes the low n bits of value, lowest first, at the running bit position; bit >> 3 picks
    // the byte, appended when first reached, and bit & 7 picks the bit inside it.
    void put(int value, int n)
    {
        for (int i = 0; i < n; i++, bit++) {
            if ((bit >> 3) >= (int)bytes.size())
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes[bit >> 3] |= (uint8_t)(1 << (bit & 7));
        }
    }
    // Writes a literal as a move-to-front index: a 1 flag, u one-bits closed by a zero, then the
    // index less the class base in 4 + u bits. Class u starts at 16 * ((1 << u) - 1) and ends
    // below 16 * ((2 << u) - 1), with class 4 running to 255. For 'a' (97): u = 2, base 48, so it
    // writes 1, then 1 1 0, then 49 in 6 bits.
    void literal(int index)
    {
        int u = 0;
        while (u < 4 && index >= 16 * ((2 << u) - 1))
            u++;
        put(1, 1);
        put((1 << u) - 1, u + 1);
        put(index - 16 * ((1 << u) - 1), 4 + u);
    }
    // offset_bits 5, 10 or 15; groups as written.
    void reference(int offset, int offset_bits, std::vector<int> groups)
    {
        // A 0 flag, then the offset width: bits 1 1 for 5, bits 1 0 for 10, a single 0 for 15.
        put(0, 1);
        if (offset_bits == 5)
            put(3, 2);
        else if (offset_bits == 10)
            put(1, 2);
        else
            put(0, 1);
        // Offsets are stored less one, so a 5-bit offset reaches 1 to 32.
        put(offset - 1, offset_bits);
        // Each 3-bit group adds to a base length of 3, and a 7 means another group follows, so {7,
        // 3} gives 3 + 7 + 3 = 13.
        for (int g : groups)
            put(g, 3);
    }
    std::vector<uint8_t> finish(int text_length)
    {
        // Eight-byte header: a zero, "pxa", the text length high byte first, then the whole
        // stream's size including the header, filled in once the bits are appended.
        std::vector<uint8_t> out = {
            0, 'p', 'x', 'a', (uint8_t)(text_length >> 8), (uint8_t)text_length, 0, 0};
        out.insert(out.end(), bytes.begin(), bytes.end());
        out[6] = (uint8_t)(out.size() >> 8);
        out[7] = (uint8_t)out.size();
        return out;
    }
};

std::string decode(const std::vector<uint8_t> &stream, int capacity = 65537)
{
    // One spare byte past capacity, and everything is filled with 'Z', so output the decoder fails
    // to terminate shows as trailing Z's; strnlen stops at capacity.
    std::vector<char> out(capacity + 1, 'Z');
    int result = decompress_mini(stream.data(), (int)stream.size(), out.data(), capacity);
    // These pxa streams are expected to return 0, damaged ones included.
    EXPECT_EQ(result, 0);
    return std::string(out.data(), strnlen(out.data(), capacity));
}

std::vector<uint8_t> compress(const std::string &text)
{
    // PXA_WORK_SIZE bytes to write into, cut to the length compress_mini reports.
    std::vector<uint8_t> out(PXA_WORK_SIZE);
    int n = compress_mini(text.data(), out.data(), (int)text.size());
    out.resize(n);
    return out;
}

// With every literal coming off the front of an untouched list, the index of
// a byte before any literal is the byte itself.
TEST(Pxa, DecodesHandBuiltItems)
{
    struct {
        const char *name;
        std::vector<uint8_t> stream;
        std::string text;
    } cases[4];
    {
        stream_builder b; // the second literal 'a' is at the front by then
        b.literal('a');
        b.literal('b');
        b.literal(1);
        cases[0] = {"move to front", b.finish(3), "aba"};
    }
    {
        stream_builder b; // offset 1 repeats the byte: the copy overlaps
        b.literal('x');
        // One literal plus a copy of 3 + 6 = 9 gives the ten x's.
        b.reference(1, 5, {6});
        cases[1] = {"overlapping copy", b.finish(10), std::string(10, 'x')};
    }
    {
        stream_builder b; // groups 7 and 3: length 13
        b.literal('a');
        b.literal('b');
        b.reference(2, 10, {7, 3});
        // After 'a' and 'b', 13 bytes copied from two back, alternating.
        cases[2] = {"length groups", b.finish(15), "ab" + std::string("abababababababab", 13)};
    }
    {
        // 15-bit offset. The stored length is tested between items only, so
        // a copy may run past it.
        stream_builder b;
        b.literal('q');
        b.literal('r');
        b.reference(2, 15, {7, 0});
        b.literal('s');
        // Two literals and a copy of 3 + 7 + 0 = 10 make 12 bytes, past the stored 6, so the 's'
        // literal is never decoded.
        cases[3] = {"stored length", b.finish(6), "qrqrqrqrqrqr"};
    }
    for (auto &c : cases)
        EXPECT_EQ(decode(c.stream), c.text) << c.name;
}

TEST(Pxa, DamagedStreamsKeepWhatWasDecoded)
{
    struct {
        const char *name;
        int capacity;
        std::string text;
    } cases[] = {
        {"index past the list", 65537, "ab"},
        {"reference before the start", 65537, "ab"},
        {"copy past capacity", 4, "ab"},
    };
    // Each case decodes "ab" and then meets a bad item, after which the 'c' must not appear. In
    // case 1 the offset is 5 with only two bytes out; in case 2 a copy of 3 + 7 + 7 + 0 = 17 meets
    // room for 4.
    for (int i = 0; i < 3; i++) {
        stream_builder b;
        b.literal('a');
        b.literal('b');
        if (i == 0)
            b.put(0x1f, 5); // five one-bits: no class that far
        else
            b.reference(i == 1 ? 5 : 1, 5, {7, 7, 0});
        b.literal('c');
        EXPECT_EQ(decode(b.finish(100), cases[i].capacity), cases[i].text) << cases[i].name;
    }
}

TEST(Pxa, RoundTripsTexts)
{
    std::mt19937 rng(11);
    std::vector<std::string> texts = {
        "x",
        "function _draw()\n cls()\n print(\"hi\",1,1,7)\nend\n",
        std::string(1000, 'a'),
        std::string(65535, ' '),
    };
    std::string all_bytes;
    // Bytes 255 down to 1, three times over: every literal index differs, and the later copies can
    // be references 255 back.
    for (int i = 255; i >= 1; i--)
        all_bytes += (char)i;
    texts.push_back(all_bytes + all_bytes + all_bytes);
    std::string code;
    while (code.size() < 40000)
        code += "for i=" + std::to_string(rng() % 100) + ",10 do spr(i,x+" +
                std::to_string(rng() % 30) + ",y) end\n";
    texts.push_back(code);
    // Random texts over 2, 16 and 255 byte values, from very compressible to nearly
    // incompressible.
    for (int alphabet : {2, 16, 255}) {
        std::string t;
        for (int i = 0; i < 20000; i++)
            t += (char)(1 + rng() % alphabet);
        texts.push_back(t);
    }
    for (const std::string &t : texts) {
        std::vector<uint8_t> c = compress(t);
        std::vector<char> out(65538, 'Z');
        // A type-2 result must be smaller than the text, hold its own size in bytes 6 and 7, and
        // decode with pxa_decompress to the text plus a NUL; anything else must be the text
        // unchanged.
        if (is_compressed_format_header(c.data()) == 2) {
            EXPECT_LT(c.size(), t.size());
            EXPECT_EQ(c[6] << 8 | c[7], (int)c.size());
            EXPECT_EQ(pxa_decompress(c.data(), (int)c.size(), out.data(), 65537), (int)t.size());
            EXPECT_EQ(std::string(out.data(), t.size()), t) << t.size();
            EXPECT_EQ(out[t.size()], 0);
        } else {
            EXPECT_EQ(std::string(c.begin(), c.end()), t) << "stored raw";
        }
    }
}

TEST(Pxa, ShortAndEmptyTextsStayRaw)
{
    EXPECT_TRUE(compress("").empty());
    std::vector<uint8_t> c = compress("cls()");
    EXPECT_EQ(std::string(c.begin(), c.end()), "cls()");
    // Ten equal bytes: one literal and a copy of 9 from one back, still
    // longer than the text with the header.
    EXPECT_EQ(compress(std::string(10, 'a')).size(), 10u);
    // The lookup has to be built for this text before the finder runs on it.
    pxa_build_hash_lookup("aaaaaaaaaa", 10);
    int offset, score;
    EXPECT_EQ(pxa_find_repeatable_block("aaaaaaaaaa", 1, 10, &offset, &score), 9);
    EXPECT_EQ(offset, 1);
    // Length 9 at offset 1, where the cost is 10, scores 9 * 256 / 10 = 230.
    EXPECT_EQ(score, 9 * 256 / 10);
    // Position 0 has nothing earlier, so there is no match and the score is -1.
    EXPECT_EQ(pxa_find_repeatable_block("aaaaaaaaaa", 0, 10, &offset, &score), 0);
    EXPECT_EQ(score, -1);
}

// The match finder against the plain rule: every earlier position whose
// three bytes hash alike, scored by length and offset cost, the earliest
// winning a tie.
TEST(Pxa, MatchFinderPicksTheBestEarliestMatch)
{
    auto hash = [](const std::string &t, int i) {
        const uint8_t *u = (const uint8_t *)t.data();
        // The same three-byte hash the finder is compared against, kept to 12 bits.
        return (7u * u[i] + 1503u * u[i + 1] - 1531u * u[i + 2]) & 0xfff;
    };
    std::mt19937 rng(21);
    // A run broken once in the middle, and a text of only five letters where many positions hash
    // alike.
    std::vector<std::string> texts = {std::string(600, 'z'), ""};
    texts[0][300] = 'q';
    for (int i = 0; i < 2000; i++)
        texts[1] += "abcab"[rng() % 5];
    std::string far;
    for (int i = 0; i < 2500; i++)
        far += "spr(1,x,y) print(i) "[rng() % 20];
    // The copy of the first part lies beyond the reach of an offset.
    std::string gap;
    for (int i = 0; i < 34000; i++)
        gap += (char)(1 + rng() % 255);
    // The second copy of far starts 36500 bytes after the first, past the 0x7fff limit.
    texts.push_back(far + gap + far);
    for (const std::string &t : texts) {
        int n = (int)t.size();
        pxa_build_hash_lookup(t.data(), n);
        // Every position for short texts, and every 89th for the long one, to keep the brute force
        // quick.
        for (int pos = 0; pos < n; pos += n < 3000 ? 1 : 89) {
            int want_length = 0, want_offset = 0, want_score = -1;
            // With fewer than three bytes left no candidate is tried, so the expected result stays
            // length 0 and score -1.
            for (int f = 0; f < pos && n - pos >= 3; f++) {
                int d = pos - f;
                if (d > 0x7fff || hash(t, f) != hash(t, pos))
                    continue;
                int length = 0;
                // Reading t[f + length % d] repeats the d source bytes, as an overlapping copy
                // does when the match runs into the bytes being copied.
                while (pos + length < n && t[pos + length] == t[f + length % d])
                    length++;
                // Weights 10, 16 and 21 for distances under 32, under 1024 and beyond; for
                // example, 20 bytes at distance 40 score 20 * 256 / 16 = 320.
                int score = length * 256 / (d < 32 ? 10 : d < 1024 ? 16 : 21);
                // Strictly greater, with f rising, so among equal scores the earliest position
                // stays.
                if (score > want_score) {
                    want_score = score;
                    want_offset = d;
                    want_length = length;
                }
            }
            int offset, score;
            ASSERT_EQ(pxa_find_repeatable_block(t.data(), pos, n, &offset, &score), want_length)
                << pos;
            ASSERT_EQ(score, want_score) << pos;
            // The offset is compared only when some candidate was found.
            if (want_score >= 0) {
                ASSERT_EQ(offset, want_offset) << pos;
            }
        }
    }
}

// The older finder takes only the nearest earlier position with the same
// hash, within the reach and length of a ":c:" reference.
TEST(Pxa, OlderMatchFinderTakesTheNearestCandidate)
{
    // The strings differ by one dot: the second "xyz" starts 3120 bytes after the first in reach
    // and 3121 in beyond.
    std::string reach = "xyz" + std::string(3117, '.') + "xyz";
    std::string beyond = "xyz" + std::string(3118, '.') + "xyz";
    struct {
        std::string text;
        int pos, length, offset;
    } cases[] = {
        {"abcdefabcdef", 6, 6, 6},
        {std::string(40, 'a'), 1, 17, 1},     // overlapping, cut at 17
        {"abcdefgh.abcX.abcdefgh", 14, 3, 5}, // the nearer, shorter match
        {reach, 3120, 3, 3120},
        {beyond, 3121, 0, 0},
        {"abcabc", 4, 0, 0}, // fewer than three bytes left
        {"abcdef", 3, 0, 0},
    };
    for (const auto &c : cases) {
        // Starts at -1, so a finder that finds nothing must still write the expected 0.
        int offset = -1;
        EXPECT_EQ(find_repeatable_block(c.text.data(), c.pos, (int)c.text.size(), &offset),
                  c.length)
            << c.text.substr(0, 24) << " " << c.pos;
        EXPECT_EQ(offset, c.offset) << c.text.substr(0, 24) << " " << c.pos;
    }
}

TEST(Pxa, RepeatedBlockBecomesReferences)
{
    std::string block = "local t={} for i=1,8 do add(t,i*3) end\n";
    std::string t;
    for (int i = 0; i < 50; i++)
        t += block;
    std::vector<uint8_t> c = compress(t);
    ASSERT_EQ(is_compressed_format_header(c.data()), 2);
    // One literal run for the first block, then a single long reference
    // whose length costs three bits per seven bytes.
    EXPECT_LT(c.size(), t.size() / 10);
}

TEST(Pxa, RandomBytesNeverOverrun)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 3000; round++) {
        // Between 8 and 207 bytes, enough to hold the 8-byte header.
        int size = 8 + (int)(rng() % 200);
        std::vector<uint8_t> in(size);
        for (auto &b : in)
            b = (uint8_t)rng();
        // The header is forced to pxa, or to ":c:" on odd rounds, so the random part reaches the
        // decoder instead of being refused.
        in[0] = 0;
        in[1] = 'p';
        in[2] = 'x';
        in[3] = 'a';
        if (round & 1) {
            in[0] = ':';
            in[1] = 'c';
            in[2] = ':';
            in[3] = 0;
        }
        // Output room of 1 to 300 bytes, often less than the stored length claims.
        int capacity = 1 + (int)(rng() % 300);
        std::vector<char> out(capacity + 1);
        decompress_mini(in.data(), size, out.data(), capacity);
        // The exact-size vectors let the sanitizers catch any stray access.
    }
}

std::vector<uint8_t> legacy(const std::vector<uint8_t> &codes, int length)
{
    // ":c:" and a zero, the text length high byte first, two zero bytes, then the codes.
    std::vector<uint8_t> s = {':', 'c', ':', 0, (uint8_t)(length >> 8), (uint8_t)length, 0, 0};
    s.insert(s.end(), codes.begin(), codes.end());
    return s;
}

std::vector<uint8_t> legacy_literals(const std::string &text)
{
    std::vector<uint8_t> codes;
    for (char c : text) {
        // A 0 code followed by a byte stands for that byte itself, as the "literal and copy" case
        // shows with 'Q'.
        codes.push_back(0);
        codes.push_back((uint8_t)c);
    }
    return codes;
}

TEST(Pxa, LegacyStreams)
{
    const std::string shim = "if(_update60)_update=function()_update60()_update60()end";
    const std::string shim2 =
        "if(_update60)_update=function()_update60()_update_buttons()_update60()end";
    struct {
        const char *name;
        std::vector<uint8_t> codes;
        int length;
        std::string text;
    } cases[] = {
        {"table codes", {5, 2, 13, 1}, 4, "2 a\n"},
        {"literal and copy", {0, 'Q', 3, 60, 0x32}, 7, "Q0Q0Q0Q"},
        {"copy before the start", {3, 61, 0x10}, 10, "0"},
        {"shim at the end", legacy_literals("x=1" + shim), (int)shim.size() + 3, "x=1"},
        {"second shim", legacy_literals("y" + shim2), (int)shim2.size() + 1, "y"},
        {"shim in the middle", legacy_literals(shim + "z"), (int)shim.size() + 1, shim + "z"},
    };
    // Each result must equal the text's length, with a NUL right after the text in the 'Z'-filled
    // buffer. A known shim that ends the text is dropped although the stored length counts it; one
    // in the middle stays.
    for (auto &c : cases) {
        std::vector<uint8_t> s = legacy(c.codes, c.length);
        std::vector<char> out(200, 'Z');
        int n = decompress_mini(s.data(), (int)s.size(), out.data(), 199);
        EXPECT_EQ(n, (int)c.text.size()) << c.name;
        EXPECT_EQ(std::string(out.data()), c.text) << c.name;
    }
    std::vector<uint8_t> s = legacy({0, 'a'}, 300);
    std::vector<char> out(100, 'Z');
    // With a stored length of 300 against room for 100, the buffer is expected to come back all
    // zero.
    EXPECT_EQ(decompress_mini(s.data(), (int)s.size(), out.data(), 100), 1);
    EXPECT_EQ(std::string(out.data(), 100), std::string(100, '\0'));
}

TEST(Pxa, Headers)
{
    const uint8_t pxa[] = {0, 'p', 'x', 'a'}, old[] = {':', 'c', ':', 0},
                  text[] = {'-', '-', 'a', 0};
    // 2 for pxa, 1 for ":c:", 0 for anything else.
    EXPECT_EQ(is_compressed_format_header(pxa), 2);
    EXPECT_EQ(is_compressed_format_header(old), 1);
    EXPECT_EQ(is_compressed_format_header(text), 0);
    std::vector<char> out(10, 'Z');
    // Text with no header decodes to nothing and leaves the buffer untouched.
    EXPECT_EQ(decompress_mini(text, 4, out.data(), 9), 0);
    EXPECT_EQ(out[0], 'Z');
}

// The compressor written plainly from its rules: candidates from per-hash
// lists of earlier positions, nearest first, compared a byte at a time as a
// reference repeats them; the faster finder must give the same stream.
std::vector<uint8_t> reference_compress(const std::string &text)
{
    const uint8_t *t = (const uint8_t *)text.data();
    int n = (int)text.size();
    if (n == 0)
        return {};
    auto hash = [&](int i) { return (7u * t[i] + 1503u * t[i + 1] - 1531u * t[i + 2]) & 0xfff; };
    // One list per 12-bit hash; positions are appended in rising order, so each list stays sorted.
    std::vector<std::vector<int>> earlier(4096);
    for (int i = 0; i + 2 < n; i++)
        earlier[hash(i)].push_back(i);
    auto find = [&](int pos, int *offset, int *score) {
        *offset = 0;
        *score = -1;
        int best = 0;
        if (n - pos < 3)
            return 0;
        const std::vector<int> &list = earlier[hash(pos)];
        // lower_bound finds the first entry at or after pos, and stepping back from it visits
        // earlier positions nearest first.
        int j = (int)(std::lower_bound(list.begin(), list.end(), pos) - list.begin());
        for (j--; j >= 0; j--) {
            int d = pos - list[j];
            int cost = d < 32 ? 10 : d < 1024 ? 16 : 21;
            // Distances only grow along the walk, and the cost grows with them. Once the distance
            // passes 0x7fff, or even a match to the text's end can't reach the best score, no
            // later candidate can win.
            if (d > 0x7fff || (n - pos) * 256 / cost < *score)
                break;
            int length = 0;
            while (pos + length < n && t[pos + length] == t[list[j] + length % d])
                length++;
            // Greater or equal, so a farther candidate with the same score replaces a nearer one,
            // which keeps the earliest-wins rule.
            if (length * 256 / cost >= *score) {
                *score = length * 256 / cost;
                *offset = d;
                best = length;
            }
        }
        return best;
    };
    auto size_class = [](int index) {
        int u = 0;
        while (u < 4 && index >= 16 * ((2 << u) - 1))
            u++;
        return u;
    };
    std::vector<uint8_t> order(256);
    for (int i = 0; i < 256; i++)
        order[i] = (uint8_t)i;
    stream_builder b;
    for (int pos = 0; pos < n;) {
        int offset, q;
        int length = find(pos, &offset, &q);
        // The byte's index in the move-to-front order is what a literal would encode.
        int index = (int)(std::find(order.begin(), order.end(), t[pos]) - order.begin());
        // A literal's score by its size class: 256 / 6 = 42 for indexes under 16, down to 256 / 14
        // = 18 for class 4.
        int literal_score = 256 / (6 + 2 * size_class(index));
        // A copy needs at least 3 bytes, so a shorter match can't beat a literal.
        if (length < 3)
            q = 0;
        // Lazy matching: unless the match already scores 128 or more, a match found one or two
        // bytes later that scores over 6/5 of it drops this one, so a literal goes out first.
        for (int ahead = 1; ahead <= 2 && q < 128 && q > literal_score; ahead++) {
            int o, s;
            if (pos + ahead < n && find(pos + ahead, &o, &s) && s > q * 6 / 5)
                q = 0;
        }
        if (q > literal_score) {
            // Length 3 is implied, and the rest goes in sevens and a final remainder: 13 as {7,
            // 3}, 10 as {7, 0}, 3 as {0}.
            std::vector<int> groups((length - 3) / 7, 7);
            groups.push_back((length - 3) % 7);
            // Offset widths by distance: up to 32 in 5 bits, up to 1024 in 10, else 15.
            b.reference(offset, offset <= 32 ? 5 : offset <= 1024 ? 10 : 15, groups);
            pos += length;
        } else {
            b.literal(index);
            // Moves the byte to the front, as the decoder's list must after each literal.
            order.erase(order.begin() + index);
            order.insert(order.begin(), t[pos]);
            pos++;
        }
    }
    std::vector<uint8_t> out = b.finish(n);
    // A stream longer than the text gives way to the raw text, which is why ten 'a's come back as
    // 10 plain bytes.
    if ((int)out.size() > n)
        return std::vector<uint8_t>(text.begin(), text.end());
    return out;
}

TEST(Pxa, CompressorWritesTheSameStreamAsThePlainRules)
{
    std::mt19937 rng(8);
    std::vector<std::string> texts;
    // The slowest text for a byte-by-byte finder: a run broken once, so every
    // earlier position in reach is a candidate.
    std::string worst(65535, 'a');
    worst[32767] = 'b';
    texts.push_back(worst);
    texts.push_back(std::string(65535, 'z'));
    // Two cart scripts from the source tree supply real code, and the size check makes sure over
    // 2000 bytes of it are under test.
    std::string code = read_file(ZORBEL_SOURCE_DIR "/assets/carts/meteors.lua") +
                       read_file(ZORBEL_SOURCE_DIR "/assets/carts/launcher.lua");
    ASSERT_GT(code.size(), 2000u);
    texts.push_back(code);
    std::string long_code;
    while (long_code.size() < 65535)
        long_code += code.substr(rng() % code.size(), 1 + rng() % 300);
    long_code.resize(65535);
    texts.push_back(long_code);
    // Random bytes over alphabets from one letter to all 256, of lengths
    // around the word and block sizes, and periodic texts with a few changes
    // (matches that stop at every distance from a word boundary).
    for (int i = 0; i < 300; i++) {
        // Alphabets of 1, 2, 4 and up to 256 values; with 1, the text is all zero bytes.
        int alphabet = 1 << (rng() % 9);
        int length = i < 100 ? (int)(rng() % 70) : (int)(rng() % 3000);
        std::string t;
        for (int k = 0; k < length; k++)
            t += (char)(rng() % alphabet);
        texts.push_back(t);
    }
    for (int i = 0; i < 200; i++) {
        int period = 1 + (int)(rng() % 70);
        int length = (int)(rng() % 5000);
        std::string unit;
        for (int k = 0; k < period; k++)
            unit += (char)(' ' + rng() % 95);
        std::string t;
        for (int k = 0; k < length; k++)
            t += unit[k % period];
        // Up to three bytes are overwritten with any value, breaking the period.
        for (int changes = rng() % 4; changes > 0 && length > 0; changes--)
            t[rng() % length] = (char)(rng() % 256);
        texts.push_back(t);
    }
    // Copies farther back than an offset reaches, with runs between.
    std::string far;
    for (int i = 0; i < 2000; i++)
        far += (char)('a' + rng() % 26);
    // The second far starts 33000 bytes after the first, beyond reach, while the third is 3000
    // bytes after the second and can copy it.
    texts.push_back(far + std::string(31000, 'x') + far + std::string(1000, 'x') + far);
    for (size_t i = 0; i < texts.size(); i++) {
        std::vector<uint8_t> want = reference_compress(texts[i]);
        std::vector<uint8_t> got = compress(texts[i]);
        // Sizes are compared first for a short failure message, then the whole streams.
        ASSERT_EQ(got.size(), want.size()) << "text " << i;
        ASSERT_TRUE(got == want) << "text " << i;
    }
}

} // namespace
