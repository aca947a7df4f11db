/*
 * Builds and frees the cart record and holds the loaded-cart table. Creation allocates the code
 * buffer, the gfx and map bitmaps and the undo stacks; if any of these fails, it frees what was
 * made through the destroy call and returns null. It then fills default sfx speeds and patterns
 * and marks the whole change mask. Destruction silences the cart's song and effects before freeing
 * anything, and clears the machine's live-cart pointer when it pointed at this cart.
 */
#include "vemo_zorbel_cart.h"

#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_memory.h"
#include "vemo_undo.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"

cart_slot pitem[CART_SLOT_COUNT];
int32_t pitems = 1;

vemo_zorbel_cart *vemo_create_zorbel_cart()
{
    vemo_zorbel_cart *cart = (vemo_zorbel_cart *)vemo_calloc(sizeof(vemo_zorbel_cart));
    if (!cart)
        return nullptr;
    cart->code = (char *)vemo_calloc(VEMO_CART_CODE_SIZE);
    cart->gfx = vemo_create_bitmap(128, 128, 8);
    cart->map = vemo_create_bitmap(128, 64, 8);
    bool complete = cart->code && cart->gfx && cart->map;
    for (int i = 0; i < VEMO_CART_UNDO_STACKS; i++) {
        cart->undo[i] = vemo_create_undo_stack();
        complete = complete && cart->undo[i];
    }
    if (!complete) {
        vemo_destroy_zorbel_cart(cart);
        return nullptr;
    }
    for (int s = 0; s < VEMO_CART_SFX_COUNT; s++)
        cart->sfx[s].speed = s == 0 ? 1 : 16;
    for (int p = 0; p < VEMO_CART_PATTERN_COUNT; p++)
        for (int c = 0; c < 4; c++)
            cart->patterns[p][c] = 0x41 + c;
    // Every byte starts marked as changed, with all bits set.
    memset(cart->change_mask, 0xff, sizeof cart->change_mask);
    return cart;
}

void vemo_destroy_zorbel_cart(vemo_zorbel_cart *cart)
{
    if (!cart)
        return;
    bool live = pstate->live_cart == cart;
    vemo_destroy_bitmap(cart->gfx);
    vemo_destroy_bitmap(cart->map);
    // The mixer reads the cart's sound effects directly: silence them before
    // the record goes.
    zorbel_hook.sound.stop_zorbel_song(cart);
    for (int s = 0; s < VEMO_CART_SFX_COUNT; s++)
        zorbel_hook.sound.stop_sfx(&cart->sfx[s]);
    vemo_free(cart->code);
    for (int i = 0; i < VEMO_CART_UNDO_STACKS; i++)
        vemo_destroy_undo_stack(cart->undo[i]);
    vemo_destroy_bitmap(cart->label);
    vemo_free(cart);
    if (live)
        pstate->live_cart = nullptr;
}
