#include "zorbel_app_link.h"

#include <cstring>

static struct {
    int32_t button_keys[ZORBEL_BUTTON_KEYS];
    int32_t paused_menu_state;
    int32_t glitch_test;
    int32_t joystick_index;
    int32_t extpal_glitch_end;
} stand_in;

zorbel_app_link app_link = {stand_in.button_keys, &stand_in.paused_menu_state,
                            &stand_in.glitch_test, &stand_in.joystick_index,
                            &stand_in.extpal_glitch_end};

void zorbel_app_link_reset()
{
    memset(&stand_in, 0, sizeof stand_in);
    app_link = {stand_in.button_keys, &stand_in.paused_menu_state, &stand_in.glitch_test,
                &stand_in.joystick_index, &stand_in.extpal_glitch_end};
}
