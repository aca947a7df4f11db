#ifndef TEST_BITMAP_UTIL_H
#define TEST_BITMAP_UTIL_H

// Small pictures for bitmap tests: an 8-bit bitmap as rows of characters,
// '.' for 0 and a hex digit for 1..15 ('#' above), so expected results read
// as drawings.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vemo_bitmap.h"
#include "vemo_state.h"

inline std::vector<std::string> picture(const vemo_bitmap *b)
{
    std::vector<std::string> rows;
    for (int y = 0; y < b->h; y++) {
        std::string row;
        for (int x = 0; x < b->w; x++) {
            unsigned v = b->rows[y][x];
            row += v == 0 ? '.' : v < 16 ? "0123456789abcdef"[v] : '#';
        }
        rows.push_back(row);
    }
    return rows;
}

// Fills an 8-bit bitmap from a picture in the same notation.
inline void paint(vemo_bitmap *b, const std::vector<std::string> &rows)
{
    for (int y = 0; y < b->h && y < (int)rows.size(); y++)
        for (int x = 0; x < b->w && x < (int)rows[y].size(); x++) {
            char c = rows[y][x];
            b->rows[y][x] = c == '.' ? 0 : (uint8_t)std::stoi(std::string(1, c), nullptr, 16);
        }
}

inline uint32_t pixel32(const vemo_bitmap *b, int x, int y)
{
    return ((const uint32_t *)(const void *)b->rows[y])[x];
}

inline void set_pixel32(vemo_bitmap *b, int x, int y, uint32_t v)
{
    ((uint32_t *)(void *)b->rows[y])[x] = v;
}

// Every test leaves the live-object count where it found it.
class BitmapTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        live_before = vemo_items_created;
    }
    void TearDown() override
    {
        EXPECT_EQ(vemo_items_created, live_before) << "framework objects leaked";
    }
    int live_before = 0;
};

#endif
