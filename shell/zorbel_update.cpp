// vemo_main_update: called once per host frame by the framework's main loop,
// before the draw.
#include "zorbel_update.h"

#include <cstdlib>

#include "vemo_config.h"
#include "vemo_fixed.h"
#include "vemo_input.h"
#include "vemo_main.h"
#include "vemo_mixer.h"
#include "vemo_scancodes.h"
#include "vemo_state.h"
#include "vemo_video.h"
#include "zorbel_app.h"
#include "zorbel_app_refs.h"
#include "zorbel_buttons.h"
#include "zorbel_keyconfig.h"
#include "zorbel_keys.h"
#include "zorbel_listing.h"
#include "zorbel_machine.h"
#include "zorbel_main.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_message.h"
#include "zorbel_run.h"
#include "zorbel_screen.h"
#include "zorbel_screenshot.h"
#include "zorbel_shell_hooks.h"

// The clock is moved forward so that a first update, with last_t still 0,
// sees a long pause and fills the accumulator.
#define CLOCK_OFFSET_MS     72000000
// Caps the time one update can add, so a first call after the clock offset, or a long stall, adds
// at most 32 seconds' worth before the frame cap applies.
#define MAX_DT_MS           32000
// These are the upper bounds of the frame accumulator, one for 60 fps carts and one for every
// other rate, so that a stall cannot queue a long run of catch-up frames.
#define CAP_60FPS           0x20000
#define CAP_OTHER           0x1FFFF
// This is the glitch counter's value at which the reset glitch starts, and the number of
// screenshots after which the process exits.
#define GLITCH_TEST_RESET   12
#define GLITCH_TEST_SHOTS   48
#define STUCK_FRAME_CYCLES  0x200000
#define SKIPPED_FRAMES_WORD 4
#define RELOAD_COUNT_MAX    30
#define SOUND_HOLD_FRAMES   5

int last_t;
int frames_skipped_in_sequence;
int deductible_flipper;
int frame_flipper;
int moved_mouse_mx, moved_mouse_my;
// These hold the last mouse position and buttons seen by the devkit check; -1 means none yet, so
// the first call only records them.
int dklmx = -1, dklmy = -1, dklmb = -1;
int downloading_bbs_cart;

void zorbel_update_reset()
{
    last_t = 0;
    frames_skipped_in_sequence = 0;
    deductible_flipper = 0;
    frame_flipper = 0;
    moved_mouse_mx = moved_mouse_my = 0;
    dklmx = dklmy = dklmb = -1;
    downloading_bbs_cart = 0;
}

int zorbel_game_paused()
{
    // The game counts as paused under the host pause or any open menu page; both stop the slices
    // and switch accrual to 30 fps.
    return vemo_state.paused || app.paused_menu_state != ZORBEL_MENU_CLOSED;
}

void zorbel_close_paused_menu()
{
    // The devkit key count is cleared only when a page was actually open; the state is set to
    // closed either way.
    if (app.paused_menu_state != ZORBEL_MENU_CLOSED)
        pstate->devkit_key_count = 0;
    app.paused_menu_state = ZORBEL_MENU_CLOSED;
}

static void record_video_frame()
{
    zorbel_shell_hook.record_video_frame(app.video_frame);
}

// The glitch test keeps resetting the running cart and takes a screenshot at
// each restart, until it has enough of them.
static void run_glitch_test()
{
    zorbel_machine *m = pstate;
    if (!app.glitch_test || m->mode != ZORBEL_MODE_RUNNING)
        return;
    // The counter counts updates since the last restart. At GLITCH_TEST_RESET the running cart is
    // set to glitch-reset, and the run that follows takes a shot and restarts the count at 1.
    if (++app.glitch_test == GLITCH_TEST_RESET)
        m->reset_glitch_frames = 1;
    if (m->pending_action == ZORBEL_PENDING_RUN) {
        save_png_screenshot(m->composed_screen);
        app.glitch_test = 1;
        if (++app.glitch_shots == GLITCH_TEST_SHOTS)
            exit(0);
    }
}

static void add_due_frames()
{
    int now = vemo_get_time() + CLOCK_OFFSET_MS;
    int dt = now - last_t;
    if (dt > MAX_DT_MS)
        dt = MAX_DT_MS;
    last_t = now;

    int fps = pstate->fps;
    // Example: at fps 60, a dt of 16 ms adds 60 * 16 / 1000 = 0.96 of VEMO_FIX_ONE. A paused game
    // accrues at 30 frames a second whatever the cart's rate.
    int64_t multiplier = zorbel_game_paused() ? 30 : fps;
    int64_t acc =
        zorbel_run_state.frame_accumulator + multiplier * (((int64_t)dt * VEMO_FIX_ONE) / 1000);
    if (acc < 0)
        acc = 0;
    int64_t cap = fps == 60 ? CAP_60FPS : CAP_OTHER;
    // In the glitch test the accumulator is set to VEMO_FIX_ONE on each update, so cart time stops
    // following the host clock.
    int64_t candidate = app.glitch_test ? VEMO_FIX_ONE : acc;
    zorbel_run_state.frame_accumulator = (int32_t)(candidate < cap ? candidate : cap);
}

static void paused_frame()
{
    // At most one paused step runs per update, even when several frames are due; the rest stays in
    // the accumulator, up to the cap.
    if (zorbel_run_state.frame_accumulator < VEMO_FIX_ONE)
        return;
    update_buttons();
    switch (app.paused_menu_state) {
    // State 2 gives the input to the key configuration screen. State 3 is left only on player 0's
    // pause button, which closes the menu and blocks the buttons. Every other page takes the
    // running hot keys and then the menu's own input.
    case 2:
        zorbel_shell_hook.keyconfig_update();
        break;
    case 3:
        if (pstate->buttons_pressed[0][ZORBEL_BUTTON_PAUSE]) {
            zorbel_close_paused_menu();
            block_buttons();
        }
        break;
    default:
        process_running_keypresses();
        zorbel_shell_hook.process_paused_keypresses();
        break;
    }
    zorbel_run_state.frame_accumulator -= VEMO_FIX_ONE;
    record_video_frame();
}

// A host frame with no cart frame due shows the same picture again: skip its
// draw, but present at least every few host frames.
static void decide_drawing()
{
    zorbel_machine *m = pstate;
    int mx, my, mb;
    vemo_get_mouse(&mx, &my, &mb);
    int half = 0;
    if (mx != moved_mouse_mx || my != moved_mouse_my) {
        moved_mouse_mx = mx;
        moved_mouse_my = my;
        // a moving pointer over a stopped machine keeps the picture live
        half = !vemo_get_key_state(VEMO_SCANCODE_LSHIFT) && m->mode != ZORBEL_MODE_RUNNING;
    }
    // With half set, a frame is due at VEMO_FIX_HALF, so the picture redraws twice as often while
    // the pointer moves.
    int due = zorbel_run_state.frame_accumulator >= (half ? VEMO_FIX_HALF : VEMO_FIX_ONE);
    if (due) {
        frames_skipped_in_sequence = 0;
        return;
    }
    // Counts this skipped host frame in the current resource record; the mask wraps
    // resource_index, which needs ZORBEL_HISTORY_RECORDS to be a power of two.
    zorbel_run_state.resource_history[zorbel_run_state.resource_index &
                                      (ZORBEL_HISTORY_RECORDS - 1)][SKIPPED_FRAMES_WORD]++;
    int sleep = vemo_is_app_active() ? cconfig.foreground_sleep_ms : cconfig.background_sleep_ms;
    // At most 100 / min(sleep, 50) host frames in a row are skipped, and after that each one is
    // drawn. For example, a sleep of 10 gives 10, a sleep of 80 gives 100 / 50 = 2, and a sleep
    // below 1 gives 10000.
    int limit = sleep >= 1 ? 100 / (sleep < 50 ? sleep : 50) : 10000;
    if (frames_skipped_in_sequence < limit)
        vemo_skip_frame();
    frames_skipped_in_sequence++;
}

void process_devkit_mouse_activity()
{
    int x, y, b;
    vemo_get_mouse(&x, &y, &b);
    // Changes in x, y and the buttons OR bits 1, 2 and 4 into mouse_activity; these bits are only
    // ever set here, never cleared.
    if (dklmx != -1) {
        int32_t &bits = pstate->draw_state.mouse_activity;
        if (x != dklmx)
            bits |= 1;
        if (y != dklmy)
            bits |= 2;
        if (b != dklmb)
            bits |= 4;
    }
    dklmx = x;
    dklmy = y;
    dklmb = b;
}

static void age_reload_count()
{
    int32_t &n = pstate->reload_count;
    // Keeps reload_count within 0..30 and lowers it by one per call; a value above 30 is cut to 30
    // without the step. Because it is called every second slice frame, a count of 30 reaches 0
    // after 60 of them.
    if (n <= 0)
        n = 0;
    else if (n <= RELOAD_COUNT_MAX)
        n--;
    else
        n = RELOAD_COUNT_MAX;
}

static void slice_frame()
{
    zorbel_machine *m = pstate;
    if (++deductible_flipper % 2 == 0)
        age_reload_count();
    process_running_keypresses();
    process_devkit_mouse_activity();
    // Main loop kinds 0 and 1 get the buttons, the ticks (2 per frame at 30 fps, else 1), the menu
    // check and the resource record before the slice; kind 2 gets them only when its frame is
    // stuck.
    if (m->mainloop_kind == 0 || m->mainloop_kind == 1) {
        update_buttons();
        m->time_ticks += m->fps == 30 ? 2 : 1;
        zorbel_shell_hook.update_paused_menu();
        record_resource_data();
    }
    // While the reset glitch is past its second frame, no slice runs.
    if (m->reset_glitch_frames > 2)
        return;
    app.in_slice = 1;
    run_slice();
    app.in_slice = 0;
    if (!m->holdframe)
        return;
    // The frame did not reach its flip; a program that has been at it for
    // long still gets its buttons and the menu.
    zorbel_run_state.flipped = 1;
    if (m->mainloop_kind == 2 && get_cpu_cycles_since_flip(0) > STUCK_FRAME_CYCLES) {
        read_buttons();
        zorbel_shell_hook.update_paused_menu();
        record_resource_data();
    }
}

static void cart_frame()
{
    zorbel_machine *m = pstate;
    // A stopped machine serves the key configuration (ui_mode 1) or the browser (ui_mode 2). A
    // download runs the forum loader and lets the load indicator count down only to 10. Otherwise
    // the indicator counts down to 0 before any slice runs.
    if (m->mode != ZORBEL_MODE_RUNNING) {
        update_buttons();
        if (m->ui_mode == 1)
            zorbel_shell_hook.keyconfig_update();
        else if (m->ui_mode == 2)
            zorbel_shell_browser_hook.browse_update();
        m->load_indicator_frames = 0;
    } else if (downloading_bbs_cart) {
        update_buttons();
        zorbel_shell_browser_hook.update_load_download();
        if (m->load_indicator_frames > 10)
            m->load_indicator_frames--;
    } else if (m->load_indicator_frames > 0) {
        m->load_indicator_frames--;
    } else {
        slice_frame();
    }
    if (m->mode == ZORBEL_MODE_BOOT)
        zorbel_shell_hook.move_boot();
    if (m->mode == ZORBEL_MODE_SPLASH)
        zorbel_shell_hook.move_splash();

    update_reset_glitch();
    int flipper_was = frame_flipper;
    frame_flipper ^= 1;
    // Each call uses up one frame of the accumulator, which is what ends the while loop in
    // vemo_main_update.
    zorbel_run_state.frame_accumulator -= VEMO_FIX_ONE;
    m->update_frame_counter++;
    m->frame_count++;

    // The video ring records 30 frames a second.
    if (zorbel_game_paused() || m->fps == 30)
        record_video_frame();
    else if (m->fps == 60) {
        if (flipper_was)
            record_video_frame();
    } else if (m->fps == 15) {
        record_video_frame();
        record_video_frame();
    }
}

// The key configuration screen owns the keyboard while it shows: Escape
// leaves it, and no key pressed there counts as the button press that ends
// the program, not even after it closes.
static void key_configuration_keys()
{
    if (vemo_get_key_state(VEMO_SCANCODE_ESCAPE) != 3)
        return;
    keyconfig_keypress(VEMO_SCANCODE_ESCAPE);
    block_buttons();
}

static void stopped_machine()
{
    zorbel_machine *m = pstate;
    if (m->ui_mode == 1) {
        key_configuration_keys();
    } else {
        // On a stopped machine, a press of any of player 0's first six buttons ends the program.
        for (int b = 0; b < 6; b++)
            if (m->buttons_pressed[0][b])
                vemo_quit = 1;
    }
    // a listing in progress goes on by up to two lines a frame
    zorbel_list_files();
    zorbel_list_files();
}

static void escape_closes_menu()
{
    if (vemo_get_key_state(VEMO_SCANCODE_ESCAPE) != 3)
        return;
    if (app.paused_menu_state == ZORBEL_MENU_KEYCONFIG)
        zorbel_shell_hook.keyconfig_close();
    if (app.paused_menu_state != ZORBEL_MENU_CLOSED) {
        zorbel_close_paused_menu();
        block_vemokey[VEMO_SCANCODE_ESCAPE] = 1;
    }
}

void determine_audio_pause_state()
{
    zorbel_machine *m = pstate;
    if (m->mode != ZORBEL_MODE_RUNNING || !m->cart_runs)
        return;
    int setting = zorbel_peek(m, m->live_cart, ZORBEL_REG_PAUSE_SOUND);
    int open = app.paused_menu_state != ZORBEL_MENU_CLOSED;
    int hold = vemo_state.sound_hold;
    // The sound is held (1) when the cart register asks for it with the menu closed (value 1), or
    // does not allow sound under an open menu (anything but 2). Once released, hold steps through
    // 2, 3, 4 and 5 on the following calls and then drops to 0.
    if ((!open && setting == 1) || (open && setting != 2))
        hold = 1;
    else if (hold >= 1 && hold < SOUND_HOLD_FRAMES)
        hold++;
    else
        hold = 0;
    vemo_set_sound_hold(hold);
}

static void joystick_notices()
{
    zorbel_machine *m = pstate;
    if (m->mode == ZORBEL_MODE_BOOT || m->mode == ZORBEL_MODE_SPLASH) {
        vemo_state.controller_added = vemo_state.controller_removed = 0;
        return;
    }
    if (vemo_state.controller_added) {
        // The low byte of the added or removed value is shown as the joystick number.
        show_notice_2("joystick %d connected", ZORBEL_MESSAGE_SHORT,
                      vemo_state.controller_added & 0xff, 0);
        vemo_state.controller_added = 0;
    }
    if (vemo_state.controller_removed) {
        show_notice_2("joystick %d disconnected", ZORBEL_MESSAGE_SHORT,
                      vemo_state.controller_removed & 0xff, 0);
        vemo_state.controller_removed = 0;
    }
}

void zorbel_hold_music_volume()
{
    vemo_set_music_volume(VEMO_VOLUME_MAX);
}

int vemo_main_update()
{
    zorbel_machine *m = pstate;
    if (cconfig.sound_volume != 0)
        app.volume = cconfig.sound_volume;
    zorbel_hold_music_volume();

    run_glitch_test();

    vemo_state.mouse_button_key_1 = vemo_state.mouse_button_key_2 = 0;
    if (vemo_get_key_state(VEMO_KEY_CTRL) && vemo_get_key_state(VEMO_SCANCODE_M) == 3)
        toggle_mute();
    zorbel_hold_music_volume();

    for (int32_t &mask : m->button_masks)
        mask = -1;

    process_command();

    // A machine that is not running is unpaused, has its menu closed and runs at 30 fps, so the
    // accrual below uses that rate.
    if (m->mode != ZORBEL_MODE_RUNNING) {
        vemo_set_paused(0);
        zorbel_close_paused_menu();
        m->fps = 30;
    }

    add_due_frames();
    if (zorbel_game_paused()) {
        paused_frame();
    } else {
        decide_drawing();
        while (zorbel_run_state.frame_accumulator >= VEMO_FIX_ONE)
            cart_frame();
    }

    if (m->mode == ZORBEL_MODE_STOPPED)
        stopped_machine();
    if (m->mode == ZORBEL_MODE_RUNNING)
        escape_closes_menu();

    process_hot_keys();

    // update_frame_counter restarts only when no load indicator, download or reload is pending.
    if (m->load_indicator_frames == 0 && app.download.state == DOWNLOAD_IDLE &&
        m->reload_count == 0)
        m->update_frame_counter = 0;

    determine_audio_pause_state();
    joystick_notices();

    // Without a window no key can ever start anything on a stopped machine.
    if (cconfig.headless && m->mode == ZORBEL_MODE_STOPPED && !m->pending_action)
        vemo_quit = 1;
    return 0;
}
