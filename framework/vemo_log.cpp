/*
 * Writes the framework's log, the file in vemo_state.log_file, and messages for the user.
 * vemo_debug keeps a nesting level driven by a leading '>' or '<'. vemo_log_report writes text as
 * given at that level, cutting long text on a character boundary. Nothing is logged while
 * vemo_debug_held is above 0 or no log file is open, and each write is flushed at once.
 */
#include "vemo_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/vemo_platform.h"
#include "vemo_state.h"

char vemo_debug_string[VEMO_DEBUG_STRING_SIZE];
int vemo_debug_indentation;
int vemo_debug_held;

int vemo_shown_bytes(const char *text, int most)
{
    if (!text || most <= 0)
        return 0;
    // A cut happened only when all most bytes were taken and more text follows. For example, with
    // most 4 and "ab" followed by a three-byte character, n steps back from 4 to 2 and keeps "ab".
    int n = (int)strnlen(text, (size_t)most);
    // back to the start of a character cut in two
    if (n == most && text[n])
        while (n > 0 && ((unsigned char)text[n] & 0xc0) == 0x80)
            n--;
    return n;
}

void vemo_debug(const char *text)
{
    FILE *f = vemo_state.log_file;
    if (!f || !text || vemo_debug_held > 0)
        return;
    // A text that is too long is replaced by a notice and its level marks are not obeyed.
    if (strlen(text) > VEMO_DEBUG_MAX_LENGTH) {
        fputs("[debug string too long!]\n", f);
        fflush(f);
        return;
    }
    // '<' lowers the level before the indentation and '>' raises it after, so both the opening and
    // the closing line print at the outer level.
    if (text[0] == '<') {
        if (vemo_debug_indentation > 0)
            vemo_debug_indentation--;
        text++;
    }
    for (int i = 0; i < vemo_debug_indentation; i++)
        fputs("  ", f);
    if (text[0] == '>') {
        vemo_debug_indentation++;
        text++;
    }
    fputs(text, f);
    fflush(f);
}

void vemo_log_report(const char *text)
{
    FILE *f = vemo_state.log_file;
    if (!f || !text || vemo_debug_held > 0)
        return;
    size_t n = strlen(text);
    // A trailing line end is dropped here and one is always written back, so the output has
    // exactly one.
    if (n && text[n - 1] == '\n')
        n--;
    for (int i = 0; i < vemo_debug_indentation; i++)
        fputs("  ", f);
    if (n > VEMO_DEBUG_MAX_LENGTH)
        fprintf(f, "%.*s...\n", vemo_shown_bytes(text, VEMO_DEBUG_MAX_LENGTH - 3), text);
    else
        fprintf(f, "%.*s\n", (int)n, text);
    fflush(f);
}

void vemo_debugf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // Formatted text is cut at 4095 bytes; anything over 900 is then refused by vemo_debug.
    vsnprintf(vemo_debug_string, sizeof vemo_debug_string, format, args);
    va_end(args);
    vemo_debug(vemo_debug_string);
}

void vemo_tell_user(const char *format, ...)
{
    char line[VEMO_DEBUG_STRING_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const char *title = vemo_state.application_title;
    fprintf(stderr, "%s%s%s\n", title, title[0] ? ": " : "", line);
}

void checkSDLError()
{
    const vemo_platform *p = vemo_platform_get();
    const char *err = p->get_error ? p->get_error() : nullptr;
    if (err && err[0]) {
        printf("SDL Error: %s\n", err);
        fflush(stdout);
        p->clear_error();
    }
}

void vemo_fatal_error(const char *message)
{
    checkSDLError();
    static char text[VEMO_DEBUG_STRING_SIZE];
    snprintf(text, sizeof text, "\n\n** FATAL ERROR: %s\n\n", message);
    fputs(text, stdout);
    fflush(stdout);
    vemo_debug(text);
    // The tear-down hook is set during start-up and cleared by the tear-down itself, so a fatal
    // error inside it does not start it again.
    if (vemo_fatal_teardown)
        vemo_fatal_teardown();
    exit(1);
}
