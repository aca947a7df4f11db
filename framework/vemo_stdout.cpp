#include "vemo_stdout.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

#include "vemo_log.h"
#include "vemo_system.h"

static bool writable_now(int fd)
{
    struct pollfd p = {fd, POLLOUT, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

static void tell_given_up(int fd)
{
    static bool told;
    if (told)
        return;
    told = true;
    const char *name = fd == 1 ? "standard output" : fd == 2 ? "standard error" : "output";
    vemo_debugf("%s is not being read: what the run writes there while it ends is dropped\n", name);
}

ssize_t vemo_write_out(int fd, const char *data, size_t n)
{
    size_t left = n;
    while (left > 0) {
        // While the run ends, a write that could wait is not begun: no
        // signal would come to interrupt it. Pieces of at most PIPE_BUF
        // bytes go into a pipe that has room without waiting.
        bool ending = vemo_quit_signalled() != 0;
        if (ending && !writable_now(fd)) {
            tell_given_up(fd);
            return (ssize_t)n;
        }
        size_t piece = ending && left > PIPE_BUF ? PIPE_BUF : left;
        ssize_t k = write(fd, data, piece);
        if (k > 0) {
            data += k;
            left -= (size_t)k;
        } else if (k < 0 && errno == EINTR) {
            continue;
        } else if (k < 0 && errno == EAGAIN) {
            // someone made the descriptor non-blocking: wait as a blocking
            // write would (a signal ends the wait)
            struct pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else {
            if (k == 0)
                errno = EIO;
            return -1;
        }
    }
    return (ssize_t)n;
}

static FILE *old_out, *old_err;

static ssize_t stream_write(void *cookie, const char *data, size_t n)
{
    ssize_t k = vemo_write_out((int)(intptr_t)cookie, data, n);
    // the stream takes a short count as the failure (errno tells which)
    return k < 0 ? 0 : k;
}

static FILE *guarded(int fd, int mode)
{
    cookie_io_functions_t io = {nullptr, stream_write, nullptr, nullptr};
    FILE *f = fopencookie((void *)(intptr_t)fd, "w", io);
    if (f)
        setvbuf(f, nullptr, mode, BUFSIZ);
    return f;
}

void vemo_guard_standard_streams()
{
    if (old_out)
        return;
    fflush(stdout);
    fflush(stderr);
    FILE *out = guarded(1, isatty(1) ? _IOLBF : _IOFBF);
    FILE *err = guarded(2, _IONBF);
    if (!out || !err) {
        if (out)
            fclose(out);
        if (err)
            fclose(err);
        return;
    }
    old_out = stdout;
    old_err = stderr;
    stdout = out;
    stderr = err;
}

void vemo_release_standard_streams()
{
    if (!old_out)
        return;
    fclose(stdout);
    fclose(stderr);
    stdout = old_out;
    stderr = old_err;
    old_out = old_err = nullptr;
}
