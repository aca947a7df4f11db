// spr against a plain model of it: one sheet read per block pixel, placed,
// flipped, mapped and clipped pixel by pixel. The one-pass blit and the copy
// through the scratch bitmap must both match the model over many random
// sheets, blocks, sizes, flips, palettes, masks, fill patterns (which spr
// does not use), clip rectangles and places, on and off the target.
#include "blit_equiv_fixture.h"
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

class SprEquivTest : public BlitEquivTest
{
  protected:
    void randomize_machine()
    {
        randomize_sheet();
        // Every setup starts from full masks.
        m->draw_state.write_mask = 15;
        m->draw_state.read_mask = 15;
        randomize_draw_state();
        randomize_target();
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
