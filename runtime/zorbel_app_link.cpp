#include "zorbel_app_link.h"

#include <cstring>

#include "vemo_memory.h"

static struct {
    int32_t button_keys[ZORBEL_BUTTON_KEYS];
    int32_t paused_menu_state;
    int32_t glitch_test;
    int32_t joystick_index;
    int32_t extpal_glitch_end;
    char cart_name[1];
    int32_t forum_cart;
    char *clipboard_text;
    int32_t download_result;
} stand_in;

zorbel_app_link app_link = {
    stand_in.button_keys,     &stand_in.paused_menu_state, &stand_in.glitch_test,
    &stand_in.joystick_index, &stand_in.extpal_glitch_end, stand_in.cart_name,
    &stand_in.forum_cart,     &stand_in.clipboard_text,    &stand_in.download_result};

void zorbel_app_link_reset()
{
    // the stand-in's clipboard text is a block of its own
    vemo_free(stand_in.clipboard_text);
    // Runs after the free, since zeroing first would lose the only pointer to that block.
    memset(&stand_in, 0, sizeof stand_in);
    app_link = {stand_in.button_keys,     &stand_in.paused_menu_state, &stand_in.glitch_test,
                &stand_in.joystick_index, &stand_in.extpal_glitch_end, stand_in.cart_name,
                &stand_in.forum_cart,     &stand_in.clipboard_text,    &stand_in.download_result};
}
