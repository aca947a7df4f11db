#ifndef ZORBEL_CONSOLE_H
#define ZORBEL_CONSOLE_H

// Console text output: lines printed at the print cursor of the machine like
// a terminal; stopping and continuing a program; the cart id of a file name;
// the shared half of the sprite sheet and map kept in step; editor hooks.

#include <cstdint>

struct vemo_zorbel_cart;

void zorbel_print_col(const char *text, int colour);
// Under -x standard output stands for the screen nobody sees: a line of what
// the console or the status line shows, told there.
void zorbel_print_headless(const char *text);
// Sees every console line as text before it is drawn; for tools and tests
// that read the console. Null: nobody listens.
extern void (*zorbel_console_listener)(const char *text, int colour);
void zorbel_print(const char *text);
void zorbel_print_2(const char *format, int a, int b);
void zorbel_print_2_col(const char *format, int a, int b, int colour);

// The cursor to the next line, for print and the console alike, scrolling
// the draw target at the bottom.
void cursor_cr();

void suspend_program();
void continue_program();

// Overwritten by the next call.
const char *get_lid_from_filename(const char *path);

void sync_shared_gfx_to_map(vemo_zorbel_cart *cart);
void sync_shared_map_to_gfx(vemo_zorbel_cart *cart);

void line_counter();

// Editor hooks: this build has no editor.
void set_view(int view);
void move_keyboard_cursor();
void draw_code_tab_preview();
void invalidate_capacity_cache();
void set_code_tab(int tab);
void calculate_dormant_tokens();
void invalidate_ctext_colors();

// The sprite editor's move: the whole sprites of a pixel rectangle of the
// working cart's sheet (x, y, w, h: at least 8x8, on sprite edges) go to the
// selected sprite with their flags, the source left clear; then the map
// cells in map_selection (128x64 or larger; null or empty: rows 0-31) that
// show a moved sprite are renumbered to follow it. Both shared halves are
// kept in step. 0, or 1 when the rectangle or its target does not fit the
// sheet (nothing changed).
struct vemo_bitmap;
struct sheet_area {
    int32_t x, y, w, h;
};
int move_map_sprites(const sheet_area *area, const vemo_bitmap *map_selection);

#endif
