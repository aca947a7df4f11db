/*
 * Starts child processes for tests and collects how they ended. start_child forks and execs,
 * putting given descriptors on the child's standard output and error; wait_child reaps it, polling
 * while a timeout runs. run_program joins them: it makes two close-on-exec pipes, lets start_child
 * dup2 their writing ends onto 1 and 2, reads both with poll until each reaches end of file, and
 * only then reaps. race_forked holds forked copies of the test on a shared pipe until every copy
 * exists.
 */
#include "test_child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

pid_t start_child(const std::vector<std::string> &argv, int out_fd, int err_fd)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // On a failed fork this returns -1; in the child, _exit keeps the parent's atexit handlers and
    // copied stdio buffers from running twice.
    pid_t pid = fork();
    if (pid == 0) {
        // The dup2 copy loses close-on-exec, so it survives the exec while the original pipe
        // descriptors close.
        if (out_fd >= 0)
            dup2(out_fd, 1);
        if (err_fd >= 0)
            dup2(err_fd, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

child_run wait_child(pid_t pid, int timeout_ms)
{
    child_run run;
    if (pid <= 0)
        return run;
    int status = 0;
    pid_t got = 0;
    // A short nap between looks: the child ends in its own time.
    const int nap_ms = 25;
    // Looks every 25 ms: a timeout of 100 gives looks at 0, 25, 50 and 75 ms. With 0 the loop
    // makes no look, so the child is killed at once.
    for (int waited = 0; timeout_ms >= 0 && got == 0 && waited < timeout_ms; waited += nap_ms) {
        got = waitpid(pid, &status, WNOHANG);
        if (got == 0)
            usleep(nap_ms * 1000);
    }
    if (got == 0 && timeout_ms >= 0) {
        // SIGKILL cannot be caught, so the blocking wait below returns.
        kill(pid, SIGKILL);
        run.timed_out = true;
    }
    // With no timeout got is still 0 here, so this is the only wait; EINTR retries, any other
    // error falls to the check below.
    while (got == 0 || (got < 0 && errno == EINTR))
        got = waitpid(pid, &status, 0);
    // A failed wait leaves the defaults: not exited, status -1.
    if (got != pid)
        return run;
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

child_run run_program(const std::vector<std::string> &argv)
{
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return child_run();
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return child_run();
    }
    // Only the child's standard output and error (dup2 clears the flag)
    // hold the writing ends, so each pipe ends when the child and all it
    // left running are done with it.
    pid_t pid = start_child(argv, out[1], err[1]);
    // The parent's copies must close, or the reads below never see end of file.
    close(out[1]);
    close(err[1]);
    std::string text[2];
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // After a failed fork there is nothing to read; wait_child(-1) then gives a default run.
    int open_pipes = pid > 0 ? 2 : 0;
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buf[4096];
            // A hangup can still carry data; read returns 0 only once the pipe is drained.
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                text[i].append(buf, (size_t)n);
            } else if (n == 0 || errno != EINTR) {
                // A negative fd makes poll skip the entry from then on.
                fds[i].fd = -1;
                open_pipes--;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    // No timeout here: a child that closed its output but keeps running blocks this wait.
    child_run run = wait_child(pid);
    run.out = std::move(text[0]);
    run.err = std::move(text[1]);
    return run;
}

child_run run_shell(const std::string &command)
{
    return run_program({"/bin/sh", "-c", command});
}

bool have_x_tools(bool keys)
{
    return access("/usr/bin/xvfb-run", X_OK) == 0 && access("/usr/bin/Xvfb", X_OK) == 0 &&
           (!keys || access("/usr/bin/xdotool", X_OK) == 0);
}

std::vector<int> race_forked(int n, const std::function<int(int)> &work)
{
    int gate[2];
    if (pipe(gate) != 0)
        return std::vector<int>(n, -1);
    std::vector<pid_t> pids;
    for (int i = 0; i < n; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            // Each copy drops its writing end; read sees end of file only when the parent closes
            // its own after the last fork.
            close(gate[1]);
            char c;
            // Every copy waits here until the last one has been made.
            while (read(gate[0], &c, 1) < 0 && errno == EINTR)
                continue;
            // An exit status carries only 8 bits, so work's result is kept to 0-255.
            _exit(work(i) & 0xff);
        }
        pids.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    std::vector<int> results;
    for (pid_t pid : pids) {
        int status = 0;
        bool exited = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
        results.push_back(exited ? WEXITSTATUS(status) : -1);
    }
    return results;
}
