/*
 * Checks what a freshly created cart holds and what destroying one does. The second test swaps the
 * sound hooks for recorders that append each stop request, in order, to stops. It resets the hooks
 * at the end so later tests get the defaults.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "vemo_bitmap.h"
#include "vemo_undo.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"

TEST(Cart, NewCartHasTheDefaults)
{
    vemo_zorbel_cart *c = vemo_create_zorbel_cart();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->code, nullptr);
    for (int i = 0; i < VEMO_CART_CODE_SIZE; i++)
        ASSERT_EQ(c->code[i], 0) << i;
    ASSERT_NE(c->gfx, nullptr);
    EXPECT_EQ(c->gfx->w, 128);
    EXPECT_EQ(c->gfx->h, 128);
    EXPECT_EQ(c->gfx->bpp, 8);
    ASSERT_NE(c->map, nullptr);
    EXPECT_EQ(c->map->w, 128);
    EXPECT_EQ(c->map->h, 64);
    EXPECT_EQ(c->map->bpp, 8);
    EXPECT_EQ(c->sfx[0].speed, 1);
    for (int s = 1; s < VEMO_CART_SFX_COUNT; s++)
        EXPECT_EQ(c->sfx[s].speed, 16) << s;
    // Each sfx must be all zero bytes apart from its speed, so the speed is copied into the zero
    // template before the byte compare.
    vemo_sfx blank;
    memset(&blank, 0, sizeof blank);
    for (int s = 0; s < VEMO_CART_SFX_COUNT; s++) {
        blank.speed = c->sfx[s].speed;
        EXPECT_EQ(memcmp(&blank, &c->sfx[s], sizeof blank), 0) << s;
    }
    for (int p = 0; p < VEMO_CART_PATTERN_COUNT; p++) {
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(c->patterns[p][ch], 0x41 + ch);
        EXPECT_EQ(c->pattern_flags[p], 0);
    }
    for (int f : c->sprite_flags)
        EXPECT_EQ(f, 0);
    EXPECT_EQ(c->label, nullptr);
    EXPECT_EQ(c->version, 0);
    EXPECT_EQ(c->legacy_fixed, 0);
    // Each undo stack must exist and be empty, so undo returns nothing.
    for (vemo_undo_stack *u : c->undo) {
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(vemo_undo(u), nullptr);
    }
    for (uint8_t b : c->change_mask)
        ASSERT_EQ(b, 0xff);
    vemo_destroy_zorbel_cart(c);
}

namespace
{

// What the audio engine is asked to stop, in order.
struct StopCall {
    const void *what;
    bool song;
};
std::vector<StopCall> stops;

void record_song_stop(vemo_zorbel_cart *cart)
{
    stops.push_back({cart, true});
}

void record_sfx_stop(vemo_sfx *sfx)
{
    stops.push_back({sfx, false});
}

} // namespace

TEST(Cart, DestroyStopsItsSoundFirstAndForgetsTheLiveCart)
{
    zorbel_hook.sound.stop_zorbel_song = record_song_stop;
    zorbel_hook.sound.stop_sfx = record_sfx_stop;
    vemo_zorbel_cart *live = vemo_create_zorbel_cart();
    vemo_zorbel_cart *other = vemo_create_zorbel_cart();
    other->label = vemo_create_bitmap(128, 128, 8);
    pstate->live_cart = live;

    stops.clear();
    // The sfx addresses and the cart pointer are taken before destroy frees the cart; afterwards
    // they are only compared, never dereferenced.
    const void *other_sfx[VEMO_CART_SFX_COUNT];
    for (int s = 0; s < VEMO_CART_SFX_COUNT; s++)
        other_sfx[s] = &other->sfx[s];
    const void *other_id = other;
    vemo_destroy_zorbel_cart(other);
    EXPECT_EQ(pstate->live_cart, live);
    // Destroying a cart that is not live must stop its song first and then each sfx in index
    // order. It must also leave live_cart pointing at the other cart.
    ASSERT_EQ(stops.size(), 1u + VEMO_CART_SFX_COUNT);
    EXPECT_TRUE(stops[0].song);
    EXPECT_EQ(stops[0].what, other_id);
    for (int s = 0; s < VEMO_CART_SFX_COUNT; s++) {
        EXPECT_FALSE(stops[1 + s].song);
        EXPECT_EQ(stops[1 + s].what, other_sfx[s]) << s;
    }

    vemo_destroy_zorbel_cart(live);
    // Destroying the live cart clears live_cart, and a null cart must be accepted without effect.
    EXPECT_EQ(pstate->live_cart, nullptr);
    vemo_destroy_zorbel_cart(nullptr);
    zorbel_hooks_reset();
}
