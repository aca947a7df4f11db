#ifndef VEMO_STDOUT_H
#define VEMO_STDOUT_H

#include <cstddef>
#include <sys/types.h>

// Writes n bytes to the descriptor fd, which another process may read (a pipe
// nobody empties would hold the write for good). A signal that interrupts
// the write is waited out unless it asked the run to end: then the write is
// given up, and while the run ends every later write that cannot be made at
// once is given up too, so the shut-down's saves are reached. The bytes
// taken (all of them when given up), or -1 with errno set when the write
// failed.
ssize_t vemo_write_out(int fd, const char *data, size_t n);

// Puts standard output and standard error through vemo_write_out for the
// rest of the run, keeping their buffering; vemo_release_standard_streams
// puts the old streams back (after a run that returned, for the tests).
void vemo_guard_standard_streams();
void vemo_release_standard_streams();

#endif
