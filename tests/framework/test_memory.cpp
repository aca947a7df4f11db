/*
 * Checks the allocation wrappers, which keep a header before each block holding a magic word and a
 * recorded length, read back through vemo_block_magic and vemo_block_length. The tests cover how
 * each wrapper records length and whether it zeroes, which requests are refused, how realloc keeps
 * contents, how scrubbing marks a header freed, and what vemo_free does with a damaged header or
 * with deferred release set in cconfig.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "vemo_config.h"
#include "vemo_memory.h"

static bool all_zero(const void *p, size_t n)
{
    const unsigned char *b = (const unsigned char *)p;
    for (size_t i = 0; i < n; i++)
        if (b[i])
            return false;
    return true;
}

TEST(Memory, HeaderRecordsMagicAndLengthPerWrapper)
{
    struct Case {
        const char *what;
        void *(*make)(size_t);
        size_t n;
        uint32_t length;
        bool zeroed;
    };
    // vemo_malloc records and zeroes 16 spare bytes past the request, so 0 gives 16 and 100 gives
    // 116. calloc records the exact size, and malloc_ records the exact size without zeroing.
    const Case cases[] = {
        {"malloc 0 gives 16 spare bytes", vemo_malloc, 0, 16, true},
        {"malloc adds 16 spare bytes", vemo_malloc, 100, 116, true},
        {"calloc is exact", vemo_calloc, 100, 100, true},
        {"malloc_ is exact", vemo_malloc_, 7, 7, false},
    };
    for (const Case &c : cases) {
        void *p = c.make(c.n);
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(vemo_block_magic(p), VEMO_BLOCK_MAGIC) << c.what;
        EXPECT_EQ(vemo_block_length(p), c.length) << c.what;
        if (c.zeroed) {
            EXPECT_TRUE(all_zero(p, c.length)) << c.what;
        }
        vemo_free(p);
    }
}

TEST(Memory, RefusedRequests)
{
    struct Case {
        const char *what;
        void *(*make)(size_t);
        size_t n;
    };
    // Size 0 is refused by calloc and malloc_, though malloc accepts it. The limit counts malloc's
    // 16 spare bytes: LIMIT - 15 plus 16 is one past the limit. A size near the top of size_t is
    // refused rather than wrapping when the spare bytes are added.
    const Case cases[] = {
        {"calloc 0", vemo_calloc, 0},
        {"malloc_ 0", vemo_malloc_, 0},
        {"malloc past the limit with its spare bytes", vemo_malloc, VEMO_BLOCK_LIMIT - 15},
        {"calloc past the limit", vemo_calloc, (size_t)VEMO_BLOCK_LIMIT + 1},
        {"malloc_ past the limit", vemo_malloc_, (size_t)VEMO_BLOCK_LIMIT + 1},
        {"malloc of a size that would wrap", vemo_malloc, (size_t)-8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.make(c.n), nullptr) << c.what;
}

TEST(Memory, ReallocKeepsContentsAndRecordsExactLength)
{
    unsigned char *p = (unsigned char *)vemo_realloc(nullptr, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vemo_block_length(p), 20u); // null block: as vemo_malloc
    memcpy(p, "abcd", 4);
    p = (unsigned char *)vemo_realloc(p, 1000);
    ASSERT_NE(p, nullptr);
    // A resize records the exact new length, without spare bytes. Shrinking keeps the leading
    // bytes.
    EXPECT_EQ(vemo_block_length(p), 1000u);
    EXPECT_EQ(memcmp(p, "abcd", 4), 0);
    p = (unsigned char *)vemo_realloc(p, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vemo_block_length(p), 2u);
    EXPECT_EQ(memcmp(p, "ab", 2), 0);
    // A refused resize leaves the block usable.
    EXPECT_EQ(vemo_realloc(p, (size_t)VEMO_BLOCK_LIMIT + 1), nullptr);
    EXPECT_EQ(vemo_block_magic(p), VEMO_BLOCK_MAGIC);
    vemo_free(p);
}

TEST(Memory, ScrubFillsWholeWordsAndMarksHeaderFreed)
{
    // A fake block in a plain array: header, 10 usable bytes, guard bytes.
    uint32_t raw[8];
    // The 0x11 fill shows which words the scrub left untouched.
    memset(raw, 0x11, sizeof raw);
    raw[0] = VEMO_BLOCK_MAGIC;
    raw[1] = 10;
    // The pointer passed is the usable area, just after the two header words.
    vemo_scrub_block(&raw[2]);
    EXPECT_EQ(raw[0], VEMO_BLOCK_FREED_1);
    EXPECT_EQ(raw[1], VEMO_BLOCK_FREED_2);
    EXPECT_EQ(raw[2], VEMO_BLOCK_FILL);
    EXPECT_EQ(raw[3], VEMO_BLOCK_FILL);
    // 10 bytes are two whole words; the last two bytes are left alone.
    EXPECT_EQ(raw[4], 0x11111111u);
}

TEST(Memory, FreeOfDamagedBlockReportsAndKeepsIt)
{
    LogCapture log;
    unsigned char *p = (unsigned char *)vemo_calloc(8);
    ASSERT_NE(p, nullptr);
    memcpy(p, "payload", 8);
    // The header sits VEMO_BLOCK_HEADER bytes before the pointer, and its first word is the magic.
    // Overwriting it makes the block look damaged.
    uint32_t *h = (uint32_t *)(p - VEMO_BLOCK_HEADER);
    h[0] = 0x12345678;
    testing::internal::CaptureStdout();
    vemo_free(p);
    std::string out = testing::internal::GetCapturedStdout();
    // The report gives the bad word in hex and the recorded length, both on standard output and in
    // the log.
    EXPECT_EQ(out, "vemo_free fail 12345678 8\n");
    EXPECT_EQ(log.text(), "vemo_free fail 12345678 8\n");
    EXPECT_STREQ((char *)p, "payload"); // kept, not released
    // With the magic restored, this free really releases the block.
    h[0] = VEMO_BLOCK_MAGIC;
    vemo_free(p);
}

TEST(Memory, DeferredDeallocKeepsBlockIntact)
{
    unsigned char *p = (unsigned char *)vemo_calloc(8);
    ASSERT_NE(p, nullptr);
    memcpy(p, "payload", 8);
    // With deferred release on, vemo_free leaves the header and contents as they were. The flag is
    // cleared before the checks, so the last vemo_free releases the block.
    cconfig.deferred_dealloc = 1;
    vemo_free(p);
    cconfig.deferred_dealloc = 0;
    EXPECT_EQ(vemo_block_magic(p), VEMO_BLOCK_MAGIC);
    EXPECT_EQ(vemo_block_length(p), 8u);
    EXPECT_STREQ((char *)p, "payload");
    vemo_free(p);
    vemo_free(nullptr); // does nothing
}
