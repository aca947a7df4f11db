/*
 * Builds, drives and draws the pause menu over a running cart. build_paused_menu rebuilds
 * paused_menu_item from scratch for the page that app.paused_menu_state names. update_paused_menu
 * opens the main page on the pause button, or shows the update offer. process_paused_keypresses
 * moves the selection and runs the chosen row's action. draw_paused_menu draws the current page
 * and hands the keyconfig and controls states to their own drawers.
 */
#include "zorbel_pause_menu.h"

#include <cstdio>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_config.h"
#include "vemo_controller.h"
#include "vemo_input.h"
#include "vemo_math.h"
#include "vemo_pod.h"
#include "vemo_scancodes.h"
#include "vemo_sprite.h"
#include "vemo_state.h"
#include "vemo_text.h"
#include "vemo_video.h"
#include "zorbel_app.h"
#include "zorbel_buttons.h"
#include "zorbel_console.h"
#include "zorbel_draw.h"
#include "zorbel_hooks.h"
#include "zorbel_keyconfig.h"
#include "zorbel_keys.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_run_chain.h"
#include "zorbel_shell_hooks.h"

#define LABEL_KEPT      16
#define CART_ITEMS      5
#define POINTER_SIZE    7
#define UPDATE_SHIFT    22
#define SPINNER_FIRST   212
#define SPINNER_SIZE    10
#define CONTROLLER_HELD 128
#define FAVOURITE_X     74

static void set_label(paused_menu_entry *row, const char *label)
{
    // The whole field is zeroed first because strncpy copies at most 16 characters and writes no
    // terminator for a longer label; "fullscreen:off" (14 characters) fits whole.
    memset(row->label, 0, sizeof row->label);
    strncpy(row->label, label, LABEL_KEPT);
}

static void add_row(const char *label, int action)
{
    // Rows past ZORBEL_MENU_ROWS are dropped without notice, so on a crowded main page the last
    // rows added (quit, shutdown) are the ones lost.
    if (app.paused_menu_count >= ZORBEL_MENU_ROWS)
        return;
    paused_menu_entry *row = &paused_menu_item[app.paused_menu_count++];
    set_label(row, label);
    row->action = action;
}

void add_paused_menu_item(const char *label, int action)
{
    add_row(label, action);
}

void set_paused_menu_state(int state)
{
    // The devkit key count is cleared only on a real close from an open state; closing an already
    // closed menu leaves it alone.
    if (state == ZORBEL_MENU_CLOSED && app.paused_menu_state != ZORBEL_MENU_CLOSED)
        pstate->devkit_key_count = 0;
    app.paused_menu_state = state;
}

static void close_menu()
{
    set_paused_menu_state(ZORBEL_MENU_CLOSED);
}

static void block_escape()
{
    block_vemokey[VEMO_SCANCODE_ESCAPE] = 1;
}

static void build_main_page()
{
    zorbel_machine *m = pstate;
    // Rows show in the order added. Only the cart items 1 to 5 that have labels appear; e.g. cart
    // item 3 gets action ZORBEL_ROW_CART_ITEM + 3.
    add_row("continue", ZORBEL_ROW_CONTINUE);
    for (int i = 1; i <= CART_ITEMS; i++)
        if (m->menu_labels[i][0])
            add_row(m->menu_labels[i], ZORBEL_ROW_CART_ITEM + i);
    add_row("options", ZORBEL_ROW_OPTIONS);
    add_row("reset cart", ZORBEL_ROW_RESET);
    const char *crumb = get_run_chain_label();
    if (crumb)
        add_row(crumb, ZORBEL_ROW_BREADCRUMB);
    add_row("quit", ZORBEL_ROW_QUIT);
    // With run_requested set, a second row carrying the quit action is labelled "shutdown".
    if (app.run_requested)
        add_row("shutdown", ZORBEL_ROW_QUIT);
}

// The window's mode as it is now: the windowed setting is only what the
// player started with, and the hot keys toggle the mode behind the menu's back.
static const char *fullscreen_label()
{
    return vemo_get_windowed() ? "fullscreen:off" : "fullscreen:on";
}

static const char *sound_label()
{
    return cconfig.sound_volume ? "sound:on" : "sound:off";
}

static void build_options_page()
{
    add_row(sound_label(), ZORBEL_ROW_SOUND);
    add_row(fullscreen_label(), ZORBEL_ROW_FULLSCREEN);
    add_row("controls", ZORBEL_ROW_CONTROLS);
    add_row("back", ZORBEL_ROW_BACK);
}

int build_paused_menu()
{
    // Counting from zero makes a rebuild safe to repeat for refreshing labels without doubling
    // rows. The selection is not touched here.
    app.paused_menu_count = 0;
    if (app.paused_menu_state == ZORBEL_MENU_OPTIONS)
        build_options_page();
    else
        build_main_page();
    return app.paused_menu_count;
}

static void open_page(int state)
{
    // The state must be set before building, since build_paused_menu picks the page by it. The
    // selection then returns to the first row.
    app.paused_menu_state = state;
    build_paused_menu();
    app.paused_menu_selection = 0;
}

void update_paused_menu()
{
    zorbel_machine *m = pstate;
    if (app.update_offered) {
        // The update offer replaces any built page with two rows. The update row comes first,
        // which is what draw_paused_menu checks to draw the prompt. Because the state is now MAIN,
        // the pause check below returns at once.
        app.update_offered = 0;
        app.paused_menu_state = ZORBEL_MENU_MAIN;
        app.paused_menu_count = 0;
        add_row("update cart", ZORBEL_ROW_UPDATE);
        add_row("skip", ZORBEL_ROW_CONTINUE);
        app.paused_menu_selection = 0;
        block_escape();
        block_buttons();
    }
    if (!m->buttons[0][ZORBEL_BUTTON_PAUSE] || m->mode != ZORBEL_MODE_RUNNING || !m->cart_runs ||
        app.paused_menu_state != ZORBEL_MENU_CLOSED)
        return;
    // A cart that wrote 1 to the suppress register swallows one press: the register is cleared and
    // the menu stays shut, yet escape and the buttons are still blocked below.
    if (zorbel_peek(m, m->live_cart, ZORBEL_REG_MENU_SUPPRESS) == 1)
        zorbel_poke(m, m->live_cart, ZORBEL_REG_MENU_SUPPRESS, 0);
    else
        open_page(ZORBEL_MENU_MAIN);
    block_escape();
    block_buttons();
}

// The running cart as the favourites know it: a forum cart by its id, a
// local one by its path under the root folder.
static const char *running_cart_lid()
{
    // One of this pair is always empty, so a favourite is keyed either by the forum id or by the
    // local path.
    return app.forum_cart ? pstate->cart_id : "";
}

static const char *running_cart_file()
{
    return app.forum_cart ? "" : pstate->relative_cart_path;
}

static void run_action(int action)
{
    zorbel_machine *m = pstate;
    // Cart items occupy ZORBEL_ROW_CART_ITEM + 1 to + 5; e.g. action ZORBEL_ROW_CART_ITEM + 2
    // closes the menu and sets menu_selected[2].
    if (action > ZORBEL_ROW_CART_ITEM && action <= ZORBEL_ROW_CART_ITEM + CART_ITEMS) {
        close_menu();
        m->menu_selected[action - ZORBEL_ROW_CART_ITEM] = 1;
        return;
    }
    switch (action) {
    case ZORBEL_ROW_CONTINUE:
        close_menu();
        if (!vemo_state.paused)
            block_buttons();
        break;
    case ZORBEL_ROW_RESET:
        close_menu();
        m->reset_glitch_frames = 1;
        break;
    case ZORBEL_ROW_FAVOURITE:
        // The favourite toggle leaves the menu open; favourite_mark reads is_favourite again each
        // time the page is drawn.
        zorbel_shell_browser_hook.browse_toggle_favourite_ingame(running_cart_lid(),
                                                                 running_cart_file());
        break;
    case ZORBEL_ROW_SUSPEND:
        close_menu();
        // Suspend only queues a stop through pending_action. The stop row below instead suspends
        // the program at once, switches the machine to stopped mode and sets the text pen colour.
        m->pending_action = ZORBEL_PENDING_STOP;
        break;
    case ZORBEL_ROW_STOP:
        close_menu();
        suspend_program();
        m->ui_mode = 0;
        m->mode = ZORBEL_MODE_STOPPED;
        m->draw_state.pen_colour = ZORBEL_PRINT_TEXT;
        break;
    case ZORBEL_ROW_BREADCRUMB:
        follow_current_breadcrumb();
        break;
    case ZORBEL_ROW_QUIT:
        vemo_quit = 1;
        break;
    case ZORBEL_ROW_OPTIONS:
        open_page(ZORBEL_MENU_OPTIONS);
        break;
    case ZORBEL_ROW_SOUND:
        zorbel_switch_sound();
        // The page is rebuilt so the row's label follows the new setting. The rows keep their
        // order, so the selection stays on the same row.
        build_paused_menu();
        break;
    case ZORBEL_ROW_FULLSCREEN:
        vemo_toggle_fullscreen();
        build_paused_menu();
        break;
    case ZORBEL_ROW_BACK:
        open_page(ZORBEL_MENU_MAIN);
        break;
    case ZORBEL_ROW_KEYCONFIG:
        keyconfig_init();
        // keyconfig_init runs before the state switch, and from then on draw_paused_menu hands
        // drawing to keyconfig_draw.
        app.paused_menu_state = ZORBEL_MENU_KEYCONFIG;
        block_buttons();
        break;
    case ZORBEL_ROW_CONTROLS:
        app.paused_menu_state = ZORBEL_MENU_CONTROLS;
        break;
    default: // the update row waits for the forum client
        break;
    }
}

void process_paused_keypresses()
{
    zorbel_machine *m = pstate;
    int n = app.paused_menu_count;
    if (n > 0) {
        int s = app.paused_menu_selection;
        if (button_pressed(ZORBEL_BUTTON_UP, 0))
            s--;
        if (button_pressed(ZORBEL_BUTTON_DOWN, 0))
            s++;
        // The double modulo wraps in both directions. With 4 rows, pressing up from row 0 gives s
        // = -1, and ((-1 % 4) + 4) % 4 = 3, the last row.
        app.paused_menu_selection = ((s % n) + n) % n;
    }
    // Only O, X or the pause button choose a row; up and down alone just move the selection.
    if (!button_pressed(ZORBEL_BUTTON_O, 0) && !button_pressed(ZORBEL_BUTTON_X, 0) &&
        !button_pressed(ZORBEL_BUTTON_PAUSE, 0))
        return;
    // the choosing press must not reach the cart as a press of its own
    for (int b = ZORBEL_BUTTON_O; b <= ZORBEL_BUTTON_PAUSE; b++) {
        m->buttons[0][b] = 0;
        m->buttons_pressed[0][b] = 0;
        m->buttons_blocked[0][b] = 1;
    }
    // With an empty page, a choosing press is still swallowed but runs nothing.
    if (n > 0)
        run_action(paused_menu_item[app.paused_menu_selection].action);
    // Checked after the action, so a row that closed the menu (reset, a cart item, suspend, stop)
    // blocks the buttons again on the way back to the cart.
    if (!vemo_state.paused && app.paused_menu_state == ZORBEL_MENU_CLOSED)
        block_buttons();
}

// ---- drawing

static vemo_bitmap *gui_picture(int item)
{
    return (vemo_bitmap *)cpod_get_item(pstate->gui_pod, item, VEMO_ITEM_BITMAP);
}

static void gui_sprite(vemo_bitmap *dst, int item, int x, int y, int w, int h)
{
    vemo_bitmap *pic = gui_picture(item);
    if (pic)
        vemo_draw_sprite(pic, dst, 0, 0, x, y, w, h);
}

// The favourite row's mark: in its own colours when the running cart is a
// favourite, else all in one colour.
static void favourite_mark(vemo_bitmap *dst, int y)
{
    vemo_bitmap *mark = gui_picture(ZORBEL_GUI_FAVOURITE);
    if (!mark)
        return;
    if (zorbel_shell_browser_hook.is_favourite(running_cart_lid(), running_cart_file()))
        vemo_draw_sprite(mark, dst, 0, 0, FAVOURITE_X, y, mark->w, mark->h);
    else
        vemo_draw_sprite_col(mark, dst, 0, 0, FAVOURITE_X, y, mark->w, mark->h, 13, 0);
}

static void text(vemo_bitmap *dst, const char *s, int x, int y, int colour)
{
    vemo_draw_text_ex(dst, s, pstate->font_pod, x, y, VEMO_TEXT_ONE_COLOUR, colour);
}

// The dimmed box clipped to the bitmap, which the tint expects.
static void dim(vemo_bitmap *dst, int x0, int y0, int x1, int y1)
{
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    if (x1 > dst->w - 1)
        x1 = dst->w - 1;
    if (y1 > dst->h - 1)
        y1 = dst->h - 1;
    // After clipping, a box lying wholly off the bitmap has x0 > x1 or y0 > y1 and draws nothing.
    if (x0 <= x1 && y0 <= y1)
        draw_tinted_rect_adaptive(dst, x0, y0, x1, y1, 1);
}

static void draw_update_prompt(vemo_bitmap *dst)
{
    dim(dst, 10, 25, 118, 55);
    vemo_rect(dst, 11, 26, 117, 54, 7);
    text(dst, "a new version of this", 22, 34, 7);
    text(dst, "cartridge is available", 20, 42, 7);
    // Worked example: c = 8000 gives item 213, x0 = 67 and x1 = 52, so the two copies move apart.
    // Whenever c is below -1999, both rest at the first frame at x 63 and 56.
    int c = fcos(vemo_get_time() * 50);
    int item = SPINNER_FIRST + (c / 8000) % 10;
    int x0 = 63 + c / 2000, x1 = 56 - c / 2000;
    if (c < -1999) {
        item = SPINNER_FIRST;
        x0 = 63;
        x1 = 56;
    }
    gui_sprite(dst, item, x0, 59, SPINNER_SIZE, SPINNER_SIZE);
    gui_sprite(dst, item, x1, 59, SPINNER_SIZE, SPINNER_SIZE);
}

void draw_paused_menu(vemo_bitmap *dst)
{
    if (app.paused_menu_state == ZORBEL_MENU_KEYCONFIG) {
        keyconfig_draw(dst);
        return;
    }
    if (app.paused_menu_state == ZORBEL_MENU_CONTROLS) {
        draw_paused_controls_menu(dst);
        return;
    }
    int n = app.paused_menu_count;
    // a hot key may have toggled the mode or the sound since the page was built
    for (int i = 0; i < n; i++) {
        if (paused_menu_item[i].action == ZORBEL_ROW_FULLSCREEN)
            set_label(&paused_menu_item[i], fullscreen_label());
        else if (paused_menu_item[i].action == ZORBEL_ROW_SOUND)
            set_label(&paused_menu_item[i], sound_label());
    }
    // A page whose first row is the update row is the update offer; the box moves down
    // UPDATE_SHIFT (22) rows to make room for the prompt.
    int prompt = n > 0 && paused_menu_item[0].action == ZORBEL_ROW_UPDATE;
    // h is half the box height, 4 rows per entry plus one. E.g. 3 rows give h = 16, a frame from y
    // 48 to 79, and row i's text at y 54 + 8i.
    int h = (n + 1) * 4, d = prompt ? UPDATE_SHIFT : 0;
    dim(dst, 23, d - h + 63, 104, d + h + 64);
    vemo_rect(dst, 24, d - h + 64, 103, d + h + 63, 7);
    for (int i = 0; i < n; i++) {
        int y = d - h + 69 + 8 * i;
        int selected = i == app.paused_menu_selection;
        // The selected label moves one pixel right, next to the pointer sprite at x 25.
        text(dst, paused_menu_item[i].label, selected ? 35 : 34, y + 1, 7);
        if (selected)
            gui_sprite(dst, ZORBEL_GUI_MENU_POINTER, 25, y, POINTER_SIZE, POINTER_SIZE);
        if (paused_menu_item[i].action == ZORBEL_ROW_FAVOURITE)
            favourite_mark(dst, y);
    }
    if (prompt)
        draw_update_prompt(dst);
}

void draw_controls_button(vemo_bitmap *dst, int x, int y, int glyph, int pressed)
{
    gui_sprite(dst, pressed ? ZORBEL_GUI_BUTTON_PRESSED : ZORBEL_GUI_BUTTON_UP, x, y, POINTER_SIZE,
               POINTER_SIZE);
    char s[2] = {(char)glyph, 0};
    // The glyph drops one row when pressed, matching the pressed button picture.
    text(dst, s, x, y + (pressed ? 1 : 0), 7);
}

void draw_paused_controls_menu(vemo_bitmap *dst)
{
    static const int glyphs[6] = {139, 145, 148, 131, 142, 151};
    vemo_bitmap *pic = gui_picture(ZORBEL_GUI_CONTROLS);
    if (!pic)
        return;
    int w = pic->w, h = pic->h;
    dim(dst, 63 - w / 2, 63 - h / 2, 64 + w / 2, 64 + h / 2);
    vemo_rect(dst, 64 - w / 2, 64 - h / 2, 63 + w / 2, 63 + h / 2, 7);
    int x0 = 64 - w / 2, y0 = 64 - h / 2;
    vemo_draw_sprite(pic, dst, 0, 0, x0, y0, w, h);
    for (int p = 0; p < 2; p++) {
        for (int b = 0; b < 6; b++) {
            // Buttons 0-3 form the upper row and 4-5 the lower row, which starts again at x0 + 18.
            // Each player's block sits 27 rows below the previous one; e.g. player 1's button 5 is
            // at (x0 + 26, y0 + 52).
            int x = b < 4 ? x0 + 18 + 8 * b : x0 + 18 + 8 * (b - 4);
            int y = y0 + (b < 4 ? 14 : 25) + 27 * p;
            // A button shows as pressed from the keyboard, or from a controller value above
            // CONTROLLER_HELD (128).
            int pressed = player_key(b, p) || player_button(b, p) > CONTROLLER_HELD;
            draw_controls_button(dst, x, y, glyphs[b], pressed);
        }
    }
    char line[40];
    snprintf(line, sizeof line, "%d joysticks detected", vemo_count_joysticks());
    text(dst, line, x0 + 5, y0 + 80, 13);
}

// ---- the runtime's entries

void open_pause_menu_from_cart()
{
    // Opens the main page directly, without the pause-button checks and the escape and button
    // blocking that update_paused_menu applies.
    open_page(ZORBEL_MENU_MAIN);
}
