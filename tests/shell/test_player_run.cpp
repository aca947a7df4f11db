// The real player in a window (the media library's dummy drivers): its frame
// loop runs until the system asks it to quit, then it shuts down cleanly.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "shell_fixture.h"
#include "test_child.h"
#include "vemo_path.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_image.h"
#include "zorbel_text_cart.h"

using PlayerRun = ShellTest;

TEST_F(PlayerRun, RunsItsFramesUntilAskedToQuit)
{
    // TERM once the start-up has ended (its last line is in the log), so the
    // frame loop is running whatever the machine's speed.
    std::string log = user_dir() + "log.txt";
    std::string command = "HOME='" + dir_.path() +
                          "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" ZORBEL_BINARY_DIR
                          "/zorbel_dyn' >/dev/null 2>&1 & pid=$!; "
                          "for i in $(seq 1200); do grep -q 'Current audio driver' '" +
                          log +
                          "' 2>/dev/null && break; sleep 0.05; done; "
                          "kill -TERM $pid; wait $pid";
    child_run run = run_shell(command);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << "a clean exit";
    std::string text = log_text();
    EXPECT_NE(text.find("vemo_system_exit"), std::string::npos) << text;
}

// -x: INT, TERM or HUP ends the run as a stop does, with the shut-down's
// saves (the cart data written just before the signal is on disk).
TEST_F(PlayerRun, SignalsEndAHeadlessRunWithTheShutDownSaves)
{
    std::string cart = dir_.file("sig.zb");
    write_file(cart, "zorbel cartridge // x\nversion 27\n__lua__\n"
                     "cartdata(\"sig_test\") dset(0, 42) printh(\"ready\")\n"
                     "function _update() end\n");
    // The player alone with the environment it needs.
    const std::vector<std::string> player = {"env",
                                             "-i",
                                             "HOME=" + dir_.path(),
                                             "SDL_VIDEODRIVER=dummy",
                                             "SDL_AUDIODRIVER=dummy",
                                             ZORBEL_BINARY_DIR "/zorbel_dyn",
                                             "-x",
                                             cart};
    std::string out = dir_.file("out.txt");
    std::string data = user_dir() + "cdata/sig_test.zbd.txt";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        unlink(data.c_str());
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        pid_t pid = start_child(player, fd);
        close(fd);
        ASSERT_GT(pid, 0);
        // the signal once the cart has written its data and says so
        for (int i = 0; i < 2400 && read_file(out).find("ready\n") == std::string::npos; i++)
            usleep(25000);
        kill(pid, sig);
        child_run run = wait_child(pid, 60000);
        if (run.timed_out)
            FAIL() << "still running a minute after signal " << sig;
        ASSERT_TRUE(run.exited) << "signal " << sig << " ended it without the shut-down";
        EXPECT_EQ(run.status, 0) << sig;
        EXPECT_NE(read_file(data).find("002a0000"), std::string::npos) << sig << read_file(data);
    }
}

namespace
{

// Whether process pid waits for the reader of its standard output: in a
// write to it, or in the wait for room that comes before one (a poll).
bool writing_to_stdout(pid_t pid)
{
    std::string call = read_file("/proc/" + std::to_string(pid) + "/syscall");
    return call.rfind(std::to_string(SYS_write) + " 0x1 ", 0) == 0 ||
           call.rfind(std::to_string(SYS_poll) + " ", 0) == 0;
}

// The highest frame number in the lines "frame N ..." of text; 0 for none.
long last_frame(const std::string &text)
{
    long last = 0;
    for (size_t at = text.find("frame "); at != std::string::npos; at = text.find("frame ", at + 1))
        last = std::max(last, strtol(text.c_str() + at + 6, nullptr, 10));
    return last;
}

} // namespace

// A run whose standard output nobody reads blocks in the write once the pipe
// is full. INT, TERM or HUP still end it, with the shut-down's saves: the cart
// data of the frame it was writing and config.txt, which only the shut-down
// writes. Headless and in a window alike (the window run as play.sh plays a
// cart, on the media library's dummy drivers).
TEST_F(PlayerRun, SignalsEndARunBlockedWritingToAPipeNobodyReads)
{
    std::string cart = dir_.file("flood.zb");
    write_file(cart, "zorbel cartridge // x\nversion 27\n__lua__\n"
                     "cartdata(\"flood\") f=0 pad=\"\" for i=1,90 do pad..=\"x\" end\n"
                     "function _update() f+=1 dset(0,f)\n"
                     " for i=1,20 do printh(\"frame \"..f..\" line \"..i..\" \"..pad) end end\n");
    const std::vector<std::string> env = {"env",
                                          "-i",
                                          "HOME=" + dir_.path(),
                                          "PATH=/usr/bin:/bin",
                                          "SDL_VIDEODRIVER=dummy",
                                          "SDL_AUDIODRIVER=dummy"};
    struct Mode {
        const char *name;
        std::vector<std::string> words;
    };
    const Mode modes[] = {
        {"-x", {ZORBEL_BINARY_DIR "/zorbel_dyn", "-x", cart}},
        {"window",
         {"bash", ZORBEL_SOURCE_DIR "/scripts/play.sh", ZORBEL_BINARY_DIR "/zorbel_dyn", ZB_PODTOOL,
          dir_.file("play"), cart}},
    };
    const std::string data = user_dir() + "cdata/flood.zbd.txt", config = user_dir() + "config.txt";
    for (const Mode &mode : modes) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(mode.name) + " signal " + std::to_string(sig));
            unlink(data.c_str());
            unlink(config.c_str());
            int fds[2];
            ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
            std::vector<std::string> argv = env;
            argv.insert(argv.end(), mode.words.begin(), mode.words.end());
            pid_t pid = start_child(argv, fds[1]);
            close(fds[1]);
            ASSERT_GT(pid, 0);
            // play.sh and env end in the player itself, in the same process;
            // output in the pipe and the player waiting, ten times in a row
            int n, seen = 0;
            for (int i = 0; i < 2400 && seen < 10; i++) {
                if (ioctl(fds[0], FIONREAD, &n) == 0 && n > 0 && writing_to_stdout(pid))
                    seen++;
                else
                    seen = 0;
                usleep(25000);
            }
            ASSERT_EQ(seen, 10) << "the player never blocked in the write";
            kill(pid, sig);
            child_run run = wait_child(pid, 30000);
            FILE *reader = fdopen(fds[0], "r");
            std::string out = read_stream(reader);
            fclose(reader);
            ASSERT_FALSE(run.timed_out) << "still blocked half a minute after the signal";
            ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
            EXPECT_EQ(run.status, 0);
            long frame = last_frame(out);
            EXPECT_GT(frame, 0);
            std::string saved = read_file(data);
            EXPECT_GE(strtol(saved.substr(0, 8).c_str(), nullptr, 16) >> 16, frame) << saved;
            EXPECT_TRUE(vemo_file_exists(config.c_str()));
        }
    }
}

// The same in a window of an X server: INT ends a player blocked writing to
// a FIFO that nobody reads, with the shut-down's saves. (The player is seen
// waiting on its output ten times in a row: in the window the wait is cut
// into short ones between which it looks at the window's events.)
TEST_F(PlayerRun, InAWindowASignalEndsARunBlockedWritingToAFifo)
{
    if (!have_x_tools())
        GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
    std::string cart = dir_.file("flood.zb");
    write_file(cart, "zorbel cartridge // x\nversion 27\n__lua__\n"
                     "cartdata(\"flood\") f=0 pad=\"\" for i=1,90 do pad..=\"x\" end\n"
                     "function _update() f+=1 dset(0,f)\n"
                     " for i=1,20 do printh(\"frame \"..f..\" line \"..i..\" \"..pad) end end\n");
    // The FIFO is held open for reading by the script and never read.
    const std::string script =
        "fifo=\"$1/out\"; mkfifo \"$fifo\" || exit 1; exec 3<>\"$fifo\"; " + x11_run_env +
        " bash \"$2/scripts/play.sh\" \"$3\" \"$4\" \"$1/play\" \"$5\" -windowed 1 >\"$fifo\" & "
        "pid=$!; write=$6 poll=$7; waiting() { case \"$(cat /proc/$pid/syscall 2>/dev/null)\" "
        "in \"$write 0x1 \"* | \"$poll \"*) return 0;; esac; return 1; }; n=0; "
        "for i in $(seq 1200); do if waiting; then n=$((n+1)); [ $n -ge 10 ] && break; "
        "else n=0; fi; sleep 0.05; done; [ $n -ge 10 ] && echo blocked; "
        "kill -INT $pid; for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.05; "
        "done; kill -0 $pid 2>/dev/null && { echo still running; kill -KILL $pid; }; "
        "wait $pid; echo status $?";
    child_run run = run_program({"env",
                                 "HOME=" + dir_.path(),
                                 "timeout",
                                 "-s",
                                 "KILL",
                                 "280",
                                 "env",
                                 "-u",
                                 "SDL_VIDEODRIVER",
                                 "SDL_AUDIODRIVER=dummy",
                                 "xvfb-run",
                                 "-a",
                                 "bash",
                                 "-c",
                                 script,
                                 "flood",
                                 dir_.path(),
                                 ZORBEL_SOURCE_DIR,
                                 ZORBEL_BINARY_DIR "/zorbel_dyn",
                                 ZB_PODTOOL,
                                 cart,
                                 std::to_string(SYS_write),
                                 std::to_string(SYS_poll)});
    EXPECT_EQ(run.out, "blocked\nstatus 0\n") << run.err;
    EXPECT_GT(
        strtol(read_file(user_dir() + "cdata/flood.zbd.txt").substr(0, 8).c_str(), nullptr, 16), 0);
    EXPECT_TRUE(vemo_file_exists((user_dir() + "config.txt").c_str()));
}

// A -draw_rect far outside any window: the pointer is mapped through it at
// every pass of the frame loop without overflow (the sanitizer build ends on
// one), and the player says what it used. A window run as play.sh plays a
// cart, on the media library's dummy drivers.
TEST_F(PlayerRun, AFarDrawRectMapsThePointerWithoutOverflow)
{
    std::string cart = dir_.file("pointer.zb");
    write_file(cart, "zorbel cartridge // x\nversion 27\n__lua__\npoke(0x5f2d,1)\n"
                     "function _update() f=(f or 0)+1 if f==5 then printh(\"x \"..stat(32)) "
                     "extcmd(\"shutdown\") end end\n");
    for (const char *rect : {"99999999999,0,300,200", "0,-99999999999,300,200"}) {
        SCOPED_TRACE(rect);
        child_run run =
            run_program({"env", "HOME=" + dir_.path(), "SDL_VIDEODRIVER=dummy",
                         "SDL_AUDIODRIVER=dummy", "timeout", "-s", "KILL", "120", "bash",
                         ZORBEL_SOURCE_DIR "/scripts/play.sh", ZORBEL_BINARY_DIR "/zorbel_dyn",
                         ZB_PODTOOL, dir_.file("play"), cart, "-draw_rect", rect});
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("x "), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("reaches beyond what a window can be"), std::string::npos)
            << run.err;
    }
}

namespace
{

// The player under a file-size limit of limit_kib.
child_run run_limited(const std::string &home, int limit_kib, const std::string &cart)
{
    std::string script = "ulimit -f " + std::to_string(limit_kib) + "; exec \"$0\" -x \"$1\"";
    return run_program({"env", "HOME=" + home, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                        "bash", "-c", script, ZORBEL_BINARY_DIR "/zorbel_dyn", cart});
}

} // namespace

// Under a file-size limit a save that would pass it fails like any other:
// the player is not killed, leaves no half-written file, and says which save
// failed; smaller files are still saved.
TEST_F(PlayerRun, SavesPastTheFileSizeLimitFailAndAreTold)
{
    std::string game = dir_.file("store.zb");
    write_file(game, "zorbel cartridge // x\nversion 27\n__lua__\n"
                     "cartdata('limit') dset(0,7) memset(0,0x55,0x4300) "
                     "printh(cstore(0,0,0x4300))\n");
    vemo_zorbel_cart *cart = vemo_load_zorbel_cart(game.c_str());
    ASSERT_NE(cart, nullptr);
    char hash[41];
    hash_cart(cart, hash);
    vemo_destroy_zorbel_cart(cart);

    const std::string user = user_dir();
    const std::string patch = user + "cstore/__" + std::string(hash) + ".zb";
    const std::string data = user + "cdata/limit.zbd.txt", config = user + "config.txt";
    const std::string controllers = user + "sdl_controllers.txt";
    auto line = [](const std::string &path) {
        return "zorbel: could not save " + path + ": File too large\n";
    };
    // Standard output, the screen under -x, shows the status line's words.
    struct Case {
        int limit_kib;
        std::string err, out;
        bool data_saved, config_saved;
    };
    const Case cases[] = {
        {8, line(patch), "** failed to cstore\n0\n", true, true},
        {0, line(controllers) + line(patch) + line(data) + line(config),
         "** failed to cstore\n0\n** failed to save cart data\n", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit_kib);
        remove_tree(dir_.file(".tovandel"));
        child_run run = run_limited(dir_.path(), c.limit_kib, game);
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "RUNNING: " + game + "\n" + c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(read_file(data).size(), c.data_saved ? 520u : 0u);
        EXPECT_EQ(vemo_file_exists(config.c_str()), c.config_saved ? 1 : 0);
        EXPECT_FALSE(vemo_file_exists(patch.c_str()));
        for (const auto &entry : std::filesystem::recursive_directory_iterator(dir_.path()))
            EXPECT_EQ(entry.path().filename().string().find('~'), std::string::npos)
                << entry.path();
    }
}

// A quick save that fails is told once on standard output, the screen of a
// -x run, with its reason on standard error; the cart's file stays whole.
TEST_F(PlayerRun, AFailedQuickSaveIsToldOnce)
{
    std::string game = dir_.file("big.zb");
    const std::string code = "printh('a') save() printh('b')\n-- " + std::string(20000, 'x') + "\n";
    write_file(game, text_cart(code));
    const std::string before = read_file(game);
    child_run run = run_limited(dir_.path(), 8, game);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "RUNNING: " + game + "\na\nsave failed\nb\n");
    EXPECT_EQ(run.err, "zorbel: could not save " + game + ": File too large\n");
    EXPECT_EQ(read_file(game), before);
}
