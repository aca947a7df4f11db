/*
 * Draws console text on the machine's draw target like a terminal: lines are 6 pixels tall, and
 * the target scrolls up once the cursor reaches the bottom. Each line also goes to an optional
 * listener and, in a headless run, to standard output. suspend_program stops the machine and
 * resets the camera, clip, display page and chosen cart registers, saving the camera in
 * zorbel_run_state; continue_program restores only the camera and the clip. The file also keeps
 * the map's shared rows and the sprite sheet's lower half in step, and moves whole sprites,
 * renumbering their flags and map tiles.
 */
#include "zorbel_console.h"

#include <cstdio>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_input.h"
#include "vemo_main.h"
#include "vemo_state.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_app_refs.h"
#include "zorbel_buttons.h"
#include "zorbel_draw.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_program.h"
#include "zorbel_run.h"

// Each console row is estimated at 32 characters and is 6 pixels tall.
#define CONSOLE_LINE_CHARS  32
#define CONSOLE_LINE_HEIGHT 6

void (*zorbel_console_listener)(const char *text, int colour) = nullptr;

// The line feed of print and of the console alike. The scroll copies rows
// onto the target: its clip limits what is written, never what is read, so
// rows below a cart's clip still move up into it.
void cursor_cr()
{
    zorbel_machine *m = pstate;
    draw_state *d = &m->draw_state;
    vemo_bitmap *target = m->draw_target;
    // The cursor moves down while the next line's top stays at or above 122. From cursor_y 116 it
    // moves to 122; from 120 the screen scrolls and cursor_y stays put. Without a target there is
    // nothing to scroll, so the cursor just keeps going down.
    if (d->cursor_y + CONSOLE_LINE_HEIGHT <= 122 || !target) {
        d->cursor_y += CONSOLE_LINE_HEIGHT;
        return;
    }
    // Rows are copied one at a time from top to bottom. Each source row lies below its
    // destination, so it is read before a later copy overwrites it.
    for (int y = 0; y < ZORBEL_SCREEN_HEIGHT - CONSOLE_LINE_HEIGHT; y++)
        vemo_blit(target, target, 0, y + CONSOLE_LINE_HEIGHT, 0, y, ZORBEL_SCREEN_WIDTH, 1);
    // The freed bottom rows are cleared to colour 0, and the scroll is charged 0x10000 of CPU.
    vemo_rectfill(target, 0, ZORBEL_SCREEN_HEIGHT - CONSOLE_LINE_HEIGHT, ZORBEL_SCREEN_WIDTH - 1,
                  ZORBEL_SCREEN_HEIGHT - 1, 0);
    spend_cpu(0x10000);
}

void zorbel_print_headless(const char *text)
{
    // A text written for the screen's console may end its own line: it gets
    // no second line end, and no empty line follows it.
    size_t n = strlen(text);
    fputs(text, stdout);
    if (n == 0 || text[n - 1] != '\n')
        fputc('\n', stdout);
    fflush(stdout);
}

void zorbel_print_col(const char *text, int colour)
{
    zorbel_machine *m = pstate;
    // A null text prints as an empty line.
    if (!text)
        text = "";
    // The listener sees every line, including those that then go only to standard output.
    if (zorbel_console_listener)
        zorbel_console_listener(text, colour);
    // A headless run has no screen to read: while the cart runs, once
    // stopped, and all through an export run, the console is standard
    // output. The running cart's screen still gets the line.
    if (m->quit_when_stopped) {
        // An export name makes the run count as stopped whatever the mode. Stopped: the line goes
        // only to stdout. Running: it goes to stdout and the screen. Any other mode: the screen
        // only.
        bool stopped = m->mode == ZORBEL_MODE_STOPPED || zorbel_app_ref.export_name[0];
        if (stopped || m->mode == ZORBEL_MODE_RUNNING)
            zorbel_print_headless(text);
        if (stopped)
            return;
    }
    draw_state *d = &m->draw_state;
    int length = (int)strlen(text);
    // This is the number of rows the text takes at 32 characters each, with at least one for empty
    // text, so 40 characters take 2.
    int lines = length ? (length + CONSOLE_LINE_CHARS - 1) / CONSOLE_LINE_CHARS : 1;
    // The extra rows are reserved first so that any scroll happens before drawing. Trace for 40
    // characters from cursor_y 0: the loop moves to 6 and the next line returns to 0. Rows 0-11
    // are cleared and drawn, then y goes to 6 and cursor_cr leaves it at 12. From 120 the loop
    // scrolls, the text lands at 114, and the closing cursor_cr scrolls again.
    for (int i = 1; i < lines; i++)
        cursor_cr();
    d->cursor_y -= CONSOLE_LINE_HEIGHT * (lines - 1);
    vemo_bitmap *target = m->draw_target;
    if (target) {
        // The whole block is cleared to colour 0 so old text cannot show through. Without a font
        // pod the rows are still cleared, but no text is drawn.
        vemo_rectfill(target, 0, d->cursor_y, ZORBEL_SCREEN_WIDTH - 1,
                      d->cursor_y + CONSOLE_LINE_HEIGHT * lines - 1, 0);
        if (m->font_pod)
            zorbel_draw_text_ex(target, text, (size_t)length, m->font_pod, d->cursor_x, d->cursor_y,
                                17, colour);
    }
    d->cursor_y += CONSOLE_LINE_HEIGHT * (lines - 1);
    cursor_cr();
}

void zorbel_print(const char *text)
{
    zorbel_print_col(text, ZORBEL_PRINT_TEXT);
}

void zorbel_print_2_col(const char *format, int a, int b, int colour)
{
    // This is one shared static buffer, and formatted text is cut to 4095 characters.
    static char scratch[4096];
    snprintf(scratch, sizeof scratch, format, a, b);
    zorbel_print_col(scratch, colour);
}

void zorbel_print_2(const char *format, int a, int b)
{
    zorbel_print_2_col(format, a, b, ZORBEL_PRINT_TEXT);
}

void suspend_program()
{
    zorbel_machine *m = pstate;
    draw_state *d = &m->draw_state;
    // L0 is kept in L0_cart even when reset_glitch_frames then puts the suspend off. In either
    // branch, pending glitch frames leave everything else untouched.
    if (m->cart_runs) {
        L0_cart = L0;
        if (m->reset_glitch_frames > 0)
            return;
        vemo_set_sound_hold(1);
        m->draw_slice_flag = 0;
        // Cart data is saved before the registers below are reset. Each reset is skipped when its
        // bit is set in the keep register.
        zorbel_hook.cart.save_cart_data();
        int keep = zorbel_peek(m, m->live_cart, ZORBEL_REG_KEEP);
        // This resets the display palette to identity, so entry c shows colour c.
        if (!(keep & ZORBEL_KEEP_DISPLAY_PALETTE))
            for (int c = 0; c < 16; c++)
                zorbel_poke(m, m->live_cart, ZORBEL_REG_DISPLAY_PALETTE + c, c);
        if (!(keep & ZORBEL_KEEP_SCREEN_MODE))
            zorbel_poke(m, m->live_cart, ZORBEL_REG_SCREEN_MODE, 0);
        if (!(keep & ZORBEL_KEEP_SOUND))
            for (int i = 0; i < ZORBEL_REG_SOUND_SIZE; i++)
                zorbel_poke(m, m->live_cart, ZORBEL_REG_SOUND + i, 0);
        // The masks go back to all four bits in the draw state and to 255 in the register, so
        // console text is drawn unmasked.
        if (!(keep & ZORBEL_KEEP_MASKS)) {
            d->write_mask = 15;
            d->read_mask = 15;
            zorbel_poke(m, m->live_cart, ZORBEL_REG_MASKS, 255);
        }
        zorbel_hook.browser.reset_browser_animation();
    } else if (m->reset_glitch_frames > 0) {
        return;
    }
    // The camera is stored before it is zeroed below; continue_program restores it from
    // zorbel_run_state.
    zorbel_run_state.cam_x0 = d->camera_x;
    zorbel_run_state.cam_y0 = d->camera_y;
    m->mode = ZORBEL_MODE_STOPPED;
    m->holdframe = 0;
    // Any button quits a stopped machine: one held as it stops (the press
    // that made the cart fail) must not end the program before its error is
    // read, so quitting takes a fresh press, as running and resuming do.
    block_buttons();
    memset(m->buttons_pressed, 0, sizeof m->buttons_pressed);
    d->camera_x = d->camera_y = 0;
    // Only the target's clip is reset. The clip held in draw_state is kept, and continue_program
    // reapplies it.
    if (m->draw_target)
        vemo_reset_clip(m->draw_target);
    set_draw_display(0);
    d->cursor_x = 0;
    // cursor_y is held to 0..120 so the next console line lands on screen; from 120, cursor_cr
    // scrolls.
    if (d->cursor_y < 0)
        d->cursor_y = 0;
    if (d->cursor_y > 120)
        d->cursor_y = 120;
    if (m->cart_runs)
        vemokey_buffer_pos = 0;
    // A run that quits when stopped sets vemo_quit only after the stopped state above is in place.
    if (m->quit_when_stopped)
        vemo_quit = 1;
    zorbel_hook.browser.clear_download_state();
}

// Sets the mode to running and undoes only the camera and clip parts of suspend_program. The
// palette, masks, display page and sound registers reset there stay as they are.
void continue_program()
{
    zorbel_machine *m = pstate;
    m->mode = ZORBEL_MODE_RUNNING;
    m->draw_state.camera_x = zorbel_run_state.cam_x0;
    m->draw_state.camera_y = zorbel_run_state.cam_y0;
    if (m->draw_target)
        vemo_set_clip(m->draw_target, m->draw_state.clip_x0, m->draw_state.clip_y0,
                      m->draw_state.clip_x1, m->draw_state.clip_y1);
}

const char *get_lid_from_filename(const char *path)
{
    // A null path is treated as an empty one.
    static char lid[1024];
    zorbel_cart_id_from_path(path ? path : "", lid, sizeof lid);
    return lid;
}

void sync_shared_gfx_to_map(vemo_zorbel_cart *cart)
{
    if (!cart || !cart->gfx || !cart->map)
        return;
    // Map rows 32-63 hold the same bytes as sheet rows 64-127. Map cell (col, row) is sheet row
    // 2*row + col/64, pixels 2*(col%64) and the one after it, with the left pixel as the low
    // nibble. For example, cell (64, 32) comes from sheet pixels (0, 65) and (1, 65).
    for (int row = 32; row < 64; row++)
        for (int col = 0; col < 128; col++) {
            int y = 2 * row + col / 64;
            int x = 2 * (col % 64);
            int low = (int)vemo_getpixel(cart->gfx, x, y) & 15;
            int high = (int)vemo_getpixel(cart->gfx, x + 1, y) & 15;
            vemo_put_pixel(cart->map, col, row, low + 16 * high);
        }
}

void sync_shared_map_to_gfx(vemo_zorbel_cart *cart)
{
    if (!cart || !cart->gfx || !cart->map)
        return;
    for (int row = 32; row < 64; row++)
        for (int col = 0; col < 128; col++) {
            int y = 2 * row + col / 64;
            int x = 2 * (col % 64);
            // This is the inverse of the mapping above: the cell's low nibble goes to the left
            // pixel and its high nibble to the right one.
            int cell = (int)vemo_getpixel(cart->map, col, row);
            vemo_put_pixel(cart->gfx, x, y, cell & 15);
            vemo_put_pixel(cart->gfx, x + 1, y, (cell >> 4) & 15);
        }
}

void line_counter()
{
    fputs("line", stdout);
}

void set_view(int view)
{
    (void)view;
}

void move_keyboard_cursor() {}
void draw_code_tab_preview() {}
void invalidate_capacity_cache() {}

void set_code_tab(int tab)
{
    (void)tab;
}

void calculate_dormant_tokens() {}
void invalidate_ctext_colors() {}

// ---- moving sprites in the sprite editor

#define SHEET_SIZE  128
#define SPRITE_SIZE 8
#define SHEET_ROW   16 // sprites a row of the sheet

static bool map_cell_selected(const vemo_bitmap *selection, int col, int row)
{
    // Cells beyond the selection bitmap count as unselected.
    return selection && col < selection->w && row < selection->h && selection->rows[row][col];
}

static bool any_selected(const vemo_bitmap *selection)
{
    if (!selection)
        return false;
    for (int y = 0; y < selection->h; y++)
        for (int x = 0; x < selection->w; x++)
            if (selection->rows[y][x])
                return true;
    return false;
}

int move_map_sprites(const sheet_area *area, const vemo_bitmap *map_selection)
{
    // Works on the cart in pitem[0] and moves to the sprite chosen in the editor state. Every
    // failed check returns 1 before anything is touched.
    vemo_zorbel_cart *cart = pitem[0].cart;
    int s = pstate->editor_state.sprite;
    if (!cart || !cart->gfx || !cart->map || !area || s < 0 || s >= VEMO_CART_SPRITE_COUNT)
        return 1;
    // Tiles are renumbered by whole sprites, so only whole sprites can move.
    int x = area->x, y = area->y, w = area->w, h = area->h;
    if (w < SPRITE_SIZE || h < SPRITE_SIZE || (x | y | w | h) % SPRITE_SIZE || x < 0 || y < 0 ||
        x + w > SHEET_SIZE || y + h > SHEET_SIZE)
        return 1;
    // This is sprite s's top-left pixel; sprite 18 is at (16, 8). The block must fit there without
    // running past the sheet's right or bottom edge.
    int tx = SPRITE_SIZE * (s % SHEET_ROW), ty = SPRITE_SIZE * (s / SHEET_ROW);
    if (tx + w > SHEET_SIZE || ty + h > SHEET_SIZE)
        return 1;
    // The block goes through a scratch bitmap because source and target may overlap. The source is
    // cleared before the copy back, so overlapping pixels end up with the moved values.
    vemo_bitmap *block = vemo_create_bitmap(w, h, 8);
    if (!block)
        return 1;
    vemo_blit(cart->gfx, block, x, y, 0, 0, w, h);
    for (int j = 0; j < h; j++)
        memset(&cart->gfx->rows[y + j][x], 0, (size_t)w);
    vemo_blit(block, cart->gfx, 0, 0, tx, ty, w, h);
    vemo_destroy_bitmap(block);

    int c0 = x / SPRITE_SIZE, r0 = y / SPRITE_SIZE;
    int cols = w / SPRITE_SIZE, rows = h / SPRITE_SIZE;
    // Area (8, 0, 16, 8) covers sprites 1 and 2; with s 18 the distance is 17, so they become 18
    // and 19. The fit check keeps each sprite in its relative column, so from + distance never
    // wraps to another row.
    int distance = s - (r0 * SHEET_ROW + c0);
    int32_t flags[VEMO_CART_SPRITE_COUNT];
    // Flags are read from the copy, so clearing the source and writing overlapping targets never
    // reads an already moved flag.
    memcpy(flags, cart->sprite_flags, sizeof flags);
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < cols; i++)
            cart->sprite_flags[(r0 + j) * SHEET_ROW + c0 + i] = 0;
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < cols; i++) {
            int from = (r0 + j) * SHEET_ROW + c0 + i;
            cart->sprite_flags[from + distance] = flags[from];
        }
    // Map rows 32-63 are refreshed from the moved sheet first. That way the closing map-to-sheet
    // sync writes the moved pixels back rather than stale bytes.
    sync_shared_gfx_to_map(cart);

    bool selected = any_selected(map_selection);
    // Without a selection, only rows 0-31 (the map's unshared half) are renumbered. With a
    // selection, any selected cell can be renumbered, and renumbered shared rows then change the
    // sheet through the sync below.
    int map_rows = selected ? cart->map->h : 32;
    for (int row = 0; row < map_rows; row++)
        for (int col = 0; col < cart->map->w; col++) {
            if (selected && !map_cell_selected(map_selection, col, row))
                continue;
            int t = cart->map->rows[row][col];
            int tc = t % SHEET_ROW, tr = t / SHEET_ROW;
            // Tile 2 is column 2, row 0, which lies inside that area, so it becomes 19.
            if (tc >= c0 && tc < c0 + cols && tr >= r0 && tr < r0 + rows)
                cart->map->rows[row][col] = (uint8_t)(t + distance);
        }
    sync_shared_map_to_gfx(cart);
    return 0;
}
