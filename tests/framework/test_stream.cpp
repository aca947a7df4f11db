/*
 * Exercises the stream layer over growing buffers, caller-owned memory blocks, disk files and the
 * process-wide virtual disk. It also covers the LZ4 and zlib packers that work on these streams
 * and on plain memory. Streams come from vemo_create_buffer, vemo_fopen_memory, vemo_fopen or
 * vemo_fopen_vdisk. Tests move the read point by setting position directly. Line reading must give
 * the same lines from memory and from disk. The virtual-disk table outlives each test, so the case
 * that fills it runs in a child process.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "vemo_buffer.h"
#include "vemo_memory.h"
#include "vemo_stream.h"

// Opens `bytes` as a memory stream, or as a disk file in `dir`.
static vemo_stream *open_bytes(const std::string &bytes, bool disk, const TempDir &dir)
{
    // Writing leaves the buffer's position at its end, so it is rewound before any reading.
    if (!disk) {
        vemo_stream *b = vemo_create_buffer(0);
        vemo_fwrite(bytes.data(), 1, (int)bytes.size(), b);
        b->position = 0;
        return b;
    }
    std::string path = dir.file("lines.txt");
    write_file(path, bytes);
    return vemo_fopen(path.c_str(), "rb");
}

// Reads lines until vemo_fgets_sensitive returns null. Each read holds at most len-1 characters
// plus the terminator. The read that fails must leave an empty string in the buffer.
static std::vector<std::string> read_lines(vemo_stream *f, int len)
{
    std::vector<std::string> out;
    std::vector<char> buf((size_t)len);
    while (vemo_fgets_sensitive(buf.data(), len, f))
        out.push_back(buf.data());
    EXPECT_EQ(buf[0], 0) << "buffer emptied at the end";
    return out;
}

TEST(Stream, LineReaderOnMemoryAndDisk)
{
    using L = std::vector<std::string>;
    struct Case {
        const char *what;
        std::string bytes;
        int len;
        L lines;
    };
    // LF followed by CR counts as two line ends, which gives an empty line between them. With len
    // 4, at most three characters come back per read. A 0xFF byte is kept as data and is not taken
    // for end of file.
    const Case cases[] = {
        {"CR, CR LF and LF", std::string("a\rb\r\nc\nd"), 255, {"a", "b", "c", "d"}},
        {"last byte CR", "a\r", 255, {"a"}},
        {"no line end at the end", "one\ntwo", 255, {"one", "two"}},
        {"LF CR is two line ends", "a\n\rb", 255, {"a", "", "b"}},
        {"empty lines", "\n\n", 255, {"", ""}},
        {"long line comes in pieces", "abcdef", 4, {"abc", "def"}},
        // A piece that fills the buffer leaves the line end for the next read.
        {"pieces then the line end", "abcdef\nxy", 4, {"abc", "def", "", "xy"}},
        {"0xFF byte is data",
         "\xff"
         "a\n\xff\nb\xff",
         255,
         {"\xff"
          "a",
          "\xff", "b\xff"}},
        {"a NUL-free file of only 0xFF", "\xff\xff", 255, {"\xff\xff"}},
        {"empty input", "", 255, {}},
    };
    TempDir dir;
    for (const Case &c : cases) {
        // Every case runs on memory and on disk with the same expectations. The disk file is
        // rewritten for each case.
        for (bool disk : {false, true}) {
            vemo_stream *f = open_bytes(c.bytes, disk, dir);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(read_lines(f, c.len), c.lines) << c.what << (disk ? " (disk)" : " (memory)");
            vemo_fclose(f);
        }
    }
}

TEST(Stream, LineReaderWithoutStream)
{
    char buf[8] = "junk";
    // A null stream yields null, and the buffer is still emptied.
    EXPECT_EQ(vemo_fgets_sensitive(buf, sizeof buf, nullptr), nullptr);
    EXPECT_EQ(buf[0], 0);
}

TEST(Stream, MemoryReadsAndFixedWidthValues)
{
    const unsigned char six[] = {1, 2, 3, 4, 5, 6};
    vemo_stream *f = vemo_fopen_memory((void *)six, 6);
    int32_t dst[10];
    // Asking for ten 4-byte items from 6 bytes returns 6. The result counts bytes rather than
    // whole items, and the position stops at the end.
    EXPECT_EQ(vemo_fread(dst, 4, 10, f), 6);
    EXPECT_EQ(f->position, 6);
    EXPECT_EQ(vemo_fread(dst, 4, 1, f), 0);
    vemo_fclose(f);

    const unsigned char two[] = {1, 2};
    f = vemo_fopen_memory((void *)two, 2);
    // With only two bytes left, the missing high bytes read as zero, giving 0x0201. Once at the
    // end, the read gives 0.
    EXPECT_EQ(vemo_fread_int32(f), 0x0201);
    EXPECT_EQ(f->position, 2);
    EXPECT_EQ(vemo_fread_int32(f), 0);
    vemo_fclose(f);

    // Writes 1 + 2 + 4 + 4 + 4 = 15 bytes. The int16 -2 is stored as FE FF, and 0xA110B10C as 0C
    // B1 10 A1.
    vemo_stream *b = vemo_create_buffer(0);
    vemo_fwrite_uint8(0xFE, b);
    vemo_fwrite_int16(-2, b);
    vemo_fwrite_uint32(0xA110B10C, b);
    vemo_fwrite_float(1.5f, b);
    vemo_fwrite_int32(-7, b);
    const unsigned char expect[] = {0xFE, 0xFE, 0xFF, 0x0C, 0xB1, 0x10, 0xA1};
    ASSERT_EQ(b->size, 15);
    EXPECT_EQ(memcmp(b->data, expect, sizeof expect), 0) << "little-endian on the wire";
    b->position = 0;
    // The unsigned byte 0xFE reads back as -2 when read as a signed 8-bit value.
    EXPECT_EQ(vemo_fread_int8(b), -2);
    EXPECT_EQ(vemo_fread_int16(b), -2);
    EXPECT_EQ(vemo_fread_uint32(b), 0xA110B10Cu);
    EXPECT_EQ(vemo_fread_float(b), 1.5f);
    EXPECT_EQ(vemo_fread_int32(b), -7);
    vemo_destroy_buffer(b);
}

TEST(Stream, SeekOnlyRelativeAndKeptInsideData)
{
    const char data[] = "0123456789";
    vemo_stream *f = vemo_fopen_memory((void *)data, 10);
    struct Step {
        int offset, whence, position;
    };
    // Only SEEK_CUR moves the position; SEEK_SET and SEEK_END leave it at 4. Moves are clamped to
    // the data: from 3, going back 50 stops at 0, and going forward 50 stops at 10.
    const Step steps[] = {{4, SEEK_CUR, 4},  {2, SEEK_SET, 4},   {2, SEEK_END, 4},
                          {-1, SEEK_CUR, 3}, {-50, SEEK_CUR, 0}, {50, SEEK_CUR, 10}};
    for (const Step &s : steps) {
        vemo_fseek(f, s.offset, s.whence);
        EXPECT_EQ(f->position, s.position) << s.offset << " " << s.whence;
    }
    vemo_fclose(f);
}

TEST(Stream, CallersBlockNeverGrows)
{
    char block[4] = {'a', 'b', 'c', 'd'};
    char guard[4] = {0};
    // A stream over the caller's 4-byte block keeps that size. From position 2, only 2 of 3 bytes
    // are written, and the next write writes nothing.
    vemo_stream *f = vemo_fopen_memory(block, 4);
    f->position = 2;
    EXPECT_EQ(vemo_fwrite("XYZ", 1, 3, f), 2);
    EXPECT_EQ(memcmp(block, "abXY", 4), 0);
    EXPECT_EQ(vemo_fwrite("Q", 1, 1, f), 0);
    EXPECT_EQ(guard[0], 0);
    vemo_fclose(f);
}

// A new buffer starts with a capacity of 4. Writing 10 bytes raises it to 20, and the 10 bytes
// past the data are zero.
TEST(Buffer, GrowthZeroesAndClearKeepsBlock)
{
    vemo_stream *b = vemo_create_buffer(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->capacity, 4);
    EXPECT_EQ(vemo_fwrite("0123456789", 1, 10, b), 10);
    EXPECT_EQ(b->capacity, 20);
    for (int i = 10; i < 20; i++)
        EXPECT_EQ(b->data[i], 0) << i;
    vemo_fwrite(nullptr, 1, 3, b); // a null source writes zeros
    EXPECT_EQ(b->size, 13);
    EXPECT_EQ(b->data[11], 0);

    uint8_t *block = b->data;
    // Clearing returns the same stream and keeps its block and old contents; only the size starts
    // over, so "ab" overwrites the first two bytes of "0123...".
    EXPECT_EQ(vemo_clear_buffer(b), b);
    vemo_fwrite("ab", 1, 2, b);
    EXPECT_EQ(b->data, block);
    EXPECT_EQ(b->size, 2);
    EXPECT_EQ(memcmp(b->data, "ab23", 4), 0) << "old bytes past the new size stay";

    vemo_clear_buffer(b);
    for (int i = 0; i < 1000; i++)
        cbuffer_add_uint8(b, (uint8_t)i);
    EXPECT_EQ(b->size, 1000);
    EXPECT_GE(b->capacity, 1000);
    b->position = 999;
    // Byte 999 holds 999 & 0xff, which is 231.
    EXPECT_EQ(cbuffer_get_uint8(b), (uint8_t)999);
    char *copy = (char *)cbuffer_add_string(b, "hi");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "hi");
    vemo_destroy_buffer(b);
    EXPECT_EQ(vemo_clear_buffer(nullptr), nullptr);
}

// Reads by vemo_fopen that find no disk file fall back to a virtual-disk file with the same base
// name. The folder does not matter, and backslash folders work too. The extension and letter case
// must match exactly. A stream found this way starts at position 0 and belongs to the virtual
// disk, so closing it leaves the file in place.
TEST(VirtualDisk, FallbackByNameAndExtension)
{
    TempDir dir;
    vemo_stream *w = vemo_fopen_vdisk("carts/vd_game.zb", "w");
    ASSERT_NE(w, nullptr);
    vemo_fwrite("long old text", 1, 13, w);
    vemo_fclose(w); // stays on the disk

    struct Case {
        const char *what;
        std::string path;
        bool found;
    };
    const Case cases[] = {
        {"another folder", "/x/y/vd_game.zb", true},
        {"a missing disk folder", dir.file("missing/vd_game.zb"), true},
        {"no folder", "vd_game.zb", true},
        {"backslash folder", "c:\\carts\\vd_game.zb", true},
        {"other extension", "/x/vd_game.zb.png", false},
        {"case matters", "/x/VD_GAME.zb", false},
    };
    for (const Case &c : cases) {
        vemo_stream *f = vemo_fopen(c.path.c_str(), "r");
        EXPECT_EQ(f != nullptr, c.found) << c.what;
        if (f) {
            EXPECT_EQ(f->position, 0) << c.what;
            EXPECT_TRUE(vdisk_file_owned(f));
            vemo_fgetc(f);
            vemo_fclose(f);
        }
    }
    // Writing does not fall back: a missing disk folder just fails.
    EXPECT_EQ(vemo_fopen(dir.file("missing/vd_game.zb").c_str(), "w"), nullptr);

    // Reopening with "w" keeps the block and forgets the old tail.
    vemo_stream *again = vemo_fopen_vdisk("elsewhere/vd_game.zb", "w");
    // A second "w" open with a different folder returns the same stream, emptied. Reading back
    // after writing "new" gives "new" rather than "new old text". Mode "a" is refused.
    EXPECT_EQ(again, w);
    vemo_fwrite("new", 1, 3, again);
    vemo_stream *r = vemo_fopen("q/vd_game.zb", "r");
    char line[64];
    ASSERT_NE(vemo_fgets_sensitive(line, sizeof line, r), nullptr);
    EXPECT_STREQ(line, "new");
    EXPECT_EQ(vemo_fopen_vdisk("vd_game.zb", "a"), nullptr);
}

TEST(VirtualDisk, RefusesNamesThatDoNotFit)
{
    // A name of 64 characters is refused, and 63 are accepted and kept as given.
    std::string name(64, 'n');
    EXPECT_EQ(vemo_fopen_vdisk(name.c_str(), "w"), nullptr);
    name.resize(63);
    vemo_stream *f = vemo_fopen_vdisk(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, name.c_str());
}

// Fills the table; true when exactly the free entries were made and an old
// file can still be rewritten and read.
static bool fill_vdisk()
{
    // Entries made earlier in the same process, by other virtual-disk tests, are counted in
    // before. The loop tries five more names than the table can hold. Rewriting an existing name
    // such as full3.zb must still work once the table is full.
    int before = vdisk_files;
    int made = 0;
    for (int i = 0; i < VDISK_MAX_FILES + 5; i++)
        if (vemo_fopen_vdisk(("full" + std::to_string(i) + ".zb").c_str(), "w"))
            made++;
    return vdisk_files == VDISK_MAX_FILES && made == VDISK_MAX_FILES - before &&
           vemo_fopen_vdisk("full3.zb", "w") != nullptr && vemo_fopen("x/full3.zb", "r") != nullptr;
}

TEST(VirtualDisk, FullTableRefusesNewFilesButKeepsOldOnes)
{
    // The table lives for the whole process: fill it in a child.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The fast style forks the child without rerunning the test binary. The child exits 0 only if
    // fill_vdisk succeeds, and the parent's table is left untouched.
    EXPECT_EXIT(exit(fill_vdisk() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(Lz4, RoundTripAndDamage)
{
    std::string text;
    for (int i = 0; i < 2000; i++)
        text += "zorbel " + std::to_string(i % 37) + "\n";
    vemo_stream *b = vemo_create_buffer(0);
    // The record is a 4-byte length, little-endian with data[3] as the high byte, followed by the
    // packed bytes, so the buffer holds packed + 4 bytes.
    int packed = vemo_fwrite_lz4(text.data(), (int)text.size(), b);
    ASSERT_GT(packed, 0);
    EXPECT_LT(packed, (int)text.size());
    EXPECT_EQ(b->size, packed + 4);

    std::vector<char> out(text.size());
    b->position = 0;
    EXPECT_EQ(vemo_fread_lz4(out.data(), (int)out.size(), b), (int)text.size());
    EXPECT_EQ(std::string(out.data(), out.size()), text);

    struct Case {
        const char *what;
        void (*damage)(vemo_stream *b);
        int capacity_less;
    };
    // Each damage case makes the read return a negative value. Raising data[0] claims one byte
    // more than is stored. Setting data[3] to 0x7f gives a huge positive length, and 0x80 a
    // negative one.
    const Case cases[] = {
        {"destination too small", [](vemo_stream *) {}, 1},
        {"length past the end of the data",
         [](vemo_stream *s) { s->data[0] = (uint8_t)(s->data[0] + 1); }, 0},
        {"huge length", [](vemo_stream *s) { s->data[3] = 0x7f; }, 0},
        {"negative length", [](vemo_stream *s) { s->data[3] = 0x80; }, 0},
        {"truncated record", [](vemo_stream *s) { s->size -= 10; }, 0},
        {"corrupt block", [](vemo_stream *s) { memset(s->data + 4, 0xF0, 16); }, 0},
    };
    for (const Case &c : cases) {
        // Each case damages a fresh copy of the record, so damage never carries over between
        // cases.
        vemo_stream *d = vemo_create_buffer(0);
        vemo_fwrite(b->data, 1, b->size, d);
        d->position = 0;
        c.damage(d);
        EXPECT_LT(vemo_fread_lz4(out.data(), (int)out.size() - c.capacity_less, d), 0) << c.what;
        vemo_destroy_buffer(d);
    }
    vemo_destroy_buffer(b);
}

// The packed form of bytes, at the window size given.
static std::string zlib_pack(const std::string &bytes, int window)
{
    vemo_set_zlib_window_size(window);
    std::vector<char> out(bytes.size() * 2 + 64);
    int n = vemo_compress(bytes.data(), (int)bytes.size(), out.data(), (int)out.size());
    vemo_set_zlib_window_size(2048);
    EXPECT_GE(n, 0) << bytes.size() << " bytes, window " << window;
    return std::string(out.data(), n > 0 ? (size_t)n : 0);
}

// Deterministic bytes from a seed, taken from bits 16 to 23 of each new state. The same seed
// always gives the same bytes, which the repeated-noise check relies on.
static std::string noise(size_t n, unsigned seed)
{
    std::string s(n, 0);
    for (char &c : s) {
        seed = seed * 1103515245u + 12345u;
        c = (char)(seed >> 16);
    }
    return s;
}

TEST(Zlib, RoundTripsAtEveryWindowSize)
{
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += "zorbel " + std::to_string(i % 41) + "\n";
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"one byte", "z"},
        {"text", text},
        {"noise", noise(70000, 7)},
        {"zeros past one stored block", std::string(200000, '\0')},
    };
    for (const Case &c : cases)
        for (int window : {1, 2, 100, 2048, 3000, 32768, 1 << 20}) {
            std::string packed = zlib_pack(c.bytes, window);
            std::vector<char> out(c.bytes.size() + 1);
            int n = vemo_decompress(packed.data(), (int)packed.size(), out.data(), (int)out.size());
            ASSERT_EQ(n, (int)c.bytes.size()) << c.what << ", window " << window;
            EXPECT_EQ(std::string(out.data(), (size_t)n), c.bytes)
                << c.what << ", window " << window;
        }
    // The window is the distance a repeat is found over: a block of noise
    // repeated every 4000 bytes packs to little more than one block only
    // with a window that reaches back that far.
    std::string repeated;
    for (int i = 0; i < 8; i++)
        repeated += noise(4000, 3);
    // Eight copies of the same 4000 random bytes barely pack with a 2048-byte window. With 32768
    // the copies after the first refer back to it, so the result must be under a third of the
    // size.
    EXPECT_LT(zlib_pack(repeated, 32768).size() * 3, zlib_pack(repeated, 2048).size());
    // A result larger than the room for it is refused.
    std::vector<char> small(16);
    EXPECT_EQ(vemo_compress(text.data(), (int)text.size(), small.data(), (int)small.size()), -1);
}

TEST(Zlib, DamagedOrOversizedInputFailsCleanly)
{
    // Mostly 'a', with a different letter every 7 bytes, so the text packs but is not trivial.
    std::string text(5000, 'a');
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = (char)('a' + i % 26);
    std::string good = zlib_pack(text, 2048);
    ASSERT_GT(good.size(), 8u);
    std::string bad_sum = good;
    bad_sum.back() ^= 1;
    std::string bad_header = good;
    bad_header[0] = 0x79; // not deflate
    // 4 MiB of zeros packs small, but decoding it into 64 KiB of room must fail rather than
    // overrun.
    std::string bomb = zlib_pack(std::string(4 << 20, '\0'), 32768);
    struct Case {
        const char *what;
        std::string bytes;
        int room;
    } cases[] = {
        {"empty", "", 10000},
        {"garbage", noise(300, 11), 10000},
        {"header only", good.substr(0, 2), 10000},
        {"cut in half", good.substr(0, good.size() / 2), 10000},
        {"checksum cut off", good.substr(0, good.size() - 4), 10000},
        {"last byte missing", good.substr(0, good.size() - 1), 10000},
        {"checksum wrong", bad_sum, 10000},
        {"header wrong", bad_header, 10000},
        {"room one byte short", good, (int)text.size() - 1},
        {"no room", good, 0},
        {"4 MiB of zeros into 64 KiB", bomb, 65536},
    };
    for (const Case &c : cases) {
        // The vector has one byte more than the room passed in.
        std::vector<char> out((size_t)c.room + 1, 'x');
        EXPECT_EQ(vemo_decompress(c.bytes.data(), (int)c.bytes.size(), out.data(), c.room), -1)
            << c.what;
    }
    char out[8];
    // A null source or a negative length fails at once with -1, for both decompression and
    // compression.
    EXPECT_EQ(vemo_decompress(nullptr, 10, out, 8), -1);
    EXPECT_EQ(vemo_decompress(good.data(), -1, out, 8), -1);
    EXPECT_EQ(vemo_compress(nullptr, 10, out, 8), -1);
}

TEST(Stream, WholeFileHelpers)
{
    TempDir dir;
    std::string big(200000, 'x');
    // The single 'y' makes sure a copy of only repeated 'x' bytes would not match.
    big[150000] = 'y';
    write_file(dir.file("a.bin"), big);
    vemo_stream *b = vemo_load_file(dir.file("a.bin").c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size, (int)big.size());
    // vemo_load_file leaves the position at the end of the data, not at 0.
    EXPECT_EQ(b->position, (int)big.size());
    EXPECT_EQ(std::string((char *)b->data, (size_t)b->size), big);
    vemo_destroy_buffer(b);
    EXPECT_EQ(vemo_load_file(dir.file("none.bin").c_str()), nullptr);

    // The copy returns 0 on success, 1 when the source cannot be opened, and 2 when the
    // destination's folder is missing.
    EXPECT_EQ(vemo_copy_file(dir.file("a.bin").c_str(), dir.file("b.bin").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("b.bin")), big);
    EXPECT_EQ(vemo_copy_file(dir.file("none").c_str(), dir.file("c.bin").c_str()), 1);
    EXPECT_EQ(vemo_copy_file(dir.file("a.bin").c_str(), dir.file("no/c.bin").c_str()), 2);
}
