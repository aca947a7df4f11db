#ifndef ZORBEL_PAUSE_MENU_H
#define ZORBEL_PAUSE_MENU_H

// The pause menu: the player's own screen over a running cart, opened by
// player 0's pause button. A main page (continue, the cart's own items,
// options, reset, the run chain's way back, quit), an options page and the
// controls picture. While it is open the cart's slices stop.

#include "zorbel_app_refs.h"

struct vemo_bitmap;

// Row actions.
enum {
    ZORBEL_ROW_CONTINUE = 0,
    ZORBEL_ROW_RESET = 1,
    ZORBEL_ROW_FAVOURITE = 2,
    ZORBEL_ROW_SUSPEND = 3,
    ZORBEL_ROW_STOP = 4,
    ZORBEL_ROW_BREADCRUMB = 5,
    ZORBEL_ROW_QUIT = 6,
    ZORBEL_ROW_UPDATE = 7,
    ZORBEL_ROW_OPTIONS = 8,
    ZORBEL_ROW_SOUND = 9,
    ZORBEL_ROW_FULLSCREEN = 10,
    ZORBEL_ROW_BACK = 11,
    ZORBEL_ROW_KEYCONFIG = 12,
    ZORBEL_ROW_CONTROLS = 13,
    ZORBEL_ROW_CART_ITEM = 256, // + the cart's item number 1..5
};

// GUI pictures of the menu.
#define ZORBEL_GUI_FAVOURITE      188
#define ZORBEL_GUI_MENU_POINTER   245
#define ZORBEL_GUI_CONTROLS       246
#define ZORBEL_GUI_BUTTON_UP      247
#define ZORBEL_GUI_BUTTON_PRESSED 248

// Once per slice frame: the update prompt, and the pause button opening the
// menu (unless the cart suppressed this press at 0x5f30).
void update_paused_menu();
// The rows of the page shown now (the options page, else the main page);
// returns their count.
int build_paused_menu();
// The menu's input, once per paused frame.
void process_paused_keypresses();
// The open menu over the back page.
void draw_paused_menu(vemo_bitmap *bitmap);
void draw_paused_controls_menu(vemo_bitmap *bitmap);

// Appends a row, its label cut to 16 characters; ignored when all rows are
// taken.
void add_paused_menu_item(const char *label, int action);
// Sets the page; closing an open menu drops the keys the cart did not take.
void set_paused_menu_state(int state);
// One button of the controls picture at (x, y), pressed or up, with its glyph.
void draw_controls_button(vemo_bitmap *bitmap, int x, int y, int glyph, int pressed);

// The menu at its first page, for a cart that asks for the pause menu.
void open_pause_menu_from_cart();

#endif
