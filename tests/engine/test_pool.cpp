/*
** The small-block pool under luaL_newstate's allocator. The leak checker of
** the sanitizer build is what sees a pool left open or a chunk not returned.
*/
#include <gtest/gtest.h>

#include <string.h>

#include <utility>
#include <vector>

#include "lpool.h"

static void fill(void *b, size_t n, unsigned seed)
{
    unsigned char *p = (unsigned char *)b;
    for (size_t i = 0; i < n; i++)
        p[i] = (unsigned char)(seed * 31 + i);
}

static bool holds(const void *b, size_t n, unsigned seed)
{
    const unsigned char *p = (const unsigned char *)b;
    for (size_t i = 0; i < n; i++)
        if (p[i] != (unsigned char)(seed * 31 + i))
            return false;
    return true;
}

/* within a class, across classes, between the pool and the C library */
TEST(EnginePool, ResizeKeepsContents)
{
    const struct {
        size_t from, to;
    } cases[] = {
        {1, 16},   {16, 17},    {17, 8},     {40, 512},  {512, 513},
        {513, 40}, {600, 4000}, {4000, 700}, {100, 100}, {300, 1},
    };
    luaM_Pool *p = luaM_poolopen();
    ASSERT_NE(p, nullptr);
    unsigned seed = 0;
    for (const auto &c : cases) {
        void *b = luaM_poolrealloc(p, NULL, 5, c.from);
        ASSERT_NE(b, nullptr);
        fill(b, c.from, ++seed);
        void *r = luaM_poolrealloc(p, b, c.from, c.to);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(holds(r, c.from < c.to ? c.from : c.to, seed)) << c.from << " -> " << c.to;
        fill(r, c.to, seed); /* all of the new size is the caller's */
        EXPECT_EQ(luaM_poolrealloc(p, r, c.to, 0), nullptr);
    }
    EXPECT_EQ(luaM_poolrealloc(p, NULL, 5, 0), nullptr);
    luaM_poolrelease(p);
}

/* thousands of blocks of every size over many chunks, some freed and their
   room handed out again, never share a byte */
TEST(EnginePool, LiveBlocksNeverOverlap)
{
    luaM_Pool *p = luaM_poolopen();
    ASSERT_NE(p, nullptr);
    std::vector<std::pair<void *, size_t>> live;
    for (unsigned i = 0; i < 20000; i++) {
        size_t n = 1 + (i * 37) % 700;
        void *b = luaM_poolrealloc(p, NULL, 0, n);
        ASSERT_NE(b, nullptr);
        fill(b, n, (unsigned)live.size());
        live.push_back({b, n});
        if (i % 3 == 2) {
            /* free one from the middle and take its slot for a new block */
            size_t k = live.size() / 2;
            EXPECT_EQ(luaM_poolrealloc(p, live[k].first, live[k].second, 0), nullptr);
            size_t m = 1 + (i * 11) % 600;
            live[k].first = luaM_poolrealloc(p, NULL, 0, m);
            ASSERT_NE(live[k].first, nullptr);
            live[k].second = m;
            fill(live[k].first, m, (unsigned)k);
        }
    }
    for (size_t k = 0; k < live.size(); k++)
        ASSERT_TRUE(holds(live[k].first, live[k].second, (unsigned)k)) << "block " << k;
    for (auto &b : live)
        luaM_poolrealloc(p, b.first, b.second, 0);
    luaM_poolrelease(p);
}

/* the pool stays open while a block is out after its hold is dropped, and
   closes with that block */
TEST(EnginePool, LastBlockClosesThePool)
{
    luaM_Pool *p = luaM_poolopen();
    ASSERT_NE(p, nullptr);
    void *small = luaM_poolrealloc(p, NULL, 0, 24);
    void *large = luaM_poolrealloc(p, NULL, 0, 5000);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    luaM_poolrelease(p);
    fill(small, 24, 1);
    void *grown = luaM_poolrealloc(p, small, 24, 100);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(holds(grown, 24, 1));
    luaM_poolrealloc(p, large, 5000, 0);
    luaM_poolrealloc(p, grown, 100, 0);
}
