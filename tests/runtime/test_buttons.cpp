// Buttons: default keys and bindings, injected masks, controllers and their
// dead zone, the btnp repeat at both frame rates, blocking.
#include <vector>

#include "buttons_fixture.h"
#include "vemo_math.h"
#include "zorbel_memmap.h"

// Adds one helper to ButtonsTest: it steps frames and records which of them report player 0's
// button as newly pressed.
class Buttons : public ButtonsTest
{
  protected:
    // Frames (from 0) on which a held button reports a press.
    std::vector<int> pressed_frames(int button, int frames)
    {
        std::vector<int> out;
        // Frame f is stepped before it is read, so index 0 is the first frame after the call. The
        // whole vector is compared, so both the order and the count of presses matter.
        for (int f = 0; f < frames; f++) {
            frame();
            // Only player 0 is read. Callers pass the button index, not a scancode.
            if (m->buttons_pressed[0][button])
                out.push_back(f);
        }
        return out;
    }
};

// Each case holds Z, which is player 0's button 4, for 40 frames and compares the exact list of
// frames that report a press. With delay and interval at 0, the settings in force are 15 and 4, so
// at 30 fps the presses land on 0, 15, 19, 23 and so on. At 60 fps the same settings double to 30
// and 8 frames, so only 0, 30 and 38 fit. A delay of 255 leaves only the first press, whatever the
// interval.
TEST_F(Buttons, HeldButtonRepeatsScaledToTheFrameRate)
{
    struct Case {
        int fps, delay, interval, menu;
        std::vector<int> frames;
    } cases[] = {
        {30, 0, 0, 0, {0, 15, 19, 23, 27, 31, 35, 39}},
        {60, 0, 0, 0, {0, 30, 38}},
        {30, 5, 2, 0, {0, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39}},
        {60, 5, 2, 0, {0, 10, 14, 18, 22, 26, 30, 34, 38}},
        {30, 255, 0, 0, {0}},
        {60, 255, 9, 0, {0}},
        // The pause menu samples after the step (its press shows a frame
        // later) and uses 15 and 4 at 30 frames a second whatever is set.
        {60, 5, 2, 1, {1, 16, 20, 24, 28, 32, 36}},
        {30, 255, 2, 1, {1}},
    };
    for (const Case &c : cases) {
        // Runs before this case's fps, registers and hold are set, so those writes are what the
        // counted frames see.
        fresh_buttons();
        // Both fields are set. RepeatSettingsInForce shows that the repeat scaling follows
        // target_fps.
        m->fps = m->target_fps = c.fps;
        poke(ZORBEL_REG_BUTTON_REPEAT, c.delay);
        poke(ZORBEL_REG_BUTTON_INTERVAL, c.interval);
        *zorbel_app_ref.paused_menu_state = c.menu;
        hold(VEMO_SCANCODE_Z, true);
        EXPECT_EQ(pressed_frames(4, 40), c.frames)
            << c.fps << " fps, delay " << c.delay << ", interval " << c.interval << ", menu "
            << c.menu;
    }
}

// X is held for 10 frames, released for one frame, then held again. The press list restarts at 0,
// 15, 19 instead of continuing the earlier hold's count.
TEST_F(Buttons, ReleaseAndPressAgainStartsTheDelayAgain)
{
    hold(VEMO_SCANCODE_X, true);
    for (int f = 0; f < 10; f++)
        frame();
    hold(VEMO_SCANCODE_X, false);
    frame();
    // A single released frame is enough to clear the held state.
    EXPECT_EQ(m->buttons[0][5], 0);
    hold(VEMO_SCANCODE_X, true);
    EXPECT_EQ(pressed_frames(5, 20), (std::vector<int>{0, 15, 19}));
}

// For each default key, exactly one cell of the players-by-buttons grid must be set. Several keys
// share a button: Z, C, N, KP_1 and INSERT all give player 0's button 4. Player 1 uses S, F, E and
// D for directions.
TEST_F(Buttons, DefaultKeysOfPlayersZeroAndOne)
{
    struct Case {
        int scancode, player, button;
    } cases[] = {
        {VEMO_SCANCODE_LEFT, 0, 0},   {VEMO_SCANCODE_KP_4, 0, 0},   {VEMO_SCANCODE_RIGHT, 0, 1},
        {VEMO_SCANCODE_KP_6, 0, 1},   {VEMO_SCANCODE_UP, 0, 2},     {VEMO_SCANCODE_KP_8, 0, 2},
        {VEMO_SCANCODE_DOWN, 0, 3},   {VEMO_SCANCODE_KP_5, 0, 3},   {VEMO_SCANCODE_Z, 0, 4},
        {VEMO_SCANCODE_C, 0, 4},      {VEMO_SCANCODE_N, 0, 4},      {VEMO_SCANCODE_KP_1, 0, 4},
        {VEMO_SCANCODE_INSERT, 0, 4}, {VEMO_SCANCODE_X, 0, 5},      {VEMO_SCANCODE_V, 0, 5},
        {VEMO_SCANCODE_M, 0, 5},      {VEMO_SCANCODE_KP_2, 0, 5},   {VEMO_SCANCODE_DELETE, 0, 5},
        {VEMO_SCANCODE_P, 0, 6},      {VEMO_SCANCODE_RETURN, 0, 6}, {VEMO_SCANCODE_ESCAPE, 0, 6},
        {VEMO_SCANCODE_S, 1, 0},      {VEMO_SCANCODE_F, 1, 1},      {VEMO_SCANCODE_E, 1, 2},
        {VEMO_SCANCODE_D, 1, 3},      {VEMO_SCANCODE_LSHIFT, 1, 4}, {VEMO_SCANCODE_TAB, 1, 4},
        {VEMO_SCANCODE_W, 1, 4},      {VEMO_SCANCODE_A, 1, 5},      {VEMO_SCANCODE_Q, 1, 5},
    };
    for (const Case &c : cases) {
        release_all();
        hold(c.scancode, true);
        // sample() alone fills m->buttons; no frame step is needed for a held key to show.
        sample();
        for (int p = 0; p < ZORBEL_PLAYERS; p++)
            for (int b = 0; b < ZORBEL_BUTTONS; b++)
                EXPECT_EQ(m->buttons[p][b], p == c.player && b == c.button)
                    << "scancode " << c.scancode << " player " << p << " button " << b;
        // player_key must agree with m->buttons for the same button and player.
        EXPECT_EQ(player_key(c.button, c.player), 1) << c.scancode;
    }
}

// Binding a scancode to a slot turns off every default key of that slot's button. The cases fit
// slot = player * 6 + button for game buttons: slot 11 is 1 * 6 + 5, player 1's button 5. Slot 12
// reaches player 0's pause button 6.
TEST_F(Buttons, BindingReplacesEveryDefaultKeyOfItsButton)
{
    struct Case {
        int slot, player, button, bound;
        std::vector<int> defaults;
    } cases[] = {
        {4,
         0,
         4,
         VEMO_SCANCODE_K,
         {VEMO_SCANCODE_Z, VEMO_SCANCODE_C, VEMO_SCANCODE_N, VEMO_SCANCODE_KP_1,
          VEMO_SCANCODE_INSERT}},
        {0, 0, 0, VEMO_SCANCODE_A, {VEMO_SCANCODE_LEFT, VEMO_SCANCODE_KP_4}},
        {12, 0, 6, VEMO_SCANCODE_K, {VEMO_SCANCODE_P, VEMO_SCANCODE_RETURN, VEMO_SCANCODE_ESCAPE}},
        {11, 1, 5, VEMO_SCANCODE_Z, {VEMO_SCANCODE_A, VEMO_SCANCODE_Q}},
        {6, 1, 0, VEMO_SCANCODE_LEFT, {VEMO_SCANCODE_S}},
    };
    for (const Case &c : cases) {
        // The reset between cases leaves only this case's slot bound.
        zorbel_app_refs_reset();
        zorbel_app_ref.button_keys[c.slot] = c.bound;
        for (int key : c.defaults) {
            release_all();
            hold(key, true);
            sample();
            EXPECT_EQ(m->buttons[c.player][c.button], 0) << "default " << key << " still serves";
        }
        release_all();
        hold(c.bound, true);
        sample();
        EXPECT_EQ(m->buttons[c.player][c.button], 1) << "bound key " << c.bound;
    }
    // Only player 0's six game buttons count as bound keys.
    zorbel_app_refs_reset();
    zorbel_app_ref.button_keys[5] = VEMO_SCANCODE_K;
    zorbel_app_ref.button_keys[7] = VEMO_SCANCODE_W;
    zorbel_app_ref.button_keys[12] = VEMO_SCANCODE_Q;
    EXPECT_TRUE(is_key_bound(VEMO_SCANCODE_K));
    EXPECT_FALSE(is_key_bound(VEMO_SCANCODE_W));
    EXPECT_FALSE(is_key_bound(VEMO_SCANCODE_Q));
    EXPECT_FALSE(is_key_bound(0));
}

// Either Ctrl key stops M from pressing player 0's button 5. Ctrl with X still presses it.
TEST_F(Buttons, CtrlKeepsMFromPressingX)
{
    struct Case {
        std::vector<int> keys;
        int x;
    } cases[] = {
        {{VEMO_SCANCODE_M}, 1},
        {{VEMO_SCANCODE_LCTRL, VEMO_SCANCODE_M}, 0},
        {{VEMO_SCANCODE_RCTRL, VEMO_SCANCODE_M}, 0},
        {{VEMO_SCANCODE_LCTRL, VEMO_SCANCODE_X}, 1},
    };
    for (const Case &c : cases) {
        release_all();
        for (int k : c.keys)
            hold(k, true);
        sample();
        // The key count serves as the case label in failure messages.
        EXPECT_EQ(m->buttons[0][5], c.x) << c.keys.size();
    }
}

// Escape sets player 0's pause button 6 only when all three hold: the mode is running, cart_runs
// is set and the pause menu is closed.
TEST_F(Buttons, EscapePausesOnlyARunningCartWithTheMenuClosed)
{
    struct Case {
        int mode, cart_runs, menu, pause;
    } cases[] = {
        {ZORBEL_MODE_RUNNING, 1, 0, 1},
        {ZORBEL_MODE_RUNNING, 0, 0, 0},
        {ZORBEL_MODE_STOPPED, 1, 0, 0},
        {ZORBEL_MODE_RUNNING, 1, 1, 0},
    };
    // Held once for every case; each case then only changes state and samples again.
    hold(VEMO_SCANCODE_ESCAPE, true);
    for (const Case &c : cases) {
        m->mode = c.mode;
        m->cart_runs = c.cart_runs;
        *zorbel_app_ref.paused_menu_state = c.menu;
        sample();
        EXPECT_EQ(m->buttons[0][6], c.pause) << c.mode << c.cart_runs << c.menu;
    }
}

// Player p gets bit p % 8 plus 0x80, so player 2's mask 0x84 gives buttons 2 and 7. Player 7's
// 0x80 gives button 7 alone.
TEST_F(Buttons, InjectedMasksDriveAllEightPlayers)
{
    for (int p = 0; p < ZORBEL_PLAYERS; p++)
        m->button_masks[p] = 1 << (p % 8) | 0x80;
    // A mask of -1 injects nothing, so player 3 ends with no buttons at all.
    m->button_masks[3] = -1; // none
    sample();
    for (int p = 0; p < ZORBEL_PLAYERS; p++)
        for (int b = 0; b < ZORBEL_BUTTONS; b++) {
            int want = p != 3 && (b == p || b == 7);
            EXPECT_EQ(m->buttons[p][b], want) << p << " " << b;
            EXPECT_EQ(player_key(b, p), want) << p << " " << b;
        }
}

// player_button returns a reading from 0 to 255. Pad bits map as follows: 0x1 or 0x8 to button 4,
// 0x2 or 0x4 to button 5, 0x40 to button 6, and 0x2000, 0x4000, 0x800 and 0x1000 to left, right,
// up and down. Button 7 reads 0 even with every bit set. Outside the dead zone, the readings fit
// |component| / 128 clamped to 255: 20000 / 128 = 156, 16386 / 128 = 128 and 12000 / 128 = 93. The
// stick then overrides the pad, which is why -16386 with the left bit reads 128, not 255. At
// 12000,12000 the stick is outside the zone, yet at 11000,11000 it is inside.
TEST_F(Buttons, ControllerButtonsStickAndDeadZone)
{
    plug_controller();
    struct Case {
        int x, y, bits, button, reading;
    } cases[] = {
        {0, 0, 0x1, 4, 255},
        {0, 0, 0x8, 4, 255},
        {0, 0, 0x2, 5, 255},
        {0, 0, 0x4, 5, 255},
        {0, 0, 0x1, 5, 0},
        {0, 0, 0x40, 6, 255},
        {0, 0, 0xffff, 7, 0},
        {0, 0, 0x2000, 0, 255},
        {0, 0, 0x4000, 1, 255},
        {0, 0, 0x800, 2, 255},
        {0, 0, 0x1000, 3, 255},
        {0, 0, 0x1000, 2, 0},
        // Full deflection, beyond the byte.
        {-32768, 0, 0, 0, 255},
        {32767, 0, 0, 1, 255},
        {0, -32768, 0, 2, 255},
        {0, 32767, 0, 3, 255},
        {32767, 0, 0, 0, 0},
        // A quarter of the way: inside the dead zone, only the pad decides.
        {-8192, 0, 0, 0, 0},
        {-8192, 0, 0x2000, 0, 255},
        // The edge of the zone: 16384 * 8192 is still inside.
        {-16384, 0, 0x2000, 0, 255},
        {-16386, 0, 0x2000, 0, 128},
        {-16386, 0, 0x4000, 1, 0},
        {-20000, 0, 0, 0, 156},
        // Diagonal: both components together leave the zone.
        {12000, 12000, 0, 1, 93},
        {12000, 12000, 0, 3, 93},
        {11000, 11000, 0x800, 2, 255},
    };
    for (const Case &c : cases) {
        controller(c.x, c.y, c.bits);
        EXPECT_EQ(player_button(c.button, 0), c.reading)
            << c.x << "," << c.y << " bits " << c.bits << " button " << c.button;
    }
    // A reading counts as held only above 128.
    controller(-16386, 0, 0);
    sample();
    EXPECT_EQ(m->buttons[0][0], 0);
    // 16512 / 128 = 129, the first reading that counts as held.
    controller(-16512, 0, 0);
    sample();
    EXPECT_EQ(m->buttons[0][0], 1);
}

// With joystick_index at 2, the first controller drives player 2. Player numbers 8 and -1 read 0.
TEST_F(Buttons, JoystickIndexMovesControllersToLaterPlayers)
{
    plug_controller();
    controller(0, 0, 0x1);
    *zorbel_app_ref.joystick_index = 2;
    sample();
    for (int p = 0; p < ZORBEL_PLAYERS; p++)
        EXPECT_EQ(m->buttons[p][4], p == 2) << p;
    EXPECT_EQ(player_button(4, 8), 0);
    EXPECT_EQ(player_button(4, -1), 0);
}

// p % 6 makes players 6 and 7 repeat buttons 0 and 1.
TEST_F(Buttons, EightControllersForEightPlayers)
{
    // Controller p holds button p % 6 (directions by the pad).
    static const int bits[6] = {0x2000, 0x4000, 0x800, 0x1000, 0x1, 0x2};
    for (int p = 0; p < ZORBEL_PLAYERS; p++)
        plug_controller(p);
    for (int p = 0; p < ZORBEL_PLAYERS; p++)
        controller(0, 0, bits[p % 6], p);
    sample();
    for (int p = 0; p < ZORBEL_PLAYERS; p++)
        for (int b = 0; b < ZORBEL_BUTTONS; b++)
            EXPECT_EQ(m->buttons[p][b], b == p % 6) << p << " " << b;
    // The keyboard and a controller both serve player 0.
    hold(VEMO_SCANCODE_X, true);
    sample();
    EXPECT_EQ(m->buttons[0][0], 1);
    EXPECT_EQ(m->buttons[0][5], 1);
}

// After block_buttons, a held Z reports neither held nor pressed for 20 frames. One released frame
// followed by a new hold restores both.
TEST_F(Buttons, BlockedButtonStaysOffUntilReleased)
{
    hold(VEMO_SCANCODE_Z, true);
    frame();
    EXPECT_TRUE(m->buttons_pressed[0][4]);
    block_buttons();
    for (int f = 0; f < 20; f++) {
        frame();
        EXPECT_EQ(m->buttons[0][4], 0) << f;
        EXPECT_EQ(m->buttons_pressed[0][4], 0) << f;
    }
    hold(VEMO_SCANCODE_Z, false);
    frame();
    hold(VEMO_SCANCODE_Z, true);
    frame();
    EXPECT_EQ(m->buttons[0][4], 1);
    EXPECT_TRUE(m->buttons_pressed[0][4]);
}

// With the main menu open, the held Up is seen on frame 0 and then on 15, 19 and 23.
TEST_F(Buttons, MenusSeeFirstFrameAndRepeats)
{
    *zorbel_app_ref.paused_menu_state = ZORBEL_MENU_MAIN;
    hold(VEMO_SCANCODE_UP, true);
    std::vector<int> seen;
    for (int f = 0; f < 25; f++) {
        frame();
        if (button_pressed(2, 0))
            seen.push_back(f);
    }
    // The first sample is seen before the step has marked it previous.
    EXPECT_EQ(seen, (std::vector<int>{0, 15, 19, 23}));
    // Out-of-range buttons and players, 8 and -1, report false instead of reading outside the
    // arrays.
    EXPECT_FALSE(button_pressed(8, 0));
    EXPECT_FALSE(button_pressed(2, 8));
    EXPECT_FALSE(button_pressed(-1, 0));
}

// A delay and interval of 0 give 15 and 4. Nonzero values are kept, including 255 and 9. An open
// menu or a paused vemo_state forces 15, 4 and 30 fps. A target of 0 fps falls back to 30.
TEST_F(Buttons, RepeatSettingsInForce)
{
    struct Case {
        int delay, interval, menu, paused, fps;
        int want_delay, want_interval, want_fps;
    } cases[] = {
        {0, 0, 0, 0, 60, 15, 4, 60},   {7, 3, 0, 0, 30, 7, 3, 30},     {7, 3, 1, 0, 60, 15, 4, 30},
        {255, 3, 1, 0, 30, 15, 4, 30}, {255, 9, 0, 0, 60, 255, 9, 60}, {0, 0, 0, 1, 60, 15, 4, 30},
        {0, 0, 0, 0, 0, 15, 4, 30},
    };
    for (const Case &c : cases) {
        poke(ZORBEL_REG_BUTTON_REPEAT, c.delay);
        poke(ZORBEL_REG_BUTTON_INTERVAL, c.interval);
        *zorbel_app_ref.paused_menu_state = c.menu;
        vemo_state.paused = c.paused;
        m->target_fps = c.fps;
        EXPECT_EQ(get_repeat_delay(), c.want_delay);
        EXPECT_EQ(get_repeat_delay_2(), c.want_interval);
        EXPECT_EQ(get_btnp_update_fps(), c.want_fps);
    }
    // Cleared so that later tests don't run paused.
    vemo_state.paused = 0;
}

TEST_F(Buttons, WheelIsTakenOverAndGlitchTestFillsGameButtons)
{
    // read_buttons moves the wheel deltas into m and zeroes the source.
    vemo_state.wheel_x = 3;
    vemo_state.wheel_y = -2;
    read_buttons();
    EXPECT_EQ(m->mouse_wheel_x, 3);
    EXPECT_EQ(m->mouse_wheel_y, -2);
    EXPECT_EQ(vemo_state.wheel_x, 0);
    EXPECT_EQ(vemo_state.wheel_y, 0);

    // Seeding makes the glitch test's sequence repeat from run to run.
    vemo_srand(0);
    *zorbel_app_ref.glitch_test = 1;
    // 0xc0 sets buttons 6 and 7 in every mask, yet the checks below expect both at 0 while the
    // glitch test is on.
    for (int32_t &mask : m->button_masks)
        mask = 0xc0;
    int on = 0;
    for (int round = 0; round < 8; round++) {
        read_buttons();
        for (int p = 0; p < ZORBEL_PLAYERS; p++) {
            for (int b = 0; b < 6; b++) {
                EXPECT_TRUE(m->buttons[p][b] == 0 || m->buttons[p][b] == 1);
                on += m->buttons[p][b];
            }
            EXPECT_EQ(m->buttons[p][6], 0);
            EXPECT_EQ(m->buttons[p][7], 0);
        }
    }
    EXPECT_GT(on, 0);
    // Across 8 rounds of 8 players times 6 buttons, which is 384 cells, some are on but not all.
    EXPECT_LT(on, 8 * 8 * 6);
}

// button_pressed_nok ignores the keyboard. Z opens the menu press for button_pressed but not for
// it. The controller bit counts without a further frame. An injected button 7 does not count
// either.
TEST_F(Buttons, ControllerOnlyPressForMenus)
{
    plug_controller();
    hold(VEMO_SCANCODE_Z, true);
    *zorbel_app_ref.paused_menu_state = ZORBEL_MENU_MAIN;
    frame();
    EXPECT_TRUE(button_pressed(4, 0));
    EXPECT_FALSE(button_pressed_nok(4, 0));
    controller(0, 0, 0x1);
    EXPECT_TRUE(button_pressed_nok(4, 0));
    m->button_masks[0] = 0x80;
    frame();
    EXPECT_FALSE(button_pressed_nok(7, 0));
}
