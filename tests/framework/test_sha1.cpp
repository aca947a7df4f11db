/*
 * Checks the SHA-1 routines, the key/value and block file loaders, and the 6-bit character
 * alphabet against fixed expected values. SHA-1 is tested two ways: through the one-call helper
 * that writes hex text, and through the reset, input and result sequence, and the two must agree.
 * The Stable fixture writes text into a temporary directory and loads it. Each case then queries
 * the loaded table by key with cdict_entries and vemo_sts, and releases it with
 * vemo_destroy_stable. The alphabet test walks all 64 codes in both directions.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "vemo_sha1.h"
#include "vemo_stable.h"
#include "vemo_state.h"

// Returns the 40-character digest text that vemo_sha1 writes into out. The buffer is prefilled
// with 'x', so a zero at out[40] shows that vemo_sha1 wrote the terminator itself and did not find
// one there by chance. A return other than 1 is recorded as a failure, but the text is still
// returned so the digest comparison also runs.
static std::string sha1_text(const std::string &data)
{
    char out[41];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(vemo_sha1(data.data(), (int)data.size(), out), 1);
    EXPECT_EQ(out[40], 0);
    return out;
}

// The standard's examples, and the lengths around the padding's block
// boundaries (55 bytes fill one block exactly, 56 need a second).
TEST(Sha1, KnownDigests)
{
    // The runs of 'a' sit on either side of 64-byte block edges. 63, 64 and 65 bytes straddle one
    // full block. 119 bytes plus the padding byte and the 8-byte length make exactly 128, two
    // blocks. 128 bytes fill two blocks and push the padding into a third.
    struct {
        std::string data;
        const char *digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(65, 'a'), "11655326c708d70319be2610e8a57d9a5b959d3b"},
        {std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
        {std::string(128, 'a'), "ad5b3fdbcb526778c2839d2f151ea753995e26a0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sha1_text(c.data), c.digest) << "length " << c.data.size();
}

// Hashes 768 bytes, three runs of every byte value from 0 to 255, through the streaming interface.
// The result must equal both a fixed digest and sha1_text's output, so the two entry points must
// agree.
TEST(Sha1, ReferenceOperationsAgreeWithTheDigestText)
{
    std::string data;
    for (int i = 0; i < 3; i++)
        for (int b = 0; b < 256; b++)
            data += (char)b;
    // Fed in uneven pieces, so partial blocks carry over between calls.
    SHA1Context c;
    // The reference functions report success as 0, unlike vemo_sha1, which returns 1.
    ASSERT_EQ(SHA1Reset(&c), 0);
    size_t at = 0;
    // Piece sizes go 1, 4, 13, 40, 121 and 364, which total 543. The next size, 1093, is cut by
    // std::min to the remaining 225, so all 768 bytes are fed. Most pieces end partway through a
    // 64-byte block.
    for (size_t piece = 1; at < data.size(); piece = piece * 3 + 1) {
        size_t n = std::min(piece, data.size() - at);
        ASSERT_EQ(SHA1Input(&c, (const uint8_t *)data.data() + at, (unsigned)n), 0);
        at += n;
    }
    uint8_t digest[SHA1_HASH_SIZE];
    ASSERT_EQ(SHA1Result(&c, digest), 0);
    char hex[41];
    // Each byte becomes two lowercase hex digits. A size of 3 leaves room for the terminator, and
    // the last call puts the final NUL at hex[40].
    for (int i = 0; i < SHA1_HASH_SIZE; i++)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_STREQ(hex, "ac2a264c8ec1f4232a40854e8239bc3a697ab1d2");
    EXPECT_EQ(sha1_text(data), hex);
    // A finished context takes no more input.
    EXPECT_EQ(SHA1Input(&c, (const uint8_t *)"x", 1), 3);
}

// Gives each test its own TempDir. Every load in a test overwrites the same t.nfo file.
class Stable : public ::testing::Test
{
  protected:
    TempDir dir;
    // Parses text as a key/value file through vemo_load_stable_config. The result is null when
    // loading fails, and the caller must destroy it.
    vemo_stable *load(const std::string &text)
    {
        std::string path = dir.file("t.nfo");
        write_file(path, text);
        return vemo_load_stable_config(path.c_str());
    }
};

// One key/value case: the file text, the key to query, and the strings expected under that key in
// order. An empty list covers both a key with no strings and a key that is absent.
struct stable_case {
    const char *text;
    const char *key;
    std::vector<std::string> strings;
};

TEST_F(Stable, KeyValueLines)
{
    // A single colon keeps the trimmed rest of the line as one string. A double colon splits it on
    // whitespace. Space before the colon is ignored. With no colon, the rest ("=value") becomes
    // the string. A leading "//" hides the line. A bare CR ends a line just as LF does. A repeated
    // "::" key gathers more strings, while a repeated ":" key keeps its first value.
    const stable_case cases[] = {
        {"title: My Game\n", "title", {"My Game"}},
        {"author:: ann bob\n", "author", {"ann", "bob"}},
        {"author::  ann   bob  \n", "author", {"ann", "bob"}},
        {"name:tight text\n", "name", {"tight text"}},
        {"name :: x\n", "name", {"x"}},
        {"name   :  spaced\n", "name", {"spaced"}},
        {"name=value\n", "name", {"=value"}},
        {"  \tindented: yes\r\n", "indented", {"yes"}},
        {"alone\n", "alone", {}},
        {"alone:\n", "alone", {}},
        {"// title: hidden\n", "title", {}},
        {"tags:: a\ntags:: b c\n", "tags", {"a", "b", "c"}},
        {"a: 1\r\nb: 2\rc: 3", "c", {"3"}},
        {"x: first\ny: mid\nx: again\n", "x", {"first"}},
    };
    for (const auto &c : cases) {
        vemo_stable *t = load(c.text);
        ASSERT_NE(t, nullptr);
        // The count is asserted first, so a wrong count stops the case before the loop reads
        // strings that may not exist.
        ASSERT_EQ(cdict_entries(t, c.key), (int)c.strings.size()) << c.text;
        for (size_t i = 0; i < c.strings.size(); i++)
            EXPECT_STREQ(vemo_sts(t, c.key, (int)i), c.strings[i].c_str()) << c.text;
        // One index past the last string yields a single space rather than null, the same as a
        // missing key does.
        EXPECT_STREQ(vemo_sts(t, c.key, (int)c.strings.size()), " ") << c.text;
        vemo_destroy_stable(t);
    }
}

// The comment line makes no key, so five lines give four keys. "empty" is a key with no strings.
// The strings are My Game, ann, bob and end, so key 2 ("empty") starts at string index 3: one for
// title plus two for author.
TEST_F(Stable, KeysKeepTheirOrderAndStrings)
{
    vemo_stable *t = load("title: My Game\nauthor:: ann bob\n// note\nempty\nlast: end\n");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->key_count, 4);
    EXPECT_STREQ(t->keys[0], "title");
    EXPECT_STREQ(t->keys[3], "last");
    EXPECT_EQ(t->string_count, 4);
    EXPECT_EQ(t->first_string[2], 3);
    EXPECT_EQ(cdict_entries(t, "empty"), 0);
    EXPECT_STREQ(vemo_sts(t, "author", 1), "bob");
    EXPECT_STREQ(vemo_sts(t, "author", 2), " ");
    EXPECT_STREQ(vemo_sts(t, "missing", 0), " ");
    EXPECT_STREQ(vemo_sts(t, "last", 0), "end");
    vemo_destroy_stable(t);
}

// A missing file yields null. A successful load raises vemo_items_created by one, and destroying
// the table lowers it again, so the counter tracks tables that are still alive.
TEST_F(Stable, MissingFileAndLiveCount)
{
    EXPECT_EQ(vemo_load_stable_config(dir.file("none.nfo").c_str()), nullptr);
    int before = vemo_items_created;
    vemo_stable *t = load("k: v\n");
    EXPECT_EQ(vemo_items_created, before + 1);
    vemo_destroy_stable(t);
    EXPECT_EQ(vemo_items_created, before);
}

// A 3000-character line must come back cut to at most 1023 characters, and the lines after it must
// still parse.
TEST_F(Stable, LongLinesAreCutNotOverrun)
{
    vemo_stable *t = load("k: " + std::string(3000, 'z') + "\nafter: ok\n");
    ASSERT_NE(t, nullptr);
    EXPECT_LE(strlen(vemo_sts(t, "k", 0)), 1023u);
    EXPECT_STREQ(vemo_sts(t, "after", 0), "ok");
    vemo_destroy_stable(t);
}

// A longer line comes in pieces of 1022 characters, each read as a line.
TEST_F(Stable, KeyValueLinesAreReadUpTo1022Characters)
{
    // The line is "k:" plus a value of length-2 characters, so the whole line is length
    // characters. At 1023 the first 1022 characters, "k:" and 1020 x's, are read as one line. The
    // leftover "z" is then read as a line of its own, which makes a third key with no strings.
    for (size_t length : {1021, 1022, 1023}) {
        // The final 'z' marks the last character, so any cut shows up as a missing 'z'.
        std::string value = std::string(length - 3, 'x') + "z";
        vemo_stable *t = load("k:" + value + "\nafter: ok\n");
        ASSERT_NE(t, nullptr);
        std::string got = vemo_sts(t, "k", 0);
        std::string want = length <= 1022 ? value : value.substr(0, 1020);
        EXPECT_EQ(got.size(), want.size()) << length;
        EXPECT_TRUE(got == want) << length;
        if (length <= 1022) {
            EXPECT_EQ(t->key_count, 2) << length;
        } else {
            ASSERT_EQ(t->key_count, 3) << length;
            EXPECT_STREQ(t->keys[1], "z") << length; // the rest, as a line of its own
            EXPECT_EQ(cdict_entries(t, "z"), 0) << length;
        }
        EXPECT_STREQ(vemo_sts(t, "after", 0), "ok") << length;
        vemo_destroy_stable(t);
    }
}

// In a block, a '/' ends a line's scanning only after a string.
TEST_F(Stable, BlockLinesAndSlashes)
{
    struct {
        const char *line;
        std::vector<std::string> strings;
    } cases[] = {
        {"\"a/b\" \"c\"", {"a/b", "c"}},        {"x/y \"one\"", {"one"}},
        {" / \"one\" \"two\"", {"one", "two"}}, {"\"one\" / \"two\"", {"one"}},
        {"\"one\"/\"two\"", {"one"}},           {"\"one\" \"two\" // \"three\"", {"one", "two"}},
        {"\"open/ended", {"open/ended"}},
    };
    // Each line is wrapped in its own "words { ... }" block. A string with no closing quote runs
    // to the end of the line.
    for (const auto &c : cases) {
        std::string path = dir.file("b.txt");
        write_file(path, std::string("words {\n") + c.line + "\n}\n");
        vemo_stable *t = vemo_load_stable(path.c_str());
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(cdict_entries(t, "words"), (int)c.strings.size()) << c.line;
        for (size_t i = 0; i < c.strings.size(); i++)
            EXPECT_EQ(vemo_sts(t, "words", (int)i), c.strings[i]) << c.line;
        vemo_destroy_stable(t);
    }
}

// A block opens either with "name {" or with a bare name on its own line, and "}" closes it.
// Quoted strings on the lines in between are gathered under the name. An unclosed quote such as
// "three still yields a string.
TEST_F(Stable, BlockFormat)
{
    std::string path = dir.file("b.txt");
    write_file(path, "// comment\nwords {\n \"one\" \"two\" / \"ignored\"\n\"three\n}\n"
                     "other\n\"x\"\n}\n");
    vemo_stable *t = vemo_load_stable(path.c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(cdict_entries(t, "words"), 3);
    EXPECT_STREQ(vemo_sts(t, "words", 0), "one");
    EXPECT_STREQ(vemo_sts(t, "words", 1), "two");
    EXPECT_STREQ(vemo_sts(t, "words", 2), "three");
    EXPECT_STREQ(vemo_sts(t, "other", 0), "x");
    vemo_destroy_stable(t);
}

// The 64 codes must map to 64 distinct nonzero characters that map back to their codes. The set
// must include '.', '_', digits and both letter cases. Codes outside 0 to 63 give 0, and
// characters outside the alphabet, including a byte above 127, decode to 0.
TEST(Int6, AlphabetRoundTrips)
{
    std::string seen;
    for (int i = 0; i < 64; i++) {
        char c = vemo_int6_to_ascii(i);
        ASSERT_NE(c, 0) << i;
        EXPECT_EQ(vemo_ascii_to_int6(c), i) << c;
        EXPECT_EQ(seen.find(c), std::string::npos) << "repeated " << c;
        seen += c;
    }
    for (char c : std::string("._09azAZ"))
        EXPECT_NE(seen.find(c), std::string::npos) << c;
    EXPECT_EQ(vemo_int6_to_ascii(-1), 0);
    EXPECT_EQ(vemo_int6_to_ascii(64), 0);
    EXPECT_EQ(vemo_ascii_to_int6(200), 0);
    EXPECT_EQ(vemo_ascii_to_int6('!'), 0);
}
