// The real player in a window (the media library's dummy drivers): its frame
// loop runs until the system asks it to quit, then it shuts down cleanly.
#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "shell_fixture.h"

using PlayerRun = ShellTest;

TEST_F(PlayerRun, RunsItsFramesUntilAskedToQuit)
{
    std::string command = "HOME='" + dir_.path() +
                          "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                          "timeout --preserve-status -s TERM 1 '" ZORBEL_BINARY_DIR
                          "/zorbel_dyn' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "still running after a second, then a clean exit";
    std::string log = log_text();
    EXPECT_NE(log.find("vemo_system_exit"), std::string::npos) << log;
}
