// The real player program, run as a child process on a cart with -x: what its
// start-up leaves in place is what the cart meets.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "../framework/test_podfile_util.h"
#include "test_child.h"
#include "test_files.h"

namespace
{

const char *const player = ZORBEL_BINARY_DIR "/zorbel_dyn";

// A cart in the text form: code, then the sfx and music sections.
std::string text_cart(const std::string &code, const std::string &sound = "")
{
    return "zorbel cartridge // x\nversion 27\n__lua__\n" + code + "\n" + sound;
}

// program -x cart with its own HOME in home.
child_run run_cart(const std::string &program, const TempDir &home, const std::string &cart)
{
    return run_program({"env", "HOME=" + home.path(), "SDL_VIDEODRIVER=dummy",
                        "SDL_AUDIODRIVER=dummy", program, "-x", cart});
}

std::string log_of(const TempDir &home)
{
    return read_file(home.file(".tovandel/zorbel/log.txt"));
}

} // namespace

// Started by the player, sound runs on the console's four channels: an sfx
// without a channel takes channel 0 (its music channel idle), and sfx(-1)
// stops the sfx channels only, so the song plays on.
TEST(PlayerProgram, SfxTakeTheConsoleChannelsAndLeaveTheMusic)
{
    TempDir home;
    std::string notes;
    for (int i = 0; i < 32; i++)
        notes += "18350";
    std::string cart = home.file("channels.zb");
    write_file(cart, text_cart("sfx(0)\n"
                               "printh(stat(16)..' '..stat(17)..' '..stat(18)..' '..stat(19))\n"
                               "music(0)\n"
                               "sfx(-1)\n"
                               "printh(stat(24))\n",
                               "__sfx__\n00100000" + notes + "\n__music__\n00 00414243\n"));
    child_run run = run_cart(player, home, cart);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\n0 -1 -1 -1\n0\n") << log_of(home);
}

// -p hands the cart its first 1024 characters, read back with stat(6).
TEST(PlayerProgram, TheParameterSwitchKeeps1024Characters)
{
    TempDir home;
    std::string cart = home.file("param.zb");
    write_file(cart, text_cart("printh(#stat(6))"));
    for (size_t length : {1023, 1024, 1030}) {
        SCOPED_TRACE(length);
        child_run run = run_program({"env", "HOME=" + home.path(), "SDL_VIDEODRIVER=dummy",
                                     "SDL_AUDIODRIVER=dummy", player, "-p",
                                     std::string(length, 'p'), "-x", cart});
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out,
                  "RUNNING: " + cart + "\n" + std::to_string(std::min<size_t>(length, 1024)) + "\n")
            << log_of(home);
    }
}

// A bundle that also holds a model, an animation, a synth, voxmaps and a
// material reads whole: the player starts and runs the cart as with its own.
// The player reads data.pod beside itself, so it runs from a copy.
TEST(PlayerProgram, ABundleWithEveryItemTypeStartsAndRuns)
{
    TempDir home, program_dir;
    std::string bundle = read_file(ZORBEL_BINARY_DIR "/data.pod");
    ASSERT_FALSE(bundle.empty());
    for (const LaterChunk &c : later_chunks())
        bundle += c.bytes;
    write_file(program_dir.file("data.pod"), bundle);
    std::string program = program_dir.file("zorbel_dyn");
    std::filesystem::copy_file(player, program);

    std::string cart = home.file("ran.zb");
    write_file(cart, text_cart("printh('ran')"));
    child_run run = run_cart(program, home, cart);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\nran\n");
    std::string log = log_of(home);
    EXPECT_NE(log.find("vemo_load_pod: " + program_dir.file("data.pod") + " ok"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
    EXPECT_EQ(log.find("chunk skipped"), std::string::npos) << log;
}

// Headless, the player counts as the active window, so each drop from 60 to
// 30 frames within two seconds of the last backs off one level more: a cart
// that stalls the host only while it runs at 60 sees stat(10) climb by one
// at each drop. The stall is host work the cycle budget does not charge
// (printh to the clipboard), sized by the host frame rate it last saw so that
// a frame at 60 takes about 25 to 50 ms on any machine.
TEST(PlayerProgram, RepeatedRateDropsBackOffOneLevelEach)
{
    TempDir home;
    std::string cart = home.file("rate.zb");
    write_file(cart, text_cart("big = '' for i = 1, 512 do big ..= 'stall...' end\n"
                               "level, frames, calls = 0, 0, 200\n"
                               "function _update60()\n"
                               " frames += 1\n"
                               " if stat(7) == 60 then\n"
                               "  if stat(9) > 40 then calls = min(calls * 1.5, 3000)\n"
                               "  elseif stat(9) < 20 then calls = max(calls * 0.7, 1) end\n"
                               "  for i = 1, calls do printh(big, '@clip') end\n"
                               " end\n"
                               " if stat(10) ~= level then level = stat(10) printh(level) end\n"
                               " if level == 5 or frames > 1200 then stop() end\n"
                               "end\n"));
    child_run run = run_cart(player, home, cart);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\n1\n2\n3\n4\n5\n") << log_of(home);
}

// A cart of the bundle stores into and reads from the patch file named after
// its hash, the one applied whenever that cart is loaded: bytes the head cart
// stores under the other cart's name are there when the other cart runs, and
// what the other cart stores into its own patch the head cart reads back by
// name. The player boots the bundle's head cart, which ends the run.
TEST(PlayerProgram, BundleCartsShareTheirPatchFiles)
{
    TempDir home, program_dir, sources;
    std::filesystem::create_directory_symlink(ZORBEL_SOURCE_DIR "/assets", sources.file("assets"));
    write_file(sources.file("head.lua"),
               "if stat(6)=='' then\n"
               " for i=0,3 do poke(0x4300+i,11+i) end\n"
               " printh('stored '..cstore(0x10,0x4300,4,'other.zb'))\n"
               " load('other.zb',nil,'check')\n"
               "else\n"
               " printh('reloaded '..reload(0x4300,0x20,4,'other.zb'))\n"
               " printh('head reads '..peek(0x4300)..' '..peek(0x4301)..' '..peek(0x4302)..' '"
               "..peek(0x4303))\n"
               " extcmd('shutdown')\n"
               "end\n"
               "function _update() end\n");
    write_file(sources.file("other.lua"),
               "printh('other sees '..peek(0x10)..' '..peek(0x11)..' '..peek(0x12)..' '"
               "..peek(0x13))\n"
               "for i=0,3 do poke(0x20+i,21+i) end\n"
               "printh('stored '..cstore(0x20,0x20,4))\n"
               "load('head.zb',nil,'back')\n"
               "function _update() end\n");
    write_file(sources.file("bundle.desc"), "name data\n"
                                            "file 0 system.zb assets/carts/system.zb\n"
                                            "pod 1 gui.pod assets/gui/gui.desc\n"
                                            "pod 2 font.pod assets/font.desc\n"
                                            "cart 3 head.zb head.lua\n"
                                            "cart 4 other.zb other.lua\n");
    child_run packed = run_program(
        {ZB_PODTOOL, "build", sources.file("bundle.desc"), program_dir.file("data.pod")});
    ASSERT_EQ(packed.status, 0) << packed.err;
    std::string program = program_dir.file("zorbel_dyn");
    std::filesystem::copy_file(player, program);

    child_run run = run_program({"timeout", "-s", "KILL", "120", "env", "HOME=" + home.path(),
                                 "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", program});
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "stored 4\nother sees 11 12 13 14\nstored 4\nreloaded 4\n"
                       "head reads 21 22 23 24\n")
        << log_of(home);
    // One patch file, named after the other cart's hash.
    std::vector<std::string> patches = file_names(home.file(".tovandel/zorbel/cstore"), ".zb");
    ASSERT_EQ(patches.size(), 1u) << log_of(home);
    EXPECT_EQ(patches[0].size(), 2 + 40 + 3) << patches[0];
    EXPECT_EQ(patches[0].find_first_not_of("0123456789abcdef", 2), 42u) << patches[0];
}

// Two carts of a bundle share their cart data. Each writes a stamp on every
// frame and leaves on its third: by load, extcmd("go_back") and
// extcmd("breadcrumb"), then through the pause menu's way back, its "reset
// cart" and its "quit", which ends the player; a second start reads what the
// quit kept and leaves by extcmd("shutdown"). On the other side of every way
// out the cart reads the step and the last stamp written before it. The head
// cart waits for the x key before it starts, so that the window is known to
// take keys when the menu rows are chosen.
TEST(PlayerProgram, CartDataIsSavedOnEveryWayOutOfACart)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    TempDir home, program_dir, sources;
    std::filesystem::create_directory_symlink(ZORBEL_SOURCE_DIR "/assets", sources.file("assets"));
    // s: the step, word 0; word 1: the stamp; word 3: the keys were seen.
    const std::string stamp = "cartdata('chain')\n"
                              "s=dget(0)\n"
                              "printh(me..' read '..s..' '..dget(1))\n"
                              "f=0\n"
                              "function stamp()\n"
                              " f+=1\n"
                              " dset(1,s*100+f)\n"
                              " if f>=3 then printh(me..' wrote '..s*100+f) end\n"
                              " if f==3 then dset(0,s+1) end\n"
                              " return f==3\n"
                              "end\n";
    write_file(sources.file("a.lua"), "me='a'\n" + stamp +
                                          "function _update()\n"
                                          " if dget(3)==0 then\n"
                                          "  if not btn(5) then return end\n"
                                          "  dset(3,1)\n"
                                          " end\n"
                                          " if not stamp() then return end\n"
                                          " if s==0 or s==2 or s==4 then load('b.zb','back to a')\n"
                                          " elseif s==6 then extcmd('pause') printh('menu reset')\n"
                                          " elseif s==7 then extcmd('pause') printh('menu quit')\n"
                                          " else extcmd('shutdown') end\n"
                                          "end\n");
    write_file(sources.file("b.lua"), "me='b'\n" + stamp +
                                          "function _update()\n"
                                          " if not stamp() then return end\n"
                                          " if s==1 then extcmd('go_back')\n"
                                          " elseif s==3 then extcmd('breadcrumb')\n"
                                          " elseif s==5 then extcmd('pause') printh('menu crumb')\n"
                                          " else extcmd('shutdown') end\n"
                                          "end\n");
    write_file(sources.file("bundle.desc"), "name data\n"
                                            "file 0 system.zb assets/carts/system.zb\n"
                                            "pod 1 gui.pod assets/gui/gui.desc\n"
                                            "pod 2 font.pod assets/font.desc\n"
                                            "cart 3 a.zb a.lua\n"
                                            "cart 4 b.zb b.lua\n");
    child_run packed = run_program(
        {ZB_PODTOOL, "build", sources.file("bundle.desc"), program_dir.file("data.pod")});
    ASSERT_EQ(packed.status, 0) << packed.err;
    std::string program = program_dir.file("zorbel_dyn");
    std::filesystem::copy_file(player, program);

    // The player ($0) writes its lines to $1. A key is held for a few frames
    // and released for longer, so that each press is one press to the menu.
    // x is pressed until the head cart has seen it; each menu's rows are
    // chosen once the cart says the menu is open. Rows of b's menu: continue,
    // options, reset cart, back to a, quit; a's has no way back.
    const std::string script =
        "out=\"$1\"; "
        "press() { xdotool keydown $1; sleep 0.15; xdotool keyup $1; sleep 0.4; }; "
        "upto() { for i in $(seq 1200); do grep -q \"$1\" \"$out\" && return 0; "
        "kill -0 $pid 2>/dev/null || return 1; sleep 0.05; done; return 1; }; "
        "\"$0\" -windowed 1 >\"$out\" 2>/dev/null & pid=$!; "
        "w=$(timeout 20 xdotool search --sync --onlyvisible --pid $pid | head -1); "
        "xdotool windowfocus --sync \"$w\"; "
        "for i in $(seq 300); do grep -q 'a wrote' \"$out\" && break; "
        "kill -0 $pid 2>/dev/null || break; press x; done; "
        "upto 'menu crumb' && { press Up; press Up; press z; }; "
        "upto 'menu reset' && { press Down; press Down; press z; }; "
        "upto 'menu quit' && { press Up; press z; }; "
        "for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
        "kill $pid 2>/dev/null; wait $pid; echo \"status $?\" >>\"$out\"; "
        "timeout 60 \"$0\" -windowed 1 >>\"$out\" 2>/dev/null; echo \"status $?\" >>\"$out\"";
    child_run run =
        run_program({"env", "HOME=" + home.path(), "SDL_AUDIODRIVER=dummy", x11_run_env, "timeout",
                     "-s", "KILL", "240", "env", "-u", "SDL_VIDEODRIVER", "xvfb-run", "-a", "bash",
                     "-c", script, program, home.file("out.txt")});
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    std::string out = read_file(home.file("out.txt"));

    // Each read gives the step the way out wrote and the stamp of the last
    // frame before it.
    std::istringstream lines(out);
    std::string line, reads, last_stamp = "0", statuses;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string who, what, value, stamp_read;
        words >> who >> what >> value >> stamp_read;
        if (what == "read") {
            reads += who + value + " ";
            EXPECT_EQ(stamp_read, last_stamp) << line << "\n" << out;
        } else if (what == "wrote") {
            last_stamp = value;
        } else if (who == "status") {
            statuses += what + " ";
        }
    }
    EXPECT_EQ(reads, "a0 b1 a2 b3 a4 b5 a6 a7 a8 ") << out;
    EXPECT_EQ(statuses, "0 0 ") << out << run.err;
    // What the last way out, extcmd("shutdown"), wrote: words of 16.16.
    EXPECT_EQ(read_file(home.file(".tovandel/zorbel/cdata/chain.zbd.txt")).substr(0, 16),
              "0009000003230000")
        << out;
}

// The launcher loads a game with a way back to itself: the game's pause menu
// and extcmd("go_back") lead back to the launcher, which loads the game
// again. Here the launcher's game is a probe that counts its runs in its
// cart data and names its way back.
TEST(PlayerProgram, TheLauncherLeavesTheGameAWayBack)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    TempDir home, program_dir, sources;
    std::filesystem::create_directory_symlink(ZORBEL_SOURCE_DIR "/assets", sources.file("assets"));
    write_file(sources.file("probe.lua"),
               "cartdata('probe')\n"
               "n=dget(0)+1\n"
               "dset(0,n)\n"
               "printh(n..' '..(stat(100) or 'none'))\n"
               "function _update()\n"
               " if n==2 or not stat(100) then extcmd('shutdown') else extcmd('go_back') end\n"
               "end\n");
    // the launcher lists the game under this name
    write_file(sources.file("bundle.desc"), "name data\n"
                                            "file 0 system.zb assets/carts/system.zb\n"
                                            "pod 1 gui.pod assets/gui/gui.desc\n"
                                            "pod 2 font.pod assets/font.desc\n"
                                            "cart 3 launcher.zb assets/carts/launcher.lua\n"
                                            "cart 4 meteors.zb probe.lua\n");
    child_run packed = run_program(
        {ZB_PODTOOL, "build", sources.file("bundle.desc"), program_dir.file("data.pod")});
    ASSERT_EQ(packed.status, 0) << packed.err;
    std::string program = program_dir.file("zorbel_dyn");
    std::filesystem::copy_file(player, program);

    // The player ($0) writes its lines to $1. Once the boot has mounted the
    // bundle's carts (a press before it would end the stopped machine), x is
    // pressed until the game has run twice or the player has ended.
    const std::string script =
        "out=\"$1\"; log=\"$HOME/.tovandel/zorbel/log.txt\"; "
        "\"$0\" -windowed 1 >\"$out\" 2>/dev/null & pid=$!; "
        "w=$(timeout 20 xdotool search --sync --onlyvisible --pid $pid | head -1); "
        "xdotool windowfocus --sync \"$w\"; "
        "for i in $(seq 1200); do grep -q 'mount_embedded_cart: meteors' \"$log\" && break; "
        "kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
        "for i in $(seq 300); do [ $(grep -c . \"$out\") -ge 2 ] && break; "
        "kill -0 $pid 2>/dev/null || break; "
        "xdotool keydown x; sleep 0.15; xdotool keyup x; sleep 0.4; done; "
        "for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
        "kill $pid 2>/dev/null; wait $pid; echo \"status $?\" >>\"$out\"";
    child_run run =
        run_program({"env", "HOME=" + home.path(), "SDL_AUDIODRIVER=dummy", x11_run_env, "timeout",
                     "-s", "KILL", "240", "env", "-u", "SDL_VIDEODRIVER", "xvfb-run", "-a", "bash",
                     "-c", script, program, home.file("out.txt")});
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(read_file(home.file("out.txt")), "1 back to launcher\n2 back to launcher\nstatus 0\n")
        << run.err << log_of(home);
}

// -exec, and -export followed by a name, run the cart without a window,
// with a display or without; -export alone (or with a name it cannot keep),
// and a switch that only begins with exec or export, start the player as it
// starts without them: in a window when there is a display, else with the
// no-display message.
TEST(PlayerProgram, OnlyExecAndANamedExportRunWithoutAWindow)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
    TempDir home;
    const std::string cart = home.file("hello.zb");
    write_file(cart, text_cart("printh('ran')"));
    const std::string log = home.file(".tovandel/zorbel/log.txt");
    // The player ($1) with its words; a run still going once its start-up
    // has ended (its last line is in the log) is ended with TERM, as nothing
    // else would end it. Its status is the last line.
    const std::string script =
        "\"$@\" & pid=$!; "
        "for i in $(seq 600); do grep -q 'Current audio driver' \"$0\" 2>/dev/null && break; "
        "kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
        "kill -TERM $pid 2>/dev/null; wait $pid; echo \"status $?\"";
    const std::vector<std::string> no_display = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
    const std::vector<std::string> in_x = {"xvfb-run", "-a", "env", x11_run_env};
    struct Case {
        std::vector<std::string> words;
        bool headless;
    };
    const Case cases[] = {
        {{"-export"}, false},
        {{"-exports", cart}, false},
        {{"-export", home.file(std::string(1100, 'n')), cart}, false}, // a name too long to keep
        {{"-export", home.file("out.bin"), cart}, true},
        {{"-exec", cart}, true},
    };
    for (const Case &c : cases) {
        for (bool display : {false, true}) {
            std::vector<std::string> argv = {"timeout",
                                             "-s",
                                             "KILL",
                                             "60",
                                             "env",
                                             "-u",
                                             "SDL_VIDEODRIVER",
                                             "HOME=" + home.path(),
                                             "SDL_AUDIODRIVER=dummy"};
            for (const std::string &w : display ? in_x : no_display)
                argv.push_back(w);
            argv.insert(argv.end(), {"bash", "-c", script, log, player});
            argv.insert(argv.end(), c.words.begin(), c.words.end());
            std::string what = (display ? "in X:" : "no display:");
            for (const std::string &w : c.words)
                what += " " + w;
            SCOPED_TRACE(what);
            remove_tree(home.file(".tovandel"));

            child_run run = run_program(argv);
            ASSERT_TRUE(run.exited) << "signal " << run.signal;
            size_t at = run.out.rfind("status ");
            ASSERT_NE(at, std::string::npos) << run.out << run.err;
            std::string status = run.out.substr(at);
            std::string told = read_file(log);
            bool windowless = told.find("running in headless mode") != std::string::npos;
            EXPECT_EQ(windowless, c.headless) << told;
            if (c.headless || display) {
                EXPECT_EQ(status, "status 0\n") << run.err;
                EXPECT_EQ(run.err.find("no display"), std::string::npos) << run.err;
            } else {
                EXPECT_EQ(status, "status 1\n") << run.err;
                EXPECT_NE(run.err.find("zorbel: no display: set DISPLAY, or use -x to run "
                                       "without a window\n"),
                          std::string::npos)
                    << run.err;
            }
            if (display && !c.headless) {
                EXPECT_NE(told.find("Current video driver: x11"), std::string::npos) << told;
            }
            if (c.words[0] == "-exec") {
                EXPECT_EQ(run.out, "RUNNING: " + cart + "\nran\n" + status);
            }
        }
    }
}
