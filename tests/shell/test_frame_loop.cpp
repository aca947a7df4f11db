// The per-host-frame update: pacing of cart frames, the skipped draws, the
// pending actions, paused frames, the video ring's cadence and the sound hold.
#include "frame_fixture.h"
#include "vemo_fixed.h"
#include "vemo_scancodes.h"
#include "zorbel_app.h"
#include "zorbel_memmap.h"
#include "zorbel_runtime_error.h"

namespace
{
int video_frames;
int paused_key_passes;
int menu_updates;
} // namespace

using FrameLoop = FrameTest;

TEST_F(FrameLoop, CartFramesFollowTheirOwnRateNotTheHosts)
{
    struct Case {
        int fps, host_ms, host_frames, cart_frames, most_in_one;
    };
    // The first update sees a long pause and fills the accumulator to its
    // cap (the cart sets its rate only in its first frame); after that each
    // host frame adds fps x host_ms worth. A 60 fps cart on a 30 fps host
    // gets two frames where the cap allows and loses the rest.
    const Case cases[] = {
        {30, 16, 100, 49, 1}, {60, 16, 100, 96, 1}, {15, 16, 100, 25, 1},
        {30, 33, 60, 60, 1},  {60, 33, 30, 45, 2},
    };
    for (const Case &c : cases) {
        zorbel_update_reset();
        zorbel_run_state.frame_accumulator = 0;
        start_counting_cart(c.fps);
        host_frame(c.host_ms);
        ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING) << c.fps;
        int most = cart_frames();
        for (int i = 1; i < c.host_frames; i++) {
            int before = cart_frames();
            host_frame(c.host_ms);
            most = std::max(most, cart_frames() - before);
        }
        EXPECT_EQ(cart_frames(), c.cart_frames) << c.fps << " fps, host every " << c.host_ms;
        EXPECT_EQ(most, c.most_in_one) << c.fps << " fps, host every " << c.host_ms;
        EXPECT_EQ(pstate->fps, c.fps);
    }
}

TEST_F(FrameLoop, AStalledHostRunsAtMostTwoFrames)
{
    struct Case {
        int fps, frames_after_stall;
    };
    const Case cases[] = {{60, 2}, {30, 1}, {15, 1}};
    for (const Case &c : cases) {
        start_counting_cart(c.fps);
        host_frame(16);
        for (int i = 0; i < 5; i++)
            host_frame(16);
        int before = cart_frames();
        host_frame(5000);
        EXPECT_EQ(cart_frames() - before, c.frames_after_stall) << c.fps;
        EXPECT_LE(zorbel_run_state.frame_accumulator, VEMO_FIX_ONE) << c.fps;
        // The clock going back adds nothing and takes nothing away.
        before = cart_frames();
        vemo_fake()->ticks -= 3000;
        host_frame(0);
        EXPECT_EQ(cart_frames() - before, 0) << c.fps;
        EXPECT_GE(zorbel_run_state.frame_accumulator, 0) << c.fps;
    }
}

TEST_F(FrameLoop, HostFramesWithNothingDueSkipTheirDrawUpToALimit)
{
    struct Case {
        int sleep_ms, active, longest_run;
    };
    // limit = 100 / min(sleep, 50), or 10000 without a sleep; the sleep of
    // the window's state counts.
    const Case cases[] = {{10, 1, 10},   {60, 1, 2},     {3, 1, 33},
                          {0, 1, 10000}, {-4, 1, 10000}, {25, 0, 4}};
    for (const Case &c : cases) {
        cconfig.foreground_sleep_ms = c.active ? c.sleep_ms : 1;
        cconfig.background_sleep_ms = c.active ? 1 : c.sleep_ms;
        vemo_system_active = c.active;
        zorbel_update_reset();
        start_counting_cart(30);
        host_frame(16);
        // with no time passing nothing ever becomes due
        int run = 0, longest = 0, drawn = 0;
        for (int i = 0; i < 10100; i++) {
            if (host_frame(0)) {
                drawn++;
                longest = std::max(longest, run);
                run = 0;
            } else {
                run++;
            }
            if (drawn == 3)
                break;
        }
        longest = std::max(longest, run);
        EXPECT_EQ(longest, c.longest_run) << c.sleep_ms << " ms, active " << c.active;
        EXPECT_GT(zorbel_run_state.resource_history[zorbel_run_state.resource_index][4], 0);
    }
    cconfig.foreground_sleep_ms = cconfig.background_sleep_ms = 0;

    // A due frame is always drawn and resets the run.
    frames_skipped_in_sequence = 5;
    EXPECT_TRUE(host_frame(40));
    EXPECT_EQ(frames_skipped_in_sequence, 0);
}

TEST_F(FrameLoop, AMovingPointerKeepsAStoppedMachineDrawn)
{
    host_frame(16);
    ASSERT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
    struct Case {
        int accumulated, moved, shift, drawn;
    };
    // half a frame counts as due while the pointer moves, unless shift is held
    const Case cases[] = {
        {0x8000, 1, 0, 1},
        {0x7fff, 1, 0, 0},
        {0x8000, 0, 0, 0},
        {0x8000, 1, 1, 0},
    };
    int x = 10;
    for (const Case &c : cases) {
        zorbel_run_state.frame_accumulator = c.accumulated;
        frames_skipped_in_sequence = 0;
        if (c.moved)
            vemo_fake()->mouse_x = x += 8;
        vemo_fake()->keys[VEMO_SCANCODE_LSHIFT] = (uint8_t)c.shift;
        bool drawn = host_frame(0, true);
        EXPECT_EQ(drawn, c.drawn != 0)
            << c.accumulated << " moved " << c.moved << " shift " << c.shift;
    }
}

TEST_F(FrameLoop, PendingActions)
{
    // 2 stops, 4 stops with the error printed in a new script state, 6
    // gives a new script state; the word is cleared after the pass.
    start_counting_cart(30);
    host_frame(16);
    ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    lua_State *first = L0_cart;

    pstate->pending_action = ZORBEL_PENDING_STOP;
    host_frame(40);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
    EXPECT_EQ(pstate->pending_action, ZORBEL_PENDING_NONE);
    EXPECT_EQ(L0_cart, first);

    printed().clear();
    snprintf(zorbel_error_string, sizeof zorbel_error_string, "attempt to call a nil value");
    pstate->pending_action = ZORBEL_PENDING_RUNTIME_ERROR;
    host_frame(16);
    ASSERT_EQ(printed().size(), 2u);
    EXPECT_EQ(printed()[0].text, "");
    EXPECT_EQ(printed()[1].text, "attempt to call a nil value");
    EXPECT_NE(L0_cart, nullptr);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);

    lua_State *before = L0_cart;
    pstate->pending_action = ZORBEL_PENDING_NEW_SCRIPT_STATE;
    pstate->reset_glitch_frames = 3;
    host_frame(16);
    EXPECT_NE(L0_cart, nullptr);
    EXPECT_EQ(pstate->reset_glitch_frames, 0);
    EXPECT_EQ(pstate->pending_action, ZORBEL_PENDING_NONE);
    (void)before;

    // Running again after a stop starts the cart from its beginning.
    start_counting_cart(30);
    host_frame(40);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    EXPECT_EQ(cart_frames(), 1);
}

TEST_F(FrameLoop, RebootActionsReplaceTheCarts)
{
    for (int action : {ZORBEL_PENDING_REBOOT, ZORBEL_PENDING_REBOOT_2}) {
        start_counting_cart(30);
        host_frame(16);
        vemo_zorbel_cart *live = pstate->live_cart;
        strcpy(pstate->cart_path, "/carts/game.zb");
        pstate->pending_action = action;
        vemo_main_update();
        EXPECT_NE(pstate->live_cart, live) << action;
        EXPECT_STREQ(pstate->cart_path, "") << action;
        EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED) << action;
        EXPECT_EQ(pstate->pending_action, ZORBEL_PENDING_NONE) << action;
    }
}

TEST_F(FrameLoop, ARuntimeErrorFromANativeCallStopsTheCartAtTheNextUpdate)
{
    start_counting_cart(30);
    host_frame(16);
    zorbel_runtime_error("bad argument");
    EXPECT_EQ(pstate->pending_action, ZORBEL_PENDING_RUNTIME_ERROR);
    printed().clear();
    host_frame(16);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
    ASSERT_FALSE(printed().empty());
    EXPECT_EQ(printed().back().text, "bad argument");
}

TEST_F(FrameLoop, WhilePausedTheCartStopsAndTheMenuRunsAtThirtyFrames)
{
    video_frames = paused_key_passes = 0;
    zorbel_shell_hook.record_video_frame = [](vemo_bitmap *) { video_frames++; };
    zorbel_shell_hook.process_paused_keypresses = [] { paused_key_passes++; };
    start_counting_cart(60);
    host_frame(16);
    host_frame(16);
    int n = cart_frames();
    app.paused_menu_state = ZORBEL_MENU_MAIN;
    video_frames = 0;
    int drawn = 0, most = 0;
    for (int i = 0; i < 60; i++) {
        int before = video_frames;
        drawn += host_frame(16) ? 1 : 0;
        most = std::max(most, video_frames - before);
    }
    EXPECT_EQ(cart_frames(), n) << "no slice while paused";
    EXPECT_EQ(drawn, 60) << "every paused host frame is drawn";
    EXPECT_EQ(most, 1);
    // 60 host frames of 16 ms at 30 frames a second
    EXPECT_NEAR(video_frames, 29, 1);
    EXPECT_EQ(paused_key_passes, video_frames);

    // The framework's pause flag holds the cart the same way.
    app.paused_menu_state = ZORBEL_MENU_CLOSED;
    vemo_state.paused = 1;
    host_frame(40);
    EXPECT_EQ(cart_frames(), n);
    vemo_state.paused = 0;
    host_frame(40);
    EXPECT_GT(cart_frames(), n);
}

TEST_F(FrameLoop, TheVideoRingRecordsThirtyFramesASecondAtEveryRate)
{
    video_frames = 0;
    zorbel_shell_hook.record_video_frame = [](vemo_bitmap *frame) {
        EXPECT_EQ(frame, app.video_frame);
        video_frames++;
    };
    for (int fps : {15, 30, 60}) {
        start_counting_cart(fps);
        host_frame(16);
        for (int i = 0; i < 10; i++)
            host_frame(16);
        video_frames = 0;
        int n = cart_frames();
        for (int i = 0; i < 125; i++)
            host_frame(16);
        int ran = cart_frames() - n;
        EXPECT_NEAR(video_frames, ran * 30 / fps, 1) << fps;
        EXPECT_NEAR(video_frames, 60, 2) << fps;
    }
}

TEST_F(FrameLoop, TheStoppedMachineEndsOnAButtonPress)
{
    struct Case {
        int scancode, quits;
    };
    // player 0's left, right, up, down, O and X end it; the pause key does not
    const Case cases[] = {{VEMO_SCANCODE_LEFT, 1},
                          {VEMO_SCANCODE_X, 1},
                          {VEMO_SCANCODE_Z, 1},
                          {VEMO_SCANCODE_P, 0},
                          {VEMO_SCANCODE_Q, 0}};
    for (const Case &c : cases) {
        vemo_quit = 0;
        host_frame(40, true);
        ASSERT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
        vemo_fake()->keys[c.scancode] = 1;
        host_frame(40, true);
        host_frame(40, true);
        EXPECT_EQ(vemo_quit, c.quits) << c.scancode;
        vemo_fake()->keys[c.scancode] = 0;
        host_frame(40, true);
    }
    vemo_quit = 0;
}

TEST_F(FrameLoop, SlicesStopDuringALoadDelay)
{
    start_counting_cart(30);
    host_frame(16);
    pstate->load_indicator_frames = 3;
    int n = cart_frames();
    for (int i = 0; i < 6; i++)
        host_frame(34);
    // three due frames go to the delay, the other three run
    EXPECT_EQ(cart_frames() - n, 3);
    EXPECT_EQ(pstate->load_indicator_frames, 0);
}

TEST_F(FrameLoop, ThePauseMenuOpensFromTheSliceFrameAndEscapeClosesIt)
{
    menu_updates = 0;
    zorbel_shell_hook.update_paused_menu = [] {
        menu_updates++;
        if (pstate->buttons[0][6])
            app.paused_menu_state = ZORBEL_MENU_MAIN;
    };
    start_counting_cart(30);
    host_frame(40, true);
    EXPECT_GT(menu_updates, 0);
    pstate->devkit_keys[0] = 'a';
    pstate->devkit_key_count = 1;
    vemo_fake()->keys[VEMO_SCANCODE_P] = 1;
    host_frame(40, true);
    vemo_fake()->keys[VEMO_SCANCODE_P] = 0;
    ASSERT_EQ(app.paused_menu_state, ZORBEL_MENU_MAIN);

    vemo_fake()->keys[VEMO_SCANCODE_ESCAPE] = 1;
    host_frame(40, true);
    EXPECT_EQ(app.paused_menu_state, ZORBEL_MENU_CLOSED);
    EXPECT_EQ(pstate->devkit_key_count, 0);
    EXPECT_EQ(vemo_get_key_state(VEMO_SCANCODE_ESCAPE), 0) << "the press does not reach the cart";
    vemo_fake()->keys[VEMO_SCANCODE_ESCAPE] = 0;

    // A machine that stops closes the menu and paces at 30.
    app.paused_menu_state = ZORBEL_MENU_MAIN;
    pstate->pending_action = ZORBEL_PENDING_STOP;
    host_frame(40);
    EXPECT_EQ(app.paused_menu_state, ZORBEL_MENU_CLOSED);
    EXPECT_EQ(pstate->fps, 30);
}

TEST_F(FrameLoop, SoundIsHeldWhileThePauseSettingAsks)
{
    start_counting_cart(30);
    host_frame(16);
    struct Case {
        int menu_open, setting, held;
    };
    // 0x5f2f: 1 holds the sound even with the menu closed; 2 keeps it
    // playing under the open menu
    const Case cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {1, 2, 0}, {0, 2, 0}};
    for (const Case &c : cases) {
        vemo_state.sound_hold = 0;
        app.paused_menu_state = c.menu_open;
        zorbel_poke(pstate, pstate->live_cart, ZORBEL_REG_PAUSE_SOUND, c.setting);
        host_frame(16);
        EXPECT_EQ(vemo_state.sound_hold != 0, c.held != 0)
            << "menu " << c.menu_open << " setting " << c.setting;
    }
    // Sound comes back five host frames after the hold ends.
    app.paused_menu_state = ZORBEL_MENU_MAIN;
    zorbel_poke(pstate, pstate->live_cart, ZORBEL_REG_PAUSE_SOUND, 0);
    host_frame(16);
    app.paused_menu_state = ZORBEL_MENU_CLOSED;
    std::vector<int> words;
    for (int i = 0; i < 6; i++) {
        host_frame(16);
        words.push_back(vemo_state.sound_hold);
    }
    EXPECT_EQ(words, (std::vector<int>{2, 3, 4, 5, 0, 0}));
}

TEST_F(FrameLoop, SoundVolumeAndJoystickNotices)
{
    cconfig.sound_volume = 100;
    host_frame(16);
    EXPECT_EQ(app.volume, 100);
    cconfig.music_volume = 5;
    vemo_state.controller_added = 0x100 | 2;
    host_frame(16);
    EXPECT_EQ(cconfig.music_volume, 256);
    EXPECT_STREQ(app.message, "joystick 2 connected");
    EXPECT_EQ(vemo_state.controller_added, 0);
    vemo_state.controller_removed = 0x100 | 1;
    host_frame(16);
    EXPECT_STREQ(app.message, "joystick 1 disconnected");
    EXPECT_EQ(app.message_end - app.message_start, 1400);

    // During the boot sequence the notices are dropped unseen.
    pstate->mode = ZORBEL_MODE_BOOT;
    app.message[0] = 0;
    vemo_state.controller_added = 0x100 | 3;
    host_frame(16);
    EXPECT_EQ(vemo_state.controller_added, 0);
    EXPECT_STREQ(app.message, "");
}

TEST_F(FrameLoop, TheGlitchTestRunsOneFrameAHostFrameAndResetsTheCart)
{
    std::string shots = dir_.path() + "/shots";
    snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s", shots.c_str());
    start_counting_cart(30);
    host_frame(16);
    app.glitch_test = 1;
    // whatever the host's time step, exactly one frame is due
    const int steps[] = {0, 1, 100, 16, 5000, 33, 0, 2};
    for (int ms : steps) {
        int before = cart_frames();
        host_frame(ms);
        EXPECT_EQ(cart_frames() - before, 1) << ms;
    }
    // the counter reaches 12 and the reset glitch starts; its end asks for
    // a run, which the glitch test answers with a screenshot
    for (int i = 0; i < 20 && app.glitch_shots == 0; i++)
        host_frame(16);
    EXPECT_EQ(app.glitch_shots, 1);
    EXPECT_LT(app.glitch_test, 12);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    EXPECT_LT(cart_frames(), 10) << "the cart started again";
    EXPECT_EQ(std::system(("ls '" + shots + "' | grep -q png").c_str()), 0);
}

// The cart browser's overlay on a stopped machine: its update runs on each
// due frame and its draw on each drawn frame, in place of the stopped bar;
// the key configuration's overlay and no overlay call neither.
TEST_F(FrameLoop, TheBrowserOverlayIsUpdatedAndDrawn)
{
    static int updates, draws;
    zorbel_shell_browser_hook.browse_update = [] { updates++; };
    zorbel_shell_browser_hook.browse_draw = [] { draws++; };
    pstate->mode = ZORBEL_MODE_STOPPED;
    host_frame(40);
    for (int ui : {0, 1, 2}) {
        SCOPED_TRACE(ui);
        pstate->ui_mode = ui;
        updates = draws = 0;
        vemo_clear_bitmap(pstate->display_pages[0]);
        int drawn = 0, first = pstate->frame_count;
        for (int i = 0; i < 6; i++)
            drawn += host_frame(34);
        int due = pstate->frame_count - first;
        EXPECT_GE(due, 6);
        EXPECT_EQ(updates, ui == 2 ? due : 0);
        EXPECT_EQ(draws, ui == 2 ? drawn : 0);
        EXPECT_GT(drawn, 0);
        // the stopped bar only without an overlay
        EXPECT_EQ(vemo_getpixel(pstate->display_pages[0], 0, 127) == 6, ui == 0);
    }
    pstate->ui_mode = 0;
}

// The splash mode, which the player never enters, restarts the boot sequence
// on any key or player 0's buttons, pause included.
TEST_F(FrameLoop, TheSplashModeBootsOnAnyKeyOrButton)
{
    zorbel_install_shell_screens();
    struct Case {
        int scancode; // 0: none held
        bool boots;
    };
    const Case cases[] = {{0, false}, {VEMO_SCANCODE_A, true}, {VEMO_SCANCODE_P, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scancode);
        pstate->mode = ZORBEL_MODE_SPLASH;
        if (c.scancode)
            vemo_fake()->keys[c.scancode] = 1;
        host_frame(34, true);
        host_frame(34, true);
        vemo_fake()->keys[c.scancode] = 0;
        EXPECT_EQ(pstate->mode, c.boots ? ZORBEL_MODE_BOOT : ZORBEL_MODE_SPLASH);
        host_frame(34, true);
    }
}
