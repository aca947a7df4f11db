#include "zorbel_app_refs.h"

#include <cstring>

#include "vemo_memory.h"

static struct {
    int32_t button_keys[ZORBEL_BUTTON_KEYS];
    int32_t paused_menu_state;
    int32_t glitch_test;
    int32_t joystick_index;
    int32_t extpal_glitch_end;
    char cart_name[1];
    char export_name[1];
    int32_t forum_cart;
    char *clipboard_text;
    int32_t download_result;
    int32_t volume;
    int32_t gif_len;
    int32_t gif_reset_mode;
    int32_t gif_scale;
    int32_t screenshot_scale;
    int32_t tab_width;
    int32_t enable_gpio;
    int32_t gui_theme;
    int32_t browse_filter;
} stand_in;

// Pointers into a static object are constant expressions, so this table needs no setup at run time
// and can be compared against.
constexpr zorbel_app_refs zorbel_app_ref_defaults = {
    stand_in.button_keys,
    &stand_in.paused_menu_state,
    &stand_in.glitch_test,
    &stand_in.joystick_index,
    &stand_in.extpal_glitch_end,
    stand_in.cart_name,
    stand_in.export_name,
    &stand_in.forum_cart,
    &stand_in.clipboard_text,
    &stand_in.download_result,
    &stand_in.volume,
    &stand_in.gif_len,
    &stand_in.gif_reset_mode,
    &stand_in.gif_scale,
    &stand_in.screenshot_scale,
    &stand_in.tab_width,
    &stand_in.enable_gpio,
    &stand_in.gui_theme,
    &stand_in.browse_filter,
};

zorbel_app_refs zorbel_app_ref = zorbel_app_ref_defaults;

void zorbel_app_refs_reset()
{
    // the stand-in's clipboard text is a block of its own
    vemo_free(stand_in.clipboard_text);
    // Comes after the free, since zeroing first would lose the block's only pointer.
    memset(&stand_in, 0, sizeof stand_in);
    zorbel_app_ref = zorbel_app_ref_defaults;
}
