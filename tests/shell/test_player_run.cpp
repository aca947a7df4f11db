// The real player in a window (the media library's dummy drivers): its frame
// loop runs until the system asks it to quit, then it shuts down cleanly.
#include <cstdlib>
#include <string>

#include <sys/wait.h>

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
