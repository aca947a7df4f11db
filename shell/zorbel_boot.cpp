/*
 * Runs the player's start-up. boot_init resets the machine and sets the frame count to the boot's
 * first frame; move_boot then reads that count on each call to draw the noise animation, the logo
 * and the text, and at set frames acts on the boot. The text step at frame 36 loads the
 * command-line cart or starts the boot text program, and sets the app flags that frames 56, 66 and
 * 86 act on. A separate frame mounts the carts held in the data pod. The boot text program in prog
 * plays one step at a time through update_bios_program, and zorbel_load_command_line_cart loads
 * the -x cart with no boot screen.
 */
#include "zorbel_boot.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "lzbmath.h"
#include "vemo_bitmap.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_main.h"
#include "vemo_math.h"
#include "vemo_mixer.h"
#include "vemo_path.h"
#include "vemo_pod.h"
#include "vemo_sfx_play.h"
#include "vemo_state.h"
#include "vemo_stream.h"
#include "vemo_text.h"
#include "vemo_zorbel_cart.h"
#include "vemo_zorbel_song.h"
#include "zorbel_app.h"
#include "zorbel_bundle.h"
#include "zorbel_buttons.h"
#include "zorbel_cart_image.h"
#include "zorbel_console.h"
#include "zorbel_cstore.h"
#include "zorbel_keys.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_program.h"
#include "zorbel_screen.h"
#include "zorbel_shell_hooks.h"
#include "zorbel_working_cart.h"

// The version given to the head cart before prepare_loaded_cart reads it.
#define HEAD_CART_VERSION 27
// Cursor advance for a glyph below 128; WIDE_CHAR_W is used for codes 128 and up.
#define CHAR_W            4
#define WIDE_CHAR_W       8
// How far a newline in the boot program moves the cursor down.
#define LINE_H            6
// The sound effect slot that the boot program's notes are poked into and played from.
#define BIOS_SFX          1

// The boot text program. run_bios_program writes it, and update_bios_program reads it and counts
// its delay digits down in place, so a second run needs the program written again.
char prog[ZORBEL_BIOS_PROGRAM_SIZE];

static const char version_line[] = "zorbel player 0.1";
static const char notice_line[] = "made by the zorbel developers";

static void pen(int colour)
{
    pstate->draw_state.pen_colour = colour;
}

// The boot's lines take the pen colour the sequence sets before each of them
// (the notice stands out); the console's plain print would always use the
// plain text colour.
static void boot_print(const char *text)
{
    zorbel_print_col(text, pstate->draw_state.pen_colour);
}

static void print_with(const char *format, const char *text)
{
    char line[ZORBEL_APP_PATH_SIZE + 64];
    snprintf(line, sizeof line, format, text);
    boot_print(line);
}

// Resets the machine and restarts the boot animation from its first frame. move_splash calls it
// again on a key or button.
void boot_init()
{
    zorbel_machine *m = pstate;
    m->frame_count = ZORBEL_BOOT_FIRST_FRAME;
    m->mode = ZORBEL_MODE_BOOT;
    app.bios_running = 0;

    reset_lua_machine();
    reset_runtime_state();
    boot_print("");
    pen(ZORBEL_PRINT_DETAIL);

    if (m->draw_target)
        vemo_clear_bitmap(m->draw_target);
    if (m->composed_screen)
        vemo_clear_bitmap(m->composed_screen);
    // Crosses two colour-7 lines over the pixels from (2,2) to (5,5) of the first item's cart
    // graphics.
    if (pitem[0].cart && pitem[0].cart->gfx) {
        vemo_line(pitem[0].cart->gfx, 2, 2, 5, 5, 7);
        vemo_line(pitem[0].cart->gfx, 5, 2, 2, 5, 7);
    }

    // Adds the framework timer to the wall clock, so the seed does not rest on the second alone.
    zorbel_srand((uint32_t)time(nullptr) + (uint32_t)vemo_get_time());
    vemo_stop_all_sounds();
    vemo_stop_zorbel_song(nullptr);

    app.extpal_glitch_end = 0;
    zorbel_command_history_count = 0;
    vemo_set_sound_hold(0);
    vemokey_buffer_pos = 0;
}

// ---- the animation

static void noise_frame(vemo_bitmap *t, int frame)
{
    // Draws the noise only on frames -3, 0, 3, 5 and 8; every other frame draws nothing here.
    switch (frame) {
    case -3:
        for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y++)
            for (int x = 2; x < ZORBEL_SCREEN_WIDTH; x += 8)
                vemo_putpixel(t, x, y, (y >> 5) + vemo_random(4));
        break;
    case 0:
        // Every fourth pixel of every second row gets a colour from the diagonal band it lies in.
        // At x=8, y=0 the colour is ((8>>3)&7)+6 = 7, and the result always lies in 6..13.
        for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y += 2)
            for (int x = 0; x < ZORBEL_SCREEN_WIDTH; x += 4)
                vemo_putpixel(t, x, y, (((x + y) >> 3) & 7) + 6);
        break;
    case 3:
        for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y += 3)
            for (int x = 2; x < ZORBEL_SCREEN_WIDTH; x += 4)
                vemo_putpixel(t, x, y, vemo_random(4) + 10);
        break;
    case 5:
        // Each odd column copies its right neighbour, so column 1 takes column 2's pixel, which
        // doubles the pattern sideways.
        for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y++)
            for (int x = 1; x < ZORBEL_SCREEN_WIDTH - 1; x += 2)
                vemo_putpixel(t, x, y, (int32_t)vemo_getpixel(t, x + 1, y));
        break;
    case 8:
        // Clears every row that is not a multiple of four to colour 0. Row 0 is left alone because
        // the loop starts at 1.
        for (int y = 1; y < ZORBEL_SCREEN_HEIGHT; y++)
            if (y % 4)
                vemo_hline(t, 0, ZORBEL_SCREEN_WIDTH - 1, y, 0);
        break;
    default:
        break;
    }
}

static void copy_logo()
{
    // Copies the logo from the GUI pod to the draw target at (1,1). The copy is skipped when
    // either is missing.
    auto *logo = (vemo_bitmap *)cpod_get_item(pstate->gui_pod, ZORBEL_GUI_LOGO, VEMO_ITEM_BITMAP);
    if (logo && pstate->draw_target)
        vemo_blit(logo, pstate->draw_target, 0, 0, 1, 1, ZORBEL_LOGO_W, ZORBEL_LOGO_H);
}

// The command-line cart as the boot screen names it: a long path by its
// end, so the words before it stay on the screen.
static const char *cart_name_shown()
{
    // A name of up to 48 bytes is shown whole. A longer one shows "..." and its last 45 bytes, so
    // a 100-byte name shows bytes 55 to 99, and the shown text never exceeds 48 bytes.
    static char shown[64];
    const size_t keep = 45;
    const char *name = app.cart_path_too_long ? app.cart_path_too_long : app.cart_name;
    size_t n = strlen(name);
    if (n <= keep + 3)
        return name;
    snprintf(shown, sizeof shown, "...%s", name + n - keep);
    return shown;
}

// A cart path longer than the player keeps is no path it could open.
static int cart_path_refused(const char *path)
{
    // A null path is one that fit, and it is not refused.
    if (!path)
        return 0;
    // no log line holds such a path: the log names it by its start, marked
    vemo_debugf("could not load %.*s%s: the path is too long\n", vemo_shown_bytes(path, 800), path,
                strlen(path) > 800 ? "..." : "");
    // Standard error gets the whole path; the log line above holds at most about 800 bytes of it.
    fprintf(stderr, "zorbel: could not load %s: the path is too long\n", path);
    return 1;
}

// A path as typed, or relative to the current folder; the folder of a cart
// inside the root path becomes the current folder.
static void load_command_line_cart()
{
    zorbel_machine *m = pstate;
    const char *name = app.cart_name;
    char full[VEMO_PATH_SIZE], resolved[VEMO_PATH_SIZE];
    // "~/..." is under HOME, wherever the player runs from
    bool absolute = name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':') ||
                    (name[0] == '~' && (name[1] == '/' || !name[1]));
    if (absolute)
        snprintf(full, sizeof full, "%s", name);
    // in the current folder, a name that fits may make a path that does not
    if (cart_path_refused(app.cart_path_too_long) ||
        (!absolute && vemo_prefix_with_current_path(name, full) && cart_path_refused(name))) {
        print_with("Could not load %s", cart_name_shown());
        app.run_requested = 0;
        return;
    }
    vemo_resolve_filename(full, resolved);
    vemo_debugf("loading %s\n", resolved);
    // The root path may match anywhere in the resolved path. What follows the match becomes the
    // working folder, with the file name and extension dropped.
    const char *inside = m->root_path[0] ? strstr(resolved, m->root_path) : nullptr;
    if (inside) {
        char folder[VEMO_PATH_SIZE], file[VEMO_PATH_SIZE], extension[VEMO_PATH_SIZE];
        vemo_split_filename(inside + strlen(m->root_path), folder, file, extension);
        snprintf(m->working_folder, sizeof m->working_folder, "%s", folder);
        vemo_debugf("set current path: %s\n", m->working_folder);
    }
    if (load_working_cart(resolved) == 0) {
        app.cart_loaded = 1;
    } else {
        print_with("Could not load %s", cart_name_shown());
        app.run_requested = 0;
    }
}

static void boot_text()
{
    pen(ZORBEL_PRINT_NOTE);
    boot_print(notice_line);
    pen(ZORBEL_PRINT_TEXT);
    boot_print("");
    boot_print("booting cartridge..");

    // With no cart named, a -run or -x request is answered with a line and dropped, so frame 86
    // does not try to run.
    if (app.cart_name[0]) {
        load_command_line_cart();
    } else {
        if (app.run_requested == 1)
            boot_print("no boot cartridge specified");
        app.run_requested = 0;
    }

    char carts[VEMO_PATH_SIZE];
    // Makes the per-user carts folder. If it still is not there afterwards, the player warns that
    // nothing it saves will last.
    vemo_prefix_with_appdata_path("carts/", carts);
    vemo_mkdir(carts);
    if (!vemo_directory_exists(carts)) {
        zorbel_print_col("** warning: no permanent storage", ZORBEL_PRINT_ALERT);
        boot_print("");
    }

    // Browsing outranks a loaded cart. The boot text program runs only when neither applies, and
    // bios_running marks that case.
    if (app.browse_at_boot) {
        boot_print("booting browse..");
    } else if (app.cart_loaded) {
        if (app.run_requested)
            boot_print("booting cartridge..");
        else
            print_with("loading %s", app.cart_name);
        boot_print("");
    } else {
        app.bios_running = 1;
        run_bios_program();
    }
}

void move_boot()
{
    zorbel_machine *m = pstate;
    vemo_bitmap *t = m->draw_target;
    int frame = m->frame_count;
    if (!t)
        return;
    // The noise is drawn first; the steps below for the same frame draw over it.
    noise_frame(t, frame);
    switch (frame) {
    case 11:
        vemo_clear_bitmap(t);
        break;
    case 26:
        vemo_clear_bitmap(t);
        if (zorbel_system_cart)
            vemo_play_sfx(&zorbel_system_cart->sfx[0]);
        boot_print("");
        boot_print("");
        copy_logo();
        pen(ZORBEL_PRINT_TEXT);
        break;
    case 31:
        boot_print(version_line);
        copy_logo();
        break;
    case 36:
        boot_text();
        break;
    case 56:
        // A cart loaded without a run request stops the boot here, and the player waits at the
        // prompt with it loaded.
        if (app.cart_loaded && !app.run_requested)
            m->mode = ZORBEL_MODE_STOPPED;
        break;
    case 66:
        if (app.browse_at_boot) {
            m->mode = ZORBEL_MODE_STOPPED;
            pen(ZORBEL_PRINT_TEXT);
            zorbel_shell_browser_hook.browse_enter();
            m->ui_mode = 2;
        }
        break;
    case ZORBEL_BOOT_HEAD_FRAME:
        boot_embedded_cart();
        break;
    case 86:
        // Only a loaded cart with a run request is started; the run is queued as a pending action,
        // not done here.
        if (app.cart_loaded && app.run_requested)
            m->pending_action = ZORBEL_PENDING_RUN;
        break;
    default:
        break;
    }
}

void move_splash()
{
    zorbel_machine *m = pstate;
    int held = 0;
    // Any of player 0's buttons up to pause, or any key, restarts the boot.
    for (int b = 0; b <= ZORBEL_BUTTON_PAUSE; b++)
        held |= m->buttons[0][b];
    if (vemo_get_any_key_down() || held)
        boot_init();
}

// ---- the head cart

// A slot's cart image: only items of exactly 32 KiB count as carts.
static const vemo_stream *cart_image(int slot)
{
    auto *file = (const vemo_stream *)cpod_get_item(pstate->data_pod, slot, VEMO_ITEM_STREAM);
    // Any other size, or an item with no data, counts as no cart.
    return file && file->data && file->size == ZORBEL_CART_IMAGE ? file : nullptr;
}

static vemo_zorbel_cart *cart_from_image(const vemo_stream *file)
{
    vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
    if (cart)
        load_zorbel_cart_32k(cart, file->data);
    return cart;
}

void boot_embedded_cart()
{
    zorbel_machine *m = pstate;
    clear_embedded_carts();
    // Without a data pod, or with no 32 KiB image in the head slot, the boot says the head cart is
    // missing and stays as it is.
    const vemo_stream *head = m->data_pod ? cart_image(ZORBEL_BUNDLE_HEAD_CART) : nullptr;
    if (!head) {
        boot_print("head cart not found\n");
        return;
    }
    vemo_zorbel_cart *cart = cart_from_image(head);
    if (!cart)
        return;
    cart->version = HEAD_CART_VERSION;
    if (!prepare_loaded_cart(cart, head->name)) {
        boot_print("head cart not found\n");
        return;
    }
    m->cart_from_bundle = 1;
    // The loop starts at the head cart's own slot, so the head cart is mounted along with the
    // carts after it. Slots holding no cart image are passed over.
    for (int slot = ZORBEL_BUNDLE_HEAD_CART; slot < m->data_pod->capacity; slot++) {
        const vemo_stream *file = cart_image(slot);
        if (!file)
            continue;
        vemo_zorbel_cart *t = cart_from_image(file);
        // The row's hash names the cart's patch file for reload and cstore
        // by name; loading the cart hashes its code as the tabs give it
        // back, so the row takes that code too, or the two would name
        // different files for a cart that ends in an empty tab.
        if (t) {
            zorbel_code_through_tabs(t);
            mount_embedded_cart(t, file->name);
        }
        vemo_destroy_zorbel_cart(t);
    }
    // A successful bundle boot stops the animation and queues the head cart to run.
    m->mode = ZORBEL_MODE_STOPPED;
    m->pending_action = ZORBEL_PENDING_RUN;
}

// ---- the boot text program

void run_bios_program()
{
    pen(ZORBEL_PRINT_TEXT);
    app.bios_pos = 0;
    // A program is plain text with codes: Dn waits n calls, Cn sets the pen colour, and S plays
    // notes. Here the text is followed by a wait of nine calls and a newline.
    snprintf(prog, sizeof prog,
             "type help for help"
             "D9\n");
}

// Only digits and lower-case a to f are read; anything else counts as 0.
int boot_read_hex(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

static int sfx_speed(int c)
{
    // Maps a speed digit one higher than its value: '0' gives 1, '9' gives 10, 'a' gives 11 and
    // 'f' gives 16. Anything else gives 1.
    if (c >= '0' && c <= '9')
        return c - '0' + 1;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 11;
    return 1;
}

static void draw_glyph(int c)
{
    zorbel_machine *m = pstate;
    draw_state *d = &m->draw_state;
    char text[2] = {(char)c, 0};
    if (m->draw_target && m->font_pod)
        vemo_draw_text_ex(m->draw_target, text, m->font_pod, d->cursor_x, d->cursor_y,
                          VEMO_TEXT_ONE_COLOUR, d->pen_colour);
    // Glyphs from 128 up are twice as wide as the others.
    d->cursor_x += c >= 128 ? WIDE_CHAR_W : CHAR_W;
}

// Plays n + 1 bytes of notes poked over sound effect 1.
static int play_bios_sound(int at, int n, int speed)
{
    zorbel_machine *m = pstate;
    // The speed is set on the first item's cart, but the notes are poked into and played from the
    // live cart.
    if (pitem[0].cart)
        pitem[0].cart->sfx[BIOS_SFX].speed = sfx_speed(speed);
    int i = 0;
    // Stops early at the end of the program text. "S3a" followed by four bytes pokes those four
    // bytes at speed 11 and returns the position after them.
    for (; i <= n && prog[at + i]; i++)
        zorbel_poke(m, m->live_cart, ZORBEL_MEM_SFX + BIOS_SFX * ZORBEL_SFX_SIZE + i,
                    (uint8_t)prog[at + i]);
    if (m->live_cart)
        vemo_play_sfx(&m->live_cart->sfx[BIOS_SFX]);
    return at + i;
}

static void end_bios_program()
{
    zorbel_machine *m = pstate;
    m->mode = ZORBEL_MODE_STOPPED;
    pen(ZORBEL_PRINT_TEXT);
    // A partly written line is ended, so later console output starts on a line of its own.
    if (m->draw_state.cursor_x > 0)
        cursor_cr();
    m->draw_state.cursor_x = 0;
    if (m->working_folder[0]) {
        char line[ZORBEL_APP_PATH_SIZE + 16];
        snprintf(line, sizeof line, "directory: /%s", m->working_folder);
        zorbel_print_col(line, ZORBEL_PRINT_INFO);
    }
}

void update_bios_program()
{
    zorbel_machine *m = pstate;
    int &pos = app.bios_pos;
    // A finished program leaves the position at -1, and later calls do nothing until
    // run_bios_program sets it again.
    if (pos < 0)
        return;
    while (pos >= 0 && pos < (int)sizeof prog && prog[pos]) {
        int c = (uint8_t)prog[pos];
        int next = pos + 1 < (int)sizeof prog ? (uint8_t)prog[pos + 1] : 0;
        // "D9" becomes "D8" and the call returns, so the wait lasts one call per step of the
        // digit. "D0" is passed over at once.
        if (c == 'D' && next >= '0' && next <= '9') {
            if (next > '0') {
                prog[pos + 1]--;
                return;
            }
            pos += 2;
        } else if (c == 'C' && next >= '0' && next <= '9') {
            pen(next - '0');
            pos += 2;
        } else if (c == 'S' && next) {
            int n = boot_read_hex(next);
            int speed = pos + 2 < (int)sizeof prog ? (uint8_t)prog[pos + 2] : 0;
            pos = speed ? play_bios_sound(pos + 3, n, speed) : pos + 2;
        } else if (c == '\n') {
            m->draw_state.cursor_x = 0;
            m->draw_state.cursor_y += LINE_H;
            pos++;
        } else {
            // Upper-case letters not read as codes, and bytes outside 32 to 153, are passed over
            // without drawing.
            if (c >= 32 && c <= 153 && !(c >= 'A' && c <= 'Z'))
                draw_glyph(c);
            pos++;
        }
        // Shows each step on the screen at once, rather than waiting for the frame's end.
        blit_zorbel_back_page_to_zorbel_screen(0);
    }
    end_bios_program();
    pos = -1;
}

// ---- -x

int zorbel_load_command_line_cart()
{
    // Loads the -x cart: the name is resolved as given, without the current-folder prefix the boot
    // uses. It returns 1 when the path came in too long or loading fails, and 0 when the cart is
    // loaded.
    if (cart_path_refused(app.cart_path_too_long))
        return 1;
    char resolved[VEMO_PATH_SIZE];
    vemo_resolve_filename(app.cart_name, resolved);
    if (load_working_cart(resolved) != 0)
        return 1;
    app.cart_loaded = 1;
    return 0;
}
