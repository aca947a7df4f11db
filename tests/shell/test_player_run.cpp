// The real player in a window (the media library's dummy drivers): its frame
// loop runs until the system asks it to quit, then it shuts down cleanly.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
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
        {0, line(patch) + line(data) + line(config),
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
