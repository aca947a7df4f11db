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

static void (*while_waiting)();

void vemo_set_output_wait_func(void (*func)())
{
    while_waiting = func;
}

// How often a write that waits for its reader looks at the window.
#define WAIT_LOOK_MS 50

// Waits until fd takes bytes; false once the run is ending, when nothing
// more is waited for. The wait is cut into short ones, so that a quit signal
// that comes just before one begins is still seen, and a window's own
// requests to end are looked for (while_waiting) between them.
static bool wait_writable(int fd)
{
    for (;;) {
        if (vemo_quit_signalled())
            return false;
        struct pollfd p = {fd, POLLOUT, 0};
        int r = poll(&p, 1, WAIT_LOOK_MS);
        if (r > 0 || (r < 0 && errno != EINTR))
            return true; // ready, or an error the write will report
        if (r == 0 && while_waiting)
            while_waiting();
    }
}

ssize_t vemo_write_out(int fd, const char *data, size_t n)
{
    size_t left = n;
    while (left > 0) {
        // No write is begun that could wait: a pipe with room takes a piece
        // of at most PIPE_BUF bytes at once, so the wait is ours, and it ends
        // when the run is asked to end.
        if (!writable_now(fd) && !wait_writable(fd)) {
            tell_given_up(fd);
            return (ssize_t)n;
        }
        size_t piece = left > PIPE_BUF ? PIPE_BUF : left;
        ssize_t k = write(fd, data, piece);
        if (k > 0) {
            data += k;
            left -= (size_t)k;
        } else if (k < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            if (k == 0)
                errno = EIO;
            return -1;
        }
    }
    return (ssize_t)n;
}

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

// The guarded streams are never closed, and the ones they replace are kept
// open too: code we do not own keeps its own pointer to whichever was
// stdout when it started (the C++ streams of a library the media library
// loads with the GL driver set up over the guarded ones) and writes through
// it until the C++ runtime's last flush, after every exit handler.
static bool guarded_now;

void vemo_guard_standard_streams()
{
    if (guarded_now)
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
    stdout = out;
    stderr = err;
    guarded_now = true;
}
