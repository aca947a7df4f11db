// Keyboard sampling, repeat, blocking, the typed-code queue and the hot
// keys, on the fake platform's clock.
#include "framework_fixture.h"
#include "test_video_util.h"
#include "vemo_scancodes.h"

// Drives the pump on the fake platform with ticks set by hand. hold changes the fake keyboard and
// its modifier state, press and text queue events, and frame_at runs one pass at a chosen time, so
// each key reading is made as of that tick.
class Keys : public FakePlatformTest
{
  protected:
    void SetUp() override
    {
        FakePlatformTest::SetUp();
        cconfig.foreground_sleep_ms = 0; // the tests move the clock themselves
        vemo_fake()->ticks = 1000;
    }
    // One pass of the pump at time t.
    void frame_at(uint32_t t)
    {
        vemo_fake()->ticks = t;
        vemo_handle_system_messages();
    }
    // Rebuilds mod_state from the four held keys the tests use, so after each hold the modifiers
    // match those keys. Other modifiers, such as RCTRL or the GUI keys, are set by writing
    // mod_state directly.
    void hold(int scancode, bool down)
    {
        vemo_fake()->keys[scancode] = down ? 1 : 0;
        int mod = 0;
        if (vemo_fake()->keys[VEMO_SCANCODE_LCTRL])
            mod |= VEMO_KMOD_LCTRL;
        if (vemo_fake()->keys[VEMO_SCANCODE_LSHIFT])
            mod |= VEMO_KMOD_LSHIFT;
        if (vemo_fake()->keys[VEMO_SCANCODE_LALT])
            mod |= VEMO_KMOD_LALT;
        if (vemo_fake()->keys[VEMO_SCANCODE_RALT])
            mod |= VEMO_KMOD_RALT;
        vemo_fake()->mod_state = mod;
    }
    // Queues only a key-down event and leaves the fake keyboard untouched. A press without hold
    // therefore looks like a key released again before the next sample.
    void press(int scancode, int keycode)
    {
        vemo_fake_push_key(VEMO_EVENT_KEY_DOWN, scancode, keycode, vemo_fake()->mod_state);
    }
    void text(const char *t)
    {
        vemo_event ev{};
        ev.type = VEMO_EVENT_TEXT_INPUT;
        // snprintf cuts text longer than ev.text and terminates it.
        snprintf(ev.text, sizeof ev.text, "%s", t);
        vemo_fake_push_event(ev);
    }
    // Reads only while vemo_keypressed reports a code, so it never waits inside vemo_readkey.
    std::vector<int32_t> drain()
    {
        std::vector<int32_t> out;
        while (vemo_keypressed())
            out.push_back(vemo_readkey());
        return out;
    }
};

TEST_F(Keys, HeldKeyRepeatsAfterHalfASecondThenEvery80ms)
{
    hold(VEMO_SCANCODE_A, true);
    std::vector<uint32_t> fresh;
    int held_frames = 0;
    // Frames are 16 ms apart. State 3 marks a fresh press or repeat, and 1 a key still held.
    for (uint32_t t = 1000; t <= 2000; t += 16) {
        frame_at(t);
        int s = vemo_get_key_state(VEMO_SCANCODE_A);
        if (s == 3)
            fresh.push_back(t);
        else if (s == 1)
            held_frames++;
        else
            ADD_FAILURE() << "key read up at " << t;
    }
    // The first repeat lands at 1528, 528 ms after the press, and each later one 80 ms (five
    // frames) after the last.
    EXPECT_EQ(fresh, (std::vector<uint32_t>{1000, 1528, 1608, 1688, 1768, 1848, 1928}));
    EXPECT_GT(held_frames, 50);
    // Each fresh reading with nothing typed is one -1.
    EXPECT_EQ(drain(), std::vector<int32_t>(fresh.size(), -1));

    // Once released, the key reads 0 on the next pass and no key is reported down.
    hold(VEMO_SCANCODE_A, false);
    frame_at(2016);
    EXPECT_EQ(vemo_get_key_state(VEMO_SCANCODE_A), 0);
    EXPECT_EQ(vemo_get_any_key_down(), 0);
}

TEST_F(Keys, TapBetweenTwoSamplesIsSeenForOneFrame)
{
    frame_at(1000);
    press(VEMO_SCANCODE_A, 'a'); // down and up again before the next sample
    frame_at(1016);
    // A tap reads 3 for one pass, then 0 on the pass after.
    EXPECT_EQ(vemo_get_key_state(VEMO_SCANCODE_A), 3);
    EXPECT_EQ(vemo_get_any_key_down(), VEMO_SCANCODE_A);
    frame_at(1032);
    EXPECT_EQ(vemo_get_key_state(VEMO_SCANCODE_A), 0);

    // Caps Lock alone is no key for this purpose.
    hold(VEMO_SCANCODE_CAPSLOCK, true);
    frame_at(1048);
    EXPECT_EQ(vemo_get_any_key_down(), 0);
}

TEST_F(Keys, PseudoKeysAndModifierEntries)
{
    struct Case {
        int mod;
        int shift, ctrl, alt, gui;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {VEMO_KMOD_LSHIFT, 3, 0, 0, 0},
        {VEMO_KMOD_RCTRL, 0, 3, 0, 0},
        {VEMO_KMOD_RALT, 0, 0, 3, 0},
        {VEMO_KMOD_LGUI, 0, 3, 0, 3}, // the GUI keys count as ctrl
        {VEMO_KMOD_RGUI | VEMO_KMOD_LALT, 0, 3, 3, 3},
    };
    uint32_t t = 1000;
    for (const Case &c : cases) {
        // Each case starts from fresh defaults, and the zero sleep is set again after them so
        // frame_at alone moves the clock.
        video_test_defaults();
        cconfig.foreground_sleep_ms = 0;
        memset(vemo_fake()->keys, 0, sizeof vemo_fake()->keys);
        frame_at(t += 1000);
        // Shift comes from the keyboard's own state, the others from the
        // modifier state alone.
        if (c.mod & VEMO_KMOD_LSHIFT)
            vemo_fake()->keys[VEMO_SCANCODE_LSHIFT] = 1;
        vemo_fake()->mod_state = c.mod;
        // A pass with an empty keyboard runs first, then this one 16 ms later with the modifiers,
        // so each pseudo key reads as a fresh 3.
        frame_at(t += 16);
        EXPECT_EQ(vemo_get_key_state(VEMO_KEY_SHIFT), c.shift) << c.mod;
        EXPECT_EQ(vemo_get_key_state(VEMO_KEY_CTRL), c.ctrl) << c.mod;
        EXPECT_EQ(vemo_get_key_state(VEMO_KEY_ALT), c.alt) << c.mod;
        EXPECT_EQ(vemo_get_key_state(VEMO_KEY_GUI), c.gui) << c.mod;
    }
    // Out-of-range scancodes, below zero or at VEMO_NUM_SCANCODES, read 0.
    EXPECT_EQ(vemo_get_key_state(-1), 0);
    EXPECT_EQ(vemo_get_key_state(VEMO_NUM_SCANCODES), 0);
}

TEST_F(Keys, QueueHolds32CodesAndDropsTheRest)
{
    frame_at(1000);
    // Of the 40 one-byte texts, only the first 32, 'A' through 'A' + 31, fit.
    for (int i = 0; i < 40; i++) {
        char t[2] = {(char)('A' + i), 0};
        text(t);
    }
    text("\xc3\xa9"); // more than one byte: not a code
    frame_at(1016);
    ASSERT_EQ(vemokey_buffer_pos, 32);
    EXPECT_EQ(vemo_readkey(), 'A');
    // Reading 'A' left 31 codes, so '!' fills the last slot and '?' is dropped. got then holds 'B'
    // through 'A' + 31, followed by '!'.
    text("!");
    text("?");
    frame_at(1032);
    std::vector<int32_t> got = drain();
    ASSERT_EQ(got.size(), 32u);
    EXPECT_EQ(got[0], 'B');
    EXPECT_EQ(got[30], 'A' + 31);
    EXPECT_EQ(got[31], '!'); // room for one again, then full
    EXPECT_EQ(vemo_keypressed(), 0);
}

TEST_F(Keys, SpecialKeysAndTabAfterActivation)
{
    struct Case {
        int scancode, keycode;
        int32_t code;
    } cases[] = {
        {VEMO_SCANCODE_RETURN, 13, 13},
        {VEMO_SCANCODE_KP_ENTER, (1 << 30) | VEMO_SCANCODE_KP_ENTER, 13},
        {VEMO_SCANCODE_BACKSPACE, 8, 8},
        {VEMO_SCANCODE_ESCAPE, 27, 27},
        {VEMO_SCANCODE_A, 'a', -1},
    };
    // Keypad enter arrives with keycode (1 << 30) | scancode yet types 13 like return. A letter
    // press with no text event gives only the fresh key's -1.
    uint32_t t = 1000;
    for (const Case &c : cases) {
        frame_at(t += 100);
        press(c.scancode, c.keycode);
        frame_at(t += 16);
        EXPECT_EQ(drain(), std::vector<int32_t>{c.code}) << c.keycode;
    }
    // The tab of an alt-tab arrives right after the window comes back.
    vemo_fake_push_window_event(VEMO_WINDOWEVENT_FOCUS_GAINED);
    frame_at(t += 100);
    press(VEMO_SCANCODE_TAB, 9);
    frame_at(t += 30);
    EXPECT_EQ(drain(), std::vector<int32_t>{-1});
    press(VEMO_SCANCODE_TAB, 9);
    frame_at(t += 30);
    EXPECT_EQ(drain(), std::vector<int32_t>{9});
}

TEST_F(Keys, CtrlCodesAndTheirBounce)
{
    // Ctrl is held from 1000, and drain clears the -1 its own fresh reading queued.
    hold(VEMO_SCANCODE_LCTRL, true);
    frame_at(1000);
    drain();
    press(VEMO_SCANCODE_A, 'a');
    press(VEMO_SCANCODE_A, 'a'); // the same press reported twice within 39 ms
    // Only one 'a' reaches the queue, and the ctrl code also marks vemokey for A.
    frame_at(1100);
    EXPECT_EQ(vemokey[VEMO_SCANCODE_A], 1);
    press(VEMO_SCANCODE_0, '0');
    frame_at(1140); // 40 ms after the last accepted code
    EXPECT_EQ(drain(), (std::vector<int32_t>{'a', '0'}));
    EXPECT_EQ(vemokey[VEMO_SCANCODE_0], 1);

    // With shift too it is no ctrl code.
    hold(VEMO_SCANCODE_LSHIFT, true);
    frame_at(1300);
    drain();
    press(VEMO_SCANCODE_1, '1');
    frame_at(1400);
    // The fresh reading of 1 still queues -1, but no code is typed for it.
    EXPECT_EQ(drain(), std::vector<int32_t>{-1});

    // AltGr reports ctrl as well; the ctrl entries are cleared.
    hold(VEMO_SCANCODE_LSHIFT, false);
    // LCTRL is still held, so mod_state now carries LCTRL and RALT together.
    hold(VEMO_SCANCODE_RALT, true);
    frame_at(1500);
    press(VEMO_SCANCODE_A, 'a');
    frame_at(1600);
    EXPECT_EQ(vemokey[VEMO_SCANCODE_LCTRL], 0);
    EXPECT_EQ(vemo_get_key_state(VEMO_KEY_CTRL), 0);
}

TEST_F(Keys, EmulatedTextInput)
{
    // Text events are ignored while this is on; codes come from each press's keycode and the shift
    // state.
    cconfig.emulate_textinput = 1;
    struct Case {
        int keycode;
        bool shift;
        int32_t code; // 0: nothing typed
    } cases[] = {
        {'a', false, 'a'},
        {'z', true, 'z'},
        {' ', false, ' '},
        {'1', true, '!'},
        {'0', true, ')'},
        {'7', false, '7'},
        {'-', true, '_'},
        {'=', true, '+'},
        {'`', true, '~'},
        {'[', true, '{'},
        {']', true, '}'},
        {';', true, ':'},
        {'\'', true, '"'},
        {'\\', true, '|'},
        {',', true, '<'},
        {'.', true, '>'},
        {'/', true, '?'},
        {'/', false, '/'},
        {(1 << 30) | VEMO_SCANCODE_F1, false, 0},
    };
    // Letters stay lower case under shift ('z' gives 'z'), digits and punctuation take their
    // shifted US-layout characters, and F1 types nothing, leaving only the fresh key's -1.
    uint32_t t = 1000;
    for (const Case &c : cases) {
        // Shift is sampled and drained a pass before the press, so its own -1 is not counted.
        hold(VEMO_SCANCODE_LSHIFT, c.shift);
        frame_at(t += 100);
        drain();
        press(VEMO_SCANCODE_A, c.keycode);
        text("x"); // ignored while text input is emulated
        frame_at(t += 16);
        std::vector<int32_t> got = drain();
        EXPECT_EQ(got, std::vector<int32_t>{c.code ? c.code : -1}) << c.keycode;
    }
    // Collected characters fill the queue only up to 32.
    for (int i = 0; i < 40; i++)
        press(VEMO_SCANCODE_A, 'b');
    frame_at(t += 100);
    EXPECT_EQ(vemokey_buffer_pos, 32);
}

TEST_F(Keys, FullScreenHotKeysBlockTheirKey)
{
    // The state at the start, to compare each toggle against.
    int windowed = vemo_get_windowed();
    // Alt+return: once per press of return, which reads up until released.
    hold(VEMO_SCANCODE_LALT, true);
    frame_at(1000);
    hold(VEMO_SCANCODE_RETURN, true);
    press(VEMO_SCANCODE_RETURN, 13);
    frame_at(1016);
    EXPECT_NE(vemo_get_windowed(), windowed);
    // Return stays at 0 on every pass while held, here about 770 ms, well past the repeat delay.
    for (uint32_t t = 1032; t < 1800; t += 16) {
        frame_at(t);
        ASSERT_EQ(vemo_get_key_state(VEMO_SCANCODE_RETURN), 0) << t;
    }
    for (int32_t code : drain())
        EXPECT_EQ(code, -1); // alt's repeat ticks; return typed nothing
    // After a release, a new alt+return press toggles back.
    hold(VEMO_SCANCODE_RETURN, false);
    frame_at(1816);
    hold(VEMO_SCANCODE_RETURN, true);
    press(VEMO_SCANCODE_RETURN, 13);
    frame_at(1832);
    EXPECT_EQ(vemo_get_windowed(), windowed);

    // F11 types nothing; its bare press toggles.
    hold(VEMO_SCANCODE_RETURN, false);
    hold(VEMO_SCANCODE_LALT, false);
    frame_at(2000);
    drain();
    // Held across a second of passes, F11 toggles only once, reads 0 and queues no code at all,
    // not even a -1.
    hold(VEMO_SCANCODE_F11, true);
    press(VEMO_SCANCODE_F11, (1 << 30) | VEMO_SCANCODE_F11);
    frame_at(2016);
    EXPECT_NE(vemo_get_windowed(), windowed);
    for (uint32_t t = 2032; t < 3000; t += 16)
        frame_at(t);
    EXPECT_NE(vemo_get_windowed(), windowed);
    EXPECT_EQ(vemo_get_key_state(VEMO_SCANCODE_F11), 0);
    EXPECT_EQ(drain(), std::vector<int32_t>{});
}

TEST_F(Keys, QuitKeysEndTheProcess)
{
    // Each block runs in a child process that the pump must end with code 0. _exit(3) runs only if
    // the pass returns, which fails the expectation.
    EXPECT_EXIT(
        {
            hold(VEMO_SCANCODE_LCTRL, true);
            frame_at(1000);
            hold(VEMO_SCANCODE_Q, true);
            press(VEMO_SCANCODE_Q, 'q');
            frame_at(1100);
            _exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            hold(VEMO_SCANCODE_LALT, true);
            frame_at(1000);
            hold(VEMO_SCANCODE_F4, true);
            press(VEMO_SCANCODE_F4, (1 << 30) | VEMO_SCANCODE_F4);
            frame_at(1100);
            _exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            vemo_fake_push_quit();
            frame_at(1000);
            _exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    // Plain q is a letter.
    frame_at(1000);
    // Runs in this process, untouched by the children.
    hold(VEMO_SCANCODE_Q, true);
    text("q");
    frame_at(1100);
    // The typed 'q' takes the place of the fresh key's -1.
    EXPECT_EQ(drain(), std::vector<int32_t>{'q'});
}

TEST_F(Keys, WindowEventsAndSleeps)
{
    cconfig.foreground_sleep_ms = 3;
    cconfig.background_sleep_ms = 500; // at most 200
    LogCapture log;
    struct Step {
        int event;
        int active;
        uint32_t slept; // by the pass after the event
    } steps[] = {
        {VEMO_WINDOWEVENT_FOCUS_LOST, 0, 200}, {VEMO_WINDOWEVENT_SHOWN, 1, 3},
        {VEMO_WINDOWEVENT_MINIMIZED, 0, 200},  {VEMO_WINDOWEVENT_RESTORED, 1, 3},
        {VEMO_WINDOWEVENT_HIDDEN, 0, 200},     {VEMO_WINDOWEVENT_FOCUS_GAINED, 1, 3},
    };
    // Each event is handled by the first pass. The second pass's added delay_total is the sleep it
    // chose: 200 while inactive, 3 once active again.
    for (const Step &s : steps) {
        vemo_fake_push_window_event(s.event);
        vemo_handle_system_messages();
        EXPECT_EQ(vemo_system_active, s.active) << s.event;
        uint32_t before = vemo_fake()->delay_total;
        vemo_handle_system_messages();
        EXPECT_EQ(vemo_fake()->delay_total - before, s.slept) << s.event;
    }
    // Expected to be the tick before the last pass's 3 ms sleep.
    EXPECT_EQ(last_inactive_time, vemo_fake()->ticks - 3);
    EXPECT_EQ(vemo_fake()->cursor_shown, 0);

    vemo_event close{};
    close.type = VEMO_EVENT_WINDOW;
    close.window_event = VEMO_WINDOWEVENT_CLOSE;
    // 512 appears in the logged close message.
    close.native_type = 512;
    vemo_fake_push_event(close);
    vemo_handle_system_messages();
    EXPECT_EQ(vemo_quit, 1);
    EXPECT_NE(log.text().find("window closed (512)\n"), std::string::npos);
}

TEST(KeyNames, FromTheMediaLibraryInUpperCase)
{
    // Uses the SDL platform directly and restores the previous one afterwards. Names come back
    // upper case, and scancode 0 gives "?".
    const vemo_platform *old = vemo_platform_get();
    vemo_platform_set(vemo_platform_sdl());
    EXPECT_STREQ(vemo_get_key_name(VEMO_SCANCODE_A), "A");
    EXPECT_STREQ(vemo_get_key_name(VEMO_SCANCODE_RETURN), "RETURN");
    EXPECT_STREQ(vemo_get_key_name(0), "?");
    vemo_platform_set(old);
}

TEST_F(Keys, ReadkeyWaitsThroughPassesOfThePump)
{
    frame_at(1000);
    text("z");
    // The text event still sits in the fake's queue, so nothing has been pumped yet; vemo_readkey
    // itself runs passes until 'z' arrives.
    EXPECT_EQ(vemo_keypressed(), 0);
    EXPECT_EQ(vemo_readkey(), 'z');
    // A program that is quitting is not kept waiting.
    vemo_quit = 1;
    // With vemo_quit set and an empty queue, it returns 0 instead of waiting.
    EXPECT_EQ(vemo_readkey(), 0);
}
