/*
 * Runs the framework's configuration file through whole start-and-exit cycles and checks what gets
 * read and what gets written. That covers the defaults written byte for byte, which switch values
 * persist, clamped and malformed keys, over-long and binary lines, the load and save hooks, and
 * saves that fail. Most tests write a file with write_config, call vemo_init so the file is parsed
 * into the global cconfig, check fields, then call vemo_exit, after which the rewritten file is
 * read back. The file-level hook_lines and the two hook functions are shared by every test that
 * installs them. Each start adds one to sessions, so expected session counts include the current
 * start.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework_run.h"
#include "save_faults.h"
#include "vemo_config.h"
#include "vemo_stream.h"

#include <sys/stat.h>
#include <unistd.h>

// Filled by record_line and static, so it outlives each test; the tests that install the load hook
// clear it before reading it.
static std::vector<std::string> hook_lines;

// Load hook: it receives each line the framework does not consume itself, without its line ending,
// in file order, as UnknownLinesGoToTheHook shows.
static void record_line(const char *line)
{
    hook_lines.push_back(line);
}

// Save hook: it writes one key the framework does not own, and tests expect "volume 64\n" as the
// very last bytes of the saved file.
static void append_shell_keys(vemo_stream *f)
{
    vemo_fprintf_1d(f, "volume %d\n", 64);
}

using Config = FrameworkRun;

// A start with no config file and no switches must write exactly the stored defaults file.
TEST_F(Config, DefaultsWrittenByteForByte)
{
    start_and_exit();
    std::string golden =
        read_file(std::string(ZORBEL_SOURCE_DIR) + "/tests/framework/data/config_defaults.txt");
    // Stops an empty expected text from passing against an empty saved file.
    ASSERT_NE(golden, "");
    EXPECT_EQ(read_file(config_path()), golden);
}

// The first run saves the switch values. The second start has no switches, so every checked value
// must come from the file. Sessions is 2 because the first start took it from 0 to 1 and this one
// from 1 to 2.
TEST_F(Config, RoundTripAndSessions)
{
    set_args({"zorbel", "-sound", "100", "-music", "7", "-window_x", "30", "-window_y", "40",
              "-fullscreen_method", "2", "-mix_buffer_size", "2048"});
    start_and_exit();
    set_args({"zorbel"});
    vemo_init();
    EXPECT_EQ(cconfig.loaded, 1);
    EXPECT_EQ(cconfig.sound_volume, 100);
    EXPECT_EQ(cconfig.music_volume, 7);
    EXPECT_EQ(cconfig.window_position[0], 30);
    EXPECT_EQ(cconfig.window_position[1], 40);
    EXPECT_EQ(cconfig.fullscreen_method, 2);
    EXPECT_EQ(cconfig.mix_buffer_size, 2048);
    EXPECT_EQ(cconfig.sessions, 2);
    vemo_exit();
    // Saved lines read as key, value, then a trailing comment, hence the " //" after the number.
    EXPECT_NE(read_file(config_path()).find("sessions 2 //"), std::string::npos);
}

// The table records which switches persist. -sound, -window_x and -mix_buffer_size are saved.
// -width, -show_fps, -foreground_sleep_ms and -desktop leave the file's values in place:
// window_size 0 0, show_fps 0, foreground_sleep_ms 1 and an empty desktop_path. With -window_x 5
// only x changes, and y keeps -1. Some keys are saved with no trailing comment, so their expected
// text ends in a newline.
TEST_F(Config, WhichSwitchValuesAreSaved)
{
    struct Case {
        std::vector<std::string> args;
        const char *saved_line;
    };
    const Case cases[] = {
        {{"-sound", "0"}, "sound_volume 0 //"},
        {{"-width", "640"}, "window_size 0 0 //"},
        {{"-show_fps", "1"}, "show_fps 0 //"},
        {{"-foreground_sleep_ms", "9"}, "foreground_sleep_ms 1 //"},
        {{"-desktop", "/tmp/elsewhere"}, "desktop_path \n"},
        {{"-window_x", "5"}, "window_position 5 -1 //"},
        {{"-mix_buffer_size", "4096"}, "mix_buffer_size 4096\n"},
    };
    for (const Case &c : cases) {
        // The values a file holds are what the switches must not replace.
        std::remove(config_path().c_str());
        // A run without switches first writes the defaults, so the second run starts from a saved
        // file.
        set_args({"zorbel"});
        start_and_exit();
        std::vector<std::string> args = c.args;
        // The program name goes in front as the first argument.
        args.insert(args.begin(), "zorbel");
        set_args(args);
        start_and_exit();
        // Printing the whole file on failure shows what was written in place of the expected line.
        EXPECT_NE(read_file(config_path()).find(c.saved_line), std::string::npos)
            << c.args[0] << ": " << read_file(config_path());
    }
}

// The window mode is saved from the run's own mode once the screen has
// chosen it; a start that ended before that keeps the setting it read (or a
// -windowed switch of that run).
TEST_F(Config, TheWindowModeIsSavedOnceTheScreenChoseIt)
{
    // screen says whether a screen is set before exit, and toggle says whether full screen is
    // toggled after that. what names the case in the trace.
    struct Case {
        const char *what, *file;
        std::vector<std::string> args;
        bool screen, toggle;
        const char *saved_line;
    };
    const Case cases[] = {
        {"no screen", "windowed 1\n", {}, false, false, "windowed 1 //"},
        {"no screen, a switch", "windowed 1\n", {"-windowed", "0"}, false, false, "windowed 0 //"},
        {"screen", "windowed 1\n", {}, true, false, "windowed 1 //"},
        {"screen, toggled", "windowed 1\n", {}, true, true, "windowed 0 //"},
        {"screen, toggled from full screen", "windowed 0\n", {}, true, true, "windowed 1 //"},
    };
    // the one driver that changes modes
    vemo_fake()->video_driver = "x11";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_config(c.file);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "zorbel");
        set_args(args);
        // Reset before every start, so no case inherits the mode value of the one before.
        vemo_screen_mode = 1;
        vemo_init();
        if (c.screen) {
            // A 128 by 128 screen whose mode is taken from the config. From here on, the run's own
            // mode is what gets saved.
            ASSERT_EQ(vemo_set_screen(128, 128, 8, VEMO_SCREEN_FROM_CONFIG), 0);
        }
        // A toggle flips the saved mode. In the last two cases windowed 1 is saved as 0 and
        // windowed 0 as 1.
        if (c.toggle)
            vemo_toggle_fullscreen();
        vemo_exit();
        EXPECT_NE(read_file(config_path()).find(c.saved_line), std::string::npos)
            << read_file(config_path());
    }
}

// Each case writes one file, starts, and checks one field. mix_buffer_size 100 and 8193 both end
// as 1024, while 8192 is kept. Volumes are held to 0..256, and background_sleep_ms 500 becomes
// 200. video_mode sets both window_size and screen_size. A non-number reads as 0, and a
// screen_size with one number leaves the second at 0. The older keys windib and opengl_blit do not
// disturb the large_window that follows them. After this start, a huge sessions value holds
// 2147483647, the int32 maximum.
TEST_F(Config, KeysAndClamps)
{
    struct Case {
        const char *text;
        int32_t *field;
        int32_t value;
    };
    // k names the live global record, so the field pointers in the table point at the very fields
    // vemo_init fills.
    vemo_config &k = cconfig;
    const Case cases[] = {
        {"video_mode 640 480\n", &k.window_size[0], 640},
        {"video_mode 640 480\n", &k.screen_size[1], 480},
        {"mix_buffer_size 100\n", &k.mix_buffer_size, 1024},
        {"mix_buffer_size 8192\n", &k.mix_buffer_size, 8192},
        {"mix_buffer_size 8193\n", &k.mix_buffer_size, 1024},
        {"sound_volume 300\n", &k.sound_volume, 256},
        {"music_volume -3\n", &k.music_volume, 0},
        {"foreground_sleep_ms -5\n", &k.foreground_sleep_ms, 0},
        {"background_sleep_ms 500\n", &k.background_sleep_ms, 200},
        {"window_position 10 20 // where\n", &k.window_position[1], 20},
        {"windowed 1\r\n", &k.windowed, 1},
        {"sessions   41\n", &k.sessions, 41},
        {"sessions abc\n", &k.sessions, 0},
        {"screen_size 7\n", &k.screen_size[0], 7},
        {"screen_size 7\n", &k.screen_size[1], 0},
        {"rmb_key 226\n", &k.rmb_key, 226},
        {"fullscreen_method 0\n", &k.fullscreen_method, 0},
        {"windib 3\nopengl_blit 4\nlarge_window 5\n", &k.large_window, 5},
        {"show_fps 1\nframeless 1\n", &k.frameless, 1},
        {"sessions 99999999999\n", &k.sessions, 2147483646}, // and never wraps
    };
    for (const Case &c : cases) {
        write_config(c.text);
        vemo_init();
        // sessions counts this start as well
        int32_t got = c.field == &k.sessions ? *c.field - 1 : *c.field;
        EXPECT_EQ(got, c.value) << c.text;
        vemo_exit();
    }
    // One more run to check the log. The file is reported as found, each of its lines is echoed
    // with a two-digit number starting at 01, and the position key logs the new position.
    write_config("window_position 10 20 // where\n");
    vemo_init();
    vemo_exit();
    EXPECT_NE(log_text().find("    new window position: 10, 20\n"), std::string::npos)
        << log_text();
    EXPECT_NE(log_text().find("  Found config.txt\n"), std::string::npos);
    EXPECT_NE(log_text().find("    01 window_position 10 20 // where\n"), std::string::npos);
}

// desktop_path is cleaned on load: surrounding spaces are dropped, backslashes become slashes,
// doubled separators collapse, and a trailing slash is added. A blank or missing value gives an
// empty string, and the /old/ line before it proves the later line replaces it.
TEST_F(Config, DesktopPathIsCleaned)
{
    struct Case {
        const char *line;
        const char *stored;
    };
    const Case cases[] = {
        {"desktop_path    c:\\users\\\\me\\desk  ", "c:/users/me/desk/"},
        {"desktop_path /home/pi/shots/", "/home/pi/shots/"},
        {"desktop_path    ", ""},
        {"desktop_path", ""},
    };
    for (const Case &c : cases) {
        write_config(std::string("desktop_path /old/\n") + c.line + "\n");
        vemo_init();
        EXPECT_STREQ(cconfig.desktop_path, c.stored) << c.line;
        vemo_exit();
    }
}

// Lines the framework does not consume reach the load hook in order: comments, blank lines,
// unknown keys such as volume and root_path, and a 300-character line. sound_volume is consumed
// and never passed on.
TEST_F(Config, UnknownLinesGoToTheHook)
{
    hook_lines.clear();
    vemo_set_load_config_func(record_line);
    vemo_set_save_config_func(append_shell_keys);
    std::string long_line(300, 'k');
    write_config("// a comment\n\nvolume 128\nsound_volume 10\n" + long_line + "\nroot_path x\n");
    vemo_init();
    std::vector<std::string> want = {"// a comment", "", "volume 128", long_line, "root_path x"};
    EXPECT_EQ(hook_lines, want);
    vemo_exit();
    std::string saved = read_file(config_path());
    // The last 10 bytes are exactly the length of "volume 64\n".
    EXPECT_EQ(saved.substr(saved.size() - 10), "volume 64\n") << "the hook appends its keys";
}

// Every line the application writes comes back whole, a folder path of the
// longest kind among them; a line longer than any it writes is skipped
// whole, with a log line, and the lines after it read as before.
TEST_F(Config, LinesAreReadWhole)
{
    // Only lines the framework does not consume reach the hook, so each case checks both the hook
    // and music_volume. Where music stays 256, its default, the key was either absent or sat on a
    // skipped line.
    vemo_set_load_config_func(record_line);
    // 1022 characters, so with "cdata_path " the line runs to 1033 characters, past 1024.
    const std::string folder = "/" + std::string(1020, 'f') + "/";
    // 4095 characters is the longest line read whole, and one byte more gets the line skipped.
    const std::string longest(4095, 'k');
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> hook; // the lines the hook gets
        int32_t music;
        bool skipped; // a line was skipped, and the log says so
    };
    const Case cases[] = {
        {"a folder line",
         "cdata_path " + folder + "\nmusic_volume 9\n",
         {"cdata_path " + folder},
         9,
         false},
        {"with CR LF",
         "root_path " + folder + "\r\nmusic_volume 9\r\n",
         {"root_path " + folder},
         9,
         false},
        {"the longest line", longest + "\nmusic_volume 9", {longest}, 9, false},
        {"one byte too long", longest + "k\nmusic_volume 9\nx\n", {"x"}, 9, true},
        {"a too long line's CR is no line of its own", longest + "k\r\r\nx\n", {"x"}, 256, true},
        {"too long at the end", "x\n" + longest + "kk", {"x"}, 256, true},
        {"a key on a too long line",
         "music_volume 7" + std::string(5000, ' ') + "\nx\n",
         {"x"},
         256,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hook_lines.clear();
        write_config(c.text);
        vemo_init();
        EXPECT_EQ(hook_lines, c.hook);
        EXPECT_EQ(cconfig.music_volume, c.music);
        // Any "config.txt: line " in the log marks a skipped line, and cases that skip nothing
        // must log none.
        bool told = log_text().find("config.txt: line ") != std::string::npos;
        EXPECT_EQ(told, c.skipped);
        vemo_exit();
    }

    // The desktop folder, the framework's own folder key, read whole.
    write_config("desktop_path " + folder + "\n");
    // desktop_path is kept in cconfig rather than passed to the hook. The folder already ends in a
    // slash, so the stored value must equal it unchanged.
    vemo_init();
    EXPECT_EQ(std::string(cconfig.desktop_path), folder);
    vemo_exit();
}

TEST_F(Config, CabinetDefaults)
{
    // An empty file at marker_ makes the start use cabinet defaults: sound volume 64 instead of
    // 256, and a foreground sleep of 5 instead of 1.
    write_file(marker_, "");
    vemo_init();
    EXPECT_EQ(cconfig.cabinet, 1);
    EXPECT_EQ(cconfig.sound_volume, 64);
    EXPECT_EQ(cconfig.foreground_sleep_ms, 5);
    vemo_exit();
}

TEST_F(Config, FoundOnTheVirtualDiskWhenMissingOnDisk)
{
    // Virtual-disk files live until the process ends: run in a child so the
    // other tests never see this one.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child folds its checks into its exit code. sessions 71 is the stored 70 plus this start.
    // rmb_key 9 shows that a last line with no newline is read. windowed 0 shows the 5000-space
    // line was skipped rather than trimmed and applied.
    EXPECT_EXIT(
        {
            vemo_stream *f = vemo_fopen_vdisk("config.txt", "w");
            vemo_fprintf_1d(f, "sessions %d\r", 70);
            // Long lines whole, or not at all, there too.
            const std::string folder = "/" + std::string(1020, 'f') + "/";
            vemo_fprintf_1s(f, "desktop_path %s\r\n", folder.c_str());
            vemo_fprintf_1s(f, "%s\n", ("windowed 1" + std::string(5000, ' ')).c_str());
            vemo_fprintf_1d(f, "rmb_key %d", 9);
            vemo_init();
            bool ok = cconfig.sessions == 71 && cconfig.rmb_key == 9 && cconfig.loaded == 1 &&
                      cconfig.desktop_path == folder && cconfig.windowed == 0;
            vemo_exit();
            exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Whatever the bytes, the keys that parse are applied and the rest keep their defaults: 256 for
// both volumes and 1024 for mix_buffer_size. A value cut off at the end of the file is still read
// ("sound_volume 1"), while a key cut off is not. Text after a NUL on a line is ignored, and the
// next line is read. A megabyte-long line is skipped, and the line after it still counts.
TEST_F(Config, BadFilesLoadWhatTheyCanAndNeverCrash)
{
    std::string binary;
    // Since 131 is odd, every 256 steps of this pattern cover all 256 byte values, NUL and newline
    // among them.
    for (int i = 0; i < 5000; i++)
        binary += (char)((i * 131 + 7) & 0xFF);
    std::string huge;
    for (int i = 0; i < 100000; i++)
        huge += "sound_volume 5\n";
    huge += "music_volume 3\n"; // past the last line that is read
    struct Case {
        const char *what;
        std::string text;
        int32_t sound, music;
    };
    const Case cases[] = {
        {"truncated mid-number", "music_volume 12\nsound_volume 1", 1, 12},
        {"truncated mid-key", "music_volume 12\nsound_vol", 256, 12},
        {"binary", binary, 256, 256},
        {"binary then a key", binary + "\nmusic_volume 9\n", 256, 9},
        {"NUL bytes", std::string("music_volume 4\0junk\nsound_volume 8\n", 35), 8, 4},
        {"huge", huge, 5, 256},
        {"one endless line", std::string(1 << 20, 'z') + "\nmusic_volume 2\n", 256, 2},
    };
    for (const Case &c : cases) {
        write_config(c.text);
        vemo_init();
        EXPECT_EQ(cconfig.sound_volume, c.sound) << c.what;
        EXPECT_EQ(cconfig.music_volume, c.music) << c.what;
        // No case sets mix_buffer_size, so it must stay at its default in every case.
        EXPECT_EQ(cconfig.mix_buffer_size, 1024) << c.what;
        vemo_exit();
    }
}

TEST_F(Config, UnwritableFileKeepsTheOldOneAndSkipsTheHook)
{
    // The captureless lambda cannot capture a local, so the counter is static and reset here.
    static int hook_calls;
    hook_calls = 0;
    vemo_set_save_config_func([](vemo_stream *) { hook_calls++; });
    write_config("sessions 5\n");
    // A folder that may not be written is no reason to keep the old
    // settings: the file itself is written over then.
    std::system(("chmod 444 '" + config_path() + "'").c_str());
    start_and_exit();
    std::system(("chmod 644 '" + config_path() + "'").c_str());
    // With the file at mode 444, the exit keeps the old contents and never calls the save hook.
    if (getuid() != 0) { // root writes anyway
        EXPECT_EQ(hook_calls, 0);
        EXPECT_EQ(read_file(config_path()), "sessions 5\n");
    }
}

// fail_each_step runs the save once for each step with a failure injected there. Before each run
// it records the file and folder listing, and after each failed run it checks that both are
// unchanged. Each failed run must return -1 and report the device as full.
TEST_F(Config, FailedSaveAtAnyStepKeepsTheOldFileAndIsTold)
{
    vemo_set_save_config_func(append_shell_keys);
    write_config("sessions 5\n");
    vemo_init();
    std::string old;
    std::set<std::string> names;
    int result = 0;
    std::set<int> kinds = fail_each_step({
        [&] { result = vemo_config_save(); },
        [&] {
            old = read_file(config_path());
            names = names_in(user_dir());
        },
        [&](const failed_save &f) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(read_file(config_path()), old);
            // An unchanged listing means a failed save leaves no extra file behind in the folder.
            EXPECT_EQ(names_in(user_dir()), names);
            EXPECT_EQ(f.err,
                      "zorbel: could not save " + config_path() + ": No space left on device\n");
        },
    });
    // Every kind of step was made to fail at least once.
    EXPECT_EQ(kinds, every_kind_of_step());
    // The result and the saved hook line show that the save made after the injected failures
    // succeeded.
    EXPECT_EQ(result, 0);
    EXPECT_NE(read_file(config_path()).find("volume 64\n"), std::string::npos);
    vemo_exit();
}

// A config.txt the user made read-only keeps its settings and its mode,
// though its folder would let it be replaced; the exit says so where it
// still can.
TEST_F(Config, ReadOnlyFileIsLeftAloneAtExit)
{
    write_config("sessions 5\n");
    // The file is read-only while its folder is writable by anyone, so only the file's own mode
    // stands in the way of replacing it.
    chmod(config_path().c_str(), 0444);
    chmod(user_dir().c_str(), 0777);
    chmod(dir_.path().c_str(), 0755);
    std::string err = dir_.file("err.txt");
    // The start and exit run without root rights, with the error output captured in err.txt, so
    // the file's mode actually applies.
    int status = run_unprivileged(
        [this] {
            start_and_exit();
            return 0;
        },
        err);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(config_path()), "sessions 5\n");
    struct stat st;
    ASSERT_EQ(stat(config_path().c_str(), &st), 0);
    // Mode 0444 is still in place, so the file was not replaced by a new one.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // No file name containing '~' may be left in the folder.
    for (const std::string &name : names_in(user_dir()))
        EXPECT_EQ(name.find('~'), std::string::npos) << name;
    std::string line = "could not save " + config_path() + ": Permission denied\n";
    EXPECT_EQ(read_file(err), "zorbel: " + line);
    // The same message appears in the log without the program-name prefix.
    EXPECT_NE(log_text().find(line), std::string::npos) << log_text();
}

// vemo_trim drops leading and trailing spaces, tabs, CR, LF and control bytes, keeps a 0x7f byte
// between kept characters, and returns null for null.
TEST(ConfigTrim, Table)
{
    struct Case {
        const char *in, *out;
    };
    const Case cases[] = {
        {"  abc \r\n", "abc"}, {"\x01\x02x\x7fy", "x\x7fy"}, {" \t ", ""}, {"a", "a"}};
    for (const Case &c : cases)
        EXPECT_STREQ(vemo_trim(c.in), c.out) << c.in;
    EXPECT_EQ(vemo_trim(nullptr), nullptr);
}
