#ifndef ZORBEL_APP_REFS_H
#define ZORBEL_APP_REFS_H

// Fields of the player's application record that the runtime reads and
// writes. The record belongs to the shell, which is built on the runtime, so
// the shell installs the whole table, pointing at its own fields, when it
// starts. Until then (and in
// tests of the runtime alone) they point at a zeroed stand-in: no key
// bindings, pause menu closed, no glitch test, controllers from player 0, no
// extended-palette glitch yet, no cart name, no export, no clipboard text, and every
// config setting 0.

#include <cstdint>

#define ZORBEL_BUTTON_KEYS 16 // 13 used: player 0's 0-5, player 1's 0-5, pause

// Limits of these settings. From config.txt and the switches the volume is
// kept within 0..ZORBEL_VOLUME_MAX (the mixer's range; 0 means none was
// chosen) and gif_len within 0..ZORBEL_GIF_LEN_MAX (0 means no recording);
// the config command asks for at least the _COMMAND_MIN values. gif_scale
// holds wherever it comes from.
#define ZORBEL_VOLUME_MAX          256
#define ZORBEL_VOLUME_COMMAND_MIN  8
#define ZORBEL_GIF_LEN_MAX         120
#define ZORBEL_GIF_LEN_COMMAND_MIN 1
#define ZORBEL_GIF_SCALE_MIN       1
#define ZORBEL_GIF_SCALE_MAX       8

// The pause menu's pages (paused_menu_state).
enum {
    ZORBEL_MENU_CLOSED = 0,
    ZORBEL_MENU_MAIN = 1,
    ZORBEL_MENU_KEYCONFIG = 2,
    ZORBEL_MENU_CONTROLS = 3,
    ZORBEL_MENU_OPTIONS = 4,
};

// What load() reports as stat(107) (download_result). The main-loop
// script's load() turns the negative ones into its messages.
enum {
    ZORBEL_DOWNLOAD_LOCAL = 0,          // a local load, or nothing yet
    ZORBEL_DOWNLOAD_NOT_FOUND = -1,     // "could not find cart"
    ZORBEL_DOWNLOAD_NOT_FETCHED = -2,   // "could not fetch cart"
    ZORBEL_DOWNLOAD_NO_CONNECTION = -3, // "could not connect to bbs"
    ZORBEL_DOWNLOAD_PNG_FAILED = -10,   // minus the PNG cart's error
    ZORBEL_DOWNLOAD_FROM_CACHE = 5,     // the cart was already cached
    ZORBEL_DOWNLOAD_RECEIVED = 6,       // the cart was downloaded
};

struct zorbel_app_refs {
    int32_t *button_keys;       // ZORBEL_BUTTON_KEYS scancodes, 0 = the default keys
    int32_t *paused_menu_state; // a ZORBEL_MENU_ page
    int32_t *glitch_test;       // the -glitch_test counter, 0 = off
    int32_t *joystick_index;
    int32_t *extpal_glitch_end; // host ms; 0 = not yet in this run
    char *cart_name;            // the cart named on the command line, "" = none
    char *export_name;          // the -export switch's name, "" = no export run
    int32_t *forum_cart;        // the cart came from the forum client
    char **clipboard_text;      // printh's clipboard text (a framework block), null = none
    int32_t *download_result;   // what load() reports as stat(107)
    // The settings the config command shows and changes.
    int32_t *volume;
    int32_t *gif_len;
    int32_t *gif_reset_mode;
    int32_t *gif_scale;
    int32_t *screenshot_scale;
    int32_t *tab_width;
    int32_t *enable_gpio;
    int32_t *gui_theme;
    int32_t *browse_filter;
};

extern zorbel_app_refs zorbel_app_ref;
// The stand-in table, for checks that the shell installed its own.
extern const zorbel_app_refs zorbel_app_ref_defaults;

// Points every field back at the stand-in and zeroes it.
void zorbel_app_refs_reset();

#endif
