// The random drawing state the blit equivalence tests draw under: a sheet,
// a draw palette, masks, a fill pattern, a clip rectangle and the pixels
// already on the target, all from one seeded generator, so that every run
// checks the same states.
#ifndef blit_equiv_fixture_h
#define blit_equiv_fixture_h

#include <random>

#include "test_draw_support.h"
#include "vemo_bitmap.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_machine.h"

class BlitEquivTest : public DrawTest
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
    // The bitmap drawn on: the screen, or one of another size, which the
    // blits must address by its own row length.
    vemo_bitmap *target = nullptr;

    // The live cart's sheet: mostly colours, now and then any byte.
    void randomize_sheet()
    {
        for (int y = 0; y < live->gfx->h; y++)
            for (int x = 0; x < live->gfx->w; x++)
                live->gfx->rows[y][x] = (uint8_t)(one_in(8) ? rng() : any(0, 15));
    }
    // The draw palette (some entries transparent or out of range), the
    // masks now and then (otherwise as they were) and the fill pattern.
    void randomize_draw_state()
    {
        draw_state *d = &m->draw_state;
        for (int c = 0; c < 16; c++)
            d->draw_palette[c] = one_in(3) ? c : (int32_t)(rng() & (one_in(2) ? 0x1f : 0xff));
        if (one_in(3)) {
            d->write_mask = any(0, 15);
            d->read_mask = any(0, 15);
        }
        d->fill_pattern = one_in(2) ? 0 : (int32_t)rng();
    }
    // The target's clip rectangle (the whole of it, or any part, empty
    // ones included) and the pixels on it, some with high bits set.
    void randomize_target()
    {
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
};

#endif
