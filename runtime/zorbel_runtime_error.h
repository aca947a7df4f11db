#ifndef ZORBEL_RUNTIME_ERROR_H
#define ZORBEL_RUNTIME_ERROR_H

// Errors raised by the console's own functions: the message is kept for the
// shell to print, and the running script stops at its next instruction.

#define ZORBEL_ERROR_STRING_SIZE 512

extern char zorbel_error_string[ZORBEL_ERROR_STRING_SIZE];

// Ignored while the reset glitch runs.
void zorbel_runtime_error(const char *text);

#endif
