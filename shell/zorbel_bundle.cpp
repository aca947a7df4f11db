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
#include "zorbel_machine.h"

vemo_pod *zorbel_read_pod_item(const vemo_pod *pod, int slot)
{
    auto *file = (vemo_stream *)cpod_get_item(pod, slot, VEMO_ITEM_STREAM);
    if (!file || !file->data || file->size <= 0)
        return nullptr;
    file->position = 0;
    vemo_stream *in = vemo_fopen_memory(file->data, file->size);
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
    // The system cart is read by the boot sequence; here it must only exist.
    bool ok = cpod_get_item(bundle, ZORBEL_BUNDLE_SYSTEM_CART, VEMO_ITEM_STREAM) != nullptr;
    if (ok)
        gui = zorbel_read_pod_item(bundle, ZORBEL_BUNDLE_GUI);
    if (gui)
        font = zorbel_read_pod_item(bundle, ZORBEL_BUNDLE_FONT);
    if (!font) {
        snprintf(vemo_debug_string, sizeof vemo_debug_string,
                 "%.900s: the system cart, GUI pod or font pod is missing or damaged\n", path);
        vemo_debug(vemo_debug_string);
        vemo_destroy_pod(gui);
        vemo_destroy_pod(bundle);
        return 2;
    }
    pstate->data_pod = bundle;
    pstate->gui_pod = gui;
    pstate->font_pod = font;
    return 0;
}

void zorbel_apply_bundle_look()
{
    vemo_pod *gui = pstate->gui_pod;
    vemo_set_window_title("ZORBEL");
    auto *title = (vemo_stream *)cpod_get_item(gui, ZORBEL_GUI_TITLE, VEMO_ITEM_STREAM);
    if (title && title->data) {
        char text[VEMO_TITLE_SIZE];
        int n = title->size < (int)sizeof text - 1 ? title->size : (int)sizeof text - 1;
        memcpy(text, title->data, n > 0 ? (size_t)n : 0);
        text[n > 0 ? n : 0] = 0;
        vemo_set_window_title(text);
    }
    auto *icon = (vemo_bitmap *)cpod_get_item(gui, ZORBEL_GUI_ICON, VEMO_ITEM_BITMAP);
    if (icon)
        vemo_set_window_icon(icon);
    auto *palette = (vemo_rgb_palette *)cpod_get_item(gui, ZORBEL_GUI_PALETTE, VEMO_ITEM_PALETTE);
    if (palette)
        vemo_set_palette(palette);
}
