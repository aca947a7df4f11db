#ifndef ZORBEL_ERRORS_H
#define ZORBEL_ERRORS_H

// Error reports on the console: what went wrong, the line and code tab, that
// source line, and for runtime errors the chain of calls. Lines of the
// assembled program map back to the cart's tabs through the two header lines
// and the tab separators.

struct lua_State;

#define ZORBEL_SYNTAX_ERROR_SIZE 1024
#define ZORBEL_ERROR_COPY_SIZE   8192
#define ZORBEL_TRACEBACK_LINES   10

// One line of an error report, on the console and the same text in the log
// (vemo_log_report: as shown, a line too long for the log cut with "...").
void zorbel_report_line(const char *text, int colour);

// The line within its code tab of a line of the assembled program.
int find_tab_line(int line, int *tab);
// Line n (from 1) of text without its line break, "<eof>" past the end;
// valid until the next call.
const char *get_nth_line_ex(const char *text, int n, int flatten);
const char *get_nth_line(const char *text, int n);
const char *get_nth_line_raw(const char *text, int n);
// The part of a compiler message to print, or null when it printed
// everything itself.
const char *extract_syntax_error(const char *message, int with_line);
// Prints the message part of a runtime error's report; returns the message
// (its first 8191 characters), valid until the next call.
const char *extract_runtime_error(const char *message);
void navigate_to_error_line(int line, int tab);
void print_traceback(lua_State *L);
void zorbel_assert_message(const char *text);

// The compiler's message is on top of L0; text is the program's code.
void report_syntax_error(const char *text, int command);
// The error value is on top of L0; the program was stopped.
void report_runtime_error();

#endif
