// Where the real player keeps the user's files: the per-user folder, the
// carts and cart-data folders and the desktop, as HOME, -home, config.txt
// and the switches choose them. A folder the player cannot use as chosen is
// said so, and no file is made where the user did not ask for one.
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "player_child.h"
#include "shell_fixture.h"
#include "test_child.h"
#include "test_files.h"

using PlayerRun = ShellTest;

namespace
{

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Runs as nobody when run as root, so that a file aimed outside the test's
// folder (at the root of the file system) cannot be made.
std::string as_user(const std::string &command)
{
    return geteuid() == 0 ? "exec setpriv --reuid=65534 --regid=65534 --clear-groups " + command
                          : "exec " + command;
}

} // namespace

// An empty HOME names no folder: the per-user files and the pictures both go
// to the current folder, as with no HOME at all.
TEST_F(PlayerRun, AnEmptyHomeIsNoHome)
{
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir_.path().c_str(), 65534, 65534), 0);
    }
    std::string cart = dir_.file("shot.zb");
    write_file(cart, text_cart("n = 0\nfunction _update() n += 1\n"
                               " if n == 2 then extcmd('screen') end\n"
                               " if n == 4 then printh('shot') stop() end end"));
    for (const char *home : {"HOME=", "-u HOME"}) {
        SCOPED_TRACE(home);
        for (const std::string &name : file_names(dir_.path(), ".png"))
            unlink(dir_.file(name).c_str());
        child_run run = run_player_script(
            dir_.path(),
            "cd \"$1\" && " + as_user("env " + std::string(home) + " \"$0\" -x \"$2\""),
            {dir_.path(), cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\nshot\n");
        EXPECT_TRUE(exists(dir_.file("config.txt")));
        EXPECT_TRUE(exists(dir_.file("log.txt")));
        EXPECT_EQ(file_names(dir_.path(), ".png").size(), 1u);
        EXPECT_FALSE(exists(dir_.file("Desktop")));
    }
}
