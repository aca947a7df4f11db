/*
 * Loads a cart bundle (a pod file) and spreads its parts over the machine record.
 * zorbel_open_bundle reads slot 0's file item as the system cart and slots 1 and 2 as nested pods
 * for the GUI and the font, keeping all or nothing. zorbel_apply_bundle_look and
 * zorbel_bundle_palette then read the GUI pod held in pstate, so they depend on a successful open.
 * The static title buffer is shared: apply fills it and get_embedded_cart_title hands it out.
 */
#include "zorbel_bundle.h"

#include <cstdio>
#include <cstring>

#include "vemo_log.h"
#include "vemo_main.h"
#include "vemo_palette.h"
#include "vemo_pod.h"
#include "vemo_podfile.h"
#include "vemo_state.h"
#include "vemo_stream.h"
#include "vemo_video.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_machine.h"
#include "zorbel_text_cart.h"

vemo_zorbel_cart *zorbel_system_cart;
static char title[VEMO_TITLE_SIZE] = "ZORBEL";

// The file item of a slot as a stream read from the start of its data; the
// caller closes it. Null when the slot holds no file.
static vemo_stream *open_file_item(const vemo_pod *pod, int slot)
{
    auto *file = (vemo_stream *)cpod_get_item(pod, slot, VEMO_ITEM_STREAM);
    if (!file || !file->data || file->size <= 0)
        return nullptr;
    // The item's own read position goes back to 0, and the returned stream is a separate memory
    // stream over the item's data and size.
    file->position = 0;
    return vemo_fopen_memory(file->data, file->size);
}

vemo_pod *zorbel_read_pod_item(const vemo_pod *pod, int slot)
{
    vemo_stream *in = open_file_item(pod, slot);
    if (!in)
        return nullptr;
    vemo_pod *inner = vemo_load_pod_file(nullptr, in);
    vemo_fclose(in);
    return inner;
}

int zorbel_open_bundle(const char *path)
{
    vemo_pod *bundle = vemo_load_pod(path);
    if (!bundle)
        return 1;
    vemo_pod *gui = nullptr, *font = nullptr;
    vemo_zorbel_cart *system = nullptr;
    vemo_stream *in = open_file_item(bundle, ZORBEL_BUNDLE_SYSTEM_CART);
    if (in) {
        system = vemo_load_zorbel_cart_from_file(in);
        vemo_fclose(in);
    }
    // Each load runs only when the one before it succeeded, so font is non-null exactly when all
    // three loaded, and the single check below covers every failure.
    if (system)
        gui = zorbel_read_pod_item(bundle, ZORBEL_BUNDLE_GUI);
    if (gui)
        font = zorbel_read_pod_item(bundle, ZORBEL_BUNDLE_FONT);
    if (!font) {
        // The path is printed with %.*s and vemo_shown_bytes with a limit of 900, so a long path
        // cannot take over the whole debug string.
        snprintf(vemo_debug_string, sizeof vemo_debug_string,
                 "%.*s: the system cart, GUI pod or font pod is missing or damaged\n",
                 vemo_shown_bytes(path, 900), path);
        vemo_debug(vemo_debug_string);
        // Whatever did load is destroyed along with the bundle, and pstate's pods are left as they
        // were before the call.
        vemo_destroy_zorbel_cart(system);
        vemo_destroy_pod(gui);
        vemo_destroy_pod(bundle);
        return 2;
    }
    zorbel_system_cart = system;
    pstate->data_pod = bundle;
    pstate->gui_pod = gui;
    pstate->font_pod = font;
    return 0;
}

void zorbel_apply_bundle_look()
{
    vemo_pod *gui = pstate->gui_pod;
    // The default title is set first, so the window still has one when the GUI pod holds no title
    // text.
    vemo_set_window_title("ZORBEL");
    auto *text = (vemo_stream *)cpod_get_item(gui, ZORBEL_GUI_TITLE, VEMO_ITEM_STREAM);
    if (text && text->data && text->size > 0) {
        // The copy is capped one byte short of the buffer so the terminator always fits; a text as
        // long as the buffer or longer keeps only its first sizeof title - 1 bytes.
        int n = text->size < (int)sizeof title - 1 ? text->size : (int)sizeof title - 1;
        memcpy(title, text->data, (size_t)n);
        title[n] = 0;
        vemo_set_window_title(title);
    }
    auto *icon = (vemo_bitmap *)cpod_get_item(gui, ZORBEL_GUI_ICON, VEMO_ITEM_BITMAP);
    if (icon)
        vemo_set_window_icon(icon);
    auto *palette = (vemo_rgb_palette *)cpod_get_item(gui, ZORBEL_GUI_PALETTE, VEMO_ITEM_PALETTE);
    if (palette)
        vemo_set_palette(palette);
}

const vemo_rgb_palette *zorbel_bundle_palette()
{
    if (!pstate->gui_pod)
        return nullptr;
    return (vemo_rgb_palette *)cpod_get_item(pstate->gui_pod, ZORBEL_GUI_PALETTE,
                                             VEMO_ITEM_PALETTE);
}

const char *get_embedded_cart_title()
{
    return title;
}
