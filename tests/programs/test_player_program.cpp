// The real player program, run as a child process on a cart with -x: what its
// start-up leaves in place is what the cart meets.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../framework/test_podfile_util.h"
#include "test_child.h"
#include "test_files.h"
#include "vemo_bitmap.h"
#include "vemo_image.h"

namespace
{

const char *const player = ZORBEL_BINARY_DIR "/zorbel_dyn";

// How many times word is in text.
size_t count_of(const std::string &word, const std::string &text)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        n++;
    return n;
}

// program with the words given, its own HOME in home, and no display or
// sound card.
child_run run_with_home(const std::string &program, const TempDir &home,
                        const std::vector<std::string> &words)
{
    std::vector<std::string> argv = {"env", "HOME=" + home.path(), "SDL_VIDEODRIVER=dummy",
                                     "SDL_AUDIODRIVER=dummy", program};
    argv.insert(argv.end(), words.begin(), words.end());
    return run_program(argv);
}

// program -x cart with its own HOME in home.
child_run run_cart(const std::string &program, const TempDir &home, const std::string &cart)
{
    return run_with_home(program, home, {"-x", cart});
}

std::string log_of(const TempDir &home)
{
    return read_file(home.file(".tovandel/zorbel/log.txt"));
}

// head, comment lines and tail (which begins a line of its own): a code of
// exactly n characters.
std::string code_of_length(size_t n, const std::string &head, const std::string &tail)
{
    std::string code = head;
    while (n - tail.size() - code.size() > 85)
        code += "--" + std::string(80, 'x') + "\n";
    return code + "--" + std::string(n - tail.size() - code.size() - 2, 'x') + tail;
}

// The player run with words and a fresh per-user folder in home, with a
// display (an X server of its own) or without one. A run still going once
// its start-up has ended (its last line is in the log), or once the log
// holds the line until when that is given, is ended with TERM, as nothing
// else would end it. It runs in the working folder cwd when one is given.
struct StartedRun {
    child_run run;
    std::string status; // "status N\n", the player's exit status
    std::string log;
};

StartedRun run_past_start_up(const TempDir &home, const std::vector<std::string> &words,
                             bool display, const std::string &until = "Current audio driver",
                             const std::string &cwd = "")
{
    const std::string log = home.file(".tovandel/zorbel/log.txt");
    const std::string script = "\"$@\" & pid=$!; "
                               "for i in $(seq 600); do grep -q -- '" +
                               until +
                               "' \"$0\" 2>/dev/null && break; "
                               "kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
                               "kill -TERM $pid 2>/dev/null; wait $pid; echo \"status $?\"";
    std::vector<std::string> argv = {"timeout",
                                     "-s",
                                     "KILL",
                                     "60",
                                     "env",
                                     "-u",
                                     "SDL_VIDEODRIVER",
                                     "HOME=" + home.path(),
                                     "SDL_AUDIODRIVER=dummy"};
    if (display)
        argv.insert(argv.end(), {"xvfb-run", "-a", "env", x11_run_env});
    else
        argv.insert(argv.end(), {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
    if (!cwd.empty())
        argv.insert(argv.end(), {"env", "-C", cwd});
    argv.insert(argv.end(), {"bash", "-c", script, log, player});
    argv.insert(argv.end(), words.begin(), words.end());
    StartedRun r;
    r.run = run_program(argv);
    size_t at = r.run.out.rfind("status ");
    if (at != std::string::npos)
        r.status = r.run.out.substr(at);
    r.log = read_file(log);
    return r;
}

// A copy of the player in program_dir beside a data.pod packed by podtool
// from the bundle's own system cart, GUI and font and two carts ("NAME
// SOURCE", the source in sources): the head cart in slot 3, another in
// slot 4. sources gets the assets folder, so a source may name a file there.
void pack_bundled_player(const TempDir &sources, const TempDir &program_dir,
                         const std::string &head_cart, const std::string &other_cart)
{
    std::filesystem::create_directory_symlink(ZORBEL_SOURCE_DIR "/assets", sources.file("assets"));
    write_file(sources.file("bundle.desc"), "name data\n"
                                            "file 0 system.zb assets/carts/system.zb\n"
                                            "pod 1 gui.pod assets/gui/gui.desc\n"
                                            "pod 2 font.pod assets/font.desc\n"
                                            "cart 3 " +
                                                head_cart + "\ncart 4 " + other_cart + "\n");
    child_run packed = run_program(
        {ZB_PODTOOL, "build", sources.file("bundle.desc"), program_dir.file("data.pod")});
    ASSERT_EQ(packed.status, 0) << packed.err;
    std::filesystem::copy_file(player, program_dir.file("zorbel_dyn"));
}

// The bundled player at program run in a window of an X server of its own,
// from the folder cwd, with its per-user folder under home. steps is bash run
// once the window shows, with the keys sent to it; it finds the player's
// standard output in $out and two helpers: press KEY (held for a few frames,
// then let go for longer, so that each is one press) and upto PATTERN [N] (N
// lines of the output match, 1 when not given; fails when the player ends
// first, or after 20 seconds). The player then has a minute to end by itself
// before TERM ends it. The result: its standard output and "status N".
std::string play_bundle_in_window(const TempDir &home, const std::string &program,
                                  const std::string &cwd, const std::string &steps)
{
    const std::string script =
        "out=\"$1\"; cd \"$2\" || exit 1; "
        "press() { xdotool keydown $1; sleep 0.15; xdotool keyup $1; sleep 0.4; }; "
        "upto() { for i in $(seq 400); do [ $(grep -c -- \"$1\" \"$out\") -ge ${2:-1} ] && "
        "return 0; kill -0 $pid 2>/dev/null || return 1; sleep 0.05; done; return 1; }; "
        "\"$0\" -windowed 1 >\"$out\" 2>/dev/null & pid=$!; "
        "w=$(timeout 20 xdotool search --sync --onlyvisible --pid $pid | head -1); "
        "xdotool windowfocus --sync \"$w\"; " +
        steps +
        "\nfor i in $(seq 1200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
        "kill $pid 2>/dev/null; wait $pid; echo \"status $?\" >>\"$out\"";
    // The server is not reset when the player, its last client, goes: a key
    // let go just after the press that ended the player would find no
    // server to tell.
    child_run run = run_program({"env",
                                 "HOME=" + home.path(),
                                 "SDL_AUDIODRIVER=dummy",
                                 x11_run_env,
                                 "timeout",
                                 "-s",
                                 "KILL",
                                 "240",
                                 "env",
                                 "-u",
                                 "SDL_VIDEODRIVER",
                                 "xvfb-run",
                                 "-a",
                                 "-s",
                                 "-noreset",
                                 "bash",
                                 "-c",
                                 script,
                                 program,
                                 home.file("out.txt"),
                                 cwd});
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    return read_file(home.file("out.txt")) + run.err;
}

std::string words_shown(bool display, const std::vector<std::string> &words)
{
    std::string what = display ? "in X:" : "no display:";
    for (const std::string &w : words)
        what += " \"" + w + "\"";
    return what;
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
        child_run run = run_with_home(player, home, {"-p", std::string(length, 'p'), "-x", cart});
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

// An error report goes to the log as the screen shows it, line for line:
// under -x the stopped machine's console is standard output, so the log
// holds what standard output got after the cart's start. A failed assert
// names the line of the cart, not the assembled program's.
TEST(PlayerProgram, TheLogHoldsEachErrorReportAsShown)
{
    const std::string long_line = "x = nil + 1 --" + std::string(1500, 'a');
    std::string many_tokens;
    for (int i = 0; i < 3000; i++)
        many_tokens += "a=1 ";
    struct Case {
        std::string name, code, report;
    };
    const Case cases[] = {
        {"syntax", "x = 1\nif x then\ny = = 2\nend",
         "syntax error line 3 (tab 0)\ny = = 2\nunexpected symbol near '='\n"},
        {"assert", "a = 1\nb = 2\n\nassert(a > b)",
         "runtime error line 4 tab 0\nassert(a > b)\nassertion failed\nat line 4 (tab 0)\n"},
        {"message", "a = 1\nb = 2\n\nassert(a > b, 'a not above b')",
         "runtime error line 4 tab 0\nassert(a > b, 'a not above b')\na not above b\n"
         "at line 4 (tab 0)\n"},
        {"memory", "s = 'x' while true do s = s..s end", "out of memory\n"},
        // the log takes the first 800 characters of a line too long for it
        {"long", long_line, "runtime error line 1 tab 0\n" + long_line.substr(0, 800)},
        {"tokens", many_tokens, "program too large\n9000 / 8192 tokens\n"},
        {"include", "printh(1)\n#include other.lua", "can not #include\n"},
        // an error a native function raises shows an empty line first
        {"native", "cartdata('one')\ncartdata('two')", "\ncartdata() can only be called once\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        std::string cart = home.file(c.name + ".zb");
        write_file(cart, text_cart(c.code));
        child_run run = run_cart(player, home, cart);
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        std::string shown = run.out.substr(std::min(run.out.size(), cart.size() + 10));
        EXPECT_NE(shown.find(c.report), std::string::npos) << run.out;
        std::string log = log_of(home);
        EXPECT_NE(log.find(c.report), std::string::npos) << log;
        EXPECT_EQ(log.find("zorbel header"), std::string::npos) << log;
        EXPECT_EQ(log.find("too long"), std::string::npos) << log;
    }
}

// A cart of the bundle stores into and reads from the patch file named after
// its hash, the one applied whenever that cart is loaded: bytes the head cart
// stores under the other cart's name are there when the other cart runs, and
// what each cart stores into its own patch the other reads back by name. The
// same holds for carts whose code ends in an empty code tab, which loading
// drops before it hashes the cart. The player boots the bundle's head cart,
// which ends the run.
TEST(PlayerProgram, BundleCartsShareTheirPatchFiles)
{
    for (const char *ending : {"", "-->8\n"}) {
        SCOPED_TRACE(std::string("code ending in \"") + ending + "\"");
        TempDir home, program_dir, sources;
        write_file(sources.file("head.lua"),
                   std::string("if stat(6)=='' then\n"
                               " for i=0,3 do poke(0x4300+i,11+i) end\n"
                               " printh('stored '..cstore(0x10,0x4300,4,'other.zb'))\n"
                               " for i=0,3 do poke(0x30+i,31+i) end\n"
                               " printh('stored '..cstore(0x30,0x30,4))\n"
                               " load('other.zb',nil,'check')\n"
                               "else\n"
                               " printh('reloaded '..reload(0x4300,0x20,4,'other.zb'))\n"
                               " printh('head reads '..peek(0x4300)..' '..peek(0x4301)..' '"
                               "..peek(0x4302)..' '..peek(0x4303))\n"
                               " extcmd('shutdown')\n"
                               "end\n"
                               "function _update() end\n") +
                       ending);
        write_file(sources.file("other.lua"),
                   std::string("printh('other sees '..peek(0x10)..' '..peek(0x11)..' '"
                               "..peek(0x12)..' '..peek(0x13))\n"
                               "for i=0,3 do poke(0x20+i,21+i) end\n"
                               "printh('stored '..cstore(0x20,0x20,4))\n"
                               "printh('reloaded '..reload(0x4300,0x30,4,'head.zb'))\n"
                               "printh('other reads '..peek(0x4300)..' '..peek(0x4301)..' '"
                               "..peek(0x4302)..' '..peek(0x4303))\n"
                               "load('head.zb',nil,'back')\n"
                               "function _update() end\n") +
                       ending);
        ASSERT_NO_FATAL_FAILURE(
            pack_bundled_player(sources, program_dir, "head.zb head.lua", "other.zb other.lua"));
        std::string program = program_dir.file("zorbel_dyn");

        child_run run = run_program({"timeout", "-s", "KILL", "120", "env", "HOME=" + home.path(),
                                     "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", program});
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "stored 4\nstored 4\nother sees 11 12 13 14\nstored 4\nreloaded 4\n"
                           "other reads 31 32 33 34\nreloaded 4\nhead reads 21 22 23 24\n")
            << log_of(home);
        // Two patch files, one for each cart, named after its hash.
        std::vector<std::string> patches = file_names(home.file(".tovandel/zorbel/cstore"), ".zb");
        ASSERT_EQ(patches.size(), 2u) << log_of(home);
        for (const std::string &patch : patches) {
            EXPECT_EQ(patch.size(), 2 + 40 + 3) << patch;
            EXPECT_EQ(patch.find_first_not_of("0123456789abcdef", 2), 42u) << patch;
        }
    }
}

// What a reload from a file logs, and nothing more: from a bundle cart with
// no patch file, the note that it uses the bundle's cart, then the reload's
// own line; from one with a patch file, and from a file of the per-user
// cstore folder, that line alone. No cart is prepared, so nothing is said of
// preparing one. Each cstore's log line marks where one reload ends.
TEST(PlayerProgram, AReloadFromAFileLogsItsOwnLinesAlone)
{
    TempDir home, program_dir, sources;
    write_file(sources.file("head.lua"), "cstore(0,0,4,'start.zb')\n"
                                         "reload(0x4300,0,4,'other.zb')\n"
                                         "cstore(0,0,4,'other.zb')\n"
                                         "reload(0x4300,0,4,'other.zb')\n"
                                         "cstore(0,0,4,'mine.zb')\n"
                                         "reload(0x4300,0,4,'mine.zb')\n"
                                         "cstore(0,0,4,'end.zb')\n"
                                         "extcmd('shutdown')\n");
    write_file(sources.file("other.lua"), "function _update() end\n");
    ASSERT_NO_FATAL_FAILURE(
        pack_bundled_player(sources, program_dir, "head.zb head.lua", "other.zb other.lua"));
    child_run run = run_program({"timeout", "-s", "KILL", "120", "env", "HOME=" + home.path(),
                                 "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                 program_dir.file("zorbel_dyn")});
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    const std::string log = log_of(home);
    // the log's lines from the cstore into name on, without their indentation
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end;
        size_t start = log.find_first_not_of(' ', at);
        lines.push_back(start < end ? log.substr(start, end - start) : "");
        at = end + 1;
    }
    const std::string store = "zb_cstore: storing 4 bytes as: ";
    auto stored = [&](const std::string &name) {
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i].rfind(store, 0) == 0 && lines[i].find(name) != std::string::npos)
                return i;
        return lines.size();
    };
    auto between = [&](const std::string &from, const std::string &to) {
        std::vector<std::string> got;
        for (size_t i = stored(from) + 1; i < stored(to) && i < lines.size(); i++)
            got.push_back(lines[i]);
        return got;
    };
    const std::string cstore_folder = home.file(".tovandel/zorbel/cstore/");
    ASSERT_LT(stored("/__"), lines.size()) << log;
    const std::string patch = lines[stored("/__")].substr(store.size());
    using strings = std::vector<std::string>;
    EXPECT_EQ(between("start.zb", "/__"),
              (strings{"sandboxed_cstore file not found: " + patch,
                       "--> using internal file: other.zb", "reload()ing 4 bytes from: other.zb"}))
        << log;
    EXPECT_EQ(between("/__", "mine.zb"), strings{"reload()ing 4 bytes from: " + patch}) << log;
    EXPECT_EQ(between("mine.zb", "end.zb"),
              strings{"reload()ing 4 bytes from: " + cstore_folder + "mine.zb"})
        << log;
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
    if (!have_x_tools(true))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    TempDir home, program_dir, sources;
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
    ASSERT_NO_FATAL_FAILURE(pack_bundled_player(sources, program_dir, "a.zb a.lua", "b.zb b.lua"));
    std::string program = program_dir.file("zorbel_dyn");

    // The player ($0) writes its lines to $1. A key is held for a few frames
    // and released for longer, so that each press is one press to the menu.
    // Once the head cart runs (a press during the boot would end the stopped
    // machine), x is pressed until the cart has seen it; each menu's rows are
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
        "upto 'a read' && for i in $(seq 300); do grep -q 'a wrote' \"$out\" && break; "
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

// A cart that opens the pause menu and loads another in the same frame
// leaves no menu over the next cart: its rows are not chosen there, and the
// next cart's menu is its own, with the way back. A row of an item the cart
// gave no callback does nothing.
TEST(PlayerProgram, TheNextCartStartsWithoutTheMenuOfTheLast)
{
    if (!have_x_tools(true))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    TempDir home, program_dir, sources;
    write_file(sources.file("a.lua"),
               "menuitem(1,'a row',function() printh('a row') end)\n"
               "printh('a runs')\n"
               "function _update()\n"
               " if btnp(5) then\n"
               "  printh('a loads') extcmd('pause') load('b.zb','back to a')\n"
               " end\n"
               "end\n");
    write_file(sources.file("b.lua"),
               "printh('b starts')\n"
               "menuitem(1,'b bare')\n"
               "function _update() if btnp(4) then printh('b sees z') end end\n");
    ASSERT_NO_FATAL_FAILURE(pack_bundled_player(sources, program_dir, "a.zb a.lua", "b.zb b.lua"));

    // Down and z go to b, not to a row of a's menu (a menu left open would
    // not even let b start); then b's menu: its bare row, z for b again, and
    // the way back (rows: continue, b bare, options, reset cart, back to a,
    // quit); a's quit row ends the player.
    std::string out =
        play_bundle_in_window(home, program_dir.file("zorbel_dyn"), home.path(),
                              "upto 'a runs' && for i in $(seq 100); do\n"
                              "  press x; grep -q 'a loads' \"$out\" && break\n"
                              "done\n"
                              "upto 'b starts'; press Down; press z\n"
                              "upto 'b sees z' && { press p; press Down; press z; press z; }\n"
                              "upto 'b sees z' 2 && { press p; press Up; press Up; press z; }\n"
                              "upto 'a runs' 2 && { press p; press Up; press z; }");
    EXPECT_EQ(out, "a runs\na loads\nb starts\nb sees z\nb sees z\na runs\nstatus 0\n")
        << log_of(home);
}

// The bundle's carts are what load, reload and the way back reach, whatever
// files of their names the folder the player runs from holds; reload sees a
// bundle cart's bytes with what cstore stored into its patch file on top, as
// the cart sees them when it runs.
TEST(PlayerProgram, BundleCartsAreTheBundlesWhateverTheFolderHolds)
{
    if (!have_x_tools(true))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    TempDir home, program_dir, sources, folder;
    const std::string peeks = "..peek(0x4300)..' '..peek(0x4301)..' '..peek(0x4302)..' '.."
                              "peek(0x4303))\n";
    write_file(sources.file("a.lua"), "cartdata('back')\n"
                                      "if dget(0)==0 then\n"
                                      " dset(0,1)\n"
                                      " printh('a reads '..reload(0x4300,0,4,'b.zb')..': '" +
                                          peeks +
                                          " poke(0x4300,34) cstore(1,0x4300,1,'b.zb')\n"
                                          " reload(0x4300,0,4,'b.zb')\n"
                                          " printh('a reads '" +
                                          peeks +
                                          " load('b.zb','back to a')\n"
                                          "else\n"
                                          " printh('a is back') extcmd('shutdown')\n"
                                          "end\n"
                                          "function _update() end\n");
    write_file(sources.file("b.lua"), "printh('b sees '..peek(0)..' '..peek(1)..' '..peek(2)..' '.."
                                      "peek(3))\n"
                                      "function _update() end\n");
    write_file(sources.file("b.data"), "mem 0\nb2 0c 05 07\n");
    ASSERT_NO_FATAL_FAILURE(
        pack_bundled_player(sources, program_dir, "a.zb a.lua", "b.zb b.lua b.data"));
    for (const char *name : {"a", "b"})
        write_file(folder.file(name + std::string(".zb")),
                   text_cart(std::string("printh('folder ") + name + "') extcmd('shutdown')",
                             "__gfx__\n" + std::string(128, '7') + "\n"));

    // b's way back is its menu's fourth row (continue, options, reset cart,
    // back to a, quit).
    std::string out =
        play_bundle_in_window(home, program_dir.file("zorbel_dyn"), folder.path(),
                              "upto 'b sees' && { press p; press Up; press Up; press z; }");
    EXPECT_EQ(out, "a reads 4: 178 12 5 7\na reads 178 34 5 7\nb sees 178 34 5 7\na is back\n"
                   "status 0\n")
        << log_of(home);
}

// The launcher loads a game with a way back to itself: the game's pause menu
// and extcmd("go_back") lead back to the launcher, which loads the game
// again. Here the launcher's game is a probe that counts its runs in its
// cart data and names its way back.
TEST(PlayerProgram, TheLauncherLeavesTheGameAWayBack)
{
    if (!have_x_tools(true))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    TempDir home, program_dir, sources;
    write_file(sources.file("probe.lua"),
               "cartdata('probe')\n"
               "n=dget(0)+1\n"
               "dset(0,n)\n"
               "printh(n..' '..(stat(100) or 'none'))\n"
               "function _update()\n"
               " if n==2 or not stat(100) then extcmd('shutdown') else extcmd('go_back') end\n"
               "end\n");
    // the launcher lists the game under this name
    ASSERT_NO_FATAL_FAILURE(pack_bundled_player(
        sources, program_dir, "launcher.zb assets/carts/launcher.lua", "meteors.zb probe.lua"));
    std::string program = program_dir.file("zorbel_dyn");

    // Once the boot has mounted the bundle's carts (a press before it would
    // end the stopped machine), x is pressed until the game has run twice or
    // the player has ended.
    std::string out = play_bundle_in_window(
        home, program, home.path(),
        "log=\"$HOME/.tovandel/zorbel/log.txt\"; "
        "for i in $(seq 1200); do grep -q 'mount_embedded_cart: meteors' \"$log\" && break; "
        "kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
        "for i in $(seq 300); do [ $(grep -c . \"$out\") -ge 2 ] && break; "
        "kill -0 $pid 2>/dev/null || break; press x; done");
    EXPECT_EQ(out, "1 back to launcher\n2 back to launcher\nstatus 0\n") << log_of(home);
}

// ctrl-r restarts a cart of the bundle, the head cart and a cart it loaded
// alike, from the bundle: the current folder's files of their names are
// other carts, and one that is no cart at all changes nothing either. Each
// probe counts its runs in its cart data: the head cart waits for ctrl-r,
// then loads the game, which waits for ctrl-r, then goes back.
TEST(PlayerProgram, CtrlRRestartsABundleCartFromTheBundle)
{
    if (!have_x_tools(true))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
    TempDir home, program_dir, sources;
    write_file(sources.file("head.lua"), "cartdata('head')\n"
                                         "n=dget(0)+1\n"
                                         "dset(0,n)\n"
                                         "printh('launcher '..n)\n"
                                         "function _update()\n"
                                         " if n==2 then load('meteors.zb','back to launcher') end\n"
                                         " if n==3 then extcmd('shutdown') end\n"
                                         "end\n");
    write_file(sources.file("game.lua"),
               "cartdata('game')\n"
               "n=dget(0)+1\n"
               "dset(0,n)\n"
               "printh('meteors '..n)\n"
               "function _update() if n==2 then extcmd('go_back') end end\n");
    ASSERT_NO_FATAL_FAILURE(
        pack_bundled_player(sources, program_dir, "launcher.zb head.lua", "meteors.zb game.lua"));
    for (const std::string &contents :
         {text_cart("printh('folder cart') extcmd('shutdown')"), std::string("shopping list\n")}) {
        SCOPED_TRACE(contents);
        TempDir run_home, folder;
        for (const char *name : {"launcher.zb", "meteors.zb"})
            write_file(folder.file(name), contents);
        std::string out =
            play_bundle_in_window(run_home, program_dir.file("zorbel_dyn"), folder.path(),
                                  "ctrlr() { xdotool keydown ctrl; sleep 0.1; xdotool key r; "
                                  "sleep 0.2; xdotool keyup ctrl; sleep 0.3; }\n"
                                  "upto 'launcher 1' && ctrlr\n"
                                  "upto 'meteors 1' && ctrlr\n"
                                  "upto 'launcher 3'");
        EXPECT_EQ(out, "launcher 1\nlauncher 2\nmeteors 1\nmeteors 2\nlauncher 3\nstatus 0\n")
            << log_of(run_home);
    }
}

// -exec, and -export followed by a name, run the cart without a window,
// with a display or without; -export alone (or with a name it cannot keep,
// an empty one among them), and a switch that only begins with exec or
// export, start the player as it starts without them: in a window when there
// is a display, else with the no-display message.
TEST(PlayerProgram, OnlyExecAndANamedExportRunWithoutAWindow)
{
    if (!have_x_tools())
        GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
    TempDir home;
    const std::string cart = home.file("hello.zb");
    write_file(cart, text_cart("printh('ran')"));
    struct Case {
        std::vector<std::string> words;
        bool headless;
    };
    const Case cases[] = {
        {{"-export"}, false},
        {{"-exports", cart}, false},
        {{"-export", home.file(std::string(1100, 'n')), cart}, false}, // a name too long to keep
        {{"-export", "", cart}, false},
        {{"-export", home.file("out.bin"), cart}, true},
        {{"-exec", cart}, true},
    };
    for (const Case &c : cases) {
        for (bool display : {false, true}) {
            SCOPED_TRACE(words_shown(display, c.words));
            remove_tree(home.file(".tovandel"));
            StartedRun r = run_past_start_up(home, c.words, display);
            ASSERT_TRUE(r.run.exited) << "signal " << r.run.signal;
            ASSERT_FALSE(r.status.empty()) << r.run.out << r.run.err;
            bool windowless = r.log.find("running in headless mode") != std::string::npos;
            EXPECT_EQ(windowless, c.headless) << r.log;
            if (c.headless || display) {
                EXPECT_EQ(r.status, "status 0\n") << r.run.err;
                EXPECT_EQ(r.run.err.find("no display"), std::string::npos) << r.run.err;
            } else {
                EXPECT_EQ(r.status, "status 1\n") << r.run.err;
                EXPECT_NE(r.run.err.find("zorbel: no display: set DISPLAY, or use -x to run "
                                         "without a window\n"),
                          std::string::npos)
                    << r.run.err;
            }
            if (display && !c.headless) {
                EXPECT_NE(r.log.find("Current video driver: x11"), std::string::npos) << r.log;
            }
            if (c.words[0] == "-exec") {
                EXPECT_EQ(r.run.out, "RUNNING: " + cart + "\nran\n" + r.status);
            }
        }
    }
}

// A cart whose code passes the limit is refused with the reason, by the
// player and by podtool check alike: cut short it ran as another program (a
// line left out of a text cart, the end of a Lua file's last line). A code
// of exactly the limit runs whole.
TEST(PlayerProgram, CodeOverTheLimitIsRefusedNotCut)
{
    TempDir home;
    const std::string lives1 = "lives=1 --" + std::string(200, 'y') + "\n";
    struct Case {
        std::string name, content;
        const char *printed; // null: refused
        int length;
    };
    const Case cases[] = {
        {"over.zb", text_cart(code_of_length(65400, "lives=3\n", "\n") + lives1 + "printh(lives)"),
         nullptr, 65400 + (int)lives1.size() + 13},
        {"over.lua", code_of_length(65540, "function _init() printh(lives) end\n", "\nlives=12345"),
         nullptr, 65540},
        {"at.zb", text_cart(code_of_length(65535, "lives=3\n", "\nlives=1\nprinth(lives)")), "1",
         0},
        {"at.lua", code_of_length(65535, "function _init() printh(lives) end\n", "\nlives=12345"),
         "12345", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cart = home.file(c.name);
        write_file(cart, c.content);
        child_run run = run_cart(player, home, cart);
        child_run check = run_program({ZB_PODTOOL, "check", cart});
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
        if (c.printed) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + c.printed + "\n") << log_of(home);
            EXPECT_EQ(check.status, 0) << check.err;
            EXPECT_EQ(check.err, "");
            continue;
        }
        const std::string reason =
            "the code is " + std::to_string(c.length) + " characters; at most 65535 fit";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\ncould not load " + cart + "\n");
        EXPECT_NE(run.err.find("zorbel: could not load " + cart + ": " + reason + "\n"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(log_of(home).find("could not load " + cart + ": " + reason), std::string::npos);
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.err,
                  "podtool: " + cart + ": not a cart the player can load: " + reason + "\n");
    }
}

// A config.txt that is a symbolic link, to a file kept elsewhere (with the
// user's other settings, say): the player reads it through the link and
// saves its settings into that file at the end, and the link stays.
TEST(PlayerProgram, ConfigThroughALinkIsSavedWhereItLeads)
{
    TempDir home;
    std::filesystem::create_directories(home.file(".tovandel/zorbel"));
    std::filesystem::create_directories(home.file("dotfiles"));
    write_file(home.file("dotfiles/zorbel.txt"), "gif_scale 5\n");
    const std::string config = home.file(".tovandel/zorbel/config.txt");
    std::filesystem::create_symlink("../../dotfiles/zorbel.txt", config);
    const std::string cart = home.file("hello.zb");
    write_file(cart, text_cart("printh('ran')"));

    child_run run = run_cart(player, home, cart);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\nran\n");
    EXPECT_TRUE(std::filesystem::is_symlink(config));
    EXPECT_EQ(std::filesystem::read_symlink(config), "../../dotfiles/zorbel.txt");
    std::string saved = read_file(home.file("dotfiles/zorbel.txt"));
    EXPECT_NE(saved.find("// config.txt is read on startup"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\ngif_scale 5\n"), std::string::npos) << saved;
}

// A cart-data folder whose path is far longer than 254 bytes, chosen once
// with -cdata_path: config.txt keeps it whole, the later runs without the
// switch read it back whole, and the cart finds the data it saved there.
TEST(PlayerProgram, ALongCartDataFolderHoldsForLaterRuns)
{
    TempDir home;
    const std::string folder = home.file(std::string(200, 'd') + "/" + std::string(200, 'e'));
    std::filesystem::create_directories(folder);
    // A folder in which nothing is found would give way to the default one.
    write_file(folder + "/keep.txt", "");
    const std::string cart = home.file("count.zb");
    write_file(cart, text_cart("cartdata('sw_count')\nn = dget(0) + 1\ndset(0, n)\nprinth(n)"));
    for (int count = 1; count <= 3; count++) {
        SCOPED_TRACE(count);
        std::vector<std::string> words;
        if (count == 1)
            words = {"-cdata_path", folder};
        words.insert(words.end(), {"-x", cart});
        child_run run = run_with_home(player, home, words);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + std::to_string(count) + "\n")
            << read_file(home.file(".tovandel/zorbel/config.txt"));
    }
    EXPECT_EQ(file_names(folder, ".txt").size(), 2u) << "the cart data beside keep.txt";
    std::string saved = read_file(home.file(".tovandel/zorbel/config.txt"));
    EXPECT_NE(saved.find("\ncdata_path " + folder + "/\n"), std::string::npos) << saved;
}

// A cart that counts its runs in its own patch file goes on counting after
// that file was emptied (as a full disk can leave it): the loader finds no
// patch there, and cstore stores one anew.
TEST(PlayerProgram, ACartStoresItsDataAgainOverAnEmptiedPatch)
{
    TempDir home;
    const std::string cart = home.file("count.zb");
    write_file(cart, text_cart("n = peek(0x10) + 1\npoke(0x10, n)\n"
                               "printh(n..' stored '..cstore(0x10, 0x10, 1))"));
    const std::string cstore = home.file(".tovandel/zorbel/cstore");
    const char *const expected[] = {"1", "2", "emptied", "1", "2", "3"};
    for (const char *count : expected) {
        SCOPED_TRACE(count);
        if (std::string(count) == "emptied") {
            std::vector<std::string> patches = file_names(cstore, ".zb");
            ASSERT_EQ(patches.size(), 1u);
            write_file(cstore + "/" + patches[0], "");
            continue;
        }
        child_run run = run_cart(player, home, cart);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + count + " stored 1\n") << run.err;
    }
    EXPECT_EQ(file_names(cstore, ".zb").size(), 1u);
}

// A file of the cstore folder is where it really is: a link there that leads
// out of the folder, to a cart, an empty file, nothing or anything else, is
// neither written nor read, stays a link and the file it leads to stays as
// it was; the run says why. A link that leads to another file of the folder
// is followed.
TEST(PlayerProgram, CstoreKeepsToItsFolderThroughLinks)
{
    struct Case {
        const char *name;
        const char *leads_to; // relative to the cstore folder
        const char *holds;    // null: no file there
        bool stays_inside;
    };
    const std::string cart_text = text_cart("-- outside");
    const Case cases[] = {
        {"a cart outside", "../../../outside/cart.zb", cart_text.c_str(), false},
        {"an empty file outside", "../../../outside/empty.zb", "", false},
        {"nothing outside", "../../../outside/none.zb", nullptr, false},
        {"garbage outside", "../../../outside/junk.zb", "junk\x01\x02", false},
        {"nothing, by an absolute link", "", nullptr, false},
        {"a file of the folder", "real.zb", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const std::string cstore = home.file(".tovandel/zorbel/cstore/");
        std::filesystem::create_directories(cstore);
        std::filesystem::create_directories(home.file("outside"));
        std::string target = c.leads_to[0] ? cstore + c.leads_to : home.file("outside/abs.zb");
        std::string link_text = c.leads_to[0] ? c.leads_to : target;
        if (c.holds)
            write_file(target, c.holds);
        std::filesystem::create_symlink(link_text, cstore + "slot.zb");
        const std::string cart = home.file("slot.zb");
        write_file(cart, text_cart("poke(0x10, 7)\n"
                                   "printh('stored '..cstore(0x10, 0x10, 1, 'slot.zb'))\n"
                                   "poke(0x10, 0)\n"
                                   "printh('reloaded '..reload(0x10, 0x10, 1, '/slot.zb'))\n"
                                   "printh(peek(0x10))"));
        child_run run = run_cart(player, home, cart);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(std::filesystem::is_symlink(cstore + "slot.zb"));
        EXPECT_EQ(std::filesystem::read_symlink(cstore + "slot.zb"), link_text);
        if (c.stays_inside) {
            EXPECT_EQ(run.out, "RUNNING: " + cart + "\nstored 1\nreloaded 1\n7\n") << run.err;
            EXPECT_TRUE(std::filesystem::is_regular_file(target));
            continue;
        }
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\n** failed to cstore\nstored 0\nreloaded 0\n0\n")
            << run.err;
        const std::string why = "the file there leads outside the cstore folder";
        EXPECT_NE(run.err.find("could not save " + cstore + "slot.zb: " + why), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("could not reload " + cstore + "slot.zb: " + why), std::string::npos)
            << run.err;
        EXPECT_NE(log_of(home).find("could not save " + cstore + "slot.zb: " + why),
                  std::string::npos);
        if (c.holds) {
            EXPECT_EQ(read_file(target), c.holds);
        } else {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
        }
        EXPECT_EQ(file_names(cstore, ".zb"), std::vector<std::string>{"slot.zb"});
    }
}

// A switch's value is a plain number: a blank or a sign before it makes it no
// number, which reads as 0, in the framework's pass and in the player's, and
// config.txt keeps what was read.
TEST(PlayerProgram, SwitchValuesWithABlankOrASignReadAsZero)
{
    TempDir home;
    const std::string cart = home.file("hello.zb");
    write_file(cart, text_cart("printh('ran')"));
    child_run run = run_with_home(
        player, home, {"-window_x", " -50", "-window_y", "+70", "-joystick", "+3", "-x", cart});
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\nran\n");
    EXPECT_NE(run.err.find("-joystick: \"+3\" is not a number; 0 is used"), std::string::npos)
        << run.err;
    std::string saved = read_file(home.file(".tovandel/zorbel/config.txt"));
    EXPECT_NE(saved.find("\nwindow_position 0 0 "), std::string::npos) << saved;
    EXPECT_NE(saved.find("\njoystick_index 0\n"), std::string::npos) << saved;
}

// A framework switch without its value is told on standard error and in the
// log, as the player's own are, and the run goes on.
TEST(PlayerProgram, AFrameworkSwitchWithoutItsValueIsTold)
{
    TempDir home;
    const std::string cart = home.file("hello.zb");
    write_file(cart, text_cart("printh('ran')"));
    child_run run = run_with_home(player, home, {"-x", cart, "-sound"});
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\nran\n");
    EXPECT_NE(run.err.find("-sound: a value is missing\n"), std::string::npos) << run.err;
    EXPECT_NE(log_of(home).find("-sound: a value is missing\n"), std::string::npos);
}

// A switch that begins with x but is neither -x nor -exec has already made
// the framework's pass choose a run without a window: the player says the
// switch is unknown and ends with status 1, display or not, instead of
// running unseen until it is killed. The settings a user had in config.txt
// stay as they were.
TEST(PlayerProgram, SwitchesThatOnlyBeginWithXEndTheRun)
{
    if (!have_x_tools())
        GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
    TempDir home;
    const std::string cart = home.file("hello.zb");
    write_file(cart, text_cart("printh('ran')"));
    const std::string config = home.file(".tovandel/zorbel/config.txt");
    const std::vector<std::string> kept = {"\nwindow_size 300 200 ", "\nwindow_position 30 40 ",
                                           "\nsound_volume 100 ",    "\nmix_buffer_size 2048\n",
                                           "\nvolume 100\n",         "\ngif_len 20\n",
                                           "\njoystick_index 2\n",   "\nwindowed 1 "};
    const std::vector<std::vector<std::string>> cases = {
        {"-xyz", cart},
        {"-x_foo", cart},
        {cart, "-xx"},
    };
    for (const std::vector<std::string> &words : cases) {
        for (bool display : {false, true}) {
            SCOPED_TRACE(words_shown(display, words));
            remove_tree(home.file(".tovandel"));
            std::filesystem::create_directories(home.file(".tovandel/zorbel"));
            write_file(config, "window_size 300 200\nwindow_position 30 40\nsound_volume 100\n"
                               "mix_buffer_size 2048\nvolume 100\ngif_len 20\n"
                               "joystick_index 2\nwindowed 1\n");
            StartedRun r = run_past_start_up(home, words, display);
            ASSERT_TRUE(r.run.exited) << "signal " << r.run.signal;
            EXPECT_EQ(r.status, "status 1\n") << r.run.out << r.run.err;
            // Nothing ran: the status line is all there is on standard output.
            EXPECT_EQ(r.run.out, r.status);
            const std::string &sw = words[0] == cart ? words[1] : words[0];
            EXPECT_NE(r.run.err.find("unknown switch " + sw + ": the player ends"),
                      std::string::npos)
                << r.run.err;
            EXPECT_NE(r.log.find("unknown switch " + sw), std::string::npos) << r.log;
            EXPECT_EQ(r.run.err.find("no display"), std::string::npos) << r.run.err;
            std::string saved = read_file(config);
            for (const std::string &line : kept)
                EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
        }
    }
}

// A cart path too long for the player to keep (from the length the machine
// holds on) is a cart that cannot be loaded, told by its whole path: with -x
// the run ends with status 1, with -run the boot goes on without it.
TEST(PlayerProgram, ACartPathTooLongToKeepCannotBeLoaded)
{
    if (!have_x_tools())
        GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
    for (size_t length : {(size_t)348, (size_t)399, (size_t)799, (size_t)1022, (size_t)1120}) {
        SCOPED_TRACE(length);
        TempDir home;
        std::string path = home.path();
        while (path.size() + 20 < length)
            path += "/folder";
        path += "/" + std::string(length - path.size() - 4, 'c') + ".zb";
        ASSERT_EQ(path.size(), length);
        const std::string told = "could not load " + path + ": the path is too long\n";

        child_run run = run_cart(player, home, path);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "RUNNING: " + path + "\ncould not load " + path + "\n");
        EXPECT_EQ(run.err, "zorbel: " + told);
        EXPECT_NE(log_of(home).find("could not load " + path.substr(0, 200)), std::string::npos)
            << log_of(home);

        remove_tree(home.file(".tovandel"));
        StartedRun r = run_past_start_up(home, {"-run", path}, true, "the path is too long");
        ASSERT_TRUE(r.run.exited) << "signal " << r.run.signal;
        EXPECT_EQ(r.status, "status 0\n") << r.run.err;
        EXPECT_NE(r.run.err.find("zorbel: " + told), std::string::npos) << r.run.err;
        EXPECT_EQ(r.run.err.find("no cart was given"), std::string::npos) << r.run.err;
    }
}

// A cart named from HOME ("~/...") is where HOME is, whatever the working
// folder: a working folder too long to put before a name does not make it a
// path too long to load.
TEST(PlayerProgram, ACartUnderHomeLoadsFromAnyWorkingFolder)
{
    if (!have_x_tools())
        GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
    TempDir home, top;
    write_file(home.file("c.zb"), text_cart("printh('ran')"));
    std::string work = top.path();
    while (work.size() + 160 < 1018)
        work += "/" + std::string(150, 'w');
    work += "/" + std::string(1018 - work.size() - 1, 'w');
    std::filesystem::create_directories(work);
    StartedRun r = run_past_start_up(home, {"-run", "~/c.zb"}, true, "loading ", work);
    ASSERT_TRUE(r.run.exited) << "signal " << r.run.signal;
    EXPECT_EQ(r.status, "status 0\n") << r.run.err;
    EXPECT_EQ(r.run.err.find("too long"), std::string::npos) << r.run.err;
    EXPECT_NE(r.log.find("loading " + home.file("c.zb") + "\n"), std::string::npos) << r.log;
}

// Every load tries the cart picture first, whatever the file: the log says
// a picture was not loaded only for a file that is a PNG and does not
// decode, not for every text cart or other file tried on, and says it once
// for one load.
TEST(PlayerProgram, OnlyAPngThatFailsToDecodeIsLoggedAsOne)
{
    TempDir home;
    struct Case {
        std::string name, bytes;
        int status;
        size_t logged;
    };
    const Case cases[] = {
        {"text.zb", text_cart("printh('ran')"), 0, 0},
        {"list.zb", "shopping list\n", 1, 0},
        {"cut.zb.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '?'), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        remove_tree(home.file(".tovandel"));
        write_file(home.file(c.name), c.bytes);
        child_run run = run_cart(player, home, home.file(c.name));
        EXPECT_EQ(run.status, c.status) << run.err;
        std::string log = log_of(home);
        EXPECT_EQ(count_of("png not loaded", log), c.logged) << log;
    }
}

// A cart that cannot be loaded has its failure logged once for one load,
// headless or in a window (where the boot loads it; TERM ends that run once
// it has said so); standard error says why once too.
TEST(PlayerProgram, ACartThatFailsToLoadIsLoggedOnceALoad)
{
    TempDir home;
    auto picture = [&](const std::string &name, int w, int h) {
        vemo_bitmap *b = vemo_create_bitmap(w, h, 32);
        ASSERT_NE(b, nullptr);
        memset(b->pixels, 0xff, (size_t)w * h * 4);
        EXPECT_EQ(vemo_save_png(home.file(name).c_str(), b), 0);
        vemo_destroy_bitmap(b);
    };
    ASSERT_NO_FATAL_FAILURE(picture("small.zb.png", 10, 10));
    ASSERT_NO_FATAL_FAILURE(picture("white.zb.png", 160, 205));
    write_file(home.file("cut.zb.png"), std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '?'));
    write_file(home.file("long.zb"), text_cart(std::string(70000, ' ')));
    struct Case {
        std::string name, logged;
    };
    const Case cases[] = {
        {"cut.zb.png", "png not loaded"},
        {"small.zb.png", "png cart of 10 x 10 refused"},
        {"white.zb.png", "png cart: a picture that holds no cart"},
        {"long.zb", "the code is"},
    };
    const std::string log_path = home.file(".tovandel/zorbel/log.txt");
    const std::string in_window =
        "\"$0\" -run \"$1\" & pid=$!; for i in $(seq 1200); do "
        "grep -q 'could not load' \"$2\" 2>/dev/null && break; sleep 0.05; done; "
        "kill -TERM $pid; wait $pid";
    for (const Case &c : cases) {
        const std::string path = home.file(c.name);
        for (bool window : {false, true}) {
            SCOPED_TRACE(c.name + (window ? " with -run" : " with -x"));
            remove_tree(home.file(".tovandel"));
            child_run run =
                window ? run_program({"env", "HOME=" + home.path(), "SDL_VIDEODRIVER=dummy",
                                      "SDL_AUDIODRIVER=dummy", "timeout", "-s", "KILL", "120",
                                      "bash", "-c", in_window, player, path, log_path})
                       : run_cart(player, home, path);
            ASSERT_TRUE(run.exited) << "signal " << run.signal;
            std::string log = log_of(home);
            EXPECT_EQ(count_of(c.logged, log), 1u) << log;
            EXPECT_EQ(count_of("could not load " + path, log), 1u) << log;
            EXPECT_EQ(count_of("could not load " + path, run.err), 1u) << run.err;
        }
    }
}

namespace
{

bool wiringpi_installed()
{
    void *lib = dlopen("libwiringPi.so", RTLD_NOW);
    if (lib)
        dlclose(lib);
    return lib != nullptr;
}

// zorbel, the hardware build, -x on a cart whose frames run body, print
// "frame N" and stop after the last of frames: a run that ends by itself
// with standard output holding those lines alone.
child_run run_hardware_frames(const TempDir &home, const std::string &body, int frames)
{
    const std::string cart = home.file("frames.zb");
    write_file(cart, text_cart("f=0\nfunction _update() f+=1 " + body +
                               " printh('frame '..f) if f==" + std::to_string(frames) +
                               " then stop() end end"));
    child_run run = run_cart(ZORBEL_BINARY_DIR "/zorbel", home, cart);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    std::string out = "RUNNING: " + cart + "\n";
    for (int i = 1; i <= frames; i++)
        out += "frame " + std::to_string(i) + "\n";
    EXPECT_EQ(run.out, out);
    return run;
}

} // namespace

// zorbel with the GPIO on (its default) and no wiringPi library: a cart that
// touches pins every frame runs, its standard output holds its own lines
// alone, and the cause is named once, on standard error and in the log.
TEST(PlayerProgram, GpioWithoutItsLibraryIsToldOnceOnStandardError)
{
    if (wiringpi_installed())
        GTEST_SKIP() << "wiringPi is installed here";
    TempDir home;
    child_run run = run_hardware_frames(home, "poke(0x5f81,255) poke(0x5f82,peek(0x5f83))", 10);
    const std::string told =
        "gpio: the pins are not used: the library libwiringPi.so could not be loaded "
        "(libwiringPi.so: cannot open shared object file";
    EXPECT_EQ(run.err.find("zorbel: " + told), 0u) << run.err;
    EXPECT_EQ(count_of("\n", run.err), 1u) << run.err;
    EXPECT_EQ(count_of(told, log_of(home)), 1u) << log_of(home);
}

// zorbel with no wiringPi library and no LED strip driver: a cart that
// writes to both SPI channels and to an LED strip every frame runs, its
// standard output holds its own lines alone, and each back end's cause is
// named once, on standard error and in the log; neither is tried again.
TEST(PlayerProgram, SpiAndLedStripWithoutTheirDriversAreToldOnceOnStandardError)
{
    if (wiringpi_installed())
        GTEST_SKIP() << "wiringPi is installed here";
    TempDir home;
    child_run run = run_hardware_frames(
        home,
        "for i=1,4 do serial(0x412,0x8000,12) end serial(0x100,0x8000,4) serial(0x101,0x8000,4)",
        10);
    const std::string spi = "spi: the SPI channels are not used: the library libwiringPi.so "
                            "could not be loaded (libwiringPi.so: cannot open shared object file";
    const std::string led = "led strip: the strips are not used: ws2811_init failed: No LED "
                            "strip driver on this system";
    EXPECT_EQ(count_of("zorbel: " + spi, run.err), 1u) << run.err;
    EXPECT_EQ(count_of("zorbel: " + led + "\n", run.err), 1u) << run.err;
    EXPECT_EQ(count_of("\n", run.err), 2u) << run.err;
    const std::string log = log_of(home);
    EXPECT_EQ(count_of(spi, log), 1u) << log;
    EXPECT_EQ(count_of("ws2811", log), 1u) << log;
}

// zorbel with the pins turned off in config.txt: the notice that a cart
// touched them is the player's own, on standard error and in the log, once;
// standard output holds the cart's lines alone.
TEST(PlayerProgram, PinsTurnedOffAreANoticeOnStandardError)
{
    TempDir home;
    std::filesystem::create_directories(home.file(".tovandel/zorbel"));
    write_file(home.file(".tovandel/zorbel/config.txt"), "enable_gpio 0\n");
    child_run run = run_hardware_frames(home, "poke(0x5f81,255)", 5);
    EXPECT_EQ(run.err, "zorbel: * gpio accessed but not enabled\n");
    EXPECT_EQ(count_of("* gpio accessed but not enabled", log_of(home)), 1u) << log_of(home);
}

// A framework switch keeps waiting for its value past switches the
// framework does not know, and takes the next plain word: the report says
// so, and config.txt keeps the value it took.
TEST(PlayerProgram, AFrameworkSwitchThatTakesALaterWordSaysSo)
{
    TempDir home;
    const std::string cart = home.file("hello.zb");
    write_file(cart, text_cart("printh('ran')"));
    child_run run = run_with_home(player, home, {"-sound", "-gif_len", "5", "-x", cart});
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\nran\n");
    const std::string told = "-sound takes 5 as its value (the word after -gif_len)\n";
    EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("missing"), std::string::npos) << run.err;
    EXPECT_NE(log_of(home).find(told), std::string::npos);
    std::string saved = read_file(home.file(".tovandel/zorbel/config.txt"));
    EXPECT_NE(saved.find("\nsound_volume 5 "), std::string::npos) << saved;
    EXPECT_NE(saved.find("\ngif_len 5\n"), std::string::npos) << saved;
}

// A -home too long to keep is refused as -root_path is: the per-user folder
// stays where HOME puts it, and no folder is made where the path was cut.
TEST(PlayerProgram, AHomeTooLongToKeepIsRefused)
{
    TempDir home;
    const std::string cart = home.file("hello.zb");
    write_file(cart, text_cart("printh('ran')"));
    // The folders before the last name are there: only the last is cut.
    std::string parent = home.file("long");
    while (parent.size() < 1000)
        parent += "/folder";
    std::filesystem::create_directories(parent);
    const std::string folder = parent + "/" + std::string(100, 'h');
    child_run run = run_with_home(player, home, {"-home", folder, "-x", cart});
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\nran\n");
    const std::string told =
        "-home: the path is too long (" + std::to_string(folder.size()) + " bytes): ";
    EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
    EXPECT_NE(log_of(home).find(told), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(parent));
}
