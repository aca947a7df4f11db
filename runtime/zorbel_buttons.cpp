/*
 * Turns keyboard keys, game controllers and injected masks into pstate's per-player button state
 * once a frame. read_buttons samples every source into buttons, clears a block once its button is
 * released and starts a repeat countdown on each new press. update_buttons derives buttons_pressed
 * from buttons, buttons_previous and buttons_repeat, then steps the countdowns. It samples before
 * that step while a cart program runs with the menu closed, and after it otherwise. btn and btnp
 * read the held and pressed arrays.
 */
#include "zorbel_buttons.h"

#include <cstdint>

#include "lua.h"
#include "vemo_controller.h"
#include "vemo_input.h"
#include "vemo_math.h"
#include "vemo_scancodes.h"
#include "vemo_state.h"
#include "zb_args.h"
#include "zorbel_app_refs.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_run.h"

#define MAX_DEFAULT_KEYS 5

// Zero-terminated default keys of players 0 and 1; M and ESCAPE have
// conditions of their own (see keyboard_button).
static const int default_keys[2][7][MAX_DEFAULT_KEYS + 1] = {
    {
        {VEMO_SCANCODE_LEFT, VEMO_SCANCODE_KP_4},
        {VEMO_SCANCODE_RIGHT, VEMO_SCANCODE_KP_6},
        {VEMO_SCANCODE_UP, VEMO_SCANCODE_KP_8},
        {VEMO_SCANCODE_DOWN, VEMO_SCANCODE_KP_5},
        {VEMO_SCANCODE_Z, VEMO_SCANCODE_C, VEMO_SCANCODE_N, VEMO_SCANCODE_KP_1,
         VEMO_SCANCODE_INSERT},
        {VEMO_SCANCODE_X, VEMO_SCANCODE_V, VEMO_SCANCODE_M, VEMO_SCANCODE_KP_2,
         VEMO_SCANCODE_DELETE},
        {VEMO_SCANCODE_P, VEMO_SCANCODE_RETURN, VEMO_SCANCODE_ESCAPE},
    },
    {
        {VEMO_SCANCODE_S},
        {VEMO_SCANCODE_F},
        {VEMO_SCANCODE_E},
        {VEMO_SCANCODE_D},
        {VEMO_SCANCODE_LSHIFT, VEMO_SCANCODE_TAB, VEMO_SCANCODE_W},
        {VEMO_SCANCODE_A, VEMO_SCANCODE_Q},
        {},
    },
};

// The repeat-delay register set to this value freezes every repeat countdown in update_buttons.
#define REPEAT_OFF    255
// Defaults in 30ths of a second, used while the pause menu is open or when the register reads 0.
#define MENU_DELAY    15
#define MENU_INTERVAL 4

// Controller readings above this count as held.
#define CONTROLLER_THRESHOLD 128
// Compared with x*(x/2) + y*(y/2): with y = 0, x = 16384 gives 134217728, still inside, while x =
// 16385 gives 134225920 and reads as analog.
#define DEAD_ZONE            0x8000001

static int menu_open()
{
    return *zorbel_app_ref.paused_menu_state != ZORBEL_MENU_CLOSED;
}

static int cart_program_runs()
{
    return pstate->mode == ZORBEL_MODE_RUNNING && pstate->cart_runs;
}

static int memory_byte(int address)
{
    return zorbel_peek(pstate, pstate->live_cart, address);
}

static int key_down(int scancode)
{
    return vemo_get_key_state(scancode) != 0;
}

// The index into button_keys of a player's button, or -1 when it has none.
static int binding_slot(int button, int player)
{
    // Player 0 takes slots 0 to 5 and player 1 takes slots 6 to 11 (player 1 button 5 is 6+5 =
    // 11); slot 12 is player 0's pause.
    if (player == 0 && button == ZORBEL_BUTTON_PAUSE)
        return 12;
    if (player > 1 || button > ZORBEL_BUTTON_X)
        return -1;
    return player * 6 + button;
}

static int keyboard_button(int button, int player)
{
    if (player < 0 || player > 1 || button < 0 || button > ZORBEL_BUTTON_PAUSE)
        return 0;
    int slot = binding_slot(button, player);
    // A non-zero binding replaces every default key of that button.
    if (slot >= 0 && zorbel_app_ref.button_keys[slot])
        return key_down(zorbel_app_ref.button_keys[slot]);
    for (const int *k = default_keys[player][button]; *k; k++) {
        // While either Ctrl key is held, M does not count.
        if (*k == VEMO_SCANCODE_M &&
            (key_down(VEMO_SCANCODE_LCTRL) || key_down(VEMO_SCANCODE_RCTRL)))
            continue;
        // ESCAPE serves as pause only while the cart's program runs and the menu is closed.
        if (*k == VEMO_SCANCODE_ESCAPE && (!cart_program_runs() || menu_open()))
            continue;
        if (key_down(*k))
            return 1;
    }
    return 0;
}

static int mask_bit(int button, int player)
{
    int32_t mask = pstate->button_masks[player];
    // A mask of -1 injects nothing; otherwise the mask's bit number button is read.
    return mask != -1 && ((uint32_t)mask >> button & 1);
}

int player_key(int button, int player)
{
    if (player < 0 || player >= ZORBEL_PLAYERS || button < 0 || button >= ZORBEL_BUTTONS)
        return 0;
    return keyboard_button(button, player) || mask_bit(button, player);
}

static int clamp_byte(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

int player_button(int button, int player)
{
    if (player < 0 || player >= ZORBEL_PLAYERS || button < 0)
        return 0;
    int x, y, bits;
    // Any joystick_index is a setting (a switch, config.txt): taken in 64
    // bits, so none overflows; an index no int holds is no joystick.
    int64_t index = (int64_t)player - *zorbel_app_ref.joystick_index;
    vemo_get_joystick(index < 0 || index > INT32_MAX ? -1 : (int)index, &x, &y, &bits);
    switch (button) {
    case 4:
        // Buttons 4 to 6 come only from the controller's button bits and are all or nothing.
        return bits & (0x1 | 0x8) ? 255 : 0;
    case 5:
        return bits & (0x2 | 0x4) ? 255 : 0;
    case 6:
        return bits & 0x40 ? 255 : 0;
    }
    if (button > 3)
        return 0;
    // Within the dead zone the digital pad bits decide the directions.
    if (x * (x / 2) + y * (y / 2) < DEAD_ZONE) {
        static const int pad_bits[4] = {0x2000, 0x4000, 0x800, 0x1000};
        return bits & pad_bits[button] ? 255 : 0;
    }
    // Outside it the axis is divided by 128 and clamped: x = 32767 gives right 255 and left 0, and
    // x = -20000 gives left 156.
    switch (button) {
    case 0:
        return clamp_byte(-x / 128);
    case 1:
        return clamp_byte(x / 128);
    case 2:
        return clamp_byte(-y / 128);
    default:
        return clamp_byte(y / 128);
    }
}

int get_repeat_delay()
{
    if (menu_open())
        return MENU_DELAY;
    int d = memory_byte(ZORBEL_REG_BUTTON_REPEAT);
    // A register of 0 falls back to the default.
    return d ? d : MENU_DELAY;
}

int get_repeat_delay_2()
{
    if (menu_open())
        return MENU_INTERVAL;
    int i = memory_byte(ZORBEL_REG_BUTTON_INTERVAL);
    return i ? i : MENU_INTERVAL;
}

int get_btnp_update_fps()
{
    int f = pstate->target_fps;
    if (vemo_state.paused || menu_open() || f <= 0)
        return 30;
    return f;
}

// The countdown a new press starts with, and the one a finished countdown
// is reloaded with.
static int new_press_countdown()
{
    if (menu_open())
        return 16;
    // Delay 15 at 60 fps gives 15*60/30+1 = 31; at 30 fps it gives 16, the same as the menu's.
    return get_repeat_delay() * get_btnp_update_fps() / 30 + 1;
}

static int repeat_countdown()
{
    if (menu_open())
        return 4;
    // Interval 4 at 60 fps gives 8 frames between repeats.
    return get_repeat_delay_2() * get_btnp_update_fps() / 30;
}

void read_buttons()
{
    zorbel_machine *m = pstate;
    for (auto &player : m->buttons)
        for (int32_t &b : player)
            b = 0;
    // The glitch test fills each player's first six buttons with random 0 or 1 and returns before
    // the mouse wheel is taken over.
    if (*zorbel_app_ref.glitch_test) {
        for (auto &player : m->buttons)
            for (int b = 0; b < 6; b++)
                player[b] = vemo_random(2);
        return;
    }
    int fresh = new_press_countdown();
    for (int p = 0; p < ZORBEL_PLAYERS; p++) {
        for (int b = 0; b < ZORBEL_BUTTONS; b++) {
            int pressed = keyboard_button(b, p) || mask_bit(b, p) ||
                          player_button(b, p) > CONTROLLER_THRESHOLD;
            // A release ends a block; a held button that is blocked stays off.
            if (!pressed) {
                m->buttons_blocked[p][b] = 0;
            } else if (!m->buttons_blocked[p][b]) {
                m->buttons[p][b] = 1;
                // Only a press that was not held last frame restarts the countdown, so holding a
                // button keeps the countdown running.
                if (!m->buttons_previous[p][b])
                    m->buttons_repeat[p][b] = fresh;
            }
        }
    }
    // The wheel is moved into the machine and zeroed, so each movement is reported once.
    m->mouse_wheel_x = vemo_state.wheel_x;
    m->mouse_wheel_y = vemo_state.wheel_y;
    vemo_state.wheel_x = 0;
    vemo_state.wheel_y = 0;
}

void update_buttons()
{
    zorbel_machine *m = pstate;
    int sampled = 0;
    // While the cart runs with the menu closed, this frame's sample feeds the pressed flags;
    // otherwise they come from the previous sample and a new sample is taken at the end.
    if (cart_program_runs() && !menu_open()) {
        read_buttons();
        sampled = 1;
    }
    for (int p = 0; p < ZORBEL_PLAYERS; p++) {
        for (int b = 0; b < ZORBEL_BUTTONS; b++) {
            // Pressed means held and unblocked, and either new this frame or with its countdown at
            // 1.
            m->buttons_pressed[p][b] =
                m->buttons[p][b] && (!m->buttons_previous[p][b] || m->buttons_repeat[p][b] == 1) &&
                !m->buttons_blocked[p][b];
            m->buttons_previous[p][b] = m->buttons[p][b];
        }
    }
    // At 30 fps with delay 15 and interval 4, a new press sets the countdown to 16 and its first
    // frame steps it to 15. It reaches 1 fifteen frames later, is pressed there and is reloaded to
    // 4, and from then on the button is pressed every fourth frame.
    if (memory_byte(ZORBEL_REG_BUTTON_REPEAT) != REPEAT_OFF) {
        int reload = repeat_countdown();
        for (auto &player : m->buttons_repeat)
            for (int32_t &r : player)
                if (r > 0 && --r == 0)
                    r = reload;
    }
    // Sampling after buttons_previous was copied lets button_pressed compare the new sample with
    // the last one.
    if (!sampled)
        read_buttons();
}

void block_buttons()
{
    zorbel_machine *m = pstate;
    int fresh = new_press_countdown();
    for (int p = 0; p < ZORBEL_PLAYERS; p++) {
        for (int b = 0; b < ZORBEL_BUTTONS; b++) {
            m->buttons_blocked[p][b] = 1;
            m->buttons[p][b] = 0;
            m->buttons_repeat[p][b] = fresh;
        }
    }
}

int button_pressed(int button, int player)
{
    if (button < 0 || button >= ZORBEL_BUTTONS || player < 0 || player >= ZORBEL_PLAYERS)
        return 0;
    const zorbel_machine *m = pstate;
    // A button held in the last step counts only when its countdown is at 1; a newly held one
    // counts at once.
    if (m->buttons_previous[player][button])
        return m->buttons_repeat[player][button] == 1 && m->buttons[player][button];
    return m->buttons[player][button] != 0;
}

int button_pressed_nok(int button, int player)
{
    // Button 7 never counts here, and neither does a button that the controller reports as 0.
    if (button == ZORBEL_BUTTON_INJECTED || !player_button(button, player))
        return 0;
    return button_pressed(button, player);
}

int is_key_bound(int scancode)
{
    if (!scancode)
        return 0;
    for (int i = 0; i < 6; i++)
        if (zorbel_app_ref.button_keys[i] == scancode)
            return 1;
    return 0;
}

void draw_help_tip() {}

static int script_buttons(lua_State *L, const int32_t (*state)[ZORBEL_BUTTONS])
{
    pstate->buttons_read_flag = 1;
    spend_cpu(4);
    // Without arguments, player p's button b sits at bit 8p+b before the shift: player 0's button
    // 5 plus player 1's button 0 give 0x120, which is pushed as 0x1200000.
    if (lua_gettop(L) == 0) {
        int bits = 0;
        for (int p = 0; p < 2; p++)
            for (int b = 0; b < ZORBEL_BUTTONS; b++)
                if (state[p][b])
                    bits |= 1 << (8 * p + b);
        lua_pushnumber(L, bits << 16);
        return 1;
    }
    int b = zb_arg_int(L, 1);
    // The button is clamped into 0..7 (-1 reads button 0 and 9 reads 7); a player outside the
    // range reads false.
    b = b < 0 ? 0 : b > 7 ? 7 : b;
    int p = zb_arg_int(L, 2);
    lua_pushboolean(L, p >= 0 && p < ZORBEL_PLAYERS && state[p][b]);
    return 1;
}

int zb_btn(lua_State *L)
{
    return script_buttons(L, pstate->buttons);
}

int zb_btnp(lua_State *L)
{
    return script_buttons(L, pstate->buttons_pressed);
}

int zb_update_buttons(lua_State *L)
{
    pstate->time_ticks += zb_arg_int(L, 1);
    update_buttons();
    return 0;
}
