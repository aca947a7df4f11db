#ifndef VEMO_LOG_H
#define VEMO_LOG_H

#define VEMO_DEBUG_STRING_SIZE 4096
#define VEMO_DEBUG_MAX_LENGTH  900

// Scratch text into which callers format a log line before vemo_debug.
extern char vemo_debug_string[VEMO_DEBUG_STRING_SIZE];
// Current nesting level of the log; never below 0.
extern int vemo_debug_indentation;
// While above 0, nothing is logged (nor any level opened or closed): for a
// second read of a file whose first read logged what went wrong with it.
extern int vemo_debug_held;

// Writes one text to log.txt (the caller supplies the line end). A leading
// '>' opens a level after the text, a leading '<' closes one before it.
void vemo_debug(const char *text);
// Writes a report for the user (an error as the screen shows it, a failed
// save) to log.txt exactly as shown, at the current level: a leading '<' or
// '>' is part of the text, not a level mark. A line end is added when the
// text has none; a line longer than the log keeps is cut, with "..." at the
// cut.
void vemo_log_report(const char *text);
// How many bytes of text's start a text shown cut to at most most bytes
// keeps: never a part of a character of more than one byte, so what is
// shown stays valid UTF-8 ("%.*s" takes it).
int vemo_shown_bytes(const char *text, int most);
// Formats into vemo_debug_string and hands the result to vemo_debug.
void vemo_debugf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// One line for the user on standard error, after the program's title and
// ": " when it has a title (the caller supplies no line end).
void vemo_tell_user(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Reports on standard output and in the log, tears down whatever was started
// and ends the process with a failure status.
[[noreturn]] void vemo_fatal_error(const char *message);

// Prints and clears the media library's pending error text, if any.
void checkSDLError();

#endif
