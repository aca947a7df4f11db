/*
 * Tests the shell's settings record and its config.txt lines: what a reset sets, how each line
 * sets, clamps or ignores a field, and how the save hook's text reads back. ShellTest resets the
 * framework config, zeroes the machine and resets the record before each test. The table-driven
 * tests reset the record again before every line, so one line's effect cannot carry into the next.
 * saved_lines runs zorbel_save_config into a temporary disk stream and returns the text; it is
 * checked against a golden file and parsed back line by line. The last tests take the framework's
 * whole start-up path, and init_path's fallback to the user's own folders.
 */
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "vemo_path.h"
#include "vemo_stream.h"
#include "zorbel_app_config.h"
#include "zorbel_main.h"
#include "zorbel_run.h"

namespace
{

// The shell's part of config.txt as the save hook writes it.
std::string saved_lines()
{
    // tmpfile gives an anonymous file; if it cannot be made, the empty result makes the
    // comparisons fail instead of crashing.
    FILE *file = tmpfile();
    if (!file)
        return "";
    // The stream is zero-initialised, so only its kind and FILE handle are set before the save
    // hook writes through it.
    vemo_stream f{};
    f.kind = VEMO_STREAM_DISK;
    f.file = file;
    zorbel_save_config(&f);
    // The write leaves the position at the end, so without the rewind the read would return
    // nothing.
    rewind(file);
    std::string out = read_stream(file);
    fclose(file);
    return out;
}

} // namespace

using AppRecord = ShellTest;
using AppConfig = ShellTest;

// Two fields are set away from their defaults first, so the test shows the reset overwrites them:
// gif_len 99 must become 8, and cart_loaded 1 must become 0.
TEST_F(AppRecord, Defaults)
{
    app.gif_len = 99;
    app.cart_loaded = 1;
    zorbel_app_reset();
    struct Case {
        const char *field;
        int32_t value, expected;
    };
    // Each value is captured when the array is built, after the reset. host_framerate_control
    // lives in zorbel_run_state, not in app, yet the reset still sets it to 1.
    const Case cases[] = {
        {"allow_function_keys", app.allow_function_keys, 1},
        {"record_activity_log", app.record_activity_log, 1},
        {"check_for_cart_updates", app.check_for_cart_updates, 1},
        {"tab_width", app.tab_width, 1},
        {"screenshot_scale", app.screenshot_scale, 4},
        {"gif_scale", app.gif_scale, 3},
        {"gif_len", app.gif_len, 8},
        {"gpio_base", app.gpio_base, -1},
        {"enable_gpio", app.enable_gpio, 1},
        {"shift_glyphs", app.shift_glyphs, 1},
        {"show_backup_messages", app.show_backup_messages, 1},
        {"host_framerate_control", zorbel_run_state.host_framerate_control, 1},
        {"volume", app.volume, 0},
        {"cart_loaded", app.cart_loaded, 0},
        {"play_src", app.play_src, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value, c.expected) << c.field;
}

TEST_F(AppRecord, RuntimeReadsTheRecordsFields)
{
    // This links the runtime's reference table to app's fields. The checks go both ways: writes to
    // app show through the references, and writes through the references show in app.
    zorbel_app_ref_fields();
    app.button_keys[12] = 41;
    app.joystick_index = 2;
    app.paused_menu_state = ZORBEL_MENU_MAIN;
    EXPECT_EQ(zorbel_app_ref.button_keys[12], 41);
    EXPECT_EQ(*zorbel_app_ref.joystick_index, 2);
    EXPECT_EQ(*zorbel_app_ref.paused_menu_state, ZORBEL_MENU_MAIN);
    *zorbel_app_ref.glitch_test = 3;
    *zorbel_app_ref.extpal_glitch_end = 500;
    EXPECT_EQ(app.glitch_test, 3);
    EXPECT_EQ(app.extpal_glitch_end, 500);
}

TEST_F(AppConfig, LinesSetTheirSettings)
{
    zorbel_machine *m = pstate;
    struct Case {
        const char *line;
        std::function<void()> check;
    };
    // The table shows the clamps: gif_len to 0..120, gif_scale to 1..8, volume to at most 256 and
    // at least 0. content_filter stores one less than its number (2 gives 1, 1 gives 0), while
    // browse_filter stores its number as given.
    const Case cases[] = {
        {"joystick_index 3", [] { EXPECT_EQ(app.joystick_index, 3); }},
        {"live_notes 1", [] { EXPECT_EQ(app.live_notes, 1); }},
        {"cursor_snap 1", [] { EXPECT_EQ(app.cursor_snap, 1); }},
        {"gui_theme 2", [] { EXPECT_EQ(app.gui_theme, 2); }},
        {"screenshot_scale 6", [] { EXPECT_EQ(app.screenshot_scale, 6); }},
        {"shift_glyphs 0", [] { EXPECT_EQ(app.shift_glyphs, 0); }},
        {"show_backup_messages 0", [] { EXPECT_EQ(app.show_backup_messages, 0); }},
        {"host_framerate_control 0", [] { EXPECT_EQ(zorbel_run_state.host_framerate_control, 0); }},
        {"tab_width 7", [] { EXPECT_EQ(app.tab_width, 7); }},
        {"draw_tabs 1", [] { EXPECT_EQ(app.draw_tabs, 1); }},
        {"record_activity_log 0", [] { EXPECT_EQ(app.record_activity_log, 0); }},
        {"allow_function_keys 0", [] { EXPECT_EQ(app.allow_function_keys, 0); }},
        {"check_for_cart_updates 0", [] { EXPECT_EQ(app.check_for_cart_updates, 0); }},
        {"enable_gpio 0", [] { EXPECT_EQ(app.enable_gpio, 0); }},
        {"gif_len 20", [] { EXPECT_EQ(app.gif_len, 20); }},
        {"gif_len 500", [] { EXPECT_EQ(app.gif_len, 120); }},
        {"gif_len 0", [] { EXPECT_EQ(app.gif_len, 0); }},
        {"gif_len -3", [] { EXPECT_EQ(app.gif_len, 0); }},
        {"gif_scale 12", [] { EXPECT_EQ(app.gif_scale, 8); }},
        {"gif_scale 0", [] { EXPECT_EQ(app.gif_scale, 1); }},
        {"volume 300", [] { EXPECT_EQ(app.volume, 256); }},
        {"volume 2",
         [] {
             // A volume in range goes both to the record and to the framework's sound volume.
             EXPECT_EQ(app.volume, 2);
             EXPECT_EQ(cconfig.sound_volume, 2);
         }},
        {"volume 100", [] { EXPECT_EQ(cconfig.sound_volume, 100); }},
        // none chosen: the sound volume stays
        {"volume 0",
         [] {
             // A zero volume leaves the sound volume at the 256 set before the line.
             EXPECT_EQ(app.volume, 0);
             EXPECT_EQ(cconfig.sound_volume, 256);
         }},
        {"volume -40",
         [] {
             // A negative volume is clamped to 0 and, like 0, leaves the sound volume alone.
             EXPECT_EQ(app.volume, 0);
             EXPECT_EQ(cconfig.sound_volume, 256);
         }},
        {"content_filter 2", [] { EXPECT_EQ(app.content_filter, 1); }},
        {"content_filter 1", [] { EXPECT_EQ(app.content_filter, 0); }},
        {"browse_filter 1", [] { EXPECT_EQ(app.content_filter, 1); }},
        {"button_keys 1 2 3 4 5 6 7 8 9 10 11 12 13 14",
         [] {
             // Fourteen numbers are given, but only the first thirteen keys are filled from the
             // line.
             for (int i = 0; i < 13; i++)
                 EXPECT_EQ(app.button_keys[i], i + 1) << i;
             // The fourteenth number is dropped, so index 13 keeps its value of 0.
             EXPECT_EQ(app.button_keys[13], 0);
         }},
        {"button_keys 4 5",
         [] {
             // With fewer numbers than keys, those given fill from index 0.
             EXPECT_EQ(app.button_keys[0], 4);
             EXPECT_EQ(app.button_keys[1], 5);
             // Keys beyond the numbers given stay 0.
             EXPECT_EQ(app.button_keys[2], 0);
         }},
        {"root_path /home/pi/my carts", [m] { EXPECT_STREQ(m->root_path, "/home/pi/my carts/"); }},
        {"cdata_path C:\\saves\\", [m] { EXPECT_STREQ(m->cdata_path, "C:/saves/"); }},
        // Keys match on their own length; the number follows straight after.
        {"joystick_index\t4", [] { EXPECT_EQ(app.joystick_index, 4); }},
        {"gif_len5", [] { EXPECT_EQ(app.gif_len, 5); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The sound volume is set to 256 before each line, so the volume cases can tell "set"
        // apart from "left alone".
        cconfig.sound_volume = 256;
        zorbel_app_reset();
        zorbel_load_config(c.line);
        c.check();
    }
}

TEST_F(AppConfig, LinesWithoutAUsableValue)
{
    zorbel_machine *m = pstate;
    // "gif_lenx 5" is rejected while "gif_len5" is read: the key matches on its own length, and
    // then a number must follow at once. version and gif_reset_mode are written for the reader
    // only, and the "//" line is a comment.
    const char *const lines[] = {
        "joystick_index", "joystick_index ",  "joystick_index x", "gif_len",
        "volume",         "content_filter",   "button_keys",      "gif_lenx 5",
        "version 0.1.0",  "gif_reset_mode 1", "// volume 3",      "",
        "unknown_key 5",
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        zorbel_app_reset();
        // The fields are preset to values other than their defaults, so "left alone" cannot be
        // mistaken for "reset".
        app.joystick_index = 2;
        app.content_filter = 1;
        app.button_keys[0] = 9;
        strcpy(m->root_path, "/carts/");
        zorbel_load_config(line);
        EXPECT_EQ(app.joystick_index, 2);
        EXPECT_EQ(app.gif_len, 8);
        EXPECT_EQ(app.volume, 0);
        EXPECT_EQ(app.content_filter, 1);
        EXPECT_EQ(app.button_keys[0], 9);
        EXPECT_EQ(app.gif_reset_mode, 0);
        EXPECT_STREQ(m->root_path, "/carts/");
    }
}

TEST_F(AppConfig, FolderKeyWithoutValueReadsEmpty)
{
    // Unlike the number keys, a folder key with nothing after it clears the path, trailing spaces
    // included.
    for (const char *line : {"root_path", "root_path ", "root_path  "}) {
        strcpy(pstate->root_path, "/carts/");
        zorbel_load_config(line);
        EXPECT_STREQ(pstate->root_path, "") << '"' << line << '"';
    }
}

TEST_F(AppConfig, LaterLinesWin)
{
    // Both keys write the same field, so the last line decides. content_filter 2 gives 1, then
    // browse_filter 0 gives 0.
    zorbel_load_config("content_filter 2");
    zorbel_load_config("browse_filter 0");
    EXPECT_EQ(app.content_filter, 0);
    // browse_filter 1 gives 1, then content_filter 1 turns it back to 0.
    zorbel_load_config("browse_filter 1");
    zorbel_load_config("content_filter 1");
    EXPECT_EQ(app.content_filter, 0);
}

TEST_F(AppConfig, DefaultsWrittenByteForByte)
{
    std::string golden =
        read_file(std::string(ZORBEL_SOURCE_DIR) + "/tests/shell/data/config_shell_defaults.txt");
    // An empty golden string would make the byte comparison meaningless, so the test stops there.
    ASSERT_NE(golden, "");
    EXPECT_EQ(saved_lines(), golden);
}

TEST_F(AppConfig, SavedLinesReadBack)
{
    zorbel_machine *m = pstate;
    struct Setting {
        const char *name;
        int32_t *field;
        int32_t value;
    };
    const Setting settings[] = {
        {"volume", &app.volume, 96},
        {"joystick_index", &app.joystick_index, 1},
        {"live_notes", &app.live_notes, 1},
        {"cursor_snap", &app.cursor_snap, 1},
        {"gui_theme", &app.gui_theme, 3},
        {"screenshot_scale", &app.screenshot_scale, 2},
        {"gif_scale", &app.gif_scale, 5},
        {"gif_len", &app.gif_len, 30},
        {"host_framerate_control", &zorbel_run_state.host_framerate_control, 0},
        {"content_filter", &app.content_filter, 1},
        {"tab_width", &app.tab_width, 2},
        {"draw_tabs", &app.draw_tabs, 1},
        {"record_activity_log", &app.record_activity_log, 0},
        {"allow_function_keys", &app.allow_function_keys, 0},
        {"check_for_cart_updates", &app.check_for_cart_updates, 0},
        {"enable_gpio", &app.enable_gpio, 0},
    };
    // Every value differs from its default, so the round trip cannot pass by chance.
    for (const Setting &s : settings)
        *s.field = s.value;
    for (int i = 0; i < 13; i++)
        app.button_keys[i] = 4 + i;
    app.button_keys[13] = 77; // not one of the saved keys
    app.gif_reset_mode = 1;   // written for the user to read, not read back
    // the volume a frame leaves: the sound volume while it is on
    cconfig.sound_volume = 96;
    strcpy(m->root_path, "/srv/carts/");
    strcpy(m->cdata_path, "/srv/cdata/");
    std::string text = saved_lines();

    // The record and machine are cleared, so every value checked afterwards can only come from the
    // saved text.
    zorbel_app_reset();
    memset(pstate, 0, sizeof *pstate);
    size_t start = 0;
    // The saved text ends in a newline, so each line, the last one too, is cut off at a found
    // '\n'. The blank lines between sections are passed on and ignored.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        zorbel_load_config(text.substr(start, end - start).c_str());
        start = end + 1;
    }
    for (const Setting &s : settings)
        EXPECT_EQ(*s.field, s.value) << s.name;
    for (int i = 0; i < 13; i++)
        EXPECT_EQ(app.button_keys[i], 4 + i) << i;
    EXPECT_EQ(app.button_keys[13], 0);
    // gif_reset_mode is written but never read, so it stays at 0 after the reload.
    EXPECT_EQ(app.gif_reset_mode, 0);
    EXPECT_STREQ(m->root_path, "/srv/carts/");
    EXPECT_STREQ(m->cdata_path, "/srv/cdata/");
}

// The whole path: the framework reads config.txt, hands the shell its lines,
// applies the switches, and writes its own keys and the shell's at exit.
TEST_F(AppConfig, FileSharedWithTheFramework)
{
    // The file mixes framework keys (sound_volume, screen_size), shell keys and a comment, just as
    // a shared config.txt does.
    write_config("// a comment\n"
                 "sound_volume 200\n"
                 "volume 300\n"
                 "joystick_index 2\n"
                 "gif_len 0\n"
                 "button_keys 80 79 82 81 29 27 0 0 0 0 0 0 41\n"
                 "content_filter 2\n"
                 "screen_size 20 20\n");
    // Switches override the file: -joystick 5 beats 2, -gif_scale 20 is clamped to 8, and -sound
    // 128 beats 200.
    set_words({"-joystick", "5", "-gif_scale", "20", "-sound", "128", "game.zb"});
    zorbel_start_settings(argc(), argv());
    zorbel_prepare_folders();
    EXPECT_EQ(cconfig.sound_volume, 128);
    // app.volume keeps the file's 300, clamped to 256; the -sound switch changes only the
    // framework's volume.
    EXPECT_EQ(app.volume, 256);
    EXPECT_EQ(app.joystick_index, 5);
    EXPECT_EQ(app.gif_len, 0);
    EXPECT_EQ(app.gif_scale, 8);
    EXPECT_EQ(app.content_filter, 1);
    EXPECT_EQ(app.button_keys[12], 41);
    EXPECT_STREQ(app.cart_name, "game.zb");
    EXPECT_EQ(zorbel_app_ref.button_keys, app.button_keys);
    EXPECT_EQ(cconfig.screen_size[0], 580);
    EXPECT_EQ(cconfig.screen_size[1], 540);
    // An empty per-user folder is no root folder: the default one is used.
    EXPECT_EQ(std::string(pstate->root_path), user_dir() + "carts/");
    EXPECT_EQ(std::string(pstate->cdata_path), user_dir() + "cdata/");
    // vemo_exit writes config.txt, with the framework's keys and then the shell's.
    vemo_exit();

    std::string text = read_file(config_path());
    size_t framework_part = text.find("sound_volume ");
    // The shell's part starts with its version line and a blank line, and must come after the
    // framework's keys.
    size_t shell_part = text.find("version " ZORBEL_VERSION_TEXT "\n\n");
    ASSERT_NE(framework_part, std::string::npos) << text;
    ASSERT_NE(shell_part, std::string::npos) << text;
    EXPECT_LT(framework_part, shell_part);
    // what a frame would have taken: the sound volume -sound gave
    EXPECT_NE(text.find("\nvolume 128\n"), std::string::npos);
    EXPECT_NE(text.find("\ngif_len 0\n"), std::string::npos);
    EXPECT_NE(text.find("\njoystick_index 5\n"), std::string::npos);
    // The button_keys line ends each number with a space, trailing one included, and is followed
    // by a blank line.
    EXPECT_NE(text.find("\nbutton_keys 80 79 82 81 29 27 0 0 0 0 0 0 41 \n\n"), std::string::npos);
    // The filter is written as browse_filter with the stored value, so reading it back gives the
    // same 1.
    EXPECT_NE(text.find("\nbrowse_filter 1\n"), std::string::npos);
    // The last 15 characters show the file ends with enable_gpio and a blank line.
    EXPECT_EQ(text.substr(text.size() - 15), "enable_gpio 1\n\n");

    // The next start reads what was written.
    set_words({});
    zorbel_start_settings(argc(), argv());
    EXPECT_EQ(app.joystick_index, 5);
    EXPECT_EQ(app.gif_scale, 8);
    EXPECT_EQ(app.content_filter, 1);
    EXPECT_EQ(std::string(pstate->root_path), user_dir() + "carts/");
    EXPECT_STREQ(app.cart_name, "");
}

TEST_F(AppConfig, FolderSettingsFallBackToTheUsersFolders)
{
    // Folders that are missing, empty or full are set up, plus ones too deep or too long for
    // carts.
    std::system(("mkdir -p '" + dir_.file("empty") + "' '" + dir_.file("full") + "'").c_str());
    write_file(dir_.file("full/game.zb"), "x");
    // Longer than the framework's folder search once took, and than a carts
    // folder may be: its carts' paths would not fit the machine's cart path.
    std::string deep = dir_.file(std::string(200, 'd') + "/" + std::string(200, 'e'));
    std::system(("mkdir -p '" + deep + "'").c_str());
    write_file(deep + "/game.zb", "x");
    // The longest carts folder whose carts a name the player makes still
    // fits, and one more character.
    std::string longest = dir_.file("");
    // The folder is padded so that its length plus VEMO_NAME_ROOM plus 2 equals cart_path's size.
    // "longer" is one character past that limit.
    longest += std::string(sizeof pstate->cart_path - 2 - VEMO_NAME_ROOM - longest.size(), 'l');
    std::string longer = longest + "m";
    for (const std::string &folder : {longest, longer}) {
        std::system(("mkdir -p '" + folder + "'").c_str());
        write_file(folder + "/game.zb", "x");
    }
    struct Case {
        std::string path;
        bool kept_for_carts, kept_for_data;
    };
    // An empty or missing folder is never kept. A folder too long for cart paths is still kept for
    // cart data, which reserves only VEMO_NAME_ROOM.
    const Case cases[] = {
        {"", false, false},
        {dir_.file("missing") + "/", false, false},
        {dir_.file("empty") + "/", false, false},
        {dir_.file("full") + "/", true, true},
        {deep + "/", false, true},
        {longest, true, true},
        {longer, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // chosen starts as "stale", so each case shows init_path overwrites it.
        char path[VEMO_PATH_SIZE], chosen[VEMO_PATH_SIZE] = "stale";
        strcpy(path, c.path.c_str());
        // When the folder is kept, chosen becomes "". Otherwise it holds the rejected path, so
        // config.txt keeps naming what the user set.
        init_path(path, chosen, "carts/", "carts", ZORBEL_CARTS_ROOM);
        EXPECT_EQ(std::string(path), c.kept_for_carts ? c.path : user_dir() + "carts/");
        // what config.txt names instead of the folder used
        EXPECT_EQ(std::string(chosen), c.kept_for_carts ? "" : c.path);
        strcpy(path, c.path.c_str());
        init_path(path, chosen, "cdata/", "cart data", VEMO_NAME_ROOM);
        EXPECT_EQ(std::string(path), c.kept_for_data ? c.path : user_dir() + "cdata/");
        EXPECT_EQ(std::string(chosen), c.kept_for_data ? "" : c.path);
    }
}
