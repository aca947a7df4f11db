#ifndef ZORBEL_APP_LINK_H
#define ZORBEL_APP_LINK_H

// Fields of the player's application record that the runtime reads and
// writes. The record belongs to the shell, which is built on the runtime, so
// the shell points these at its own fields when it starts. Until then (and in
// tests of the runtime alone) they point at a zeroed stand-in: no key
// bindings, pause menu closed, no glitch test, controllers from player 0, no
// extended-palette glitch yet, no cart name, no clipboard text.

#include <cstdint>

#define ZORBEL_BUTTON_KEYS 16 // 13 used: player 0's 0-5, player 1's 0-5, pause

struct zorbel_app_link {
    int32_t *button_keys; // ZORBEL_BUTTON_KEYS scancodes, 0 = the default keys
    int32_t *paused_menu_state;
    int32_t *glitch_test; // the -glitch_test counter, 0 = off
    int32_t *joystick_index;
    int32_t *extpal_glitch_end; // host ms; 0 = not yet in this run
    char *cart_name;            // the cart named on the command line, "" = none
    int32_t *forum_cart;        // the cart came from the forum client
    char **clipboard_text;      // printh's clipboard text (a framework block), null = none
    int32_t *download_result;   // what load() reports as stat(107)
};

extern zorbel_app_link app_link;

// Points every field back at the stand-in and zeroes it.
void zorbel_app_link_reset();

#endif
