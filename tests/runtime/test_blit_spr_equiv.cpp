// spr against a plain model of it: one sheet read per block pixel, placed,
// flipped, mapped and clipped pixel by pixel. The one-pass blit and the copy
// through the scratch bitmap must both match the model over many random
// sheets, blocks, sizes, flips, palettes, masks, fill patterns (which spr
// does not use), clip rectangles and places, on and off the target.
#include <random>

#include "test_draw_support.h"
#include "vemo_bitmap.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_blit.h"
#include "zorbel_machine.h"

namespace
{

// Block pixel (i, j) comes from the sheet column sx + i while that is on the
// sheet; a flip mirrors the columns (and rows) that are on it.
void model_spr(const vemo_bitmap *sheet, vemo_bitmap *target, int sx, int sy, int tx, int ty, int w,
               int h, int flip_x, int flip_y, const int32_t *palette)
{
    const draw_state *d = &pstate->draw_state;
    int keep = ~d->write_mask & 0xf, mask = d->read_mask & d->write_mask & 0xf;
    int left = sx < 0 ? -sx : 0, right = sheet->w - sx < w ? sheet->w - sx : w;
    int top = sy < 0 ? -sy : 0, bottom = sheet->h - sy < h ? sheet->h - sy : h;
    for (int j = top; j < bottom; j++)
        for (int i = left; i < right; i++) {
            int64_t px = (int64_t)tx + i, py = (int64_t)ty + j;
            if (px < target->clip_x0 || px >= target->clip_x1 || py < target->clip_y0 ||
                py >= target->clip_y1)
                continue;
            int col = sx + (flip_x ? left + right - 1 - i : i);
            int row = sy + (flip_y ? top + bottom - 1 - j : j);
            int32_t e = palette[sheet->rows[row][col] & 15];
            if (e & 0xf0)
                continue;
            uint8_t *p = &target->rows[py][px];
            *p = (uint8_t)((e & mask) | (*p & keep));
        }
}

class SprEquivTest : public DrawTest
{
  protected:
    std::mt19937 rng{20261214};
    int any(int lo, int hi)
    {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    }
    bool one_in(int n)
    {
        return any(0, n - 1) == 0;
    }
    vemo_bitmap *target = nullptr;
    void randomize_machine()
    {
        draw_state *d = &m->draw_state;
        for (int y = 0; y < live->gfx->h; y++)
            for (int x = 0; x < live->gfx->w; x++)
                live->gfx->rows[y][x] = (uint8_t)(one_in(8) ? rng() : any(0, 15));
        for (int c = 0; c < 16; c++)
            d->draw_palette[c] = one_in(3) ? c : (int32_t)(rng() & (one_in(2) ? 0x1f : 0xff));
        d->write_mask = 15;
        d->read_mask = 15;
        if (one_in(3)) {
            d->write_mask = any(0, 15);
            d->read_mask = any(0, 15);
        }
        d->fill_pattern = one_in(2) ? 0 : (int32_t)rng();
        int x0 = any(0, target->w - 1), y0 = any(0, target->h - 1);
        if (one_in(2)) {
            target->clip_x0 = target->clip_y0 = 0;
            target->clip_x1 = target->w;
            target->clip_y1 = target->h;
        } else {
            target->clip_x0 = x0;
            target->clip_y0 = y0;
            target->clip_x1 = any(x0, target->w);
            target->clip_y1 = any(y0, target->h);
        }
        for (int i = 0; i < target->w * target->h; i++)
            target->pixels[i] = (uint8_t)(one_in(4) ? rng() : any(0, 15));
    }
    // A size as spr takes it: mostly one sprite, sometimes blocks reaching
    // past the sheet's edge.
    int size()
    {
        switch (any(0, 3)) {
        case 0:
            return 8;
        case 1:
            return any(1, 16);
        default:
            return any(1, 128);
        }
    }
    int place()
    {
        return one_in(10) ? any(-100000, 100000) : any(-140, 150);
    }
    void check_sprites(int setups);
};

void SprEquivTest::check_sprites(int setups)
{
    size_t size_px = (size_t)target->w * (size_t)target->h;
    std::vector<uint8_t> before(size_px), expected(size_px);
    const int32_t *palette = m->draw_state.draw_palette;
    for (int setup = 0; setup < setups; setup++) {
        randomize_machine();
        for (int k = 0; k < 150; k++) {
            int s = any(0, 255);
            int sx = (s & 15) * 8, sy = (s >> 4) * 8;
            int w = size(), h = size(), fx = any(0, 1), fy = any(0, 1);
            int x = place(), y = place();
            memcpy(before.data(), target->pixels, size_px);
            model_spr(live->gfx, target, sx, sy, x, y, w, h, fx, fy, palette);
            memcpy(expected.data(), target->pixels, size_px);
            std::string what = "setup " + std::to_string(setup) + " sprite " + std::to_string(k) +
                               ": block " + std::to_string(s) + " " + std::to_string(w) + "x" +
                               std::to_string(h) + " at " + std::to_string(x) + "," +
                               std::to_string(y) + " flips " + std::to_string(fx) +
                               std::to_string(fy);

            memcpy(target->pixels, before.data(), size_px);
            zorbel_draw_spr(live->gfx, target, sx, sy, x, y, w, h, fx, fy, palette);
            ASSERT_EQ(memcmp(target->pixels, expected.data(), size_px), 0) << "one pass, " << what;

            memcpy(target->pixels, before.data(), size_px);
            vemo_bitmap *scratch = zorbel_scratch_bitmap(&tmp_spr_bmp, w, h);
            ASSERT_NE(scratch, nullptr);
            zorbel_blit(live->gfx, scratch, sx, sy, 0, 0, w, h, fx, fy, palette);
            zorbel_draw_sprite(scratch, target, 0, 0, x, y, w, h);
            ASSERT_EQ(memcmp(target->pixels, expected.data(), size_px), 0) << "scratch, " << what;
        }
    }
}

TEST_F(SprEquivTest, MatchesThePlainModelPixelForPixel)
{
    target = t;
    check_sprites(60);
}

TEST_F(SprEquivTest, MatchesThePlainModelOnABitmapOfAnotherSize)
{
    target = vemo_create_bitmap(97, 83, 8);
    ASSERT_NE(target, nullptr);
    check_sprites(20);
    vemo_destroy_bitmap(target);
}

// Blocks that start off the sheet keep the part on it in its place; only
// the one-pass blit takes such blocks, so the model alone is the reference.
TEST_F(SprEquivTest, BlocksStartingOffTheSheet)
{
    target = t;
    size_t size_px = (size_t)t->w * (size_t)t->h;
    std::vector<uint8_t> expected(size_px);
    const int32_t *palette = m->draw_state.draw_palette;
    for (int setup = 0; setup < 20; setup++) {
        randomize_machine();
        for (int k = 0; k < 100; k++) {
            int sx = any(-140, 140), sy = any(-140, 140), w = size(), h = size();
            int fx = any(0, 1), fy = any(0, 1), x = place(), y = place();
            std::vector<uint8_t> before(t->pixels, t->pixels + size_px);
            model_spr(live->gfx, t, sx, sy, x, y, w, h, fx, fy, palette);
            memcpy(expected.data(), t->pixels, size_px);
            memcpy(t->pixels, before.data(), size_px);
            zorbel_draw_spr(live->gfx, t, sx, sy, x, y, w, h, fx, fy, palette);
            ASSERT_EQ(memcmp(t->pixels, expected.data(), size_px), 0)
                << "block at " << sx << "," << sy << " " << w << "x" << h << " at " << x << "," << y
                << " flips " << fx << fy;
        }
    }
}

} // namespace
