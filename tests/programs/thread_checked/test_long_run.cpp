// The thread-checked player, run for long: a cart that yields every frame
// keeps the player's resident memory flat. The sanitizer keeps a record of
// the call stack that a protected run's jump must unwind; one it does not
// grows by every frame's yield, which only a run of thousands of frames
// shows.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "test_child.h"
#include "test_files.h"

namespace
{

// The resident memory of process pid in KiB, -1 when it cannot be read.
long resident_kib(pid_t pid)
{
    std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

// Reads the next line of fd into line; false at the end of the output or
// when none comes within timeout_ms.
bool read_line(int fd, std::string &pending, std::string &line, int timeout_ms)
{
    for (;;) {
        size_t nl = pending.find('\n');
        if (nl != std::string::npos) {
            line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            return true;
        }
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0)
            return false;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        pending.append(buf, n);
    }
}

} // namespace

// The cart runs at 60 frames a second, each frame's update a yield, and
// says so after 900 frames; from 1800 it says so every frame until nobody
// reads what it prints, which ends the run (a headless player whose reader
// has gone ends as an interrupt would). The second 900 frames add next to
// nothing to what the first left resident.
TEST(ThreadCheckedPlayer, ResidentMemoryStaysFlatOverThousandsOfFrames)
{
    const int frames = 900;
    TempDir home;
    std::string cart = home.file("flat.zb");
    write_file(cart, text_cart("n = 0\n"
                               "function _update60()\n"
                               " n += 1\n"
                               " if n == " +
                               std::to_string(frames) +
                               " then printh('half') end\n"
                               " if n >= " +
                               std::to_string(2 * frames) +
                               " then printh('whole') end\n"
                               "end"));
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::string err_path = home.file("stderr.txt");
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err, 0);
    pid_t pid = start_child({"env", "HOME=" + home.path(), "SDL_VIDEODRIVER=dummy",
                             "SDL_AUDIODRIVER=dummy", ZORBEL_BINARY_DIR "/zorbel_dyn", "-x", cart},
                            out[1], err);
    close(out[1]);
    close(err);
    ASSERT_GT(pid, 0);

    // Generous: a thread-checked player on a loaded machine may run at half
    // its rate, and 900 frames are 15 seconds at full rate.
    const int wait_ms = 180000;
    std::string pending, line;
    long half = -1, whole = -1;
    while (whole < 0 && read_line(out[0], pending, line, wait_ms)) {
        if (line == "half")
            half = resident_kib(pid);
        else if (line == "whole")
            whole = resident_kib(pid);
    }
    close(out[0]);
    child_run run = wait_child(pid, wait_ms);
    std::string errors = read_file(err_path);
    ASSERT_FALSE(run.timed_out) << errors;
    ASSERT_GT(half, 0) << errors;
    ASSERT_GT(whole, 0) << errors;
    EXPECT_LT(whole - half, 32 * 1024) << "KiB resident after " << frames << " frames: " << half
                                       << ", after " << 2 * frames << ": " << whole;
    EXPECT_EQ(errors.find("ThreadSanitizer"), std::string::npos) << errors;
}
