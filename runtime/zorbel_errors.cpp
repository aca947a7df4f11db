/*
 * Turns compiler and runtime errors into report lines on the console, each also written to the
 * log. find_tab_line maps a line of the assembled program to a tab and a line within it.
 * report_syntax_error and report_runtime_error print a heading and the source line, hand the
 * message to extract_syntax_error or extract_runtime_error, and move the editor to the line; a
 * runtime error then gets a traceback read through the command thread. The returned texts live in
 * static buffers and last until the next call.
 */
#include "zorbel_errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lauxlib.h"
#include "lnumber.h"
#include "lparser.h"
#include "lua.h"
#include "vemo_ctext.h"
#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_console.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_program.h"
#include "zorbel_run.h"

// Result of extract_syntax_error, overwritten by each call.
static char syntax_error_buffer[ZORBEL_SYNTAX_ERROR_SIZE];
// Heap copy of the line get_nth_line_ex last returned; freed and replaced on each call.
static char *nth_line_buffer;

// The log holds the report as the screen shows it: the next cart clears the
// screen, and a window closed on an error leaves nothing else to read.
void zorbel_report_line(const char *text, int colour)
{
    zorbel_print_col(text, colour);
    vemo_log_report(text);
}

// Counts '\n' bytes; a tab with n breaks holds n + 1 lines.
static int count_line_breaks(const char *text)
{
    int n = 0;
    for (; *text; text++)
        n += *text == '\n';
    return n;
}

int find_tab_line(int line, int *tab)
{
    int remaining = line - 2;
    for (int i = 0; i < ZORBEL_CODE_TABS; i++) {
        vemo_ctext *ct = pstate->code_tabs[i];
        // Flattening keeps a tab's text unchanged whenever it compiled, so
        // the line breaks are counted on the text itself.
        int n = ct && ct->text ? count_line_breaks(ct->text) : 0;
        if (n + 2 >= remaining) {
            *tab = i;
            return remaining;
        }
        remaining -= n + 2;
    }
    *tab = 0;
    return 0;
}

const char *get_nth_line_ex(const char *text, int n, int flatten)
{
    if (!text)
        return "";
    const char *source = text;
    // When flattening fails the raw text is used instead.
    static char flattened[ZORBEL_CODE_BUFFER_SIZE];
    if (flatten && zorbel_flatten(text, flattened, sizeof flattened) == ZORBEL_FLATTEN_OK)
        source = flattened;
    vemo_free(nth_line_buffer);
    size_t length = strlen(source);
    // At least length + 32 bytes, so any line of the source fits with its terminator and "<eof>"
    // fits in 32.
    nth_line_buffer = (char *)vemo_malloc(length + 32 > 32 ? length + 32 : 32);
    if (!nth_line_buffer)
        return "<eof>";
    const char *p = source;
    // Skips n - 1 line breaks; p becomes null when the text has fewer.
    for (int i = 1; i < n && p; i++) {
        p = strchr(p, '\n');
        if (p)
            p++;
    }
    // A line number below 1, a line past the end, or a position at the text's final terminator all
    // give "<eof>".
    if (n < 1 || !p || !*p) {
        snprintf(nth_line_buffer, 32, "<eof>");
        return nth_line_buffer;
    }
    const char *end = strchr(p, '\n');
    size_t k = end ? (size_t)(end - p) : strlen(p);
    memcpy(nth_line_buffer, p, k);
    nth_line_buffer[k] = 0;
    return nth_line_buffer;
}

const char *get_nth_line(const char *text, int n)
{
    return get_nth_line_ex(text, n, 1);
}

const char *get_nth_line_raw(const char *text, int n)
{
    return get_nth_line_ex(text, n, 0);
}

void navigate_to_error_line(int line, int tab)
{
    (void)tab;
    if (line < 1)
        return;
    vemo_ctext *ct = pstate->current_tab;
    if (ct && ct->text) {
        // ctext counts lines from 0. The cursor moves only when it sits on another line, so a
        // cursor already on the error line keeps its column.
        int start = ctext_get_pos_for_line_number(ct->text, line - 1);
        if (ctext_get_line_number_for_pos(ct->text, ct->cursor) != line - 1)
            ct->cursor = start;
        ctext_bound_scrolling_to_cursor(ct, 0);
    }
    set_code_tab(tab);
    zorbel_run_state.error_line = line;
}

const char *extract_syntax_error(const char *message, int with_line)
{
    // Such a message gives null without printing anything.
    if (strstr(message, "_end_of_program"))
        return nullptr;
    const char *close = strstr(message, "to close '");
    if (close) {
        int line = 0, tab = 0;
        const char *at = strstr(message, "at line ");
        // With fewer than two fields read, tab goes back to 0; a line read alone is kept.
        if (at && sscanf(at + 8, "%d (tab %d)", &line, &tab) < 2)
            tab = 0;
        const char *name = close + 10;
        // The name starts just after the opening quote; the closing quote is looked for from its
        // second character on, the rest of the message is taken without one, and the length is
        // capped at 255.
        const char *end = strchr(name + 1, '\'');
        int length = end ? (int)(end - name) : (int)strlen(name);
        if (length > 255)
            length = 255;
        if (with_line)
            snprintf(syntax_error_buffer, sizeof syntax_error_buffer,
                     "unclosed %.*s at line %d (tab %d)\n", length, name, line, tab);
        else
            snprintf(syntax_error_buffer, sizeof syntax_error_buffer, "unclosed %.*s", length,
                     name);
        zorbel_report_line(syntax_error_buffer, ZORBEL_PRINT_ERROR);
        if (line > 0)
            navigate_to_error_line(line, tab);
        return nullptr;
    }
    // Otherwise the text after the last colon, skipping the character that follows it: "x:3: '='
    // expected" gives "'=' expected".
    const char *colon = strrchr(message, ':');
    const char *text = message;
    if (colon)
        text = colon[1] ? colon + 2 : colon + 1;
    snprintf(syntax_error_buffer, sizeof syntax_error_buffer, "%s", text);
    return syntax_error_buffer;
}

const char *extract_runtime_error(const char *message)
{
    static char copy[ZORBEL_ERROR_COPY_SIZE];
    // A null message reads as empty; a longer one is cut to the buffer.
    snprintf(copy, sizeof copy, "%s", message ? message : "");
    // A message with a position prefix was raised by the cart itself (error,
    // assert): the report's header and source line already say where, and
    // only a failed assertion says more.
    if (strstr(copy, "-- zorbel header")) {
        if (strstr(copy, "assertion failed")) {
            zorbel_report_line("assertion failed", ZORBEL_PRINT_ERROR);
            if (pstate->assert_message[0])
                zorbel_report_line(pstate->assert_message, ZORBEL_PRINT_DETAIL);
        }
    } else if (strcmp(copy, "not enough memory") != 0) {
        zorbel_report_line(copy, ZORBEL_PRINT_ERROR);
    }
    return copy;
}

void report_syntax_error(const char *text, int command)
{
    zorbel_machine *m = pstate;
    m->draw_state.pen_colour = ZORBEL_PRINT_TEXT;
    int with_line = 0;
    const char *source_line = nullptr;
    if (command) {
        zorbel_report_line("syntax error", ZORBEL_PRINT_HEADING);
    } else {
        int tab = 0;
        // The number counts lines of the assembled program. A 0 back means the line lies past
        // every tab, so the unclosed-block message carries its own line and tab.
        int line = find_tab_line(zorbel_last_line_number, &tab);
        if (line == 0) {
            zorbel_report_line("syntax error", ZORBEL_PRINT_HEADING);
            with_line = 1;
        } else {
            if (line > 0)
                navigate_to_error_line(line, tab);
            char heading[64];
            snprintf(heading, sizeof heading, "syntax error line %d (tab %d)", line, tab);
            zorbel_report_line(heading, ZORBEL_PRINT_HEADING);
            // A line of the program's code sits two below its number in the assembled program,
            // which begins with two header lines.
            source_line = get_nth_line_ex(text, zorbel_last_line_number - 2, 1);
            if (source_line && source_line[0])
                zorbel_report_line(source_line, ZORBEL_PRINT_DETAIL);
        }
    }
    const char *message = lua_tostring(L0, -1);
    const char *extracted = extract_syntax_error(message ? message : "", with_line);
    if (!extracted)
        return;
    // When the shown source line holds no "end", the message is reworded.
    if (strcmp(extracted, "unexpected symbol near 'end'") == 0 && source_line &&
        !strstr(source_line, "end"))
        extracted = "unexpected end of line";
    zorbel_report_line(extracted, ZORBEL_PRINT_ERROR);
}

// The error value as text; a value that is no text reads as its type name.
// Nothing here allocates in the script state, which may be out of memory.
static const char *error_text(lua_State *L)
{
    static char copy[ZORBEL_ERROR_COPY_SIZE];
    int type = lua_type(L, -1);
    if (type == LUA_TSTRING)
        snprintf(copy, sizeof copy, "%s", lua_tostring(L, -1));
    else if (type == LUA_TNUMBER)
        zorbel_fixed_to_string(copy, lua_tonumber(L, -1));
    else
        snprintf(copy, sizeof copy, "%s", lua_typename(L, type));
    return copy;
}

void report_runtime_error()
{
    zorbel_machine *m = pstate;
    if (!L0)
        return;
    // With a running cart and an error on one of the two header lines, no heading is printed and
    // the message follows alone.
    if (m->cart_runs && zorbel_runtime_line > 2) {
        const char *code = pitem[0].cart ? pitem[0].cart->code : nullptr;
        const char *source_line = get_nth_line_ex(code, zorbel_runtime_line - 2, 1);
        int tab = 0;
        int line = find_tab_line(zorbel_runtime_line, &tab);
        char heading[64];
        snprintf(heading, sizeof heading, "runtime error line %d tab %d", line, tab);
        zorbel_report_line(heading, ZORBEL_PRINT_HEADING);
        if (source_line && source_line[0])
            zorbel_report_line(source_line, ZORBEL_PRINT_DETAIL);
        if (line > 0)
            navigate_to_error_line(line, tab);
    } else if (!m->cart_runs) {
        zorbel_report_line("runtime error", ZORBEL_PRINT_HEADING);
    }
    // The error value on L0's top is read as text, a number in the machine's number format.
    extract_runtime_error(error_text(L0));
    if (m->assert_message[0])
        zorbel_report_line(m->assert_message, ZORBEL_PRINT_ERROR);
    // After a failed allocation the traceback is skipped once, and the flag is cleared for the
    // next error.
    if (m->alloc_failed)
        m->alloc_failed = 0;
    else if (m->cart_runs)
        print_traceback(L0);
}

// The stopped thread for trace_of_target. It is set just before the protected call, which passes
// no arguments.
static lua_State *trace_target;

static int trace_of_target(lua_State *L)
{
    luaL_traceback(L, trace_target, nullptr, 0);
    return 1;
}

void print_traceback(lua_State *L)
{
    // The thread stopped with an error can run nothing, __trace included: the
    // engine's traceback reads its calls from the command thread, under a
    // protected call, since building the text needs memory.
    lua_State *runner = L0_command;
    if (!L || !runner || runner == L || lua_status(runner) != LUA_OK)
        return;
    // The runner's stack height, restored on both exits so the traceback text does not stay on it.
    int top = lua_gettop(runner);
    trace_target = L;
    lua_pushcfunction(runner, trace_of_target);
    if (lua_pcall(runner, 0, 1, 0) != LUA_OK) {
        lua_settop(runner, top);
        return;
    }
    L = runner;
    const char *trace = lua_tostring(L, -1);
    static char line[512];
    const char *p = trace ? trace : "";
    // At most ZORBEL_TRACEBACK_LINES lines are read, skipped ones included, each cut to 511
    // characters.
    for (int i = 0; i < ZORBEL_TRACEBACK_LINES && *p; i++) {
        const char *end = strchr(p, '\n');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        snprintf(line, sizeof line, "%.*s", (int)(n > 511 ? 511 : n), p);
        p = end ? end + 1 : p + n;
        if (strstr(line, "stack traceback") || strstr(line, "'_mainloop"))
            continue;
        const char *colon = strchr(line, ':');
        if (!colon)
            continue;
        // In a line such as "prog:57: in function 'update'", the number after the first colon is a
        // line of the assembled program. Lines without a positive number are skipped.
        int number = atoi(colon + 1);
        if (number <= 0)
            continue;
        int tab = 0;
        const char *function = strstr(line, "in function '");
        if (function) {
            const char *name = function + 13;
            const char *close = strchr(name, '\'');
            if (!close)
                continue;
            // "prog:57: in function 'update'" becomes "in update line X (tab Y)", with X and Y
            // from find_tab_line(57).
            int tab_line = find_tab_line(number, &tab);
            static char text[640];
            snprintf(text, sizeof text, "in %.*s line %d (tab %d)", (int)(close - name), name,
                     tab_line, tab);
            zorbel_report_line(text, ZORBEL_PRINT_NOTE);
        } else if (strstr(line, "in main chunk")) {
            int tab_line = find_tab_line(number, &tab);
            if (tab_line < 0)
                continue;
            char text[64];
            snprintf(text, sizeof text, "at line %d (tab %d)", tab_line, tab);
            zorbel_report_line(text, ZORBEL_PRINT_NOTE);
        }
    }
    // L is now the runner, so this drops the traceback text the protected call pushed.
    lua_settop(L, top);
}

void zorbel_assert_message(const char *text)
{
    // A null text clears the message; otherwise at most the byte count vemo_shown_bytes gives
    // within 254 is kept.
    pstate->assert_message[0] = 0;
    if (text)
        snprintf(pstate->assert_message, sizeof pstate->assert_message, "%.*s",
                 vemo_shown_bytes(text, 254), text);
}
