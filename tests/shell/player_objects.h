#ifndef PLAYER_OBJECTS_H
#define PLAYER_OBJECTS_H

// Frees what the player's start-up makes and the program keeps until it
// ends (script state, carts, code tabs, bitmaps, the bundle's pods), so that
// the next test starts over.

#include "lua.h"
#include "vemo_bitmap.h"
#include "vemo_ctext.h"
#include "vemo_memory.h"
#include "vemo_pod.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_app.h"
#include "zorbel_bundle.h"
#include "zorbel_machine.h"
#include "zorbel_run.h"

inline void free_player_objects()
{
    zorbel_machine *m = pstate;
    if (L0_cart)
        lua_close(L0_cart);
    L0_cart = L0_command = L0 = nullptr;
    vemo_destroy_zorbel_cart(m->live_cart);
    m->live_cart = nullptr;
    vemo_destroy_zorbel_cart(pitem[0].cart);
    pitem[0].cart = nullptr;
    for (vemo_ctext *&ct : m->code_tabs)
        vemo_destroy_ctext(ct);
    for (vemo_bitmap *&b : m->display_pages)
        vemo_destroy_bitmap(b);
    vemo_destroy_bitmap(m->composed_screen);
    vemo_destroy_bitmap(app.video_frame);
    vemo_destroy_bitmap(m->pixel_bitmap);
    vemo_destroy_bitmap(m->tile_bitmap);
    vemo_destroy_zorbel_cart(zorbel_system_cart);
    zorbel_system_cart = nullptr;
    vemo_destroy_pod(m->data_pod);
    vemo_destroy_pod(m->gui_pod);
    vemo_destroy_pod(m->font_pod);
    vemo_free(app.clipboard_text);
}

#endif
