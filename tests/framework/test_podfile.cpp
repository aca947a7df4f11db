/*
 * Round-trip and robustness tests for the pod file reader and writer. Most tests build pods in
 * memory, turn them into bytes with save_pod_bytes and read them back with load_pod_bytes, then
 * compare the results through describe_pod or check item types and counts. Hand-built input comes
 * from ChunkBytes, and log text comes from LogCapture. Several tests set the global
 * cconfig.pod_compress, which makes every later save use lower-case compressed tags for bitmaps
 * and files until it is changed. full_file turns the flag back to 0 itself, because its caller
 * goes on saving.
 */
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "test_podfile_util.h"
#include "vemo_config.h"
#include "vemo_memory.h"
#include "vemo_state.h"

namespace
{

using PodFileTest = PodItemsTest;

// Fills the w*h*bpp/8 pixel bytes from an mt19937 seeded with seed, so the same arguments always
// give the same bitmap. For example, 7x5 at 8 bits is 35 bytes and 4x3 at 32 bits is 48 bytes.
vemo_bitmap *patterned_bitmap(int w, int h, int bpp, uint32_t seed)
{
    vemo_bitmap *b = vemo_create_bitmap(w, h, bpp);
    std::mt19937 rng(seed);
    for (int i = 0; i < w * h * bpp / 8; i++)
        b->pixels[i] = (uint8_t)rng();
    // Gives extra a value that depends on the seed and is not zero, so a round trip must keep this
    // field too. Seed 1 gives -993 and seed 2 gives -986.
    b->extra = (int32_t)seed * 7 - 1000;
    return b;
}

// Builds a memory stream holding data, which may contain zero bytes, with its size set and the
// given name copied in.
vemo_stream *file_item(const char *name, const std::string &data)
{
    // The buffer is sized to the data, so an empty string makes a zero-capacity buffer, which the
    // "empty" item relies on.
    vemo_stream *s = vemo_create_buffer((int)data.size());
    memcpy(s->data, data.data(), data.size());
    s->size = (int32_t)data.size();
    s->position = (int32_t)data.size(); // the writer starts from 0 whatever the position
    strcpy(s->name, name);
    return s;
}

// One item of every kind the writer knows, compressible and not.
vemo_pod *sample_pod()
{
    // The slots used by later tests are as follows. Slot 0 is a 7x5 8-bit bitmap, 1 is a 4x3
    // 32-bit bitmap, 2 is a palette, 3 is an 8-bit sound and 4 is a 16-bit sound. Slot 5 is
    // notes.txt, 6 is an empty file and 7 is a flat 64x64 bitmap that compresses well.
    vemo_pod *pod = vemo_create_pod(0);
    strcpy(pod->name, "sample");
    cpod_add_item(pod, VEMO_ITEM_BITMAP, patterned_bitmap(7, 5, 8, 1));
    cpod_add_item(pod, VEMO_ITEM_BITMAP, patterned_bitmap(4, 3, 32, 2));
    vemo_rgb_palette *p = vemo_create_palette();
    for (int i = 0; i < 256; i++)
        p->colour[i] = {(uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i * 3)};
    cpod_add_item(pod, VEMO_ITEM_PALETTE, p);
    vemo_sound *s8 = vemo_create_sound(50, 8);
    for (int i = 0; i < 50; i++)
        s8->samples[i] = (uint8_t)(i * 5);
    s8->frequency = 11025;
    cpod_add_item(pod, VEMO_ITEM_SOUND, s8);
    // The sound is 20 samples of 16 bits, so the loop below fills its 40 sample bytes one byte at
    // a time.
    vemo_sound *s16 = vemo_create_sound(20, 16);
    for (int i = 0; i < 40; i++)
        s16->samples[i] = (uint8_t)(200 - i);
    cpod_add_item(pod, VEMO_ITEM_SOUND, s16);
    cpod_add_item(pod, VEMO_ITEM_STREAM,
                  file_item("notes.txt", std::string("hello\0world\xff", 12)));
    cpod_add_item(pod, VEMO_ITEM_STREAM, file_item("empty", ""));
    vemo_bitmap *flat = vemo_create_bitmap(64, 64, 8);
    memset(flat->pixels, 3, 64 * 64);
    cpod_add_item(pod, VEMO_ITEM_BITMAP, flat);
    return pod;
}

// Looks for the first four characters of tag as raw bytes anywhere in the output, not only where a
// chunk starts.
bool contains_tag(const std::string &bytes, const char *tag)
{
    return bytes.find(std::string(tag, 4)) != std::string::npos;
}

// The parameter is the value given to cconfig.pod_compress before saving.
class PodFileRoundTrip : public PodFileTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PodFileRoundTrip, EveryWrittenKindReadsBackEqual)
{
    bool compressed = GetParam();
    cconfig.pod_compress = compressed;
    vemo_pod *pod = sample_pod();
    std::string bytes = save_pod_bytes(pod);
    // Each plain tag has a packed twin with a lower-case first letter, so CBMP becomes cBMP and
    // CFIL becomes cFIL. Exactly one form of each must appear.
    for (const char *tag : {"CBMP", "CFIL"}) {
        std::string packed = std::string("c") + (tag + 1);
        EXPECT_EQ(contains_tag(bytes, tag), !compressed) << tag;
        EXPECT_EQ(contains_tag(bytes, packed.c_str()), compressed) << packed;
    }
    // Palettes and sounds keep their upper-case tags whether or not compression is on.
    EXPECT_TRUE(contains_tag(bytes, "CPAL"));
    EXPECT_TRUE(contains_tag(bytes, "CSND"));

    vemo_pod *back = load_pod_bytes(bytes);
    ASSERT_NE(back, nullptr);
    // Files come back rewound; everything else byte for byte.
    ((vemo_stream *)pod->items[5])->position = 0;
    EXPECT_EQ(describe_pod(back), describe_pod(pod));
    // Whatever kind the source stream had, the reloaded file is expected to be a memory stream of
    // the full 12 bytes, positioned at 0.
    vemo_stream *notes = (vemo_stream *)cpod_get_item(back, 5, VEMO_ITEM_STREAM);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->kind, VEMO_STREAM_MEMORY);
    EXPECT_EQ(notes->size, 12);
    EXPECT_EQ(notes->position, 0);
    vemo_destroy_pod(back);
    vemo_destroy_pod(pod);
}

// Names the two instances Plain for false and Compressed for true.
INSTANTIATE_TEST_SUITE_P(Forms, PodFileRoundTrip, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Compressed" : "Plain";
                         });

// The first save runs before the flag is set, so a and b differ only in how the 33x17x32 pixels
// were stored.
TEST_F(PodFileTest, CompressedAndPlainBitmapsLoadToTheSamePixels)
{
    vemo_pod *pod = vemo_create_pod(0);
    cpod_add_item(pod, VEMO_ITEM_BITMAP, patterned_bitmap(33, 17, 32, 9));
    std::string plain = save_pod_bytes(pod);
    cconfig.pod_compress = 1;
    std::string packed = save_pod_bytes(pod);
    vemo_pod *a = load_pod_bytes(plain), *b = load_pod_bytes(packed);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(describe_pod(a), describe_pod(b));
    vemo_destroy_pod(a);
    vemo_destroy_pod(b);
    vemo_destroy_pod(pod);
}

// Checks the size field that the writer puts right after each tag, taking the first place each tag
// appears in the output.
TEST_F(PodFileTest, WriterStatesTheSizesTheFormatGives)
{
    vemo_pod *pod = sample_pod();
    std::string bytes = save_pod_bytes(pod);
    // Reads the four bytes after the first match of tag with memcpy, in host byte order. A missing
    // tag is reported, but the lambda still reads from npos + 4.
    auto size_after = [&](const char *tag) {
        size_t at = bytes.find(std::string(tag, 4));
        EXPECT_NE(at, std::string::npos) << tag;
        int32_t v;
        memcpy(&v, bytes.data() + at + 4, 4);
        return v;
    };
    // 68 is the size of the pod header's payload. The first CBMP is slot 0, 7x5 at 8 bits, giving
    // 35 pixel bytes plus a 20-byte bitmap header, which is 55.
    EXPECT_EQ(size_after("CPOD"), 68);
    EXPECT_EQ(size_after("CBMP"), 7 * 5 + 20);
    // 768 is 256 entries of three bytes. The first CSND is the 8-bit sound: 50 sample bytes plus
    // 24 bytes of fields gives 74. A file chunk states 0.
    EXPECT_EQ(size_after("CPAL"), 768);
    EXPECT_EQ(size_after("CSND"), 50 + 24);
    EXPECT_EQ(size_after("CFIL"), 0);
    cconfig.pod_compress = 1;
    bytes = save_pod_bytes(pod);
    // With compression on, the stated size stays at 55, the size of the data before compression.
    EXPECT_EQ(size_after("cBMP"), 7 * 5 + 20) << "the uncompressed payload size";
    vemo_destroy_pod(pod);
}

// Some slots produce no chunk: the slot taken by cpod_get_free_item, a raw memory item and a
// nested pod. Only the bitmap and the palette are written, so they read back packed into slots 0
// and 1 with no gaps.
TEST_F(PodFileTest, SlotsWithoutAChunkAreNotWritten)
{
    vemo_pod *pod = vemo_create_pod(0);
    cpod_add_item(pod, VEMO_ITEM_BITMAP, patterned_bitmap(2, 2, 8, 3));
    cpod_get_free_item(pod);
    cpod_add_item(pod, VEMO_ITEM_MEMORY, vemo_malloc(10));
    cpod_add_item(pod, VEMO_ITEM_POD, vemo_create_pod(0));
    cpod_add_item(pod, VEMO_ITEM_PALETTE, vemo_create_palette());
    vemo_pod *back = load_pod_bytes(save_pod_bytes(pod));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 2);
    EXPECT_EQ(item_type(back, 0), VEMO_ITEM_BITMAP);
    EXPECT_EQ(item_type(back, 1), VEMO_ITEM_PALETTE);
    vemo_destroy_pod(back);
    vemo_destroy_pod(pod);
}

TEST_F(PodFileTest, ApplicationItemsGoThroughTheHooks)
{
    // These are statics because the hooks are captureless lambdas converted to plain function
    // pointers, so they can reach only static data.
    static int saved_slot;
    // The save hook runs for the application-typed item and writes a whole APP1 chunk itself: the
    // tag, a size of 4 and one value.
    vemo_set_save_item_func([](vemo_stream *f, vemo_pod *, int slot) {
        saved_slot = slot;
        vemo_fwrite("APP1", 1, 4, f);
        vemo_fwrite_int32(4, f);
        vemo_fwrite_int32(1234, f);
    });
    // The load hook is offered chunks the reader does not know. Returning 1 declines the tag and
    // returning 0 means the hook has read the chunk and added an item. Because the test expects
    // 1234, the tag and size have already been read when the hook runs.
    vemo_set_load_item_func([](vemo_stream *f, vemo_pod *pod, uint32_t tag) {
        if (tag != VEMO_TAG('A', 'P', 'P', '1'))
            return 1;
        int32_t *v = (int32_t *)vemo_malloc(4);
        *v = vemo_fread_int32(f);
        cpod_add_item(pod, VEMO_ITEM_MEMORY, v);
        return 0;
    });
    vemo_pod *pod = vemo_create_pod(0);
    cpod_add_item(pod, VEMO_ITEM_PALETTE, vemo_create_palette());
    // The item is a static int, not heap memory. It is taken out of the pod with
    // cpod_delete_item_soft before the pod is destroyed, the same way full_file removes items that
    // another pod still holds.
    static int32_t app_item;
    cpod_add_item(pod, VEMO_ITEM_APPLICATION + 5, &app_item);
    cpod_add_item(pod, VEMO_ITEM_BITMAP, patterned_bitmap(3, 3, 8, 4));
    std::string bytes = save_pod_bytes(pod);
    // The application item sits in slot 1, between the palette and the bitmap, so the hook sees
    // slot 1. The item it rebuilds on load also lands in slot 1.
    EXPECT_EQ(saved_slot, 1);
    vemo_pod *back = load_pod_bytes(bytes);
    ASSERT_NE(back, nullptr);
    int32_t *v = (int32_t *)cpod_get_item(back, 1, VEMO_ITEM_MEMORY);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, 1234);
    EXPECT_EQ(item_type(back, 2), VEMO_ITEM_BITMAP) << "reading goes on after the hook's chunk";
    vemo_destroy_pod(back);
    cpod_delete_item_soft(pod, 1);
    vemo_destroy_pod(pod);
}

// Each vemo_load_pod_file call reads one pod and leaves the stream just after it. A third read at
// the end of the data gives null.
TEST_F(PodFileTest, TwoPodsInARowReadWithTwoCalls)
{
    vemo_pod *a = sample_pod();
    vemo_pod *b = vemo_create_pod(0);
    strcpy(b->name, "second");
    cpod_add_item(b, VEMO_ITEM_PALETTE, vemo_create_palette());
    // b has one palette and the name "second", so its read must start exactly where a's bytes end.
    std::string bytes = save_pod_bytes(a) + save_pod_bytes(b);
    vemo_stream *f = vemo_fopen_memory(&bytes[0], (int)bytes.size());
    vemo_pod *first = vemo_load_pod_file("x", f);
    vemo_pod *second = vemo_load_pod_file("x", f);
    vemo_pod *third = vemo_load_pod_file("x", f);
    vemo_fclose(f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->count, a->count);
    EXPECT_STREQ(second->name, "second");
    EXPECT_EQ(second->count, 1);
    EXPECT_EQ(third, nullptr);
    for (vemo_pod *p : {a, b, first, second})
        vemo_destroy_pod(p);
}

// Each case is input that must read as null. logged says whether that input must also add log
// text. Silent cases are: no data, a header alone, a header followed by a zero tag and a zero
// size, and an absent pod (CNOP). Input with no pod header, including plain text, is logged.
TEST_F(PodFileTest, EmptyAndForeignDataReadAsNull)
{
    LogCapture log;
    struct Case {
        const char *what;
        std::string bytes;
        bool logged;
    } cases[] = {
        {"no data", "", false},
        {"only a header", ChunkBytes().header().str(), false},
        {"a zero tag after the header", ChunkBytes().header().fill(8).bitmap(1, 1).str(), false},
        {"an absent pod", ChunkBytes().tag("CNOP").i32(0).str(), false},
        {"no header", ChunkBytes().bitmap(2, 2).str(), true},
        {"text", "hello, this is not a pod file", true},
    };
    for (const Case &c : cases) {
        std::string before = log.text();
        EXPECT_EQ(load_pod_bytes(c.bytes), nullptr) << c.what;
        // The log length is compared with its length before the call, so each case is judged only
        // on the lines it added.
        EXPECT_EQ(log.text().size() > before.size(), c.logged) << c.what;
    }
    // A null stream reads as null too.
    EXPECT_EQ(vemo_load_pod_file("x", nullptr), nullptr);
}

// Unknown chunks are stepped over using their size field. XXXX skips 12 bytes and cPAL skips 3,
// because palettes have no compressed form. Reading then resumes at the 2x1 bitmap, so two items
// remain and one log line reports the unknown chunk.
TEST_F(PodFileTest, UnknownChunksAreSkippedBySize)
{
    LogCapture log;
    std::string bytes = ChunkBytes()
                            .header()
                            .bitmap(1, 1)
                            .tag("XXXX")
                            .i32(12)
                            .fill(12, 'x')
                            .tag("cPAL") // only bitmaps, voxmaps and files compress
                            .i32(3)
                            .fill(3)
                            .bitmap(2, 1)
                            .str();
    vemo_pod *pod = load_pod_bytes(bytes);
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(pod->count, 2);
    vemo_bitmap *b = (vemo_bitmap *)cpod_get_item(pod, 1, VEMO_ITEM_BITMAP);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->w, 2);
    EXPECT_NE(log.text().find("vemo_load_pod_file: Unknown Chunk!\n"), std::string::npos);
    vemo_destroy_pod(pod);
}

// later_chunks gives one chunk of each later component kind, with its expected item type. Each
// chunk either loads as that type or is stepped over as VEMO_ITEM_RESERVED. Either way it keeps
// slot 1, so the 3x1 bitmap after it is always in slot 2. Only the stepped-over chunks log "chunk
// skipped" and leave an empty item.
TEST_F(PodFileTest, LaterComponentsLoadOrAreSteppedOverKeepingTheirSlots)
{
    for (const LaterChunk &c : later_chunks()) {
        LogCapture log;
        std::string bytes = ChunkBytes().header().bitmap(1, 1).raw(c.bytes).bitmap(3, 1).str();
        vemo_pod *pod = load_pod_bytes(bytes);
        ASSERT_NE(pod, nullptr) << c.what;
        EXPECT_EQ(pod->count, 3) << c.what;
        EXPECT_EQ(item_type(pod, 1), c.type) << c.what;
        bool skipped = c.type == VEMO_ITEM_RESERVED;
        EXPECT_EQ(cpod_get_item(pod, 1, 0) == nullptr, skipped) << c.what;
        vemo_bitmap *b = (vemo_bitmap *)cpod_get_item(pod, 2, VEMO_ITEM_BITMAP);
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(b->w, 3) << c.what;
        EXPECT_EQ(log.text().find("chunk skipped") != std::string::npos, skipped) << c.what;
        vemo_destroy_pod(pod);
    }
}

// Sounds with 24, 0 or -8 bits cannot be made. Unlike the later components, they leave no reserved
// slot, so the bitmap after them ends up in slot 0 and the count is 1.
TEST_F(PodFileTest, SoundsThatCannotBeMadeAreSkipped)
{
    for (int bits : {24, 0, -8}) {
        // The writer sized it as length x bits / 8 + 24.
        int size = 10 * (bits > 0 ? bits : 0) / 8 + 24;
        // The four int32 fields and the 8 filler bytes make up the 24 bytes of sound fields that
        // the size counts.
        std::string bytes = ChunkBytes()
                                .header()
                                .tag("CSND")
                                .i32(size)
                                .i32(10)
                                .i32(bits)
                                .i32(22050)
                                .i32(1)
                                .fill(8)
                                .fill((size_t)(size - 24), 's')
                                .bitmap(2, 2)
                                .str();
        vemo_pod *pod = load_pod_bytes(bytes);
        ASSERT_NE(pod, nullptr) << bits;
        EXPECT_EQ(pod->count, 1) << bits;
        EXPECT_EQ(item_type(pod, 0), VEMO_ITEM_BITMAP) << bits;
        vemo_destroy_pod(pod);
    }
}

TEST_F(PodFileTest, DamagedChunksMakeThePodNullWithALogLine)
{
    // Builds a bitmap chunk's tag, size, width, height, depth and two more int32 fields. Those
    // five fields are the 20 header bytes that the stated size includes.
    auto bmp = [](int64_t size, int64_t w, int64_t h, int64_t bpp) {
        return ChunkBytes().tag("CBMP").i32(size).i32(w).i32(h).i32(bpp).i32(0).i32(0);
    };
    // Builds a 2x2 8-bit compressed bitmap that states 24 bytes, then writes packed as the next
    // int32, where the compressed record's length is read.
    auto packed_bmp = [](int64_t packed) {
        return ChunkBytes().tag("cBMP").i32(4 + 20).i32(2).i32(2).i32(8).i32(0).i32(0).i32(packed);
    };
    // Builds a file chunk with a size field of 0 and the given file length, followed by 64 bytes
    // of 'n'.
    auto file = [](int64_t length) {
        return ChunkBytes().tag("CFIL").i32(0).i32(length).fill(64, 'n');
    };
    // good_lz4 decodes to 4 bytes, exactly the pixels of a 2x2 8-bit bitmap. short_lz4 decodes to
    // 3 bytes, one too few.
    std::string good_lz4 = lz4_record(std::string(4, 'q'));
    std::string short_lz4 = lz4_record(std::string(3, 'q'));
    std::string broken_lz4 = good_lz4;
    broken_lz4[4] = (char)0xff; // a literal run far longer than the block
    struct Case {
        const char *what;
        ChunkBytes chunk;
    } cases[] = {
        {"bitmap width negative", bmp(20, -4, 1, 8).fill(64)},
        {"bitmap height zero", bmp(20, 4, 0, 8).fill(64)},
        {"bitmap depth 16", bmp(28, 4, 1, 16).fill(64)},
        {"bitmap sides huge", bmp(0x7fffffff, 65536, 65536, 32).fill(64)},
        {"bitmap sides at the int limit", bmp(0, 0x7fffffff, 0x7fffffff, 32).fill(64)},
        {"bitmap pixels cut short", bmp(36, 4, 4, 8).fill(15)},
        {"compressed length negative", packed_bmp(-1).fill(64)},
        {"compressed length zero", packed_bmp(0).fill(64)},
        {"compressed length huge", packed_bmp(0x7ffffff0).fill(64)},
        {"compressed data broken",
         ChunkBytes().tag("cBMP").i32(24).i32(2).i32(2).i32(8).i32(0).i32(0).raw(broken_lz4)},
        {"compressed data too short",
         ChunkBytes().tag("cBMP").i32(24).i32(2).i32(2).i32(8).i32(0).i32(0).raw(short_lz4)},
        {"compressed bitmap far larger than its record", ChunkBytes()
                                                             .tag("cBMP")
                                                             .i32(0x40000000 + 20)
                                                             .i32(0x4000)
                                                             .i32(0x4000)
                                                             .i32(32)
                                                             .i32(0)
                                                             .i32(0)
                                                             .raw(good_lz4)},
        {"palette cut short", ChunkBytes().tag("CPAL").i32(768).fill(700)},
        {"sound samples cut short",
         ChunkBytes().tag("CSND").i32(1000 * 2 + 24).i32(1000).i32(16).fill(16).fill(100)},
        {"sound that cannot be made, size negative",
         ChunkBytes().tag("CSND").i32(-100).i32(10).i32(24).fill(64)},
        {"file length negative", file(-5)},
        {"file length huge", file(0x7fffffff).fill(10)},
        {"file name cut short", ChunkBytes().tag("CFIL").i32(0).i32(3).fill(20)},
        {"compressed file length past the data",
         ChunkBytes().tag("cFIL").i32(0).i32(4).fill(64).i32(5000).fill(10)},
        {"compressed file decodes to another length",
         ChunkBytes().tag("cFIL").i32(0).i32(9).fill(64).raw(good_lz4)},
        {"unknown chunk size negative", ChunkBytes().tag("XXXX").i32(-1).fill(16)},
        {"unknown chunk size past the data", ChunkBytes().tag("XXXX").i32(1000).fill(16)},
        {"model counts negative", ChunkBytes().tag("CMOD").i32(0).i32(-1).i32(0).i32(0)},
        {"model polygons huge",
         ChunkBytes().tag("CMOD").i32(0).i32(0).i32(0x7fffffff).i32(0).fill(40)},
        {"model polygon size negative",
         ChunkBytes().tag("CMOD").i32(0).i32(0).i32(1).i32(0).i16(-2).i16(0).i16(0)},
        {"animation actors negative", ChunkBytes().tag("CANI").i32(0).i32(-3).fill(28)},
        {"animation extra channels huge", ChunkBytes()
                                              .tag("CANI")
                                              .i32(0)
                                              .i32(1)
                                              .fill(28)
                                              .fill(64)
                                              .i32(0)
                                              .i32(0)
                                              .i32(0)
                                              .i32(0)
                                              .i32(0x7fffffff)
                                              .i32(0)
                                              .fill(12)
                                              .fill(40)},
        {"synth with 33 nodes", ChunkBytes().tag("CSYN").i32(0).fill(16).i32(33).fill(2000)},
        {"synth node data above 64",
         ChunkBytes().tag("CSYN").i32(0).fill(16).i32(1).fill(16).i32(65).fill(200)},
        {"synth node with 9 connections",
         ChunkBytes().tag("CSYN").i32(0).fill(16).i32(1).fill(16).i32(0).i32(9).fill(200)},
        {"voxmap sides huge", ChunkBytes()
                                  .tag("CVMP")
                                  .i32(0x7fffffff)
                                  .i32(0x7fffffff)
                                  .i32(0x7fffffff)
                                  .i32(0x7fffffff)
                                  .fill(8)},
        {"chunk header cut short", ChunkBytes().tag("CBMP").i16(0)},
    };
    for (Case &c : cases) {
        LogCapture log;
        // Each damaged chunk follows a header and a good 1x1 bitmap, so the test checks that
        // damage discards items already read instead of returning part of the pod.
        std::string bytes = ChunkBytes().header().bitmap(1, 1).raw(c.chunk.str()).str();
        vemo_pod *pod = load_pod_bytes(bytes);
        EXPECT_EQ(pod, nullptr) << c.what;
        vemo_destroy_pod(pod);
        EXPECT_NE(log.text().find("vemo_load_pod_file: damaged"), std::string::npos) << c.what;
    }
}

// The size field of these chunks does not say how much is read: their own
// fields do. Each file is read with a size field other than the writer's,
// and must write back as the writer would have written it; every shorter
// cut of it reads as null.
TEST_F(PodFileTest, ChunksAreReadByTheirFieldsWhateverTheSizeField)
{
    auto header = [](int64_t size, int items) {
        std::string name("sized");
        name.resize(32, '\0');
        return ChunkBytes().tag("CPOD").i32(size).i32(1).raw(name).i32(items).fill(28);
    };
    auto palette = [](ChunkBytes c, int64_t size) {
        c.tag("CPAL").i32(size);
        for (int i = 0; i < 768; i++)
            c.fill(1, (char)(i * 7));
        return c;
    };
    // A 4x3 8-bit bitmap has 12 pixel bytes. The packed form wraps them in an lz4 record, but the
    // written size stays 12+20 either way.
    auto bitmap = [](ChunkBytes c, int64_t size, bool packed) {
        std::string pixels;
        for (int i = 0; i < 12; i++)
            pixels += (char)(i * 13);
        c.tag(packed ? "cBMP" : "CBMP").i32(size).i32(4).i32(3).i32(8).i32(-77).i32(0);
        return c.raw(packed ? lz4_record(pixels) : pixels);
    };
    // The voxmap has sides 2x3x2, so 12 bytes of 'x' follow its 20 bytes of fields.
    auto voxmap = [](ChunkBytes c, int64_t size) {
        return c.tag("CVMP").i32(size).i32(2).i32(3).i32(2).i32(0).i32(0).fill(12, 'x');
    };
    // A material is 24 int32 values, which is the 96 bytes the writer states.
    auto material = [](ChunkBytes c, int64_t size) {
        c.tag("CMAT").i32(size);
        for (int i = 0; i < 24; i++)
            c.i32(i * 1001);
        return c;
    };
    // Five 16-bit samples, including both int16 limits, follow 24 bytes of fields, giving the 34
    // in sound_size.
    auto sound = [](ChunkBytes c, int64_t size) {
        c.tag("CSND").i32(size).i32(5).i32(16).i32(11025).i32(1).i32(0).i32(0);
        return c.i16(-3).i16(2).i16(100).i16(-32768).i16(32767);
    };
    // One bone of n vertices over three vertices, and a triangle.
    auto model = [](ChunkBytes c, int n) {
        // The model's size field is 0, and in the model cases the written bytes equal the read
        // bytes, so the writer also states 0 here.
        c.tag("CMOD").i32(0).i32(3).i32(2).i32(1);
        for (int v = 0; v < 9; v++)
            c.i32(0x3f800000 + v * 0x100000); // floats from 1.0 up
        c.i16(n).i16(5).i16(6);
        // Each bone vertex names one of the three vertices as k%3, so any n stays within range.
        for (int k = 0; k < n; k++)
            c.i32(k % 3).i32(0x40000000 + k).i32(0x40400000 + k);
        c.i16(3).i16(-1).i16(7);
        for (int k = 0; k < 3; k++)
            c.i32(2 - k).i32(0).i32(0x3f000000);
        for (int v = 0; v < 3; v++)
            c.i16(0).i16(0).i32(0x3f400000);
        return c;
    };
    // bitmap_size is 12 pixel bytes plus 20. sound_size is 5*2 sample bytes plus 24, which is 34.
    const int64_t bitmap_size = 12 + 20, sound_size = 5 * 2 + 24;
    struct Case {
        // read is the input with an unusual size field. written is what saving the loaded pod must
        // produce. packed selects compression for that save.
        const char *what;
        std::string read, written;
        bool packed;
    } cases[] = {
        {"header of size 0 before a palette", palette(header(0, 1), 768).str(),
         palette(header(68, 1), 768).str(), false},
        {"header of size 60", palette(header(60, 1), 768).str(), palette(header(68, 1), 768).str(),
         false},
        {"palette of size 0", palette(header(68, 1), 0).str(), palette(header(68, 1), 768).str(),
         false},
        {"palette of size 767", palette(header(68, 1), 767).str(),
         palette(header(68, 1), 768).str(), false},
        {"bitmap of size 0", bitmap(header(68, 1), 0, false).str(),
         bitmap(header(68, 1), bitmap_size, false).str(), false},
        {"bitmap of size 99", bitmap(header(68, 1), 99, false).str(),
         bitmap(header(68, 1), bitmap_size, false).str(), false},
        {"compressed bitmap of size 0", bitmap(header(68, 1), 0, true).str(),
         bitmap(header(68, 1), bitmap_size, true).str(), true},
        {"voxmap of size 0", voxmap(header(68, 1), 0).str(), voxmap(header(68, 1), 12 + 20).str(),
         false},
        {"material of size 0", material(header(68, 1), 0).str(), material(header(68, 1), 96).str(),
         false},
        {"material of size 95", material(header(68, 1), 95).str(),
         material(header(68, 1), 96).str(), false},
        {"sound of size 0", sound(header(68, 1), 0).str(), sound(header(68, 1), sound_size).str(),
         false},
        {"sound of size 50", sound(header(68, 1), 50).str(), sound(header(68, 1), sound_size).str(),
         false},
        {"bone of 3 vertices", model(header(68, 1), 3).str(), model(header(68, 1), 3).str(), false},
        {"bone of 1 vertex", model(header(68, 1), 1).str(), model(header(68, 1), 1).str(), false},
        {"bone of 5 vertices", model(header(68, 1), 5).str(), model(header(68, 1), 5).str(), false},
        {"several at once", sound(palette(header(0, 2), 0), 0).str(),
         sound(palette(header(68, 2), 768), sound_size).str(), false},
    };
    LogCapture log;
    for (const Case &c : cases) {
        vemo_pod *pod = load_pod_bytes(c.read);
        if (!pod) {
            ADD_FAILURE() << c.what << " reads as null";
            continue;
        }
        EXPECT_STREQ(pod->name, "sized") << c.what;
        // Compression is turned on only for the compressed-bitmap case and turned off straight
        // after, so the next case's expected bytes stay plain.
        cconfig.pod_compress = c.packed;
        EXPECT_EQ(save_pod_bytes(pod), c.written) << c.what;
        cconfig.pod_compress = 0;
        vemo_destroy_pod(pod);
        // Only a cut between the two chunks of "several at once" leaves a
        // whole item: at the end of the first, or inside the second's tag,
        // whose missing bytes read as zero (an unknown chunk of no size).
        const size_t between = palette(header(0, 2), 0).size();
        // Every shorter cut must read as null. Because the size fields here are not used to skip,
        // a cut anywhere inside a chunk's fields or data leaves that chunk short.
        for (size_t cut = 0; cut < c.read.size(); cut++) {
            vemo_pod *part = load_pod_bytes(c.read.substr(0, cut));
            if (part && part->count == 1 && cut >= between && cut < between + 4)
                vemo_destroy_pod(part);
            else
                ASSERT_EQ(part, nullptr) << c.what << ", cut at " << cut;
        }
    }
}

// A pod file with every kind of chunk, and after each chunk the number of
// slots a read that stops there gives.
struct FullFile {
    // bytes is the pod header followed by every chunk in order. ends gives the byte offset after
    // each chunk and the number of items a read ending there would hold.
    std::string bytes;
    std::vector<std::pair<size_t, int>> ends; // chunk end, slots up to it
};

FullFile full_file()
{
    FullFile out;
    vemo_pod *pod = sample_pod();
    std::string plain = save_pod_bytes(pod);
    cconfig.pod_compress = 1;
    std::string packed = save_pod_bytes(pod);
    cconfig.pod_compress = 0;
    vemo_destroy_pod(pod);
    // The pod chunk's tag and size (8 bytes) plus the header payload. This prefix is copied once
    // from the plain save and starts every single-item save.
    const size_t header = 8 + VEMO_POD_HEADER_SIZE;
    out.bytes = plain.substr(0, header);
    int slots = 0;
    // Chunk ends of the sample pod, found by reading it back one chunk at a
    // time would need the reader itself; the writer's sizes are known instead.
    auto add = [&](const std::string &chunk, int taken) {
        out.bytes += chunk;
        slots += taken;
        out.ends.push_back({out.bytes.size(), slots});
    };
    // Both the plain and the compressed save of the sample pod are read back, so the file gets
    // each item twice, once in each form.
    for (const std::string *form : {&plain, &packed}) {
        vemo_pod *one = vemo_create_pod(0);
        vemo_pod *source = load_pod_bytes(*form);
        // Re-save each item alone to cut the form into its chunks.
        for (int slot = 0; slot < source->count; slot++) {
            // The item is lent to one for a single save and then removed with
            // cpod_delete_item_soft. This leaves it owned by source, which frees it.
            cpod_add_item(one, source->types[slot], source->items[slot]);
            cconfig.pod_compress = form == &packed;
            std::string alone = save_pod_bytes(one);
            cconfig.pod_compress = 0;
            cpod_delete_item_soft(one, 0);
            // Removing the header prefix from the single-item save leaves just that item's chunk
            // bytes.
            add(alone.substr(header), 1);
        }
        vemo_destroy_pod(source);
        vemo_destroy_pod(one);
    }
    for (const LaterChunk &c : later_chunks())
        add(c.bytes, 1);
    // An unknown chunk and a 24-bit sound add bytes but no slot. The final 2x3 bitmap adds one
    // more slot, so the last entry holds the full item count.
    add(ChunkBytes().tag("XXXX").i32(5).fill(5, 'u').str(), 0);
    add(ChunkBytes().tag("CSND").i32(10 * 3 + 24).i32(10).i32(24).fill(16).fill(30).str(), 0);
    add(ChunkBytes().bitmap(2, 3, 9).str(), 1);
    return out;
}

TEST_F(PodFileTest, EveryCutReadsAsNullOrAsTheChunksBeforeIt)
{
    LogCapture log;
    FullFile full = full_file();
    vemo_pod *whole = load_pod_bytes(full.bytes);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->count, full.ends.back().second);
    std::string whole_text = describe_pod(whole);
    vemo_destroy_pod(whole);
    const size_t header = 8 + VEMO_POD_HEADER_SIZE;
    // Every prefix of the full file is read. A cut inside the header gives end = cut, 0 slots and
    // so null. For example, cut 10 gives end 10 and an expected null.
    for (size_t cut = 0; cut < full.bytes.size(); cut++) {
        // The chunks whole before the cut, and how much of the next is left;
        // a header cut short reads as null.
        size_t end = cut < header ? cut : header;
        int slots = 0;
        // The last chunk end at or before the cut gives how many slots survive, and left is the
        // part of the next chunk that was kept.
        for (const auto &e : full.ends) {
            if (e.first <= cut) {
                end = e.first;
                slots = e.second;
            }
        }
        size_t left = cut - end;
        // A tag cut short reads with its missing bytes zero, as an unknown
        // chunk; so does the size of an unknown tag cut right after it. Both
        // step over nothing.
        bool unknown = full.bytes.compare(end, 4, "XXXX") == 0;
        // If fewer than 4 bytes of a tag are left, the tag reads as zero and ends the pod with the
        // slots counted so far. A whole tag followed by a cut is damage, except for exactly "XXXX"
        // with no size after it.
        if (left >= 4 && !(left == 4 && unknown))
            slots = 0;
        vemo_pod *pod = load_pod_bytes(full.bytes.substr(0, cut));
        if (slots == 0) {
            EXPECT_EQ(pod, nullptr) << "cut at " << cut;
        } else {
            ASSERT_NE(pod, nullptr) << "cut at " << cut;
            EXPECT_EQ(pod->count, slots) << "cut at " << cut;
            std::string text = describe_pod(pod);
            // A cut pod must describe as the start of the whole pod, so the items it does read
            // must equal the first items of the whole pod.
            EXPECT_EQ(whole_text.compare(0, text.size(), text), 0) << "cut at " << cut;
        }
        vemo_destroy_pod(pod);
    }
}

// Random damage to a file with every kind of chunk: the reader gives null or
// a pod whose items are whole, and never reads outside the data.
TEST_F(PodFileTest, MutatedFilesNeverBreakTheReader)
{
    LogCapture log;
    FullFile full = full_file();
    // The seed is fixed, so every run applies the same 3000 sequences of damage.
    std::mt19937 rng(20261214);
    // These values sit at edges where the reader must check bounds: both int32 limits, -1, 0 and
    // 1, powers of two near the size limits, and the 20, 68 and 768 sizes the writer uses.
    const int32_t interesting[] = {
        0, -1, 1, -0x80000000LL, 0x7fffffff, 0x10000, 0x40000000, 0x3fffffff, 20, 68, 768, 255};
    int pods_read = 0;
    for (int round = 0; round < 3000; round++) {
        std::string bytes = full.bytes;
        // Each round makes 1 to 4 changes. A truncation can empty the data, and the loop stops
        // once that happens.
        int changes = 1 + (int)(rng() % 4);
        for (int k = 0; k < changes && !bytes.empty(); k++) {
            size_t at = rng() % bytes.size();
            switch (rng() % 4) {
            case 0:
                bytes[at] = (char)rng();
                break;
            case 1: {
                int32_t v = interesting[rng() % (sizeof interesting / sizeof interesting[0])];
                // The value is written at an offset rounded down to a multiple of 4 from the start
                // of the data, and only if all four bytes fit.
                at = at & ~(size_t)3;
                if (at + 4 <= bytes.size())
                    memcpy(&bytes[at], &v, 4);
                break;
            }
            case 2:
                bytes.resize(at);
                break;
            default:
                // Inserts a copy of up to 63 bytes taken from anywhere in the data, which can
                // repeat or move whole chunk headers.
                bytes.insert(at, bytes.substr(rng() % bytes.size(), rng() % 64));
                break;
            }
        }
        vemo_pod *pod = load_pod_bytes(bytes);
        if (pod) {
            pods_read++;
            // Every slot up to capacity is checked, not just up to count. Bitmaps need positive
            // sides and 8 or 32 bits. Streams need a size within capacity, position 0 and a name
            // that ends inside its buffer.
            for (int slot = 0; slot < pod->capacity; slot++) {
                int type = item_type(pod, slot);
                if (type == VEMO_ITEM_BITMAP) {
                    vemo_bitmap *b = (vemo_bitmap *)pod->items[slot];
                    ASSERT_TRUE(b->w > 0 && b->h > 0 && (b->bpp == 8 || b->bpp == 32));
                } else if (type == VEMO_ITEM_STREAM) {
                    vemo_stream *s = (vemo_stream *)pod->items[slot];
                    ASSERT_TRUE(s->size >= 0 && s->size <= s->capacity && s->position == 0);
                    ASSERT_LT(strlen(s->name), (size_t)VEMO_STREAM_NAME_SIZE);
                }
            }
            // What was read writes and reads back the same.
            vemo_pod *again = load_pod_bytes(save_pod_bytes(pod));
            int written = 0;
            // Only slots with a type above VEMO_ITEM_RESERVED produce chunks, so those are the
            // only ones that come back when the pod is saved and read again.
            for (int slot = 0; slot < pod->capacity; slot++)
                written += item_type(pod, slot) > VEMO_ITEM_RESERVED;
            ASSERT_EQ(again ? again->count : 0, written);
            vemo_destroy_pod(again);
        }
        vemo_destroy_pod(pod);
        vemo_pod *set[VEMO_POD_SET_SIZE];
        // The same damaged bytes also go through the set reader. Its results are only freed,
        // because this loop checks that reading does not go out of bounds, not what it returns.
        vemo_load_pod_set_from_memory(&bytes[0], (int)bytes.size(), set);
        cpod_set_clear(set);
    }
    // Without this check, damage that always led to null would skip the item checks above.
    EXPECT_GT(pods_read, 100) << "the damage should leave some files readable";
}

// A pod named name holding one side x side 8-bit bitmap, seeded with side so that pods of
// different sizes differ.
vemo_pod *small_pod(const char *name, int side)
{
    vemo_pod *pod = vemo_create_pod(0);
    strcpy(pod->name, name);
    cpod_add_item(pod, VEMO_ITEM_BITMAP, patterned_bitmap(side, side, 8, (uint32_t)side));
    return pod;
}

TEST_F(PodFileTest, PodSetsKeepTheirAbsentEntries)
{
    TempDir dir;
    LogCapture log;
    vemo_pod *set[VEMO_POD_SET_SIZE];
    // Only entries 0, 1, 4 and 255 hold pods. The empty entries must also come back empty from
    // both loaders.
    cpod_set_init(set);
    set[0] = small_pod("zero", 2);
    set[1] = small_pod("one", 3);
    set[4] = small_pod("four", 5);
    set[255] = small_pod("last", 7);
    std::string path = dir.file("set.pod");
    EXPECT_EQ(vemo_save_pod_set(path.c_str(), set), 0);
    std::string bytes = read_file(path);

    vemo_pod *from_file[VEMO_POD_SET_SIZE];
    // from_file is not initialised, so the file loader must set every entry, including the empty
    // ones.
    ASSERT_EQ(vemo_load_pod_set(path.c_str(), from_file), 0);
    vemo_pod *from_memory[VEMO_POD_SET_SIZE];
    cpod_set_init(from_memory);
    ASSERT_EQ(vemo_load_pod_set_from_memory(&bytes[0], (int)bytes.size(), from_memory), 0);
    for (int i = 0; i < VEMO_POD_SET_SIZE; i++) {
        EXPECT_EQ(describe_pod(from_file[i]), describe_pod(set[i])) << i;
        EXPECT_EQ(describe_pod(from_memory[i]), describe_pod(set[i])) << i;
    }
    EXPECT_NE(log.text().find("vemo_load_pod_set: " + path + " ok\n"), std::string::npos);
    EXPECT_NE(log.text().find("vemo_load_pod_set_from_memory  len " + std::to_string(bytes.size()) +
                              " ok\n"),
              std::string::npos);

    // Damage anywhere leaves the whole set empty.
    cpod_set_clear(from_memory);
    // A byte is flipped 10 bytes before the end and the last 3 bytes are dropped. Reading returns
    // 1 and clears every entry, including pods stored before the damage.
    std::string damaged = bytes;
    damaged[bytes.size() - 10] ^= 0x55;
    damaged.resize(bytes.size() - 3);
    EXPECT_EQ(vemo_load_pod_set_from_memory(&damaged[0], (int)damaged.size(), from_memory), 1);
    for (int i = 0; i < VEMO_POD_SET_SIZE; i++)
        EXPECT_EQ(from_memory[i], nullptr) << i;
    // A set file that does not exist also returns 1.
    EXPECT_EQ(vemo_load_pod_set(dir.file("missing.pod").c_str(), from_memory), 1);

    cpod_set_clear(set);
    cpod_set_clear(from_file);
}

// A pod ends at a zero tag (four bytes), at an absent pod's chunk (whatever
// its size says) or at the end of the data, where the bytes of a tag cut
// short read as zero. A chunk header that starts no pod reads as null and
// the next read starts after it. Read pod by pod from one stream, and as a
// set, which reads on past such a header.
TEST_F(PodFileTest, PodsEndAtAZeroTagAnAbsentPodOrTheEndOfTheData)
{
    LogCapture log;
    // a and b are one-bitmap pods named "a" and "b". absent is a CNOP chunk that states a size of
    // 4 with no bytes after it.
    const std::string a = ChunkBytes().header("a").bitmap(1, 1).str();
    const std::string b = ChunkBytes().header("b").bitmap(2, 2).str();
    const std::string absent = ChunkBytes().tag("CNOP").i32(4).str();
    const std::string zero_tag(4, '\0');
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> names;  // the pods in order, "" for null
        const char *not_a_pod = nullptr; // the tag logged as starting no pod
    };
    // names lists each sequential read in order, using "" for null. When there is a zero tag and a
    // zero size between the pods, a's zero tag ends a, the next read sees another zero tag and
    // gives an empty null pod, and then b is read.
    const Case cases[] = {
        {"a zero tag between two pods", a + std::string(4, '\0') + b, {"a", "b"}},
        {"a zero tag and a zero size between two pods",
         a + std::string(8, '\0') + b,
         {"a", "", "b"}},
        {"a zero byte after the last chunk", a + std::string(1, '\0'), {"a"}},
        {"two zero bytes", a + std::string(2, '\0'), {"a"}},
        {"three zero bytes", a + std::string(3, '\0'), {"a"}},
        {"three other bytes", a + "CPO", {"a"}},
        {"an absent pod stating a size", absent + b, {"", "b"}},
        {"an absent pod stating a size between two pods", a + absent + b, {"a", "", "b"}},
        {"a foreign chunk header between two pods",
         a + zero_tag + "JUNKJUNK" + b,
         {"a", "", "b"},
         "JUNK"},
        {"a pod's tag cut short at the end", a + zero_tag + "CP", {"a", ""}, "CP??"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block(c.bytes.begin(), c.bytes.end());
        std::vector<std::string> want = c.names;
        // Reads past the listed pods expect "", so after the last pod each stream read and each
        // remaining set entry must be null.
        want.resize(VEMO_POD_SET_SIZE);
        vemo_stream *f = vemo_fopen_memory(block.data(), (int)block.size());
        // One more read than names is made, to show the stream gives null once the data is used
        // up.
        for (size_t i = 0; i <= c.names.size(); i++) {
            vemo_pod *pod = vemo_load_pod_file("x", f);
            EXPECT_EQ(pod ? pod->name : "", want[i]) << "read " << i;
            EXPECT_EQ(pod ? pod->count : 0, pod ? 1 : 0) << "read " << i;
            vemo_destroy_pod(pod);
        }
        vemo_fclose(f);

        vemo_pod *set[VEMO_POD_SET_SIZE];
        cpod_set_init(set);
        size_t logged = log.text().size();
        // The set reader fills entries in the order the pods were read, so its entries match the
        // sequential reads one for one, including the nulls.
        EXPECT_EQ(vemo_load_pod_set_from_memory(block.data(), (int)block.size(), set), 0);
        for (int i = 0; i < VEMO_POD_SET_SIZE; i++)
            EXPECT_EQ(set[i] ? set[i]->name : "", want[(size_t)i]) << "slot " << i;
        cpod_set_clear(set);
        std::string line = std::string("not a pod: ") + (c.not_a_pod ? c.not_a_pod : "");
        EXPECT_EQ(log.text().find(line, logged) != std::string::npos, c.not_a_pod != nullptr)
            << log.text();
    }
    // None of these endings counts as damage.
    EXPECT_EQ(log.text().find("damaged"), std::string::npos) << log.text();
}

TEST_F(PodFileTest, PodSetFromATextList)
{
    TempDir dir;
    LogCapture log;
    vemo_pod *a = small_pod("a", 2), *b = small_pod("b", 3);
    vemo_save_pod(dir.file("a.pod").c_str(), a);
    vemo_save_pod(dir.file("b.pod").c_str(), b);
    // Each line of the list is an index and a path, and a "//" line is a comment. A bare index,
    // indices outside the set, a missing file and a repeated index are each handled without
    // failing the whole list. The last line has no newline.
    write_file(dir.file("list.txt"), "// bundle list\n"
                                     "5 " +
                                         dir.file("a.pod") +
                                         "\n"
                                         "7\n"
                                         "300 " +
                                         dir.file("b.pod") +
                                         "\n"
                                         "-1 " +
                                         dir.file("b.pod") +
                                         "\r\n"
                                         "9 " +
                                         dir.file("none.pod") +
                                         "\n"
                                         "5 " +
                                         dir.file("b.pod") +
                                         "\n"
                                         "200 " +
                                         dir.file("a.pod"));
    vemo_pod *set[VEMO_POD_SET_SIZE];
    cpod_set_init(set);
    ASSERT_EQ(vemo_load_pod_set_from_text_file(dir.file("list.txt").c_str(), set), 0);
    // Index 5 first gets a and then b, and the later pod is the one kept.
    EXPECT_EQ(describe_pod(set[5]), describe_pod(b)) << "a slot named again takes the later pod";
    EXPECT_EQ(describe_pod(set[200]), describe_pod(a));
    EXPECT_EQ(set[9], nullptr);
    int present = 0;
    for (vemo_pod *p : set)
        present += p != nullptr;
    EXPECT_EQ(present, 2);
    std::string text = log.text();
    EXPECT_NE(text.find("vemo_load_pod: " + dir.file("none.pod") + " failed \n"),
              std::string::npos);
    EXPECT_NE(text.find("no slot 300"), std::string::npos);
    EXPECT_NE(text.find("no slot -1"), std::string::npos);
    // A list file that does not exist returns 1.
    EXPECT_EQ(vemo_load_pod_set_from_text_file(dir.file("nothing.txt").c_str(), set), 1);
    cpod_set_clear(set);
    vemo_destroy_pod(a);
    vemo_destroy_pod(b);
}

TEST_F(PodFileTest, PodFilesOnDiskAndOnTheVirtualDisk)
{
    TempDir dir;
    LogCapture log;
    vemo_pod *pod = sample_pod();
    std::string path = dir.file("bundle.pod");
    EXPECT_EQ(vemo_save_pod(path.c_str(), pod), 0);
    EXPECT_NE(log.text().find("vemo_save_pod: " + path + " 0 \n"), std::string::npos);
    std::string bytes = read_file(path);
    // Disk streams and memory streams produce the same bytes from the same pod.
    EXPECT_EQ(bytes, save_pod_bytes(pod)) << "disk and memory streams get the same bytes";
    vemo_pod *back = vemo_load_pod(path.c_str());
    vemo_pod *from_memory = load_pod_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(describe_pod(back), describe_pod(from_memory));
    EXPECT_NE(log.text().find("vemo_load_pod: " + path + " ok \n"), std::string::npos);
    vemo_destroy_pod(back);
    vemo_destroy_pod(from_memory);

    // A damaged file on disk reads as null.
    write_file(dir.file("cut.pod"), bytes.substr(0, bytes.size() - 1));
    // Losing only the last byte of the file is enough for the load to return null and log
    // "failed".
    EXPECT_EQ(vemo_load_pod(dir.file("cut.pod").c_str()), nullptr);
    EXPECT_NE(log.text().find("vemo_load_pod: " + dir.file("cut.pod") + " failed \n"),
              std::string::npos);

    // Missing on disk: the virtual disk's file of that name and extension.
    vemo_stream *v = vemo_fopen_vdisk("carts/podfile_test_bundle.pod", "w");
    ASSERT_NE(v, nullptr);
    vemo_fwrite(bytes.data(), 1, (int)bytes.size(), v);
    // This folder does not exist on disk, so the pod comes from the virtual disk file written
    // above under carts/.
    vemo_pod *from_vdisk = vemo_load_pod("/no/such/folder/podfile_test_bundle.pod");
    ASSERT_NE(from_vdisk, nullptr);
    EXPECT_EQ(from_vdisk->count, pod->count);
    vemo_destroy_pod(from_vdisk);
    // A name found neither on disk nor on the virtual disk reads as null.
    EXPECT_EQ(vemo_load_pod(dir.file("absent.pod").c_str()), nullptr);
    vemo_destroy_pod(pod);
}

} // namespace
