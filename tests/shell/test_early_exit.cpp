// Starts of the real player that end before their first frame (no display, a
// bundle that is missing or cut short, a media library that fails, a cart
// that cannot be loaded): the settings they save are the ones the user had,
// and only a switch given in that run changes one. Also the settings whose 0
// means none: they are kept as 0. Each run has a fresh HOME.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "player_child.h"
#include "shell_fixture.h"
#include "test_child.h"
#include "test_files.h"

namespace
{

const std::vector<std::string> no_display = {
    "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};

// The number after key in config.txt's text ("" when the line is missing).
std::string saved_value(const std::string &config, const std::string &key)
{
    size_t at = config.find("\n" + key + " ");
    if (at == std::string::npos)
        return "";
    at += key.size() + 2;
    size_t end = config.find_first_of("/\n", at);
    std::string value = config.substr(at, end - at);
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    return value;
}

// Starts that end before their first frame, and one that plays its cart,
// each as a script with SWITCHES where the switches go; the words are the
// cart ($1), a cart that does not exist ($2) and a copy of the player with no
// data.pod beside it ($3).
struct Exit {
    std::string what, script;
};
const Exit exits[] = {
    {"a -x cart that cannot be loaded", "exec \"$0\" SWITCHES -x \"$2\""},
    {"no data.pod", "exec \"$3\" SWITCHES"},
    {"no display", "exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \"$0\" SWITCHES"},
    {"a cart played", "exec \"$0\" SWITCHES -x \"$1\""},
};

std::string with_switches(std::string script, const std::string &switches)
{
    return script.replace(script.find("SWITCHES"), 8, switches);
}

class EarlyExit : public ShellTest
{
  protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        std::filesystem::copy_file(ZORBEL_BINARY_DIR "/zorbel_dyn", no_bundle_.file("zorbel_dyn"));
    }
    // config.txt as the start e with switches leaves it, from config (none
    // when empty); more words follow the three of exits. no_bundle_ holds a
    // copy of the player without data.pod.
    std::string saved_by(const Exit &e, const std::string &config, const std::string &switches,
                         const std::vector<std::string> &more = {})
    {
        std::string cart = dir_.file("hello.zb");
        write_file(cart, text_cart("printh('ran')"));
        remove_tree(dir_.file(".tovandel"));
        if (!config.empty())
            write_config(config);
        std::vector<std::string> words = {cart, dir_.file("none.zb"),
                                          no_bundle_.file("zorbel_dyn")};
        words.insert(words.end(), more.begin(), more.end());
        child_run run = run_player_script(dir_.path(), with_switches(e.script, switches), words);
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        return read_file(config_path());
    }
    TempDir no_bundle_;
};

// The loudest sample of a file of 16-bit samples.
int peak_of(const std::string &samples)
{
    int peak = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        int s = (int16_t)((uint8_t)samples[i] | (uint8_t)samples[i + 1] << 8);
        peak = std::max(peak, std::abs(s));
    }
    return peak;
}

} // namespace

// A first start without a display saves "volume 0" (none chosen yet): the
// next run keeps the full sound volume, and a cart played in a window as
// scripts/run.sh plays it sounds a full-scale tone at full scale (the media
// library's disk driver writes what the mixer gives it to a file).
TEST_F(EarlyExit, AFirstStartWithoutADisplayLeavesTheSoundAtItsVolume)
{
    std::string cart = dir_.file("hello.zb");
    write_file(cart, text_cart("printh('ran')"));
    child_run run = run_player_script(dir_.path(), "exec \"$0\" \"$1\"", {cart}, no_display);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 1) << run.err;
    std::string config = read_file(config_path());
    EXPECT_EQ(saved_value(config, "sound_volume"), "256") << config;
    EXPECT_EQ(saved_value(config, "volume"), "0") << config;

    run = run_player_script(dir_.path(), "exec \"$0\" -x \"$1\"", {cart});
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    config = read_file(config_path());
    EXPECT_EQ(saved_value(config, "sound_volume"), "256") << config;
    EXPECT_EQ(saved_value(config, "volume"), "256") << config;

    // A square wave at the loudest note volume on channel 3, until the mixer
    // has played two of its notes.
    std::string notes;
    for (int i = 0; i < 32; i++)
        notes += "18370";
    std::string tone = dir_.file("tone.zb");
    write_file(tone, text_cart("sfx(0, 3) n = 0\n"
                               "function _update() n += 1\n"
                               " if stat(23) >= 2 or n > 3000 then extcmd('shutdown') end end",
                               "__sfx__\n00100000" + notes + "\n"));
    std::string samples = dir_.file("mixed.raw");
    run = run_player_script(
        dir_.path(), "exec \"$1\" \"$0\" \"$2\" \"$3\" \"$4\"",
        {ZORBEL_SOURCE_DIR "/scripts/play.sh", ZB_PODTOOL, dir_.file("play"), tone},
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + samples});
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GE(peak_of(read_file(samples)), 8062) << log_text();
}

// The shell's volume from config.txt or a switch is kept within 0..256 and
// comes back as saved; 0 leaves the sound volume as it was.
TEST_F(EarlyExit, TheVolumeComesBackAsSaved)
{
    std::string cart = dir_.file("hello.zb");
    write_file(cart, text_cart("printh('ran')"));
    struct Case {
        std::string config;
        std::vector<std::string> scripts;
        std::string sound_volume, volume;
    };
    const std::string x = "exec \"$0\" -x \"$1\"";
    const Case cases[] = {
        {"sound_volume 256\nvolume 0\n", {x}, "256", "256"},
        {"sound_volume 256\nvolume 300\n", {x}, "256", "256"},
        {"sound_volume 256\nvolume 2\n", {x}, "2", "2"},
        {"", {"exec \"$0\" -sound 5 -x \"$1\"", x}, "5", "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config + c.scripts[0]);
        remove_tree(dir_.file(".tovandel"));
        if (!c.config.empty())
            write_config(c.config);
        for (const std::string &script : c.scripts) {
            child_run run = run_player_script(dir_.path(), script, {cart});
            ASSERT_TRUE(run.exited) << "signal " << run.signal;
            EXPECT_EQ(run.status, 0) << run.err;
        }
        std::string config = read_file(config_path());
        EXPECT_EQ(saved_value(config, "sound_volume"), c.sound_volume) << config;
        EXPECT_EQ(saved_value(config, "volume"), c.volume) << config;
    }
}

// The window mode, size and position of config.txt survive every start that
// ends before the screen is set up, and one that ends after it.
TEST_F(EarlyExit, TheWindowSettingsSurviveAStartThatEndsEarly)
{
    TempDir cut_bundle;
    std::string bundle = read_file(ZORBEL_BINARY_DIR "/data.pod");
    ASSERT_GT(bundle.size(), 1000u);
    write_file(cut_bundle.file("data.pod"), bundle.substr(0, bundle.size() / 2));
    std::filesystem::copy_file(ZORBEL_BINARY_DIR "/zorbel_dyn", cut_bundle.file("zorbel_dyn"));

    struct Case {
        std::string what, script;
        std::vector<std::string> words, env;
        bool needs_x;
    };
    const Case cases[] = {
        {"no display", "exec \"$0\"", {}, no_display, false},
        {"no data.pod", "exec \"$1\"", {no_bundle_.file("zorbel_dyn")}, {}, false},
        {"data.pod cut short", "exec \"$1\"", {cut_bundle.file("zorbel_dyn")}, {}, false},
        {"a -x cart that cannot be loaded",
         "exec \"$0\" -x \"$1\"",
         {dir_.file("none.zb")},
         {},
         false},
        // the media library is asked for a video driver it does not have
        {"-pixel_perfect 0 under X",
         "exec xvfb-run -a env -u SDL_VIDEODRIVER " + x11_run_env + " \"$0\" -pixel_perfect 0",
         {},
         {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_x && !have_x_tools()) {
            ADD_FAILURE() << "Xvfb is not installed (scripts/deps.sh installs it)";
            continue;
        }
        remove_tree(dir_.file(".tovandel"));
        write_config("windowed 1\nwindow_size 700 500\nwindow_position 30 40\n");
        child_run run = run_player_script(dir_.path(), c.script, c.words, c.env);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_NE(run.status, 0) << run.out << run.err;
        std::string config = read_file(config_path());
        EXPECT_EQ(saved_value(config, "windowed"), "1") << config;
        EXPECT_EQ(saved_value(config, "window_size"), "700 500") << config;
        EXPECT_EQ(saved_value(config, "window_position"), "30 40") << config;
    }
}

// A framework switch of a run whose config.txt does not hold its key yet (a
// first run has none) is saved, for the window size, the frame counter and
// the desktop as for the others; a key the file holds keeps the file's value.
// Alike whether the run played its cart or ended early.
TEST_F(EarlyExit, AFrameworkSwitchIsSavedForAKeyTheFileLacks)
{
    const std::string desk = dir_.file("desk") + "/", old_desk = dir_.file("old") + "/";
    struct Case {
        std::string config, switches, window_size, show_fps, desktop;
    };
    const std::string all = "-width 640 -height 480 -show_fps 1 -desktop \"$4\"";
    const Case cases[] = {
        {"", all, "640 480", "1", desk},
        {"", "-width -foo 640", "640 0", "0", ""},
        {"window_size 700 500\nshow_fps 0\ndesktop_path " + old_desk + "\n", all, "700 500", "0",
         old_desk},
        {"window_size 700 500\n", "-width -foo 640", "700 500", "0", ""},
    };
    for (const Case &c : cases) {
        for (const Exit &e : exits) {
            SCOPED_TRACE(c.config + c.switches + ", " + e.what);
            std::string config = saved_by(e, c.config, c.switches, {desk});
            EXPECT_EQ(saved_value(config, "window_size"), c.window_size) << config;
            EXPECT_EQ(saved_value(config, "show_fps"), c.show_fps) << config;
            EXPECT_NE(config.find("\ndesktop_path " + c.desktop + "\n"), std::string::npos)
                << config;
        }
    }
}

// Every frame plays music at full volume, so a run of a cart saves a
// music_volume of 256 whatever -music or config.txt gave; a start that ends
// before its first frame saves the same.
TEST_F(EarlyExit, TheMusicVolumeIsSavedAsAPlayedRunSavesIt)
{
    struct Case {
        std::string config, switches;
    };
    const Case cases[] = {
        {"", "-music 100"},
        {"", "-music_volume 50"},
        {"music_volume 100\n", ""},
        {"music_volume 100\n", "-music 0"},
    };
    for (const Case &c : cases) {
        for (const Exit &e : exits) {
            SCOPED_TRACE(c.config + c.switches + ", " + e.what);
            std::string config = saved_by(e, c.config, c.switches);
            EXPECT_EQ(saved_value(config, "music_volume"), "256") << config;
        }
    }
}

// gif_len 0, from config.txt or the switch, records nothing (a cart's
// request for a GIF writes no file) and is saved as 0.
TEST_F(EarlyExit, AGifLengthOfZeroRecordsNothing)
{
    std::string cart = dir_.file("rec.zb");
    write_file(cart, text_cart("extcmd('rec') n = 0\n"
                               "function _update() n += 1 cls(n % 16)\n"
                               " if n == 40 then extcmd('video') printh('asked') stop() end end"));
    std::string desktop = dir_.file("desk");
    struct Case {
        std::string config, script;
    };
    const Case cases[] = {
        {"gif_len 0\n", "exec \"$0\" -desktop \"$2\" -x \"$1\""},
        {"", "exec \"$0\" -desktop \"$2\" -gif_len 0 -x \"$1\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config + c.script);
        remove_tree(dir_.file(".tovandel"));
        remove_tree(desktop);
        if (!c.config.empty())
            write_config(c.config);
        child_run run = run_player_script(dir_.path(), c.script, {cart, desktop});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        // the status line's words, as ctrl-9 says them in a window
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\nno video recorded (rec: ctrl-8)\nasked\n");
        EXPECT_EQ(file_names(desktop, ".gif").size(), 0u);
        EXPECT_EQ(saved_value(read_file(config_path()), "gif_len"), "0");
    }
}

// A config.txt with "volume" and "sound_volume" in either order: a start
// that ends before its first frame saves the pair a run of a cart saves, and
// so does every start after it, so the user's sound volume is never lost to
// the order of the lines.
TEST_F(EarlyExit, TheVolumesSurviveInEitherOrderOfLines)
{
    std::string cart = dir_.file("hello.zb");
    write_file(cart, text_cart("printh('ran')"));
    struct Case {
        std::string config, sound_volume, volume;
    };
    const Case cases[] = {
        {"volume 100\nsound_volume 50\n", "50", "50"},
        {"sound_volume 50\nvolume 100\n", "100", "100"},
        {"volume 100\nsound_volume 0\n", "0", "100"},
    };
    for (const Case &c : cases) {
        const std::string early = "exec \"$2\"", played = "exec \"$0\" -x \"$1\"";
        for (const std::string &first : {early, played}) {
            SCOPED_TRACE(c.config + first);
            remove_tree(dir_.file(".tovandel"));
            write_config(c.config);
            for (const std::string &script : {first, early, played, early}) {
                child_run run =
                    run_player_script(dir_.path(), script, {cart, no_bundle_.file("zorbel_dyn")});
                ASSERT_TRUE(run.exited) << "signal " << run.signal;
                EXPECT_EQ(run.status != 0, script == early) << script << run.err;
                std::string config = read_file(config_path());
                EXPECT_EQ(saved_value(config, "sound_volume"), c.sound_volume) << script;
                EXPECT_EQ(saved_value(config, "volume"), c.volume) << script;
            }
        }
    }
}

// The sound volume a switch gives is the one the run holds: a start that
// ends before its first frame (a -x cart that cannot be loaded, no data.pod,
// no display) saves the pair a run of a cart with the same switches saves,
// and the next start keeps it, whether the volumes came from the file or the
// switches.
TEST_F(EarlyExit, ASwitchedVolumeSurvivesAStartThatEndsEarly)
{
    std::string cart = dir_.file("hello.zb");
    write_file(cart, text_cart("printh('ran')"));
    const std::string played = "exec \"$0\" -x \"$1\"";
    struct Case {
        std::string what, config, switches, sound_volume, volume;
    };
    const Case cases[] = {
        {"-sound", "sound_volume 50\nvolume 50\n", "-sound 30", "30", "30"},
        {"-sound_volume", "volume 50\nsound_volume 50\n", "-sound_volume 30", "30", "30"},
        {"-sound 0", "sound_volume 50\nvolume 50\n", "-sound 0", "0", "50"},
        {"-volume", "sound_volume 50\nvolume 50\n", "-volume 40", "40", "40"},
        {"-sound over a file's 0", "sound_volume 0\nvolume 50\n", "-sound 30", "30", "30"},
    };
    for (const Case &c : cases) {
        // What a run of a cart saves with these settings.
        remove_tree(dir_.file(".tovandel"));
        if (!c.config.empty())
            write_config(c.config);
        std::string with = played;
        with.replace(with.find("-x"), 2, c.switches + " -x");
        child_run run = run_player_script(dir_.path(), with, {cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        std::string config = read_file(config_path());
        std::string sound_volume = saved_value(config, "sound_volume");
        std::string volume = saved_value(config, "volume");
        EXPECT_EQ(sound_volume, c.sound_volume) << c.what << "\n" << config;
        EXPECT_EQ(volume, c.volume) << c.what << "\n" << config;
        for (const Exit &e : exits) {
            SCOPED_TRACE(c.what + ", " + e.what);
            remove_tree(dir_.file(".tovandel"));
            if (!c.config.empty())
                write_config(c.config);
            std::string script = with_switches(e.script, c.switches);
            for (const std::string &s : {script, std::string("exec \"$3\"")}) {
                run = run_player_script(
                    dir_.path(), s, {cart, dir_.file("none.zb"), no_bundle_.file("zorbel_dyn")});
                ASSERT_TRUE(run.exited) << "signal " << run.signal;
                config = read_file(config_path());
                EXPECT_EQ(saved_value(config, "sound_volume"), sound_volume) << s << "\n" << config;
                EXPECT_EQ(saved_value(config, "volume"), volume) << s << "\n" << config;
            }
        }
    }
}
