#ifndef ZORBEL_BROWSER_H
#define ZORBEL_BROWSER_H

// The cart browser: walking the cart lists with the console buttons, the
// cart menu, the forum search with its letter wheel, and starting carts.
// Drawing and the per-frame update are empty in this build.

#include <cstdint>

struct browse_item;
struct vemo_bitmap;

#define CART_MENU_ROWS 8
// The band the cart menu's rows are drawn in, 8 pixels a row; the selected
// row is always the third.
#define CART_MENU_TOP     32
#define CART_MENU_BOTTOM  96
#define CART_MENU_ROW_H   8
#define CART_MENU_POINTER 245

enum {
    CART_MENU_CLOSED = 0,
    CART_MENU_MAIN = 1,
    CART_MENU_OPTIONS = 4,
    CART_MENU_SETTINGS = 5,
};

struct cart_menu_row {
    int32_t action;
    char label[64];
};

extern int32_t browse_exit_menu;
extern int32_t browse_exit_menu_item;
extern int32_t cart_menu;
extern cart_menu_row cart_menu_item[CART_MENU_ROWS];
extern int32_t cart_menu_items;
extern int32_t cart_menu_index;
extern int32_t selected_t;
extern int32_t cart_launch_t;
// State of the browser's drawing, which is empty in this build: nothing
// sets them.
extern int32_t expand_cats;
extern int32_t glow_t;
extern const char zorbel_letter_wheel[];

void browse_init();
void browse_enter();
void browse_update();
void browse_draw();
void browse_controls();
void browse_keypress(int key);
int browse_entering_text();
void browse_cancel_text_entry();
void action_current_browse_item();
void generate_cart_menu(int menu);
void cart_menu_pop();
void process_cart_menu_action(int action);
// The open cart menu's rows into bitmap: labels in colour 7 at x 24, the
// selected one at x 25 with the pointer picture at x 14; the sound and
// full-screen rows show their current state. Nothing while it is closed.
void draw_cart_menu(vemo_bitmap *bitmap);
void initiate_search();
void move_search_cursor(int delta);
void spin_letter_wheel(int delta);
void update_list_y(int list);
void reset_browse_animation();
void print_browse_exit_message();
vemo_bitmap *create_label_from_cart_lid(const char *lid);
// Replaces the current item with the received update information (saving
// the favourites when they are the current list) and starts it.
void browse_update_cartridge_to_newer_version();

#endif
