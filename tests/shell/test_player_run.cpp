// The real player in a window (the media library's dummy drivers): its frame
// loop runs until the system asks it to quit, then it shuts down cleanly.
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell_fixture.h"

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
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a clean exit";
    std::string text = log_text();
    EXPECT_NE(text.find("vemo_system_exit"), std::string::npos) << text;
}

// -x: INT or TERM ends the run as a stop does, with the shut-down's saves
// (the cart data written just before the signal is on disk).
TEST_F(PlayerRun, SignalsEndAHeadlessRunWithTheShutDownSaves)
{
    std::string cart = dir_.file("sig.zb");
    write_file(cart, "zorbel cartridge // x\nversion 27\n__lua__\n"
                     "cartdata(\"sig_test\") dset(0, 42) printh(\"ready\")\n"
                     "function _update() end\n");
    std::string home = "HOME=" + dir_.path();
    std::vector<char *> env = {&home[0], (char *)"SDL_VIDEODRIVER=dummy",
                               (char *)"SDL_AUDIODRIVER=dummy", nullptr};
    std::string out = dir_.file("out.txt");
    std::string data = user_dir() + "cdata/sig_test.zbd.txt";
    for (int sig : {SIGINT, SIGTERM}) {
        unlink(data.c_str());
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fd, 1);
            execle(ZORBEL_BINARY_DIR "/zorbel_dyn", "zorbel_dyn", "-x", cart.c_str(), nullptr,
                   env.data());
            _exit(127);
        }
        close(fd);
        ASSERT_GT(pid, 0);
        // the signal once the cart has written its data and says so
        for (int i = 0; i < 2400 && read_file(out).find("ready\n") == std::string::npos; i++)
            usleep(25000);
        kill(pid, sig);
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 2400 && ended == 0; i++) {
            ended = waitpid(pid, &status, WNOHANG);
            if (ended == 0)
                usleep(25000);
        }
        if (ended == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "still running a minute after signal " << sig;
        }
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << " ended it without the shut-down";
        EXPECT_EQ(WEXITSTATUS(status), 0) << sig;
        EXPECT_NE(read_file(data).find("002a0000"), std::string::npos) << sig << read_file(data);
    }
}
