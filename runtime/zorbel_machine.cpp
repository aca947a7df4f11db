/*
 * Owns the single machine record behind pstate and the Lua states the runtime runs scripts in. It
 * rebuilds those states, resets the drawing registers to their defaults and sets up the editors'
 * block. It also carries out the action the shell has queued. reset_runtime_state writes its
 * defaults through zorbel_poke, so the memory rules in zorbel_memory also update the machine
 * fields each register mirrors. process_command can call reset_lua_machine on its own, which
 * leaves L0 on the cart state.
 */
#include "zorbel_machine.h"

#include <cstring>

#include "ldo.h"
#include "lua.h"
#include "lzbmath.h"
#include "vemo_bitmap.h"
#include "zorbel_alloc.h"
#include "zorbel_api.h"
#include "zorbel_bulk.h"
#include "zorbel_console.h"
#include "zorbel_errors.h"
#include "zorbel_gpio.h"
#include "zorbel_hooks.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_program.h"
#include "zorbel_runtime_error.h"
#include "zorbel_serial.h"

lua_State *L0_cart = nullptr;
lua_State *L0_command = nullptr;
lua_State *L0 = nullptr;

static zorbel_machine machine_record;
zorbel_machine *pstate = &machine_record;

lua_State *get_current_L0()
{
    return L0;
}

void set_lua_thread(int command)
{
    // A nonzero argument selects the command thread; zero selects the cart state.
    L0 = command ? L0_command : L0_cart;
}

// The command thread stays on the cart state's stack, which anchors it.
static void fill_new_state(lua_State *L, void *ud)
{
    (void)ud;
    L0_command = lua_newthread(L);
    add_c_functions(L);
}

int reset_lua_machine()
{
    if (L0_cart)
        lua_close(L0_cart);
    L0_cart = lua_newstate(zorbel_lua_alloc, nullptr);
    L0 = L0_cart;
    // The command thread belongs to the old state closed above, so it is cleared until
    // fill_new_state makes a new one.
    L0_command = nullptr;
    if (!L0_cart)
        return 1;
    // Runs the set-up under a protected call, so an error raised while making the thread or
    // registering the API is caught here instead of escaping with no handler. On failure all three
    // pointers are nulled.
    if (luaD_rawrunprotected(L0_cart, fill_new_state, nullptr) != LUA_OK) {
        lua_close(L0_cart);
        L0_cart = L0 = L0_command = nullptr;
        return 1;
    }
    return 0;
}

void reset_runtime_state()
{
    zorbel_machine *m = pstate;
    draw_state *d = &m->draw_state;
    // These values are saved because the zeroing below clears them. cursor_x is set to 0 again
    // further down, so only cursor_y keeps its old value.
    int32_t cursor_x = d->cursor_x, cursor_y = d->cursor_y;
    uint32_t seed_high = get_rand_seed(0), seed_low = get_rand_seed(1);
    int kept = zorbel_peek(m, m->live_cart, ZORBEL_REG_KEPT);

    // through the byte rules, so every register's write effect sees the 0
    zorbel_memset(m, m->live_cart, ZORBEL_MEM_DRAW_STATE, 0, ZORBEL_DRAW_STATE_SIZE);

    d->cursor_x = cursor_x;
    d->cursor_y = cursor_y;
    set_rand_seed(0, seed_high);
    set_rand_seed(1, seed_low);
    zorbel_poke(m, m->live_cart, ZORBEL_REG_KEPT, kept);

    // The mask rule splits 255 into write_mask 255 & 15 = 15 and read_mask 255 >> 4 = 15.
    zorbel_poke(m, m->live_cart, ZORBEL_REG_MASKS, 255);
    zorbel_poke(m, m->live_cart, ZORBEL_REG_PEN_COLOUR, ZORBEL_PRINT_TEXT);
    for (int c = 0; c < 16; c++) {
        zorbel_poke(m, m->live_cart, ZORBEL_REG_DRAW_PALETTE + c, c == 0 ? 16 : c);
        zorbel_poke(m, m->live_cart, ZORBEL_REG_DISPLAY_PALETTE + c, c);
    }
    d->cursor_x = 0;
    d->camera_x = d->camera_y = 0;
    d->line_x = d->line_y = d->line_state = 0;
    d->draw_mode = 0;
    d->fill_pattern = 0;
    d->clip_x0 = d->clip_y0 = 0;
    d->clip_x1 = ZORBEL_SCREEN_WIDTH;
    d->clip_y1 = ZORBEL_SCREEN_HEIGHT;
    // The clip fields above were set directly, which bypasses the clip register's rule, so the
    // draw target's clip is set here by hand.
    vemo_set_clip(m->draw_target, 0, 0, ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT);

    gpio_open();
    serial_init_runtime();
    m->devkit_key_count = 0;
    m->slice_count = 0;
    m->time_ticks = 0;
    m->assert_message[0] = 0;
    m->holdframe_used = 0;
    m->frame_rate_level = 0;
    m->last_rate_drop_ms = 0;
    if (!m->ui_mode)
        zorbel_hook.browser.clear_download_state();
}

void process_command()
{
    zorbel_machine *m = pstate;
    if (!m->pending_action)
        return;
    // Clearing this count lets writes to 0x4300-0x5eff through again; zorbel_poke and
    // zorbel_write_block drop them while it is positive.
    m->reset_glitch_frames = 0;
    if (m->pending_action == ZORBEL_PENDING_RUN)
        run_cart();
    if (m->pending_action == ZORBEL_PENDING_STOP)
        suspend_program();
    if (m->pending_action == ZORBEL_PENDING_REBOOT)
        zorbel_hook.player.reboot_machine();
    // After a runtime error the program is suspended and the script state rebuilt, then a blank
    // line and the error text are printed.
    if (m->pending_action == ZORBEL_PENDING_RUNTIME_ERROR) {
        suspend_program();
        reset_lua_machine();
        zorbel_report_line("", ZORBEL_PRINT_TEXT);
        zorbel_report_line(zorbel_error_string, ZORBEL_PRINT_TEXT);
    }
    if (m->pending_action == ZORBEL_PENDING_REBOOT_2)
        zorbel_hook.player.reboot_machine();
    if (m->pending_action == ZORBEL_PENDING_NEW_SCRIPT_STATE)
        reset_lua_machine();
    // This is cleared only after every step has run, so an action that a step queues with a lower
    // number than its own is dropped.
    m->pending_action = ZORBEL_PENDING_NONE;
}

#define EDITOR_FIRST_SPRITE 1 // sprite 0 is the empty tile
#define EDITOR_PEN_COLOUR   8
#define EDITOR_BRUSH        1
#define EDITOR_OCTAVE       2

void init_editor_state()
{
    editor_state *e = &pstate->editor_state;
    // The block is zeroed first, so every field without a default below starts at 0.
    memset(e, 0, sizeof *e);
    e->sprite = EDITOR_FIRST_SPRITE;
    e->pen_colour = EDITOR_PEN_COLOUR;
    e->brush = EDITOR_BRUSH;
    e->octave = EDITOR_OCTAVE;
    invalidate_capacity_cache();
    invalidate_ctext_colors();
}
