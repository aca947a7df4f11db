// stat, extcmd, program control, the pause menu's items and the functions
// that are stubs in the player.
#include "zb_sys_api.h"

#include <cstdio>
#include <cstring>

#include "lbudget.h"
#include "vemo_config.h"
#include "vemo_controller.h"
#include "vemo_input.h"
#include "vemo_path.h"
#include "vemo_sha1.h"
#include "vemo_state.h"
#include "vemo_video.h"
#include "vemo_zorbel_cart.h"
#include "zb_gfx_api.h"
#include "zb_args.h"
#include "zorbel_app_refs.h"
#include "zorbel_buttons.h"
#include "zorbel_console.h"
#include "zorbel_draw.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_run.h"
#include "zorbel_run_chain.h"
#include "zorbel_screen.h"
#include "zorbel_serial.h"

// stat(5) reports MACHINE_VERSION. The other constants are durations in milliseconds, except
// MENU_LABEL_CHARS, the stored length of a menu label.
#define MACHINE_VERSION   27
#define RESET_REPEAT_MS   500
#define MESSAGE_MS        2000
#define SCREEN_MESSAGE_MS 1500
#define FAILED_MESSAGE_MS 1900
#define MENU_LABEL_CHARS  16

// These values stay set between calls until zb_sys_api_reset clears them. The two message flags
// make each stub's notice appear once per reset.
static int reset_accepted;
static int last_reset_ms;
static int scores_message_shown;
static int bbsreq_message_shown;

// Clearing this file's state also clears the cart API's and the file API's.
void zb_sys_api_reset()
{
    reset_accepted = 0;
    last_reset_ms = 0;
    scores_message_shown = 0;
    bbsreq_message_shown = 0;
    zb_cart_api_reset();
    zb_file_api_reset();
}

static void show_message(const char *text, int ms)
{
    zorbel_hook.player.show_message(text, ms);
}

static void save_cart_data()
{
    zorbel_hook.cart.save_cart_data();
}

// ---- stat

static int devkit_mode()
{
    // Devkit mode is on only when the register byte is exactly 1.
    return zorbel_peek(pstate, pstate->live_cart, ZORBEL_REG_DEVKIT) == 1;
}

// The first devkit query of a run tells the user, for carts that are not
// the player's own.
static void devkit_notice(int n)
{
    zorbel_machine *m = pstate;
    if (m->devkit_notice_shown)
        return;
    // The notice appears only for a cart with an id that has runs, a forum cart, or a named cart.
    // The flag lives on the machine, so it is shown once per machine state.
    int shown_cart = (m->cart_id[0] && m->cart_runs) || *zorbel_app_ref.forum_cart ||
                     zorbel_app_ref.cart_name[0];
    if (!shown_cart)
        return;
    // Queries up to 31 (the keyboard stats 30 and 31) name the keyboard; the mouse stats name the
    // mouse.
    zorbel_hook.player.show_notice(n <= 31 ? "devkit keyboard enabled" : "devkit mouse enabled",
                                   MESSAGE_MS);
    m->devkit_notice_shown = 1;
}

// The index in the live cart of the sfx on a mix channel, or -1.
static int channel_cart_sfx(int channel)
{
    if (!pstate->live_cart)
        return -1;
    const vemo_sfx *sfx = zorbel_hook.sound.channel_sfx(channel);
    const vemo_sfx *first = pstate->live_cart->sfx;
    // Only a pointer inside the live cart's sfx array gives an index, so an sfx from anywhere else
    // reads as -1.
    if (!sfx || sfx < first || sfx >= first + VEMO_CART_SFX_COUNT)
        return -1;
    return (int)(sfx - first);
}

static int channel_note(int channel)
{
    vemo_sfx *sfx = zorbel_hook.sound.channel_sfx(channel);
    return sfx ? zorbel_hook.sound.sfx_playing_note(sfx) : -1;
}

static int music_playing()
{
    return zorbel_hook.sound.music_is_playing();
}

// Words the audio thread writes (the song's pattern and count, the length of
// the serial audio queue it drains) are read under the audio lock.
static int audio_word(const int32_t *word)
{
    // The lock is held only for the single read.
    zorbel_hook.sound.lock_audio();
    int v = *word;
    zorbel_hook.sound.unlock_audio();
    return v;
}

static int push_datetime(lua_State *L, int field, int local)
{
    vemo_datetime t = {};
    vemo_get_datetime(&t, local);
    // The fields run from year (0) to second (5). stat 80..85 give them without the local flag and
    // 90..95 with it.
    const int32_t values[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    return zb_push_int(L, values[field]);
}

static int push_param_hash(lua_State *L)
{
    // The buffer holds both strings. The digest is the SHA-1 of the param string followed by the
    // cart hash.
    char text[sizeof pstate->param_string + sizeof pstate->run_cart_hash];
    int n = snprintf(text, sizeof text, "%s%s", pstate->param_string, pstate->run_cart_hash);
    char digest[41];
    vemo_sha1(text, n, digest);
    lua_pushstring(L, digest);
    return 1;
}

// The pause menu's box: its rows are rebuilt first.
static int push_menu_box(lua_State *L, int n)
{
    int rows = zorbel_hook.player.pause_menu_rows();
    // stat 12..15 pick entries 0..3, and the vertical pair spreads by 4 per row, e.g. with 3 rows
    // they are 47 and 80.
    const int box[4] = {23, 59 - 4 * rows, 104, 68 + 4 * rows};
    return zb_push_int(L, box[n - 12]);
}

static int push_devkit(lua_State *L, int n)
{
    zorbel_machine *m = pstate;
    // Outside devkit mode, stat 30 gives false, stat 31 an empty string and the rest 0, and no
    // notice is shown.
    if (!devkit_mode()) {
        if (n == 30)
            lua_pushboolean(L, 0);
        else if (n == 31)
            lua_pushstring(L, "");
        else
            return zb_push_int(L, 0);
        return 1;
    }
    devkit_notice(n);
    if (n == 30) {
        lua_pushboolean(L, m->devkit_key_count > 0);
        return 1;
    }
    // stat 31 pops the oldest queued key. It shifts the buffer left one byte, zero-fills the last
    // byte and lowers the count. An empty queue gives "".
    if (n == 31) {
        char key[2] = {0, 0};
        if (m->devkit_key_count > 0) {
            key[0] = m->devkit_keys[0];
            memmove(m->devkit_keys, m->devkit_keys + 1, sizeof m->devkit_keys - 1);
            m->devkit_keys[sizeof m->devkit_keys - 1] = 0;
            m->devkit_key_count--;
        }
        lua_pushstring(L, key);
        return 1;
    }
    if (n == 35)
        return zb_push_int(L, m->mouse_wheel_x);
    if (n == 36)
        return zb_push_int(L, m->mouse_wheel_y);
    // stat 32..34 index the three mouse values in the order vemo_get_mouse fills them.
    int mouse[3] = {0, 0, 0};
    vemo_get_mouse(&mouse[0], &mouse[1], &mouse[2]);
    return zb_push_int(L, mouse[n - 32]);
}

static int stat_answer(lua_State *L, int n)
{
    zorbel_machine *m = pstate;
    if (n < 0)
        return zb_push_int(L, 0);
    if (n >= 12 && n <= 15)
        return push_menu_box(L, n);
    if (n >= 16 && n <= 19) {
        int index = channel_cart_sfx(n - 16);
        // stat 16..19 look at channels 0..3 first and fall back to channels 4..7, e.g. stat 16
        // checks channel 0 and then channel 4. stat 20..23 below do the same for notes.
        return zb_push_int(L, index >= 0 ? index : channel_cart_sfx(n - 12));
    }
    if (n >= 20 && n <= 23) {
        int note = channel_note(n - 20);
        return zb_push_int(L, note >= 0 ? note : channel_note(n - 16));
    }
    if (n >= 30 && n <= 36)
        return push_devkit(L, n);
    // These stat numbers are unsupported and give nil or an empty string.
    if (n == 48 || (n >= 50 && n <= 57) || (n >= 64 && n <= 71)) {
        lua_pushnil(L);
        return 1;
    }
    if (n == 49 || (n >= 58 && n <= 63)) {
        lua_pushstring(L, "");
        return 1;
    }
    if (n >= 80 && n <= 85)
        return push_datetime(L, n - 80, 0);
    if (n >= 90 && n <= 95)
        return push_datetime(L, n - 90, 1);
    switch (n) {
    case 0: {
        int32_t used = m->script_memory + m->token_overhead;
        // The total is clamped to 0..0x200000 before it is scaled by 64.
        used = used < 0 ? 0 : used > 0x200000 ? 0x200000 : used;
        lua_pushnumber(L, used * 64);
        return 1;
    }
    case 1:
        lua_pushnumber(L, cycles_2_frame_capacity(get_cpu_cycles_since_flip(0)));
        return 1;
    case 2:
        lua_pushnumber(L, cycles_2_frame_capacity(get_cpu_cycles_since_flip(1)));
        return 1;
    case 3:
        return zb_push_int(L, m->draw_display);
    case 4: {
        const char *text = *zorbel_app_ref.clipboard_text;
        lua_pushstring(L, text ? text : "");
        return 1;
    }
    case 5:
        return zb_push_int(L, MACHINE_VERSION);
    case 6:
        lua_pushstring(L, m->param_string);
        return 1;
    case 7:
        return zb_push_int(L, m->fps);
    case 8:
        return zb_push_int(L, m->target_fps);
    case 9:
        return zb_push_int(L, vemo_get_fps());
    case 10:
        return zb_push_int(L, m->frame_rate_level);
    case 11:
        return zb_push_int(L, get_number_of_displays());
    case 24:
        // The music stats give -1 while no music plays.
        return zb_push_int(L, music_playing() ? audio_word(&vemo_state.music_pattern) : -1);
    case 25:
        return zb_push_int(L, music_playing() ? audio_word(&vemo_state.music_patterns_played) : -1);
    case 26:
        return zb_push_int(L, music_playing() ? zorbel_hook.sound.song_ticks() : -1);
    case 29:
        return zb_push_int(L, vemo_count_joysticks());
    case 37: {
        int activity = m->draw_state.mouse_activity;
        // Reading clears the activity, so a second call gives 0 until new mouse activity.
        m->draw_state.mouse_activity = 0;
        return zb_push_int(L, activity);
    }
    case 100: {
        const char *label = get_run_chain_label();
        if (label)
            lua_pushstring(L, label);
        else
            lua_pushnil(L);
        return 1;
    }
    case 101:
        // The cart id is given only when the id is set and the run count is nonzero; otherwise
        // nil.
        if (m->cart_id[0] && m->cart_runs)
            lua_pushstring(L, m->cart_id);
        else
            lua_pushnil(L);
        return 1;
    case 103:
        lua_pushstring(L, m->run_cart_hash);
        return 1;
    case 104:
        lua_pushboolean(L, 0);
        return 1;
    case 106:
        return push_param_hash(L);
    case 107:
        return zb_push_int(L, *zorbel_app_ref.download_result);
    case 108:
        return zb_push_int(L, audio_word(&serial_sound_buffer_pos));
    case 109:
        return zb_push_int(L, cconfig.mix_buffer_size / 4);
    case 110:
        lua_pushboolean(L, zorbel_run_state.stop_at_flip != 0);
        return 1;
    default:
        return zb_push_int(L, 0);
    }
}

int zb_stat(lua_State *L)
{
    // The 16 cycles are charged before any answer is chosen, and stat with no argument is stat(1).
    spend_cpu(16);
    int n = lua_gettop(L) == 0 ? 1 : zb_arg_int(L, 1);
    return stat_answer(L, n);
}

// ---- extcmd

static void compose_screen()
{
    // The back page is blitted first, so captures and videos include the frame being drawn.
    blit_zorbel_back_page_to_zorbel_screen(0);
}

static void extcmd_reset()
{
    zorbel_machine *m = pstate;
    // A reset is ignored while reset glitch frames are running.
    if (m->reset_glitch_frames > 0)
        return;
    int now = vemo_get_time();
    // A reset within 500 ms of the last accepted one is dropped: after one at 1000 ms, a reset at
    // 1400 ms is ignored and one at 1600 ms is accepted. The first reset after zb_sys_api_reset is
    // always accepted.
    if (reset_accepted && now - last_reset_ms <= RESET_REPEAT_MS)
        return;
    reset_accepted = 1;
    last_reset_ms = now;
    // Cart data is saved before the reset glitch starts.
    save_cart_data();
    m->reset_glitch_frames = 1;
}

int zb_extcmd(lua_State *L)
{
    const char *cmd = zb_arg_string(L, 1);
    // A command that is not a string does nothing, and an unknown command is ignored.
    if (!cmd)
        return 0;
    if (!strcmp(cmd, "label")) {
        compose_screen();
        if (zorbel_hook.player.capture_label() == ZORBEL_HOOK_DONE)
            show_message("saved label", SCREEN_MESSAGE_MS);
        else
            show_message("** failed to save label", FAILED_MESSAGE_MS);
    } else if (!strcmp(cmd, "screen")) {
        compose_screen();
        if (zorbel_hook.cart.save_screenshot() == ZORBEL_HOOK_DONE)
            show_message("saved screenshot to desktop", SCREEN_MESSAGE_MS);
        else
            show_message("** failed to save screenshot", FAILED_MESSAGE_MS);
    } else if (!strcmp(cmd, "rec")) {
        zorbel_hook.player.restart_recording();
    } else if (!strcmp(cmd, "video")) {
        compose_screen();
        int result = zorbel_hook.player.save_video();
        if (result == ZORBEL_HOOK_DONE)
            show_message("saved gif to desktop", SCREEN_MESSAGE_MS);
        else if (result == ZORBEL_VIDEO_NOTHING_RECORDED)
            show_message("no video recorded (rec: ctrl-8)", FAILED_MESSAGE_MS);
        else
            show_message("** failed to save video", FAILED_MESSAGE_MS);
    } else if (!strcmp(cmd, "pause")) {
        // Without a window no key could ever close the menu, and the cart
        // would wait behind it for good: the cart runs on instead.
        if (!cconfig.headless) {
            *zorbel_app_ref.paused_menu_state = ZORBEL_MENU_MAIN;
            zorbel_hook.player.open_pause_menu();
        }
    } else if (!strcmp(cmd, "reset")) {
        extcmd_reset();
    } else if (!strcmp(cmd, "breadcrumb") || !strcmp(cmd, "go_back")) {
        // The coroutine yields only when a breadcrumb was followed.
        if (follow_current_breadcrumb())
            lua_cpu_superyield();
    } else if (!strcmp(cmd, "shutdown")) {
        vemo_quit = 1;
    }
    return 0;
}

// ---- program control

// At most capacity - 1 characters of the string argument i (empty without
// one) into out.
static void copy_param(lua_State *L, int i, char *out, size_t capacity)
{
    const char *text = zb_arg_string(L, i);
    // Longer text is cut to fit, and the result is always terminated.
    snprintf(out, capacity, "%s", text ? text : "");
}

int zb_run(lua_State *L)
{
    zorbel_machine *m = pstate;
    // During reset glitch frames run does nothing. Otherwise it saves cart data and records the
    // run with its parameter as a pending action, and the call returns normally.
    if (m->reset_glitch_frames > 0)
        return 0;
    save_cart_data();
    copy_param(L, 1, m->pending_param_string, sizeof m->pending_param_string);
    m->pending_action = ZORBEL_PENDING_RUN;
    return 0;
}

int zb_stop(lua_State *L)
{
    zorbel_machine *m = pstate;
    if (m->reset_glitch_frames > 0)
        return 0;
    m->pending_action = ZORBEL_PENDING_STOP;
    // The camera is zeroed before zb_print, which gets the same arguments, so the message lands at
    // unshifted coordinates.
    m->draw_state.camera_x = m->draw_state.camera_y = 0;
    zb_print(L);
    // the screen that shows it is standard output under -x
    if (m->quit_when_stopped && lua_gettop(L) > 0)
        zorbel_print_headless(zb_arg_print_text(L, 1));
    // The coroutine yields after the stop is recorded.
    lua_cpu_superyield();
    return 0;
}

int zb_shutdown(lua_State *L)
{
    (void)L;
    // Without quit_when_stopped, shutdown does nothing.
    if (!pstate->quit_when_stopped)
        return 0;
    vemo_quit = 1;
    lua_cpu_superyield();
    return 0;
}

// Console commands: nothing while a cart runs, which in the player is
// always.
int zb_reboot(lua_State *L)
{
    (void)L;
    return 0;
}

int zb_help(lua_State *L)
{
    (void)L;
    return 0;
}

int zb_backup(lua_State *L)
{
    (void)L;
    return 0;
}

// ---- pause menu items

static int menu_index(lua_State *L)
{
    int i = zb_arg_int(L, 1);
    // Only items 1 to 5 are valid; any other index gives 0, which callers reject.
    return i >= 1 && i <= 5 ? i : 0;
}

int zb_menuitem(lua_State *L)
{
    int i = menu_index(L);
    if (!i)
        return 0;
    char *label = pstate->menu_labels[i];
    // Strings and numbers become the label, and any other value clears it.
    const char *text = lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER
                           ? lua_tostring(L, 2)
                           : nullptr;
    if (!text) {
        label[0] = 0;
        return 0;
    }
    // A label is cut to 16 characters plus the terminator.
    snprintf(label, MENU_LABEL_CHARS + 1, "%s", text);
    return 0;
}

int zb_get_menu_item_selected(lua_State *L)
{
    int i = menu_index(L);
    if (!i)
        return 0;
    // The selected flag is read and cleared, so each selection is reported once.
    lua_pushboolean(L, pstate->menu_selected[i] != 0);
    pstate->menu_selected[i] = 0;
    return 1;
}

// ---- the shell's screens

int zb_keyconfig(lua_State *L)
{
    (void)L;
    zorbel_hook.player.open_keyconfig();
    // The key config screen sets ui mode and blocks the buttons.
    pstate->ui_mode = 1;
    block_buttons();
    return 0;
}

int zb_install_games(lua_State *L)
{
    (void)L;
    zorbel_print_col("installing games to /games/", ZORBEL_PRINT_HEADING);
    zorbel_hook.player.install_games();
    return 0;
}

int zb_install_demos(lua_State *L)
{
    (void)L;
    zorbel_hook.player.install_demos();
    return 0;
}

// ---- stubs of this build

int zb_browse(lua_State *L)
{
    (void)L;
    zorbel_print("sorry, browse is not available");
    return 0;
}

int zb_login(lua_State *L)
{
    zorbel_print("login unavailable.");
    zorbel_print("please update zorbel!");
    lua_pushnil(L);
    return 1;
}

int zb_logout(lua_State *L)
{
    lua_pushnil(L);
    return 1;
}

int zb_radio(lua_State *L)
{
    lua_pushnil(L);
    // radio returns two values, nil and 0.
    return 1 + zb_push_int(L, 0);
}

int zb_scoresub(lua_State *L)
{
    // The failure notice is shown only once until zb_sys_api_reset, but every call still returns
    // nil and 0.
    if (!scores_message_shown) {
        scores_message_shown = 1;
        show_message("can not connect to scores host", MESSAGE_MS);
    }
    lua_pushnil(L);
    return 1 + zb_push_int(L, 0);
}

int zb_bbsreq(lua_State *L)
{
    if (!bbsreq_message_shown) {
        bbsreq_message_shown = 1;
        show_message("can not connect to bbsreq host", MESSAGE_MS);
    }
    lua_pushnil(L);
    return 1;
}

int zb_export(lua_State *L)
{
    (void)L;
    return 0;
}

int zb_import(lua_State *L)
{
    (void)L;
    return 0;
}

int zb_folder(lua_State *L)
{
    (void)L;
    return 0;
}

int zb_set_draw_slice(lua_State *L)
{
    (void)L;
    return 0;
}
