// Every way out of a window, on the players people run: the optimized builds
// scripts/run.sh makes, in a real window on an X server whose GL driver the
// media library loads, as well as the sanitizer build. Each way must end the
// player with status 0, nothing said by the C library's heap checks, and
// config.txt saved.
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "test_child.h"
#include "test_files.h"

namespace
{

struct Player {
    const char *label;
    std::string path; // "" when the build it comes from was not named
    std::string env;  // words put before the player's own
};

void PrintTo(const Player &p, std::ostream *os)
{
    *os << p.label;
}

// The optimized builds are named by ZORBEL_RELEASE_DIR (scripts/test.sh
// builds them before the tests run).
std::string release_player(const char *name)
{
    const char *dir = getenv("ZORBEL_RELEASE_DIR");
    return dir && *dir ? std::string(dir) + "/" + name : "";
}

// A cart file of code alone.
std::string cart_of(const std::string &code)
{
    return "zorbel cartridge // ways out\nversion 27\n__lua__\n" + code + "\n";
}

// One way out: the cart the player runs (-run, from a bundle without a head
// cart, so that the pause menu has its shutdown row; "" runs the bundle's
// launcher instead), and the bash steps that end it once the window shows.
// The steps find the player's output in $out, its log in $log, its window in
// $w and its process in $pid, and the helpers press KEY, combo MOD KEY, upto
// PATTERN (the output holds it), inlog PATTERN and blocked (the player waits
// in a write to its standard output). unread: the player's
// standard output is a pipe nobody reads.
struct Way {
    const char *name;
    std::string code;
    std::string steps;
    bool unread = false;
};

// A cart that says it runs, then waits.
const std::string waiting = "printh('ready')\nfunction _update() end";

// 20 long lines a frame: a pipe nobody reads is full within a second.
const std::string flood = "s='' for i=1,200 do s=s..'x' end\n"
                          "function _update() for i=1,20 do printh('flood '..i..' '..s) end end";

std::vector<Way> ways()
{
    // The pause menu of a -run cart: continue, options, reset cart, quit,
    // shutdown; Up from the first row goes to the last.
    return {
        {"menu_quit", waiting,
         "upto ready && { sleep 0.5; press p; press Up; press Up; press z; }"},
        {"menu_shutdown", waiting, "upto ready && { sleep 0.5; press p; press Up; press z; }"},
        {"launcher_menu_quit", "",
         "inlog 'mount_embedded_cart' && { sleep 1; press p; press Up; press z; }"},
        {"extcmd_shutdown",
         "printh('ready')\nf=0\nfunction _update() f+=1 if f==10 then "
         "extcmd('shutdown') end end",
         ""},
        {"stopped_bar_after_stop", "printh('ready')\nstop('stopped here')",
         "upto ready && { sleep 0.5; press x; }"},
        {"stopped_bar_after_error", "printh('ready')\nfunction _update() local t=nil t.x=1 end",
         "upto ready && { sleep 0.5; press x; }"},
        {"stopped_bar_after_syntax_error", "printh('ready'\nfunction _update( end",
         "inlog 'syntax error' && { sleep 0.5; press x; }"},
        {"stopped_bar_after_key_configuration", "printh('ready')\nkeyconfig()",
         "upto ready && { sleep 0.5; press Escape; press x; }"},
        {"ctrl_q", waiting, "upto ready && combo ctrl q"},
        {"alt_f4", waiting, "upto ready && combo alt F4"},
        {"close_button", waiting, "upto ready && \"$x_close\" \"$w\""},
        {"term", waiting, "upto ready && kill -TERM $pid"},
        // Output into a pipe that fills: the window still answers.
        {"ctrl_q_while_output_waits", flood, "blocked && combo ctrl q", true},
        {"close_button_while_output_waits", flood, "blocked && \"$x_close\" \"$w\"", true},
        {"term_while_output_waits", flood, "blocked && kill -TERM $pid", true},
    };
}

// word as one word of bash, whatever quotes it holds.
std::string quoted(const std::string &word)
{
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The whole script: every way in turn, each with a HOME of its own under
// base, all in windows of one X server. Each way's line in base/statuses:
// "NAME STATUS", 137 when the way did not end the player in 20 seconds.
std::string script_of(const std::vector<Way> &all)
{
    std::string s =
        "base=\"$1\" x_close=\"$2\" run_env=\"$3\"\n"
        "press() { xdotool keydown $1; sleep 0.15; xdotool keyup $1; sleep 0.4; }\n"
        "combo() { xdotool keydown $1; sleep 0.1; xdotool key $2; sleep 0.2; "
        "xdotool keyup $1; sleep 0.3; }\n"
        "waitfor() { for i in $(seq 400); do grep -q -- \"$1\" \"$2\" 2>/dev/null && return 0; "
        "kill -0 $pid 2>/dev/null || return 1; sleep 0.05; done; return 1; }\n"
        "upto() { waitfor \"$1\" \"$out\"; }\n"
        "inlog() { waitfor \"$1\" \"$log\"; }\n"
        // the main thread is seen, ten times in a row, in a write to standard
        // output or in a wait of at most a second (a poll)
        "blocked() { n=0; for i in $(seq 400); do kill -0 $pid 2>/dev/null || return 1; "
        "read -r call fd rest </proc/$pid/syscall; "
        "if [ \"$call $fd\" = \"1 0x1\" ] || [ \"$call\" = 7 ]; then n=$((n+1)); "
        "[ $n -ge 10 ] && return 0; else n=0; fi; sleep 0.05; done; return 1; }\n"
        "way() {\n"
        "  name=$1 folder=$2 cart=$3 unread=$4 steps=$5\n"
        "  export HOME=\"$base/$name\"; mkdir -p \"$HOME\"\n"
        "  out=\"$HOME/out.txt\" log=\"$HOME/.tovandel/zorbel/log.txt\"\n"
        "  cd \"$folder\" || return\n"
        "  run=(\"$folder/player\" -windowed 1); [ -n \"$cart\" ] && run+=(-run \"$cart\")\n"
        "  if [ -n \"$unread\" ]; then\n"
        "    mkfifo \"$HOME/pipe\"; exec 7<>\"$HOME/pipe\"\n"
        "    env $run_env \"${run[@]}\" >\"$HOME/pipe\" 2>\"$HOME/err.txt\" & pid=$!\n"
        "  else\n"
        "    env $run_env \"${run[@]}\" >\"$out\" 2>\"$HOME/err.txt\" & pid=$!\n"
        "  fi\n"
        "  w=$(timeout 20 xdotool search --sync --onlyvisible --pid $pid | head -1)\n"
        "  xdotool windowfocus --sync \"$w\"; sleep 0.3\n"
        "  eval \"$steps\"\n"
        "  for i in $(seq 400); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done\n"
        "  kill -KILL $pid 2>/dev/null; wait $pid; echo \"$name $?\" >>\"$base/statuses\"\n"
        "  [ -n \"$unread\" ] && exec 7<&-\n"
        "}\n";
    for (const Way &w : all) {
        bool launcher = w.code.empty();
        std::string cart = launcher ? "" : "\"$base/" + std::string(w.name) + ".zb\"";
        s += std::string("way ") + w.name + " \"$base/" + (launcher ? "launch" : "play") + "\" " +
             (launcher ? "''" : cart) + " " + (w.unread ? "1" : "''") + " " + quoted(w.steps) +
             "\n";
    }
    return s;
}

class WaysOut : public ::testing::TestWithParam<Player>
{
};

TEST_P(WaysOut, EveryWayOutEndsThePlayerCleanly)
{
    const Player &p = GetParam();
    if (p.path.empty())
        GTEST_SKIP() << "ZORBEL_RELEASE_DIR names no optimized build (scripts/test.sh sets it)";
    if (!have_x_tools(true))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    TempDir base;
    const std::string dir = p.path.substr(0, p.path.rfind('/'));
    // play/: the player beside a bundle without a head cart, as scripts/play.sh
    // makes it; launch/: beside the build's own bundle, whose head cart is the
    // launcher.
    child_run made = run_shell(
        "set -e; mkdir '" + base.file("play") + "' '" + base.file("launch") + "'; cp '" + p.path +
        "' '" + base.file("play/player") + "'; cp '" + p.path + "' '" + base.file("launch/player") +
        "'; cp '" + dir + "/data.pod' '" + base.file("launch/") + "'; '" ZB_PODTOOL "' build '" +
        ZORBEL_SOURCE_DIR "/assets/data.desc' '" + base.file("play/data.pod") + "' --no-head");
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::vector<Way> all = ways();
    for (const Way &w : all)
        if (!w.code.empty())
            write_file(base.file(std::string(w.name) + ".zb"), cart_of(w.code));
    child_run run =
        run_program({"timeout", "-s", "KILL", "900", "env", "-u", "SDL_VIDEODRIVER",
                     "SDL_AUDIODRIVER=dummy", "xvfb-run", "-a", "-s", "-noreset", "bash", "-c",
                     script_of(all), "ways_out", base.path(), ZB_X_CLOSE, p.env});
    ASSERT_TRUE(run.exited) << "signal " << run.signal << run.err;

    std::istringstream lines(read_file(base.file("statuses")));
    std::string name, status, got;
    while (lines >> name >> status)
        got += name + " " + status + "\n";
    std::string want;
    for (const Way &w : all)
        want += std::string(w.name) + " 0\n";
    EXPECT_EQ(got, want) << run.err;
    for (const Way &w : all) {
        SCOPED_TRACE(w.name);
        const std::string home = base.file(w.name);
        const std::string err = read_file(home + "/err.txt");
        for (const char *word : {"corrupted", "free()", "malloc", "Sanitizer", "runtime error"})
            EXPECT_EQ(err.find(word), std::string::npos) << err;
        EXPECT_FALSE(read_file(home + "/.tovandel/zorbel/config.txt").empty())
            << read_file(home + "/.tovandel/zorbel/log.txt");
    }
}

// What the sanitizers cannot see (a read of a value never set, a write
// into memory the C library keeps), valgrind's memcheck sees in the players
// people run: a short run without a window and a short one in a window, each
// ended by the cart's shutdown, must show no error.
class UnderMemcheck : public ::testing::TestWithParam<Player>
{
};

TEST_P(UnderMemcheck, AShortRunWithAndWithoutAWindowShowsNoError)
{
    const Player &p = GetParam();
    if (p.path.empty())
        GTEST_SKIP() << "ZORBEL_RELEASE_DIR names no optimized build (scripts/test.sh sets it)";
    if (access("/usr/bin/valgrind", X_OK) != 0 || !have_x_tools())
        GTEST_SKIP() << "valgrind or Xvfb is not installed (scripts/deps.sh installs them)";
    TempDir base;
    child_run made =
        run_shell("set -e; mkdir '" + base.file("play") + "' '" + base.file("home") + "'; cp '" +
                  p.path + "' '" + base.file("play/player") +
                  "'; '" ZB_PODTOOL "' build '" ZORBEL_SOURCE_DIR "/assets/data.desc' '" +
                  base.file("play/data.pod") + "' --no-head");
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::string cart = base.file("short.zb");
    write_file(cart, cart_of("f=0\n"
                             "function _update() f+=1 if f==30 then printh('frames '..f) "
                             "extcmd('shutdown') end end\n"
                             "function _draw() cls(1) circfill(64,64,f,8) print('hi',10,10,7) "
                             "sfx(0) end"));
    const std::vector<std::string> memcheck = {"valgrind", "-q", "--error-exitcode=99",
                                               "--suppressions=" ZORBEL_SOURCE_DIR
                                               "/scripts/valgrind.supp"};
    for (bool window : {false, true}) {
        SCOPED_TRACE(window ? "in a window" : "-x");
        std::vector<std::string> argv = {"timeout",
                                         "-s",
                                         "KILL",
                                         "600",
                                         "env",
                                         "-u",
                                         "SDL_VIDEODRIVER",
                                         "HOME=" + base.file("home"),
                                         "SDL_AUDIODRIVER=dummy"};
        if (window)
            argv.insert(argv.end(), {"xvfb-run", "-a"});
        argv.insert(argv.end(), memcheck.begin(), memcheck.end());
        argv.push_back(base.file("play/player"));
        if (window)
            argv.insert(argv.end(), {"-windowed", "1", "-run", cart});
        else
            argv.insert(argv.end(), {"-x", cart});
        child_run run = run_program(argv);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("frames 30\n"), std::string::npos) << run.out << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Players, UnderMemcheck,
    ::testing::Values(Player{"release_zorbel_dyn", release_player("zorbel_dyn"), ""},
                      Player{"release_zorbel", release_player("zorbel"), ""}),
    [](const ::testing::TestParamInfo<Player> &info) { return std::string(info.param.label); });

// The sanitizer build draws through the X server's own window surface, so
// that the GL driver's blocks are not reported as leaks; the optimized
// builds are run as users run them.
INSTANTIATE_TEST_SUITE_P(
    Players, WaysOut,
    ::testing::Values(Player{"sanitized_zorbel_dyn", ZORBEL_BINARY_DIR "/zorbel_dyn", x11_run_env},
                      Player{"release_zorbel_dyn", release_player("zorbel_dyn"), ""},
                      Player{"release_zorbel", release_player("zorbel"), ""}),
    [](const ::testing::TestParamInfo<Player> &info) { return std::string(info.param.label); });

} // namespace
