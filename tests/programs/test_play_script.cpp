// scripts/play.sh, the way scripts/run.sh CART plays a cart, with the player
// on the fake platform (tests/programs/fake_player) so that keys can be
// pressed and files changed while the cart runs: the same preparation, the
// same bundle and the same switches as a player in a window.
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_child.h"
#include "test_files.h"
#include "vemo_bitmap.h"
#include "vemo_image.h"
#include "vemo_scancodes.h"

namespace
{

const std::string cart_head = "zorbel cartridge // x\nversion 27\n__lua__\n";

// The one screenshot the player saved in a folder, read at the console's own
// pixels (the middle of each scaled one).
struct ConsoleShot {
    vemo_bitmap *bitmap = nullptr;
    int scale = 0;

    void load(const std::string &folder)
    {
        std::vector<std::string> shots = file_names(folder, ".png");
        ASSERT_EQ(shots.size(), 1u);
        bitmap = vemo_load_png((folder + "/" + shots[0]).c_str());
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->w % 128, 0);
        scale = bitmap->w / 128;
    }
    uint32_t pixel(int x, int y) const
    {
        return ((const uint32_t *)bitmap->rows[y * scale + scale / 2])[x * scale + scale / 2];
    }
    ~ConsoleShot()
    {
        if (bitmap)
            vemo_destroy_bitmap(bitmap);
    }
};

class PlayScript : public ::testing::Test
{
  protected:
    // play.sh CART with the script's steps, run as run.sh runs it: from
    // the repository's root, the cart by its full path.
    child_run play(const std::string &cart, const std::string &steps)
    {
        std::string script = dir_.file("steps.txt");
        write_file(script, steps);
        return run_program({"env", "HOME=" + dir_.path(), "ZB_FAKE_PLAYER_SCRIPT=" + script,
                            "timeout", "300", "bash", "-c",
                            "cd \"$0\" && exec scripts/play.sh \"$@\"", ZORBEL_SOURCE_DIR,
                            ZB_FAKE_PLAYER, ZB_PODTOOL, dir_.file("play"), cart});
    }
    std::string log_text() const
    {
        return read_file(dir_.path() + "/.tovandel/zorbel/log.txt");
    }
    // play.sh CART with the real player in a window of an X server, the way
    // run.sh CART plays it. steps is bash run once the window shows, with
    // the pointer over it; it finds the player's pid in $pid, its standard
    // output in $out, its standard error in $err, its log in $log, the
    // folder its screenshots go to in $shots, and two helpers: wait_for PATTERN FILE
    // (a line of FILE matches; fails when the player ends first, or after a
    // minute) and ended (the player ends by itself within a minute). The
    // result's output is what steps echo, "status N" (HUP ends a player
    // still running) and the player's standard output.
    child_run play_in_window(const std::string &cart, const std::string &steps)
    {
        const std::string in_x =
            "cd \"$0\" || exit 1; out=$5 err=$6 log=$7 shots=$8; " + x11_run_env +
            " scripts/play.sh \"$1\" \"$2\" \"$3\" \"$4\" -windowed 1 -desktop \"$8\" "
            ">\"$out\" 2>\"$err\" & pid=$!; "
            "wait_for() { for i in $(seq 1200); do grep -q -- \"$1\" \"$2\" 2>/dev/null && "
            "return 0; kill -0 $pid 2>/dev/null || return 1; sleep 0.05; done; return 1; }; "
            "ended() { for i in $(seq 1200); do kill -0 $pid 2>/dev/null || return 0; "
            "sleep 0.05; done; return 1; }; "
            "w=$(timeout 60 xdotool search --sync --onlyvisible --pid $pid | head -1); "
            "xdotool mousemove --window \"$w\" 40 40; " +
            steps + "\nkill -HUP $pid 2>/dev/null; wait $pid; echo status $?; cat \"$out\"";
        std::string shots = dir_.file("shots");
        mkdir(shots.c_str(), 0755);
        return run_program({"env",
                            "HOME=" + dir_.path(),
                            "timeout",
                            "-s",
                            "KILL",
                            "280",
                            "env",
                            "-u",
                            "SDL_VIDEODRIVER",
                            "xvfb-run",
                            "-a",
                            "bash",
                            "-c",
                            in_x,
                            ZORBEL_SOURCE_DIR,
                            ZORBEL_BINARY_DIR "/zorbel_dyn",
                            ZB_PODTOOL,
                            dir_.file("play"),
                            cart,
                            dir_.file("out.txt"),
                            dir_.file("err.txt"),
                            dir_.path() + "/.tovandel/zorbel/log.txt",
                            shots});
    }
    // Steps that hold a key down and press it, typing typed.
    static std::string down(int scancode, char typed)
    {
        return "hold " + std::to_string(scancode) + " 1\npress " + std::to_string(scancode) + " " +
               std::to_string((int)typed) + "\n";
    }
    // A key pressed and let go two frames later.
    static std::string key(int scancode, char typed)
    {
        return down(scancode, typed) + "frames 2\nhold " + std::to_string(scancode) + " 0\n";
    }

    TempDir dir_;
};

} // namespace

// Edited while it plays, the cart's file is what ctrl-r reloads and
// restarts, wherever the player runs from.
TEST_F(PlayScript, CtrlRPlaysTheEditedFile)
{
    std::string folder = dir_.file("mygame");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string cart = folder + "/mycart.zb";
    write_file(cart, cart_head + "function _init() printh('first') end function _update() end\n");
    std::string edited = dir_.file("edited.zb");
    write_file(edited,
               cart_head + "function _init() printh('edited') end function _update() end\n");

    child_run run =
        play(cart, "frames 150\ncopy " + edited + " " + cart + "\nhold " +
                       std::to_string(VEMO_SCANCODE_LCTRL) + " 1\n" + key(VEMO_SCANCODE_R, 'r') +
                       "hold " + std::to_string(VEMO_SCANCODE_LCTRL) + " 0\nframes 60\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "first\nedited\nscript done\n") << run.err;
}

// A text cart whose code is too big for a cart image (a cart picture, the
// bundle's head cart) still plays: the player loads it from its file.
TEST_F(PlayScript, ACartTooBigForACartImagePlays)
{
    std::mt19937 rng(27);
    std::string noise(30000, ' ');
    for (char &c : noise)
        c = (char)('a' + rng() % 26);
    std::string cart = dir_.file("big.zb");
    write_file(cart,
               cart_head + "s=\"" + noise + "\" printh('big '..#s)\nfunction _update() end\n");
    // Packed as a head cart it would not fit.
    child_run packed = run_program({ZB_PODTOOL, "build", ZORBEL_SOURCE_DIR "/assets/data.desc",
                                    dir_.file("head.pod"), "--head", cart});
    ASSERT_NE(packed.status, 0);
    ASSERT_NE(packed.err.find("does not fit in a cart image"), std::string::npos) << packed.err;

    child_run run = play(cart, "frames 150\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "big 30000\nscript done\n") << run.err;
}

// A file the player cannot load is refused before the player starts, with
// the reason the player itself gives.
TEST_F(PlayScript, AFileThatIsNoCartIsRefusedWithTheReason)
{
    std::string empty = dir_.file("empty.zb"), text = dir_.file("notes.zb");
    write_file(empty, "");
    write_file(text, "shopping list\n");
    struct Case {
        std::string path, reason;
    };
    const Case cases[] = {
        {empty, "the file is empty"},
        {text, "not a cart (no text cart header"},
    };
    for (const Case &c : cases) {
        child_run run = play(c.path, "frames 1\n");
        EXPECT_EQ(run.status, 1) << c.path;
        EXPECT_EQ(run.out, "") << "the player did not start";
        EXPECT_NE(run.err.find(c.path + ": not a cart the player can load: " + c.reason),
                  std::string::npos)
            << run.err;
    }
}

// A button press that makes the cart fail stops the machine while the
// button is still down: the error stays on the screen and in the log, and
// only a fresh press quits.
TEST_F(PlayScript, TheButtonThatBreaksTheCartDoesNotQuit)
{
    std::string cart = dir_.file("oops.zb");
    write_file(cart, cart_head + "function _update()\nif btnp(4) then x=nil+1 end\nend\n");
    std::string steps = "frames 150\n" + key(VEMO_SCANCODE_Z, 'z') + "frames 30\n";
    child_run run = play(cart, steps);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "script done\n") << "the press that broke the cart quit";
    std::string log = log_text();
    EXPECT_NE(log.find("runtime error line 2 tab 0"), std::string::npos) << log;
    EXPECT_NE(log.find("attempt to perform arithmetic on a nil value"), std::string::npos) << log;

    // a fresh press quits: the player ends within the frames it is held
    run = play(cart, steps + down(VEMO_SCANCODE_Z, 'z') + "frames 30\nframes 1\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "script cut short at line 9\n");
}

// With the mouse on, stat(36) is the wheel's movement since the last frame:
// each notch alone, never the notches taken before it.
const std::string wheel_cart = cart_head + "function _init() poke(0x5f2d,1) printh('ready') end\n"
                                           "function _update() local w=stat(36)\n"
                                           "if w~=0 then printh(w) end end\n";

TEST_F(PlayScript, EachWheelNotchReachesTheCartOnItsOwn)
{
    std::string cart = dir_.file("wheel.zb");
    write_file(cart, wheel_cart);
    child_run run = play(cart, "frames 150\nwheel 0 1\nframes 4\nwheel 0 1\nframes 4\n"
                               "wheel 0 1\nframes 4\nwheel 0 -1\nframes 4\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ready\n1\n1\n1\n-1\nscript done\n") << run.err;
}

// The same in the real player's window, the notches turned in an X server:
// three up and one down.
TEST_F(PlayScript, EachWheelNotchReachesTheCartInAWindow)
{
    if (!have_x_tools(true))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    std::string cart = dir_.file("wheel.zb");
    write_file(cart, wheel_cart);
    // Once the cart has started, the wheel turns over the window, a notch
    // every few frames; HUP ends the run, and a leak found then fails it.
    child_run run = play_in_window(cart, "wait_for ready \"$out\"; sleep 0.5; "
                                         "for b in 4 4 4 5; do xdotool click $b; sleep 0.4; done");
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.out, "status 0\nready\n1\n1\n1\n-1\n") << run.err;
}

// A cart that does not compile, played as run.sh plays it, stops the machine
// under its report: the picture shows the stopped bar, and a button press
// ends the player with status 0, as after any error.
TEST_F(PlayScript, ACartThatDoesNotCompileStopsAndAButtonEndsThePlayer)
{
    if (!have_x_tools(true))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    std::string cart = dir_.file("broken.zb");
    write_file(cart, cart_head + "function _update()\nx = = 1\nend\n");
    // ctrl-6 takes a screenshot, which ctrl held shows is saved; then z, a
    // button, is held until the player ends. The report is logged in the
    // frame that compiles the cart, a frame before the window shows it: the
    // picture is taken a moment later.
    child_run run = play_in_window(
        cart, "wait_for 'syntax error line 2 (tab 0)' \"$log\" && echo reported; sleep 1; "
              "xdotool keydown ctrl; xdotool key 6; "
              "for i in $(seq 1200); do ls \"$shots\"/*.png >/dev/null 2>&1 && echo shot && "
              "break; sleep 0.05; done; xdotool keyup ctrl; "
              "xdotool keydown z; ended && echo ended by itself; xdotool keyup z");
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.out, "reported\nshot\nended by itself\nstatus 0\n")
        << run.err << read_file(dir_.file("err.txt"));

    ConsoleShot shot;
    ASSERT_NO_FATAL_FAILURE(shot.load(dir_.file("shots")));
    auto pixel = [&](int x, int y) { return shot.pixel(x, y); };
    // The bar: rows 121 to 127 in one colour at both ends, under a black line
    // across the screen.
    uint32_t bar = pixel(0, 121);
    EXPECT_NE(bar, pixel(0, 120));
    for (int y = 121; y < 128; y++)
        for (int x : {0, 126, 127})
            EXPECT_EQ(pixel(x, y), bar) << x << "," << y;
    for (int x = 0; x < 128; x++)
        EXPECT_EQ(pixel(x, 120), pixel(0, 120)) << x;
}

// The key configuration screen is drawn over the stopped machine's screen:
// once Escape closes it, whether it cancels three keys or leaves the saved
// set of all 13, the picture is the cart's again, under the stopped bar.
TEST_F(PlayScript, TheKeyConfigurationScreenLeavesWithEscape)
{
    if (!have_x_tools(true))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    std::string cart = dir_.file("keys.zb");
    write_file(cart, cart_head + "cls(3) rectfill(0,0,63,63,8) printh('ready') keyconfig()\n");
    const std::string press =
        "press() { xdotool keydown $1; sleep 0.15; xdotool keyup $1; sleep 0.4; }; ";
    // The last key ends the player: a button once the screen has closed (the
    // 13 keys bind e to O).
    struct Case {
        const char *keys, *button;
    };
    for (const Case &c : {Case{"j l i", "z"}, Case{"a b c d e f g h i j k l m", "e"}}) {
        SCOPED_TRACE(c.keys);
        remove_tree(dir_.file(".tovandel"));
        remove_tree(dir_.file("shots"));
        mkdir(dir_.file("shots").c_str(), 0755);
        // ctrl-6 takes the picture; a button then ends the player.
        child_run run = play_in_window(
            cart, press + "wait_for ready \"$out\"; sleep 1; for k in " + c.keys +
                      " Escape; do press $k; done; "
                      "xdotool keydown ctrl; xdotool key 6; "
                      "for i in $(seq 1200); do ls \"$shots\"/*.png >/dev/null 2>&1 && echo shot "
                      "&& break; sleep 0.05; done; xdotool keyup ctrl; "
                      "xdotool keydown " +
                      c.button +
                      "; ended && echo ended by itself; "
                      "xdotool keyup " +
                      c.button);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.out, "shot\nended by itself\nstatus 0\nready\n")
            << read_file(dir_.file("err.txt"));

        ConsoleShot shot;
        ASSERT_NO_FATAL_FAILURE(shot.load(dir_.file("shots")));
        auto pixel = [&](int x, int y) { return shot.pixel(x, y); };
        // Above the bar: the cart's red square on its green screen, nothing
        // of the key list.
        uint32_t red = pixel(0, 0), green = pixel(127, 127 - 8);
        EXPECT_NE(red, green);
        int wrong = 0;
        for (int y = 0; y < 120; y++)
            for (int x = 0; x < 128; x++)
                wrong += pixel(x, y) != (x < 64 && y < 64 ? red : green);
        EXPECT_EQ(wrong, 0);
    }
}

// ctrl-r on a cart file that no longer loads (a broken header, or no file at
// all) leaves the cart playing, not restarted, and tells why on standard
// error and in the log.
TEST_F(PlayScript, CtrlROnAFileThatNoLongerLoadsKeepsTheCartPlaying)
{
    if (!have_x_tools(true))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    std::string cart = dir_.file("edited.zb");
    struct Case {
        std::string breaks, reason;
    };
    const Case cases[] = {
        {"echo 'shopping list' >\"$4\"",
         "not a cart (no text cart header, not a cart picture or image)"},
        {"rm \"$4\"", "no such file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        remove_tree(dir_.file(".tovandel"));
        write_file(cart, cart_head + "printh('started')\n"
                                     "function _update() if btnp(4) then printh('z') end end\n");
        child_run run = play_in_window(
            cart, "wait_for started \"$out\" && echo started; " + c.breaks +
                      "; xdotool keydown ctrl; xdotool key r; "
                      "wait_for 'could not load' \"$err\" && echo told; xdotool keyup ctrl; "
                      "xdotool keydown z; wait_for '^z$' \"$out\" && echo pressed; "
                      "xdotool keyup z");
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.out, "started\ntold\npressed\nstatus 0\nstarted\nz\n")
            << read_file(dir_.file("err.txt"));
        std::string told = "could not load " + cart + ": " + c.reason + "\n";
        EXPECT_NE(read_file(dir_.file("err.txt")).find("zorbel: " + told), std::string::npos)
            << read_file(dir_.file("err.txt"));
        EXPECT_NE(log_text().find(told), std::string::npos) << log_text();
    }
}

// ctrl-m as a person presses it, ctrl let go before m, only switches the
// sound: the M key (one of the X keys) does not press X once ctrl is up,
// not in a running cart, not on the pause menu's rows, not on the stopped
// machine. The sound is off afterwards, as config.txt keeps it.
TEST_F(PlayScript, CtrlMOnlySwitchesTheSound)
{
    if (!have_x_tools(true))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    std::string cart = dir_.file("keys.zb");
    write_file(cart, cart_head + "printh('ready')\n"
                                 "function _update()\n"
                                 "if btnp(5) then printh('x') end\n"
                                 "if btnp(4) then printh('z') end\n"
                                 "if btnp(0) then x=nil+1 end\n"
                                 "end\n");
    const std::string helpers =
        "press() { xdotool keydown $1; sleep 0.15; xdotool keyup $1; sleep 0.4; }; "
        "ctrlm() { xdotool keydown Control_L; sleep 0.1; xdotool keydown m; sleep 0.15; "
        "xdotool keyup Control_L; sleep 0.3; xdotool keyup m; sleep 0.4; }; "
        "alive() { sleep 1; kill -0 $pid 2>/dev/null && echo alive; }; "
        "wait_for ready \"$out\"; ";
    struct Case {
        const char *where, *steps, *out;
    };
    // Rows of the main page: continue, options, reset cart, quit; of the
    // options page: sound, fullscreen, controls, back.
    const Case cases[] = {
        {"running cart", "ctrlm; press z; wait_for '^z$' \"$out\" && echo pressed",
         "pressed\nstatus 0\nready\nz\n"},
        {"continue row", "press Return; ctrlm; press Up; press z; ended && echo quit",
         "quit\nstatus 0\nready\n"},
        {"sound row",
         "press Return; press Down; press z; ctrlm; press Up; press z; press Up; press z; "
         "ended && echo quit",
         "quit\nstatus 0\nready\n"},
        {"quit row", "press Return; press Up; ctrlm; alive; press z; ended && echo quit",
         "alive\nquit\nstatus 0\nready\n"},
        {"stopped machine",
         "press Left; wait_for 'runtime error' \"$log\"; ctrlm; alive; press z; "
         "ended && echo quit",
         "alive\nquit\nstatus 0\nready\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        remove_tree(dir_.file(".tovandel"));
        child_run run = play_in_window(cart, helpers + c.steps);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.out, c.out) << read_file(dir_.file("err.txt"));
        std::string config = read_file(dir_.path() + "/.tovandel/zorbel/config.txt");
        EXPECT_NE(config.find("\nsound_volume 0 "), std::string::npos) << config;
    }
}
