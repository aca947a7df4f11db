// Typed keys into a running cart, the ctrl shortcuts, the capture hot keys,
// the sound toggle, status messages and the command history.
#include <cstdio>

#include <glob.h>

#include "frame_fixture.h"
#include "vemo_path.h"
#include "vemo_scancodes.h"
#include "zorbel_buttons.h"
#include "zorbel_keys.h"
#include "zorbel_message.h"

namespace
{
// The hooks are set as lambdas without captures, so the counters and results they use have to be
// file-level variables rather than fixture members.
int quick_loads, quick_load_result, video_resets, gif_result, title_updates;
} // namespace

class Keys : public FrameTest
{
  protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        quick_loads = quick_load_result = video_resets = 0;
        gif_result = 0;
        // A non-zero quick_load_result makes the fake load report failure; the refused-reload test
        // uses this for a file that no longer loads.
        zorbel_shell_hook.do_quick_load = [] {
            quick_loads++;
            return quick_load_result;
        };
        title_updates = 0;
        zorbel_hook.player.update_window_title = [] { title_updates++; };
        zorbel_shell_hook.reset_video = [] { video_resets++; };
        // The GIF result comes from the current case: 0 saves, 9 means nothing was recorded and 1
        // means the write failed, as the HotKeys messages show.
        zorbel_shell_hook.save_gif = [] { return gif_result; };
        zorbel_shell_hook.get_current_gif_len = [] { return 2; };
        // The machine counts as running a cart, so typed keys go to the cart and not to a command
        // line.
        pstate->mode = ZORBEL_MODE_RUNNING;
        pstate->cart_runs = 1;
    }
    void TearDown() override
    {
        // Key arrays and the typed-key buffer are cleared so no key reaches the next test.
        release();
        vemokey_buffer_pos = 0;
        FrameTest::TearDown();
    }
    // Keys down as the pump leaves them: pressed this frame (3) or held.
    void press(int scancode)
    {
        // Down now and up last frame counts as a new press this frame; hold marks the key down in
        // both frames, which is no new press.
        vemokey[scancode] = 1;
        last_vemokey[scancode] = 0;
    }
    void hold(int scancode)
    {
        vemokey[scancode] = 1;
        last_vemokey[scancode] = 1;
    }
    void release()
    {
        memset(vemokey, 0, sizeof vemokey);
        memset(last_vemokey, 0, sizeof last_vemokey);
        memset(block_vemokey, 0, sizeof block_vemokey);
    }
    void type(const std::vector<int> &codes)
    {
        // Codes go in batches of at most VEMO_KEY_QUEUE, each processed before the next is queued,
        // so the typed-key buffer never holds more than one batch.
        for (size_t i = 0; i < codes.size(); i += VEMO_KEY_QUEUE) {
            for (size_t j = i; j < codes.size() && j < i + VEMO_KEY_QUEUE; j++)
                vemokey_buffer[vemokey_buffer_pos++] = codes[j];
            process_running_keypresses();
        }
    }
    std::vector<int> cart_keys()
    {
        std::vector<int> out;
        // Stored codes are read back as uint8_t, so codes of 128 and above, such as 135, compare
        // as positive numbers.
        for (int i = 0; i < pstate->devkit_key_count; i++)
            out.push_back((uint8_t)pstate->devkit_keys[i]);
        return out;
    }
    void clear_cart_keys()
    {
        pstate->devkit_key_count = 0;
    }
};

TEST_F(Keys, TypedKeysBecomeCartCodes)
{
    struct Case {
        std::vector<int> typed, buffered;
    };
    // Capitals move up by 63 ('A' 65 becomes 128, 'H' becomes 135) and lower case stays the same;
    // 127 becomes 8; codes above 153 are dropped, and 153 and '!' pass.
    const Case cases[] = {
        {{'H', 'i'}, {135, 105}},
        {{'A', 'Z', 'a', 'z'}, {128, 153, 97, 122}},
        {{127, 8, 13, 27}, {8, 8, 13, 27}},
        {{153, 154, 200, 255, '!'}, {153, '!'}},
    };
    for (const Case &c : cases) {
        clear_cart_keys();
        type(c.typed);
        EXPECT_EQ(cart_keys(), c.buffered);
        EXPECT_EQ(vemokey_buffer_pos, 0);
    }

    // The buffer keeps the first 256 until the cart reads it.
    clear_cart_keys();
    type(std::vector<int>(300, 'k'));
    EXPECT_EQ(pstate->devkit_key_count, ZORBEL_CART_KEYS);

    // An open pause menu takes the keys away from the cart.
    clear_cart_keys();
    app.paused_menu_state = ZORBEL_MENU_MAIN;
    type({'a', 'b'});
    EXPECT_TRUE(cart_keys().empty());
    EXPECT_EQ(vemokey_buffer_pos, 0);
}

TEST_F(Keys, CtrlShortcuts)
{
    // With ctrl held, letters move up by 95 ('a' 97 becomes 192, 'z' becomes 217), and other keys
    // are dropped.
    hold(VEMO_SCANCODE_LCTRL);
    type({'a', 'z', '1', 13});
    EXPECT_EQ(cart_keys(), (std::vector<int>{192, 217})) << "other ctrl keys are dropped";
    EXPECT_EQ(last_preemptive_ctrl_ctrl, 1);

    // ctrl-o and ctrl-p toggle the resource overlay and block the buttons.
    clear_cart_keys();
    // The flag is cleared first, so the check below shows that ctrl-o set it.
    pstate->buttons_blocked[0][4] = 0;
    type({'o'});
    EXPECT_EQ(app.resource_overlay, 1);
    EXPECT_EQ(pstate->buttons_blocked[0][4], 1);
    type({'p'});
    EXPECT_EQ(app.resource_overlay, 0);
    // The overlay toggles still reach the cart, as 'o' + 95 and 'p' + 95.
    EXPECT_EQ(cart_keys(), (std::vector<int>{206, 207}));

    // ctrl-v takes a non-empty clipboard text; an empty one leaves the old.
    snprintf(vemo_fake()->clipboard, sizeof vemo_fake()->clipboard, "pasted");
    type({'v'});
    ASSERT_NE(app.clipboard_text, nullptr);
    EXPECT_STREQ(app.clipboard_text, "pasted");
    vemo_fake()->clipboard[0] = 0;
    type({'v'});
    ASSERT_NE(app.clipboard_text, nullptr);
    EXPECT_STREQ(app.clipboard_text, "pasted");
}

TEST_F(Keys, QuickReloadAtMostOnceInHalfASecond)
{
    hold(VEMO_SCANCODE_LCTRL);
    vemo_fake()->ticks = 10000;
    // ctrl-r reloads; 209 is 'r' + 95, and the x and y queued behind it never reach the cart.
    type({'r', 'x', 'y'});
    EXPECT_EQ(quick_loads, 1);
    EXPECT_EQ(title_updates, 1) << "the reload updates the window's title";
    EXPECT_EQ(pstate->reset_glitch_frames, 1);
    EXPECT_EQ(cart_keys(), (std::vector<int>{209})) << "the keys queued after it are dropped";
    EXPECT_EQ(app.last_quick_load, 10000);

    struct Case {
        int later_ms, glitch_running, reloads;
    };
    // A reload needs more than 500 ms since the last one and no reset glitch running: 300 and 500
    // ms are refused, 501 with the glitch running is refused, and 501 without it reloads.
    const Case cases[] = {{300, 0, 0}, {500, 0, 0}, {501, 1, 0}, {501, 0, 1}};
    for (const Case &c : cases) {
        quick_loads = 0;
        // The last reload time is put back each case, so the gap is always measured from 10000.
        app.last_quick_load = 10000;
        pstate->reset_glitch_frames = c.glitch_running;
        vemo_fake()->ticks = 10000 + (uint32_t)c.later_ms;
        title_updates = 0;
        type({'r'});
        EXPECT_EQ(quick_loads, c.reloads) << c.later_ms << " " << c.glitch_running;
        EXPECT_EQ(title_updates, c.reloads);
    }
}

// A held direction keeps reaching the cart through a ctrl-r that is refused
// (too soon, or during the reset glitch) or whose file no longer loads, and
// the keys queued behind it stay the cart's; an accepted one blocks the
// buttons, drops those keys and restarts the cart. A file that does not load
// restarts nothing, and the next ctrl-r waits its half second again.
TEST_F(Keys, ARefusedQuickReloadLeavesTheButtonsAndTheQueuedKeys)
{
    struct Case {
        int later_ms, glitch_running, load_fails, reloads, restarted;
        std::vector<int> cart_keys;
    };
    // Refused reloads keep both 209 and 215 ('x' + 95). A failed load still counts as an attempt
    // and moves the last reload time, but it restarts nothing and leaves the keys. Only a
    // successful load drops the x.
    const Case cases[] = {
        {300, 0, 0, 0, 0, {209, 215}}, {500, 0, 0, 0, 0, {209, 215}}, {501, 1, 0, 0, 0, {209, 215}},
        {501, 0, 1, 1, 0, {209, 215}}, {501, 0, 0, 1, 1, {209}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.later_ms << " ms later, glitch running "
                                        << c.glitch_running << ", load fails " << c.load_fails);
        quick_loads = 0;
        quick_load_result = c.load_fails;
        clear_cart_keys();
        app.last_quick_load = 10000;
        pstate->reset_glitch_frames = c.glitch_running;
        vemo_fake()->ticks = 10000 + (uint32_t)c.later_ms;
        hold(VEMO_SCANCODE_LEFT);
        // LEFT is held and the buttons are updated, so player 0's left is down before ctrl-r.
        update_buttons();
        ASSERT_EQ(pstate->buttons[0][ZORBEL_BUTTON_LEFT], 1);

        hold(VEMO_SCANCODE_LCTRL);
        type({'r', 'x'});
        update_buttons();
        EXPECT_EQ(quick_loads, c.reloads);
        // Only a restart clears the held LEFT; every other case leaves it down.
        EXPECT_EQ(pstate->buttons[0][ZORBEL_BUTTON_LEFT], 1 - c.restarted);
        EXPECT_EQ(cart_keys(), c.cart_keys);
        EXPECT_EQ(pstate->reset_glitch_frames, c.glitch_running || c.restarted);
        EXPECT_EQ(app.last_quick_load, c.reloads ? 10000 + c.later_ms : 10000);
        // Releasing and updating the buttons once more clears the button state before the next
        // case.
        release();
        update_buttons();
    }
}

TEST_F(Keys, HotKeys)
{
    std::string shots = dir_.path() + "/shots";
    // Screenshots go to a fresh folder under the test directory, so the count below sees only this
    // test's files.
    snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s", shots.c_str());
    struct Case {
        const char *what;
        int allow_function_keys;
        std::vector<int> held, pressed;
        int gif;
        const char *message;
        int resets;
    };
    // F keys take screenshots only when allowed, while ctrl-6 works either way. ctrl-8 resets
    // video and ctrl-9 saves a GIF unless ctrl-0 is also held. A held key, F2, F5 and alt-F4 do
    // nothing. With F6 and F4 pressed together the GIF message is the one left.
    const Case cases[] = {
        {"F6", 1, {}, {VEMO_SCANCODE_F1 + 5}, 0, "saved screenshot to desktop", 0},
        {"F1", 1, {}, {VEMO_SCANCODE_F1}, 0, "saved screenshot to desktop", 0},
        {"F1 not allowed", 0, {}, {VEMO_SCANCODE_F1}, 0, "", 0},
        {"ctrl-6 when F keys are not allowed",
         0,
         {VEMO_SCANCODE_LCTRL},
         {VEMO_SCANCODE_6},
         0,
         "saved screenshot to desktop",
         0},
        {"6 without ctrl", 1, {}, {VEMO_SCANCODE_6}, 0, "", 0},
        {"held F6 is no new press", 1, {VEMO_SCANCODE_F1 + 5}, {}, 0, "", 0},
        {"F2 does nothing", 1, {}, {VEMO_SCANCODE_F1 + 1}, 0, "", 0},
        {"F5 does nothing", 1, {}, {VEMO_SCANCODE_F1 + 4}, 0, "", 0},
        {"ctrl-8", 1, {VEMO_SCANCODE_LCTRL}, {VEMO_SCANCODE_8}, 0, "set video starting point", 1},
        {"ctrl-9",
         1,
         {VEMO_SCANCODE_LCTRL},
         {VEMO_SCANCODE_9},
         0,
         "saved 3 second gif to desktop",
         0},
        {"ctrl-9, nothing recorded",
         1,
         {VEMO_SCANCODE_LCTRL},
         {VEMO_SCANCODE_9},
         9,
         "no video recorded (rec: ctrl-8)",
         0},
        {"ctrl-9, write failed",
         1,
         {VEMO_SCANCODE_LCTRL},
         {VEMO_SCANCODE_9},
         1,
         "** failed to save video",
         0},
        {"ctrl-0 held with ctrl-9",
         1,
         {VEMO_SCANCODE_LCTRL, VEMO_SCANCODE_0},
         {VEMO_SCANCODE_9},
         0,
         "",
         0},
        {"alt-F4", 1, {VEMO_SCANCODE_LALT}, {VEMO_SCANCODE_F4}, 0, "", 0},
        {"F6 and F9: the later wins",
         1,
         {},
         {VEMO_SCANCODE_F1 + 5, VEMO_SCANCODE_F4},
         0,
         "saved 3 second gif to desktop",
         0},
    };
    for (const Case &c : cases) {
        release();
        app.allow_function_keys = c.allow_function_keys;
        app.message[0] = 0;
        video_resets = 0;
        gif_result = c.gif;
        for (int k : c.held)
            hold(k);
        for (int k : c.pressed)
            press(k);
        // Ticks are fixed at 30000, so message_end minus 30000 is the message's full duration.
        vemo_fake()->ticks = 30000;
        process_hot_keys();
        EXPECT_STREQ(app.message, c.message) << c.what;
        EXPECT_EQ(video_resets, c.resets) << c.what;
        // notices of success show for 1400 ms, the GIF and failures for 1900
        if (c.message[0]) {
            // Messages that do not start with 's', such as "**" failures or "no video", and the
            // GIF notice last 1900 ms; other notices, like "set video starting point", last 1400
            // ms.
            bool longer = c.message[0] != 's' || strstr(c.message, "gif");
            EXPECT_EQ(app.message_end - 30000, longer ? 1900 : 1400) << c.what;
        }
    }
    glob_t found;
    // Only the F6, F1 and ctrl-6 cases write a file, so exactly three numbered PNGs are expected.
    ASSERT_EQ(glob((shots + "/*_00[0-9].png").c_str(), 0, nullptr, &found), 0)
        << "the screenshots are on the desktop";
    EXPECT_EQ(found.gl_pathc, 3u);
    globfree(&found);

    // A GIF saved with the reset mode starts the ring over.
    release();
    app.gif_reset_mode = 1;
    gif_result = 0;
    hold(VEMO_SCANCODE_LCTRL);
    press(VEMO_SCANCODE_9);
    process_hot_keys();
    EXPECT_EQ(video_resets, 1);

    // A screenshot that cannot be written says so for longer.
    release();
    // A plain file sits where the desktop folder should be, so writing the screenshot fails.
    write_file(dir_.path() + "/not_a_folder", "x");
    snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s/not_a_folder",
             dir_.path().c_str());
    press(VEMO_SCANCODE_F1 + 5);
    process_hot_keys();
    EXPECT_STREQ(app.message, "** failed to save screenshot");
    EXPECT_EQ(app.message_end - app.message_start, 1900);
}

TEST_F(Keys, CtrlMTogglesTheSound)
{
    struct Case {
        int sound_volume, volume, after;
        const char *message;
    };
    // Sound off remembers nothing here: 200 goes to 0. Turning it on restores app.volume (96), or
    // 256 when that is 0.
    const Case cases[] = {
        {200, 0, 0, "sound off (ctrl-m)"},
        {0, 96, 96, "sound on (ctrl-m)"},
        {0, 0, 256, "sound on (ctrl-m)"},
    };
    for (const Case &c : cases) {
        release();
        cconfig.sound_volume = c.sound_volume;
        app.volume = c.volume;
        hold(VEMO_SCANCODE_LCTRL);
        press(VEMO_SCANCODE_M);
        host_frame(16);
        EXPECT_EQ(cconfig.sound_volume, c.after) << c.sound_volume << " " << c.volume;
        EXPECT_STREQ(app.message, c.message);
        EXPECT_EQ(app.message_end - app.message_start, 1400);
    }
    // M alone is the cart's.
    release();
    // M without ctrl reaches the cart and leaves the volume at the 256 set by the last case.
    press(VEMO_SCANCODE_M);
    host_frame(16);
    EXPECT_EQ(cconfig.sound_volume, 256);
}

TEST_F(Keys, StatusMessages)
{
    vemo_fake()->ticks = 2000;
    // The end time is the ticks plus the duration plus 400: 2000 + 0 + 400 = 2400, later 2000 +
    // 1500 + 400 = 3900 and 2000 + 1000 + 400 = 3400.
    EXPECT_EQ(show_message("short", 0), 2400);
    EXPECT_EQ(app.message_start, 2000);
    EXPECT_EQ(app.message_colour, 15);

    std::string long_text(300, 'w');
    show_message_ex(long_text.c_str(), 1500);
    // Text longer than the message buffer keeps its first 255 characters.
    EXPECT_EQ(std::string(app.message), long_text.substr(0, 255));
    EXPECT_EQ(app.message_end, 3900);

    EXPECT_EQ(show_message_2("%d of %d", 1000, 3, 4), 3400);
    EXPECT_STREQ(app.message, "3 of 4");
    std::string format = std::string(300, 'x') + "%d";
    // A formatted message is cut to 255 characters as well, even when the format itself is longer.
    show_message_2_ex(format.c_str(), 0, 7, 0);
    EXPECT_EQ(strlen(app.message), 255u);
}

TEST_F(Keys, CommandHistory)
{
    zorbel_command_history_count = 0;
    memset(zorbel_command_history, 0, sizeof zorbel_command_history);
    struct Case {
        const char *text;
        int count;
        const char *newest;
    };
    // Index 1 is the newest entry. Repeating the newest command or storing an empty line adds
    // nothing, but "ls" after "run" is stored again.
    const Case cases[] = {
        {"ls", 1, "ls"}, {"ls", 1, "ls"}, {"", 1, "ls"}, {"run", 2, "run"}, {"ls", 3, "ls"},
    };
    for (const Case &c : cases) {
        store_command(c.text);
        EXPECT_EQ(zorbel_command_history_count, c.count) << c.text;
        EXPECT_STREQ(zorbel_command_history[1], c.newest) << c.text;
    }
    EXPECT_STREQ(zorbel_command_history[2], "run");
    EXPECT_STREQ(zorbel_command_history[3], "ls");
    // After 300 more commands the count stops at ZORBEL_HISTORY_ENTRIES; the slots hold "299" down
    // to "44", which is 299 − 44 + 1 = 256 entries.
    for (int i = 0; i < 300; i++)
        store_command(std::to_string(i).c_str());
    EXPECT_EQ(zorbel_command_history_count, ZORBEL_HISTORY_ENTRIES);
    EXPECT_STREQ(zorbel_command_history[1], "299");
    EXPECT_STREQ(zorbel_command_history[ZORBEL_HISTORY_ENTRIES], "44");
}

// Tab completes the command line's last word as far as the current folder's
// names that begin with it agree.
TEST_F(Keys, TabCompletesTheLastWordFromTheCurrentFolder)
{
    std::string root = dir_.path() + "/root/";
    vemo_mkdir(root.c_str());
    vemo_mkdir((root + "games/").c_str());
    vemo_mkdir((root + "games/jelly/").c_str());
    for (const char *file : {"jelpi.zb", "jelpi.zb.png", "other.zb"})
        write_file(root + "games/" + file, "x");
    snprintf(pstate->root_path, sizeof pstate->root_path, "%s", root.c_str());
    snprintf(pstate->working_folder, sizeof pstate->working_folder, "games/");
    struct Case {
        const char *line, *completed;
    };
    // The last word grows to the longest prefix that all matching names share: "j" matches jelly,
    // jelpi.zb and jelpi.zb.png, so it becomes "jel". A leading quote is kept, and no match or an
    // empty word leaves the line as it was.
    const Case cases[] = {
        {"load j", "load jel"},
        {"load jelp", "load jelpi.zb"},
        {"load jelpi.zb", "load jelpi.zb"},
        {"load \"oth", "load \"other.zb"},
        {"load x", "load x"},
        {"load ", "load "},
        {"o", "other.zb"},
        {"", ""},
    };
    for (const Case &c : cases) {
        snprintf(zorbel_command_line, sizeof zorbel_command_line, "%s", c.line);
        tab_completion();
        EXPECT_STREQ(zorbel_command_line, c.completed) << c.line;
    }
    // a completion past the end of the line leaves it alone
    std::string full(sizeof zorbel_command_line - 4, 'a');
    full += " ot";
    snprintf(zorbel_command_line, sizeof zorbel_command_line, "%s", full.c_str());
    tab_completion();
    EXPECT_EQ(std::string(zorbel_command_line), full);
}
