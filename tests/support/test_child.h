// Programs that tests run as child processes.
#ifndef TEST_CHILD_H
#define TEST_CHILD_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// How a child ended, and what it wrote where that was captured.
struct child_run {
    bool exited = false;    // it exited: no signal ended it, and it started
    int status = -1;        // its exit status, -1 when it did not exit
    int signal = 0;         // the signal that ended it, 0 when none did
    bool timed_out = false; // still running when the wait gave up on it
    std::string out, err;   // its standard output and standard error
};

// Starts argv (argv[0] looked up on PATH as a shell would); out_fd and
// err_fd, when not -1, become its standard output and standard error. The
// child's process id, or -1 when there is none.
pid_t start_child(const std::vector<std::string> &argv, int out_fd = -1, int err_fd = -1);

// Waits for the child pid to end. With a timeout_ms of 0 or more it waits
// that long at the most, then kills the child and says it timed out.
child_run wait_child(pid_t pid, int timeout_ms = -1);

// Runs argv to its end with its standard output and standard error each
// captured through a pipe of its own (a file would fall under the child's
// file-size limit, and neither pipe can fill while the other is read).
child_run run_program(const std::vector<std::string> &argv);

// Runs command through /bin/sh in the same way.
child_run run_shell(const std::string &command);

// Forks n copies of this process that each run work(i) once every copy is
// made, so that they race each other, and end with its result as their
// exit status (0-255). Each copy's status, in order; -1 for one that did not
// exit.
std::vector<int> race_forked(int n, const std::function<int(int)> &work);

// The environment word for a sanitizer-built program run in a window on an X
// server. The media library's probe for a faster window surface loads the GL
// driver, which it unloads at exit: the few blocks the driver leaves are then
// reported from a library that is gone, and no suppression can name them. The
// X server's own window surface keeps the driver out, so that a leak report
// at the end of such a run is about our code.
inline const std::string x11_run_env = "SDL_FRAMEBUFFER_ACCELERATION=0";

// Whether the X server that windowed runs start (xvfb-run and Xvfb) is
// installed, and with keys also xdotool, which presses keys in it;
// scripts/deps.sh installs them.
bool have_x_tools(bool keys = false);

#endif
