#ifndef VEMO_STDOUT_H
#define VEMO_STDOUT_H

#include <cstddef>
#include <sys/types.h>

// Writes n bytes to the descriptor fd, which another process may read (a pipe
// nobody empties would hold the write for good). While the reader takes
// nothing the write waits, until the run is asked to end (a quit signal, or
// a request the wait function below finds): then the write is given up, and
// so is every later one that cannot be made at once, so the shut-down's
// saves are reached. The bytes taken (all of them when given up), or -1 with
// errno set when the write failed.
ssize_t vemo_write_out(int fd, const char *data, size_t n);

// Puts standard output and standard error through vemo_write_out for the
// rest of the process, keeping their buffering. Once made, the guarded
// streams stay to the process's end: a later call changes nothing.
void vemo_guard_standard_streams();

// func is called every few milliseconds while a write waits for its reader,
// to look for a request to end the run (it calls vemo_signal_quit); null for
// none. The window's key handling sets it while the window is open.
void vemo_set_output_wait_func(void (*func)());

#endif
