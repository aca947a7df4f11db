/*
 * Tests the PNG, TGA and BMP readers and writers. It covers round trips through files, byte-level
 * checks of written headers, and loading from disk, memory streams and the virtual disk. It also
 * checks that damaged, oversized or bomb inputs are refused, with a log line and bounded peak
 * memory. ImageTest swaps in a palette with a distinct colour at every index and gives each test a
 * temporary folder. The anonymous-namespace helpers build reference PNGs with LodePNG, fill
 * bitmaps with position-dependent pixels and compare them. with_file_limit imitates a full disk
 * through the process file size limit.
 */
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <gtest/gtest.h>
#include <lodepng.h>

#include "framework_fixture.h"
#include "png_bombs.h"
#include "test_bitmap_util.h"
#include "vemo_bitmap.h"
#include "vemo_bmp.h"
#include "vemo_image.h"
#include "vemo_memory.h"
#include "vemo_palette.h"
#include "vemo_stream.h"
#include "vemo_tga.h"

// Image files are checked two ways: what is written reads back the same,
// and the bytes on disk are what another program expects (PNG through
// LodePNG's own decoder, TGA and BMP byte by byte), so a mistake made the
// same way in the writer and the reader cannot hide.

namespace
{

// A current palette with a distinct colour at every index, for one test.
class ImageTest : public BitmapTest
{
  protected:
    void SetUp() override
    {
        // The fixture palette replaces the global one for the whole test and is put back in
        // TearDown, so the 8-bit paths always read known colours.
        BitmapTest::SetUp();
        saved_ = vemo_palette;
        vemo_palette = &palette_;
        for (int i = 0; i < 256; i++)
            palette_.colour[i] = {(uint8_t)(i * 3 + 1), (uint8_t)(255 - i), (uint8_t)(i ^ 0x5a)};
    }
    void TearDown() override
    {
        vemo_palette = saved_;
        BitmapTest::TearDown();
    }
    // Owned by the fixture, so it stays valid for as long as the global pointer refers to it.
    vemo_rgb_palette palette_{};
    TempDir dir;

  private:
    // The palette in place before SetUp, restored in TearDown.
    vemo_rgb_palette *saved_ = nullptr;
};

std::string bytes_of(const std::vector<uint8_t> &v)
{
    // Lets whole byte buffers be compared as strings in EXPECT_EQ.
    return std::string(v.begin(), v.end());
}

// A PNG made by LodePNG itself from RGBA bytes.
std::string encode_rgba(const std::vector<uint8_t> &rgba, unsigned w, unsigned h)
{
    // LodePNG's output is released with free once it has been copied into the string.
    uint8_t *out = nullptr;
    size_t size = 0;
    EXPECT_EQ(lodepng_encode32(&out, &size, rgba.data(), w, h), 0u);
    std::string png((const char *)out, size);
    free(out);
    return png;
}

vemo_bitmap *filled32(int w, int h)
{
    vemo_bitmap *b = vemo_create_bitmap(w, h, 32);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            set_pixel32(b, x, y, (uint32_t)(x * 0x01020304u + y * 0x40302010u + 0x11u));
    return b;
}

vemo_bitmap *filled8(int w, int h)
{
    vemo_bitmap *b = vemo_create_bitmap(w, h, 8);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            b->rows[y][x] = (uint8_t)(x * 7 + y * 13);
    return b;
}

bool same_pixels(const vemo_bitmap *a, const vemo_bitmap *b, uint32_t mask = 0xffffffffu)
{
    // Sizes and depth must match. For 8-bit bitmaps the indices are compared and the mask is
    // ignored.
    if (!a || !b || a->w != b->w || a->h != b->h || a->bpp != b->bpp)
        return false;
    for (int y = 0; y < a->h; y++)
        for (int x = 0; x < a->w; x++) {
            uint32_t pa = a->bpp == 8 ? a->rows[y][x] : pixel32(a, x, y) & mask;
            uint32_t pb = b->bpp == 8 ? b->rows[y][x] : pixel32(b, x, y) & mask;
            if (pa != pb)
                return false;
        }
    return true;
}

std::vector<std::string> files_in(const std::string &folder)
{
    std::vector<std::string> out;
    DIR *d = opendir(folder.c_str());
    // Skipping names that start with '.' drops . and .. along with hidden files. A folder that
    // cannot be opened gives an empty list.
    while (dirent *e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.')
            out.push_back(e->d_name);
    if (d)
        closedir(d);
    return out;
}

uint32_t le32_at(const std::string &s, size_t at)
{
    // Little-endian read. The last byte is widened to uint32_t before the 24-bit shift so it
    // cannot land in an int's sign bit.
    return (uint8_t)s[at] | (uint8_t)s[at + 1] << 8 | (uint8_t)s[at + 2] << 16 |
           (uint32_t)(uint8_t)s[at + 3] << 24;
}

} // namespace

TEST_F(ImageTest, PngRoundTripsAndIsRgbaToOtherDecoders)
{
    const int sizes[][2] = {{1, 1}, {7, 3}, {160, 205}};
    for (auto &s : sizes) {
        std::string path = dir.file("p.png");
        vemo_bitmap *b = filled32(s[0], s[1]);
        ASSERT_EQ(vemo_save_png(path.c_str(), b), 0);

        std::string file = read_file(path);
        ASSERT_GT(file.size(), 26u);
        // Offsets 24 and 25 are the IHDR bit depth and colour type: 8 signature bytes, 4 of chunk
        // length, 4 of type, then 4 each of width and height.
        EXPECT_EQ(file[24], 8) << "bit depth";
        EXPECT_EQ(file[25], 6) << "colour type RGBA";
        uint8_t *rgba = nullptr;
        unsigned w = 0, h = 0;
        ASSERT_EQ(lodepng_decode32_file(&rgba, &w, &h, path.c_str()), 0u);
        ASSERT_EQ(w, (unsigned)s[0]);
        // The bottom-right pixel, held in the bitmap as 0xAARRGGBB, is checked byte by byte
        // against LodePNG's RGBA output.
        uint32_t v = pixel32(b, s[0] - 1, s[1] - 1);
        const uint8_t *p = rgba + ((size_t)(s[1] - 1) * w + s[0] - 1) * 4;
        EXPECT_EQ(p[0], (uint8_t)(v >> 16)) << "red";
        EXPECT_EQ(p[1], (uint8_t)(v >> 8)) << "green";
        EXPECT_EQ(p[2], (uint8_t)v) << "blue";
        EXPECT_EQ(p[3], (uint8_t)(v >> 24)) << "alpha";
        free(rgba);

        vemo_bitmap *back = vemo_load_png(path.c_str());
        EXPECT_TRUE(same_pixels(b, back)) << s[0] << "x" << s[1];
        vemo_destroy_bitmap(back);
        vemo_destroy_bitmap(b);
    }
}

TEST_F(ImageTest, EightBitPngGoesThroughThePaletteWithIndexZeroClear)
{
    std::string path = dir.file("p8.png");
    vemo_bitmap *b = filled8(17, 9);
    ASSERT_EQ(vemo_save_png(path.c_str(), b), 0);
    vemo_bitmap *back = vemo_load_png(path.c_str());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->bpp, 32);
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++) {
            // Index 0 loads with alpha 0 and every other index with alpha 0xff. The colours come
            // from the palette current at save time.
            int i = b->rows[y][x];
            vemo_rgb c = palette_.colour[i];
            uint32_t want = (i ? 0xff000000u : 0) | c.r << 16 | c.g << 8 | c.b;
            ASSERT_EQ(pixel32(back, x, y), want) << x << "," << y;
        }
    vemo_destroy_bitmap(back);

    // Another palette can stand in for the current one.
    vemo_rgb_palette other{};
    // Only the entry used by pixel (1, 0), index 7, is set, so that pixel loads as 0xff010203.
    other.colour[b->rows[0][1]] = {1, 2, 3};
    ASSERT_EQ(vemo_save_png_with_palette(path.c_str(), b, &other), 0);
    back = vemo_load_png(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pixel32(back, 1, 0), 0xff010203u);
    vemo_destroy_bitmap(back);

    // All zero: every pixel fully transparent.
    vemo_clear_bitmap(b);
    ASSERT_EQ(vemo_save_png(path.c_str(), b), 0);
    back = vemo_load_png(path.c_str());
    ASSERT_NE(back, nullptr);
    for (int y = 0; y < back->h; y++)
        for (int x = 0; x < back->w; x++)
            ASSERT_EQ(pixel32(back, x, y) >> 24, 0u);
    vemo_destroy_bitmap(back);
    vemo_destroy_bitmap(b);
}

TEST_F(ImageTest, PngSidesFromOneTo16384)
{
    struct Case {
        unsigned w, h;
        bool loads;
    };
    // 16384 is the largest side that loads. One more on either side is refused and logged.
    const Case cases[] = {{16384, 1, true}, {1, 16384, true}, {16385, 1, false}, {1, 16385, false}};
    for (const Case &c : cases) {
        // Each image is only 16384 * 4 = 64 KiB of RGBA, since its other side is 1.
        std::vector<uint8_t> rgba((size_t)c.w * c.h * 4, 0x80);
        std::string png = encode_rgba(rgba, c.w, c.h);
        vemo_stream *f = vemo_fopen_memory(&png[0], (int)png.size());
        LogCapture log;
        vemo_bitmap *b = vemo_load_png_from_file(f);
        EXPECT_EQ(b != nullptr, c.loads) << c.w << "x" << c.h;
        if (!c.loads) {
            EXPECT_NE(log.text(), "") << c.w << "x" << c.h;
        }
        vemo_destroy_bitmap(b);
        vemo_fclose(f);
    }
}

// A PNG whose header claims w x h, with the header's check value redone so
// that only the size is wrong.
static std::string with_size(std::string png, uint32_t w, uint32_t h)
{
    // Width goes to bytes 16 to 19 and height to 20 to 23, most significant byte first, as PNG
    // stores them.
    for (int i = 0; i < 4; i++) {
        png[16 + i] = (char)(w >> (24 - 8 * i));
        png[20 + i] = (char)(h >> (24 - 8 * i));
    }
    // The CRC covers the chunk type and its 13 data bytes (17 bytes from offset 12) and is stored
    // at 29 to 32.
    unsigned crc = lodepng_crc32((const uint8_t *)png.data() + 12, 17);
    for (int i = 0; i < 4; i++)
        png[29 + i] = (char)(crc >> (24 - 8 * i));
    return png;
}

TEST_F(ImageTest, DamagedPngsReadAsNullWithALogLine)
{
    std::vector<uint8_t> rgba(32 * 32 * 4);
    for (size_t i = 0; i < rgba.size(); i++)
        rgba[i] = (uint8_t)(i * 31 + (i >> 7));
    std::string good = encode_rgba(rgba, 32, 32);
    std::string flipped = good;
    // XOR with 0x55 at the midpoint damages the compressed data and leaves the header intact.
    flipped[good.size() / 2] ^= 0x55;
    struct Case {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"text", "this is not a picture"},
        {"signature only", good.substr(0, 8)},
        {"cut in the header", good.substr(0, 20)},
        {"cut in the pixels", good.substr(0, good.size() / 2)},
        {"damaged pixel data", flipped},
        {"0 x 0", with_size(good, 0, 0)},
        {"huge claimed size", with_size(good, 16384, 16384)},
        {"over 2^31 wide", with_size(good, 0x80000000u, 1)},
    };
    for (const Case &c : cases) {
        std::string path = dir.file("bad.png");
        write_file(path, c.bytes);
        LogCapture log;
        // Each case must both return null and write something to the log.
        EXPECT_EQ(vemo_load_png(path.c_str()), nullptr) << c.what;
        EXPECT_NE(log.text(), "") << c.what;
    }
    LogCapture log;
    EXPECT_EQ(vemo_load_png(dir.file("missing.png").c_str()), nullptr);
    // A null stream also logs, and the single LogCapture collects both lines.
    EXPECT_EQ(vemo_load_png_from_file(nullptr), nullptr);
    EXPECT_NE(log.text(), "");
}

TEST_F(ImageTest, PngDecodersOnStreamsPathsAndTheVirtualDisk)
{
    std::vector<uint8_t> rgba = {10, 20, 30, 40, 50, 60, 70, 80};
    std::string png = encode_rgba(rgba, 2, 1);

    // Only on the virtual disk: found by name whatever the folder.
    vemo_stream *v = vemo_fopen_vdisk("image_only_on_vdisk.png", "w");
    ASSERT_NE(v, nullptr);
    vemo_fwrite(png.data(), 1, (int)png.size(), v);
    // No such file exists in dir, so a successful load shows the virtual disk is searched by file
    // name.
    vemo_bitmap *b = vemo_load_png(dir.file("image_only_on_vdisk.png").c_str());
    ASSERT_NE(b, nullptr);
    // RGBA (10, 20, 30, 40) reads back as 0x280a141e: alpha 40 = 0x28 on top, then red, green and
    // blue.
    EXPECT_EQ(pixel32(b, 0, 0), 0x280a141eu);
    EXPECT_EQ(pixel32(b, 1, 0), 0x50323c46u);
    vemo_destroy_bitmap(b);

    // A memory stream decodes from its start and is left there.
    vemo_stream *m = vemo_fopen_memory(&png[0], (int)png.size());
    // Moving the stream to position 5 first shows that the decoder rewinds it itself.
    m->position = 5;
    uint8_t *out = nullptr;
    unsigned w = 0, h = 0;
    EXPECT_EQ(LodePNG_decode32_vemo_file(&out, &w, &h, m), 0u);
    EXPECT_EQ(m->position, 0);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(bytes_of(std::vector<uint8_t>(out, out + 8)), bytes_of(rgba));
    free(out);
    vemo_fclose(m);

    std::string path = dir.file("two.png");
    write_file(path, png);
    vemo_stream *d = vemo_fopen(path.c_str(), "rb");
    // 8-bit RGB uses three bytes a pixel, so out[3] is the second pixel's red, 50.
    EXPECT_EQ(LodePNG_decode_vemo_file(&out, &w, &h, d, LCT_RGB, 8), 0u);
    EXPECT_EQ(out[3], 50);
    free(out);
    vemo_fclose(d);

    EXPECT_EQ(LodePNG_decode32_file(&out, &w, &h, path.c_str()), 0u);
    // In RGBA, out[7] is the second pixel's alpha, 80.
    EXPECT_EQ(out[7], 80);
    free(out);
    // A null stream and a missing file give distinct error codes.
    EXPECT_EQ(LodePNG_decode32_vemo_file(&out, &w, &h, nullptr), (unsigned)VEMO_PNG_NO_STREAM);
    EXPECT_EQ(LodePNG_decode32_file(&out, &w, &h, dir.file("none.png").c_str()),
              (unsigned)VEMO_PNG_OPEN_READ);
    size_t size = 0;
    ASSERT_EQ(LodePNG_loadFile(&out, &size, path.c_str()), 0u);
    EXPECT_EQ(std::string((const char *)out, size), png);
    // This buffer goes back through vemo_free, unlike the decoder outputs above, which are
    // released with free.
    vemo_free(out);
}

// The helpers' bombs are real pictures (or real data that runs on), so the
// tests that refuse them refuse them for their size alone.
TEST(PngBombs, AreWhatTheySay)
{
    // A 40 x 3 bomb really decodes to 40 x 3 RGBA; its first and last bytes are checked.
    std::string bomb = png_bomb(40, 3);
    uint8_t *out = nullptr;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng_decode32(&out, &w, &h, (const uint8_t *)bomb.data(), bomb.size()), 0u);
    EXPECT_EQ(w, 40u);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[40 * 3 * 4 - 1], 255);
    free(out);
    // Under 256 KiB on disk, the largest bomb would decode to 16384 * 16384 * 4 bytes, 1 GiB of
    // RGBA.
    EXPECT_LT(png_bomb(16384, 16384).size(), 256u * 1024);

    // Zero RGBA bytes in the exact amount decode; a little more does not.
    std::string exact = png_overflowing(5, 2, 2 * (1 + 5 * 4));
    ASSERT_EQ(lodepng_decode32(&out, &w, &h, (const uint8_t *)exact.data(), exact.size()), 0u);
    free(out);
    // 300 bytes past the exact amount must make LodePNG itself fail; the overflow tests below
    // depend on this.
    std::string more = png_overflowing(5, 2, 2 * (1 + 5 * 4) + 300);
    EXPECT_NE(lodepng_decode32(&out, &w, &h, (const uint8_t *)more.data(), more.size()), 0u);
    free(out);
}

TEST_F(ImageTest, PngSizeComesFromTheHeaderAlone)
{
    std::vector<uint8_t> rgba(37 * 5 * 4, 0x44);
    std::string good = encode_rgba(rgba, 37, 5);
    std::string bad_check = good;
    // Byte 23 is the low byte of the height.
    bad_check[23] ^= 1; // the height, with the chunk's check value left as it was
    // A tEXt chunk placed right after the signature moves IHDR away from offset 8.
    std::string text_first = good.substr(0, 8) + png_chunk("tEXt", "a") + good.substr(8);
    struct Case {
        const char *what;
        std::string bytes;
        bool reads;
        unsigned w, h;
    };
    // 33 bytes are the signature plus the whole IHDR chunk (4 length, 4 type, 13 data, 4 CRC), so
    // 32 bytes cut off the last CRC byte.
    const Case cases[] = {
        {"a whole picture", good, true, 37, 5},
        {"its first 33 bytes", good.substr(0, 33), true, 37, 5},
        {"a bomb's first 33 bytes", png_bomb(16384, 16384).substr(0, 33), true, 16384, 16384},
        {"32 bytes", good.substr(0, 32), false, 0, 0},
        {"text", "this is not a picture, nor is it ever going to be", false, 0, 0},
        {"a wrong check value", bad_check, false, 0, 0},
        {"another chunk first", text_first, false, 0, 0},
    };
    for (const Case &c : cases) {
        std::string path = dir.file("head.png");
        write_file(path, c.bytes);
        vemo_stream *disk = vemo_fopen(path.c_str(), "rb");
        std::string bytes = c.bytes;
        // A copy, because the memory stream works over a writable buffer that must outlive it.
        vemo_stream *memory = vemo_fopen_memory(&bytes[0], (int)bytes.size());
        // Starting the memory stream at 7 shows that the size read seeks to the start itself.
        memory->position = 7;
        for (vemo_stream *f : {disk, memory}) {
            // w and h start at 1, so a failed read is seen to set them to 0.
            unsigned w = 1, h = 1;
            EXPECT_EQ(vemo_png_size(f, &w, &h) == 0, c.reads) << c.what;
            EXPECT_EQ(w, c.w) << c.what;
            EXPECT_EQ(h, c.h) << c.what;
        }
        // Both are left at their start for the decoder.
        EXPECT_EQ(memory->position, 0);
        // After the size read, the disk stream must still decode as a whole picture.
        if (c.bytes == good) {
            vemo_bitmap *b = vemo_load_png_from_file(disk);
            EXPECT_NE(b, nullptr);
            vemo_destroy_bitmap(b);
        }
        vemo_fclose(memory);
        vemo_fclose(disk);
    }
    unsigned w, h;
    EXPECT_EQ(vemo_png_size(nullptr, &w, &h), (unsigned)VEMO_PNG_NO_STREAM);
}

TEST_F(ImageTest, PicturesLargerThanTheirUseAreRefusedUndecoded)
{
    std::vector<uint8_t> rgba(37 * 5 * 4);
    for (size_t i = 0; i < rgba.size(); i++)
        rgba[i] = (uint8_t)(i * 7);
    std::string path = dir.file("small.png");
    write_file(path, encode_rgba(rgba, 37, 5));
    struct Case {
        int max_w, max_h;
        bool loads;
    };
    // Limits equal to the size or larger load; one pixel less in either direction is refused.
    const Case cases[] = {{37, 5, true}, {1000, 1000, true}, {36, 5, false}, {37, 4, false}};
    for (const Case &c : cases) {
        LogCapture log;
        vemo_bitmap *b = vemo_load_png_within(path.c_str(), c.max_w, c.max_h);
        EXPECT_EQ(b != nullptr, c.loads) << c.max_w << "x" << c.max_h;
        EXPECT_EQ(log.text().find("refused") != std::string::npos, !c.loads);
        vemo_destroy_bitmap(b);

        uint8_t *out = nullptr;
        unsigned w = 0, h = 0;
        unsigned error = vemo_png_decode32_within(&out, &w, &h, path.c_str(), c.max_w, c.max_h);
        EXPECT_EQ(error, c.loads ? 0u : (unsigned)VEMO_PNG_REFUSED);
        EXPECT_EQ(w, 37u) << "the declared size, also when refused";
        EXPECT_EQ(h, 5u);
        // out holds the decoded pixels only on success, and then they match the source RGBA
        // exactly.
        EXPECT_EQ(out != nullptr && memcmp(out, rgba.data(), rgba.size()) == 0, c.loads);
        free(out);
    }

    // Decoding this one would take over 2 GiB.
    std::string bomb = dir.file("bomb.png");
    write_file(bomb, png_bomb(16384, 16384));
    // Comparing peak resident memory before and after means any attempt at a full decode shows up
    // as growth beyond BOMB_SLACK_KIB.
    long before = peak_resident_kib();
    LogCapture log;
    EXPECT_EQ(vemo_load_png_within(bomb.c_str(), 1024, 1024), nullptr);
    EXPECT_NE(log.text().find("png of 16384 x 16384 refused"), std::string::npos) << log.text();
    std::string bytes = read_file(bomb);
    vemo_stream *m = vemo_fopen_memory(&bytes[0], (int)bytes.size());
    // The memory-stream form must refuse the bomb as well.
    EXPECT_EQ(vemo_load_png_from_file_within(m, 1024, 1024), nullptr);
    vemo_fclose(m);
    uint8_t *out = nullptr;
    unsigned w, h;
    EXPECT_EQ(vemo_png_decode32_within(&out, &w, &h, bomb.c_str(), 1024, 1024),
              (unsigned)VEMO_PNG_REFUSED);
    EXPECT_EQ(out, nullptr);
    EXPECT_LT(peak_resident_kib() - before, BOMB_SLACK_KIB);
}

TEST_F(ImageTest, PixelDataIsNeverInflatedPastItsPicture)
{
    // A small picture whose data runs on to 256 MiB.
    std::string path = dir.file("runs_on.png");
    // 160 x 205 RGBA needs 205 * (1 + 160 * 4) = 131405 bytes of inflated data, far less than the
    // 256 MiB the file supplies.
    write_file(path, png_overflowing(160, 205, 256u << 20));
    std::string bytes = read_file(path);
    long before = peak_resident_kib();
    {
        LogCapture log;
        EXPECT_EQ(vemo_load_png(path.c_str()), nullptr);
        EXPECT_NE(log.text(), "");
    }
    uint8_t *out = nullptr;
    unsigned w, h;
    // The path, limited and stream entry points must each fail rather than inflate all of it.
    EXPECT_NE(LodePNG_decode32_file(&out, &w, &h, path.c_str()), 0u);
    free(out);
    EXPECT_NE(vemo_png_decode32_within(&out, &w, &h, path.c_str(), 160, 205), 0u);
    free(out);
    vemo_stream *m = vemo_fopen_memory(&bytes[0], (int)bytes.size());
    EXPECT_NE(LodePNG_decode_vemo_file(&out, &w, &h, m, LCT_RGB, 8), 0u);
    free(out);
    vemo_fclose(m);
    EXPECT_LT(peak_resident_kib() - before, BOMB_SLACK_KIB);

    // The data of every valid picture fits its size: interlaced ones, whose
    // seven passes add rows, and depths from 1 to 16 bits a channel.
    struct Case {
        unsigned w, h;
        LodePNGColorType type;
        unsigned depth;
    };
    const Case cases[] = {{1, 1, LCT_RGBA, 8}, {3, 17, LCT_RGBA, 16},  {17, 3, LCT_GREY, 1},
                          {9, 9, LCT_GREY, 2}, {160, 205, LCT_RGB, 8}, {1, 300, LCT_GREY_ALPHA, 8}};
    for (const Case &c : cases) {
        // 8 bytes a pixel covers the widest format here, 16-bit RGBA.
        std::vector<uint8_t> raw((size_t)c.w * c.h * 8);
        for (size_t i = 0; i < raw.size(); i++)
            raw[i] = (uint8_t)(i * 131 + (i >> 5));
        LodePNGState state;
        lodepng_state_init(&state);
        // With auto_convert off, LodePNG writes the chosen type and depth instead of picking a
        // smaller one; interlace method 1 is Adam7.
        state.encoder.auto_convert = 0;
        state.info_raw.colortype = state.info_png.color.colortype = c.type;
        state.info_raw.bitdepth = state.info_png.color.bitdepth = c.depth;
        state.info_png.interlace_method = 1;
        uint8_t *png = nullptr;
        size_t size = 0;
        ASSERT_EQ(lodepng_encode(&png, &size, raw.data(), c.w, c.h, &state), 0u);
        lodepng_state_cleanup(&state);
        uint8_t *want = nullptr;
        // LodePNG's own decode of the same bytes serves as the reference.
        ASSERT_EQ(lodepng_decode32(&want, &w, &h, png, size), 0u);
        std::string file = dir.file("interlaced.png");
        write_file(file, std::string((const char *)png, size));
        free(png);
        vemo_bitmap *b = vemo_load_png(file.c_str());
        ASSERT_NE(b, nullptr) << c.w << "x" << c.h << " depth " << c.depth;
        bool same = true;
        for (unsigned i = 0; i < c.w * c.h; i++) {
            const uint8_t *p = want + i * 4;
            // Reference RGBA bytes are rearranged into the bitmap's 0xAARRGGBB order.
            uint32_t argb =
                (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
            same = same && pixel32(b, (int)(i % c.w), (int)(i / c.w)) == argb;
        }
        EXPECT_TRUE(same) << c.w << "x" << c.h << " depth " << c.depth;
        vemo_destroy_bitmap(b);
        free(want);
    }
}

TEST_F(ImageTest, TgaRoundTripsAndKeepsThePaletteOfTheWrite)
{
    vemo_bitmap *b8 = filled8(13, 5);
    std::string path = dir.file("i.tga");
    ASSERT_EQ(vemo_save_tga(path.c_str(), b8), 0);
    vemo_rgb_palette at_write = palette_;
    // Changing the palette after the save shows that the file keeps the colours from the time of
    // the write.
    palette_.colour[3] = {9, 9, 9};

    std::string file = read_file(path);
    // An 18-byte header, then a 256-entry map of 3 bytes each, then one index byte per pixel: 18 +
    // 768 + 65.
    ASSERT_EQ(file.size(), 18u + 768 + 13 * 5);
    // By offset: map type 1, image type 1, map length 256 at 5 to 6, entry size 24 at 7, width 13
    // at 12 to 13, height 5 at 14 to 15, depth 8 at 16, descriptor 0 at 17.
    EXPECT_EQ(file.substr(0, 18), std::string("\0\1\1\0\0\0\1\x18\0\0\0\0\x0d\0\5\0\x08\0", 18));
    EXPECT_EQ((uint8_t)file[18 + 3 * 3 + 2], at_write.colour[3].r) << "map entries are B, G, R";
    EXPECT_EQ((uint8_t)file[18 + 768], b8->rows[4][0]) << "bottom row first";

    vemo_bitmap *back = vemo_load_tga(path.c_str());
    EXPECT_TRUE(same_pixels(b8, back));
    // The loader keeps the file's map, which must equal the palette at write time, not the palette
    // changed afterwards.
    EXPECT_EQ(memcmp(get_tga_palette(), &at_write, sizeof at_write), 0);
    vemo_destroy_bitmap(back);

    vemo_bitmap *b32 = filled32(6, 4);
    ASSERT_EQ(vemo_save_tga(path.c_str(), b32), 0);
    file = read_file(path);
    ASSERT_EQ(file.size(), 18u + 6 * 4 * 4);
    // Image type 2: true colour with no map.
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(le32_at(file, 18), pixel32(b32, 0, 3)) << "bottom row first, B G R A";
    back = vemo_load_image(path.c_str()); // not a BMP: read as TGA
    EXPECT_TRUE(same_pixels(b32, back));
    vemo_destroy_bitmap(back);

    // Rows stored top to bottom (descriptor bit 0x20), behind an image id.
    std::string top = file.substr(0, 18);
    // An id length of 3 matches the three bytes of "id!" that come before the pixels.
    top[0] = 3;
    top[17] = 0x20;
    top += "id!";
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++)
            for (int k = 0; k < 4; k++)
                top += (char)(pixel32(b32, x, y) >> (8 * k));
    write_file(path, top);
    back = vemo_load_tga(path.c_str());
    EXPECT_TRUE(same_pixels(b32, back));
    vemo_destroy_bitmap(back);

    vemo_destroy_bitmap(b32);
    vemo_destroy_bitmap(b8);
}

TEST_F(ImageTest, BmpRoundTripDropsAlphaAndWritesTheDocumentedHeader)
{
    vemo_bitmap *b = filled32(4, 3);
    std::string path = dir.file("i.bmp");
    ASSERT_EQ(vemo_save_bmp(path.c_str(), b), 0);
    std::string file = read_file(path);
    // 54 header bytes plus 3 rows of 4 pixels at 3 bytes each. The 12-byte rows are already a
    // multiple of 4, so there is no padding.
    ASSERT_EQ(file.size(), 54u + 4 * 3 * 3);
    EXPECT_EQ(file.substr(0, 2), "BM");
    struct Field {
        size_t at;
        uint32_t value;
    };
    // Includes file size 90, pixel offset 54, info header size 40, width 4 and height 3.
    const Field fields[] = {{2, 90}, {10, 54}, {14, 40}, {18, 4}, {22, 3}, {34, 48}, {38, 2834}};
    for (const Field &f : fields)
        EXPECT_EQ(le32_at(file, f.at), f.value) << "offset " << f.at;
    // 24 bits a pixel.
    EXPECT_EQ(file[28], 24);
    uint32_t bottom_left = pixel32(b, 0, 2);
    EXPECT_EQ((uint8_t)file[54], (uint8_t)bottom_left) << "blue first";
    EXPECT_EQ((uint8_t)file[56], (uint8_t)(bottom_left >> 16)) << "then green, red";

    vemo_bitmap *back = vemo_load_image(path.c_str());
    ASSERT_NE(back, nullptr);
    // Only colour bytes are compared, because the BMP keeps no alpha.
    EXPECT_TRUE(same_pixels(b, back, 0x00ffffff));
    // Alpha loads as 0.
    EXPECT_EQ(pixel32(back, 0, 0) >> 24, 0u);
    vemo_destroy_bitmap(back);
    vemo_destroy_bitmap(b);
}

TEST_F(ImageTest, DamagedTgaAndBmpReadAsNullWithALogLine)
{
    vemo_bitmap *b32 = filled32(8, 8);
    vemo_bitmap *b8 = filled8(8, 8);
    std::string bmp_path = dir.file("ok.bmp"), tga8_path = dir.file("ok8.tga"),
                tga32_path = dir.file("ok32.tga");
    ASSERT_EQ(vemo_save_bmp(bmp_path.c_str(), b32), 0);
    ASSERT_EQ(vemo_save_tga(tga8_path.c_str(), b8), 0);
    ASSERT_EQ(vemo_save_tga(tga32_path.c_str(), b32), 0);
    const std::string bmp = read_file(bmp_path), tga8 = read_file(tga8_path),
                      tga32 = read_file(tga32_path);
    // Overwrites bytes at a given offset in a copy of a good file.
    auto patched = [](std::string s, size_t at, std::string bytes) {
        return s.replace(at, bytes.size(), bytes);
    };
    struct Case {
        const char *what;
        bool bmp;
        std::string bytes;
    };
    // BMP header offsets patched: 18 width, 22 height (-8 means top-down), 28 bit count, 30
    // compression, 46 colour count. TGA offsets patched: 0 id length, 2 image type, 5 map length,
    // 12 and 14 width and height, 16 depth.
    const Case cases[] = {
        {"bmp cut in the header", true, bmp.substr(0, 30)},
        {"bmp cut in the pixels", true, bmp.substr(0, bmp.size() - 1)},
        {"bmp of 32 bits a pixel", true, patched(bmp, 28, "\x20")},
        {"bmp compressed", true, patched(bmp, 30, "\1")},
        {"bmp with a colour count", true, patched(bmp, 46, "\1")},
        {"bmp rows top-down", true, patched(bmp, 22, std::string("\xf8\xff\xff\xff", 4))},
        {"bmp of width 0", true, patched(bmp, 18, std::string("\0\0\0\0", 4))},
        {"bmp claiming 60000 x 60000", true,
         patched(bmp, 18, std::string("\x60\xea\0\0\x60\xea\0\0", 8))},
        {"not a bmp", true, patched(bmp, 0, "XM")},
        {"tga cut in the header", false, tga8.substr(0, 10)},
        {"tga cut in the map", false, tga8.substr(0, 100)},
        {"tga cut in the pixels", false, tga32.substr(0, tga32.size() - 1)},
        {"tga run-length coded", false, patched(tga32, 2, "\x0a")},
        {"tga of 16 bits", false, patched(tga32, 16, "\x10")},
        {"tga of height 0", false, patched(tga32, 14, std::string("\0\0", 2))},
        {"tga with a long id", false, patched(tga32, 0, "\xff")},
        {"tga with a map of 65535 entries", false, patched(tga8, 5, "\xff\xff")},
        {"tga claiming 65535 x 65535", false, patched(tga32, 12, "\xff\xff\xff\xff")},
    };
    for (const Case &c : cases) {
        std::string path = dir.file("bad.img");
        write_file(path, c.bytes);
        LogCapture log;
        vemo_bitmap *got = c.bmp ? vemo_load_bmp(path.c_str()) : vemo_load_tga(path.c_str());
        EXPECT_EQ(got, nullptr) << c.what;
        vemo_destroy_bitmap(got);
        // Each loader's log must contain a line that ends in "failed".
        EXPECT_NE(log.text().find("failed\n"), std::string::npos) << c.what << ": " << log.text();
    }
    LogCapture log;
    EXPECT_EQ(vemo_load_tga(dir.file("none.tga").c_str()), nullptr);
    // A missing file logs exactly this line instead of a failure line.
    EXPECT_EQ(log.text(), "vemo_load_tga " + dir.file("none.tga") + " not found\n");
    vemo_destroy_bitmap(b8);
    vemo_destroy_bitmap(b32);
}

TEST_F(ImageTest, WritersRefuseWhatTheyCannotWrite)
{
    vemo_bitmap *b8 = filled8(4, 4);
    vemo_bitmap *b16 = vemo_create_bitmap(4, 4, 16);
    std::string path = dir.file("no.img");
    // The TGA and BMP writers return 1 for a null bitmap or a depth they do not write (16-bit for
    // TGA, 8-bit for BMP); the PNG writer returns nonzero for null.
    EXPECT_EQ(vemo_save_tga(path.c_str(), nullptr), 1);
    EXPECT_EQ(vemo_save_tga(path.c_str(), b16), 1);
    EXPECT_EQ(vemo_save_bmp(path.c_str(), nullptr), 1);
    EXPECT_EQ(vemo_save_bmp(path.c_str(), b8), 1);
    EXPECT_NE(vemo_save_png(path.c_str(), nullptr), 0);
    // None of the refused saves created a file.
    EXPECT_EQ(files_in(dir.path()).size(), 0u);
    // A folder that does not exist: the error comes back, nothing is made.
    EXPECT_EQ(vemo_save_png(dir.file("missing/p.png").c_str(), b8), VEMO_PNG_OPEN_WRITE);
    EXPECT_EQ(vemo_save_tga(dir.file("missing/p.tga").c_str(), b8), 1);
    vemo_destroy_bitmap(b16);
    vemo_destroy_bitmap(b8);
}

// Runs fn with files limited to `limit` bytes, as when a disk fills up.
template <typename F> static int with_file_limit(rlim_t limit, F fn)
{
    // Only the soft limit is lowered, and both the old limit and the old signal handler are put
    // back after fn.
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = limit;
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    void (*old)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    int result = fn();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old);
    return result;
}

TEST_F(ImageTest, AFailedSaveLeavesTheOldFile)
{
    // 64 x 64 at 32 bits cannot fit in the 100-byte limit in any of the three formats.
    vemo_bitmap *b32 = filled32(64, 64);
    struct Case {
        const char *name;
        int (*save)(const char *, vemo_bitmap *);
        int error;
    };
    const Case cases[] = {
        {"old.png", vemo_save_png, VEMO_PNG_OPEN_WRITE},
        {"old.tga", vemo_save_tga, 1},
        {"old.bmp", vemo_save_bmp, 1},
    };
    for (const Case &c : cases) {
        std::string path = dir.file(c.name);
        write_file(path, "the old file");
        int result = with_file_limit(100, [&] { return c.save(path.c_str(), b32); });
        EXPECT_EQ(result, c.error) << c.name;
        EXPECT_EQ(read_file(path), "the old file") << c.name;
        EXPECT_EQ(files_in(dir.path()).size(), 1u) << c.name << ": nothing left beside it";
        // With room, the same save replaces it.
        EXPECT_EQ(c.save(path.c_str(), b32), 0) << c.name;
        EXPECT_NE(read_file(path), "the old file") << c.name;
        // Removed so the next case's folder count sees only that case's own file.
        remove(path.c_str());
    }
    vemo_destroy_bitmap(b32);
}
