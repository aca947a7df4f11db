#include "zorbel_arguments.h"

#include <cstdio>
#include <cstring>

#include "vemo_config.h"
#include "vemo_log.h"
#include "vemo_main.h"
#include "vemo_path.h"
#include "zorbel_app.h"
#include "zorbel_machine.h"

enum arg_kind {
    ARG_RUN,
    ARG_KIOSK,
    ARG_EXEC,
    ARG_NUMBER,
    ARG_VOLUME,
    ARG_GIF_LEN,
    ARG_GIF_SCALE,
    ARG_PARAM,
    ARG_FOLDER,
    ARG_EXPORT,
    // A switch of the framework's pass, or one nobody knows: its value (the
    // next word) is passed over.
    ARG_FRAMEWORK,
    ARG_UNKNOWN,
};

struct shell_switch {
    const char *name;
    arg_kind kind;
    int32_t *field;
    char *text;
    int size;
};

static int reports;
static int refused;

// Standard output carries a headless cart's printh lines: complaints about
// the command line go beside it, on standard error.
static void report(const char *text)
{
    fprintf(stderr, "%s\n", text);
    vemo_log_report(text);
    reports++;
}

// Long words are shown by their start only. A report shows three words at
// the most, each start in a buffer of its own.
static const char *shown(const char *word)
{
    static char out[3][80];
    static int last;
    if (strlen(word) < sizeof out[0])
        return word;
    last = (last + 1) % 3;
    snprintf(out[last], sizeof out[last], "%.*s...", vemo_shown_bytes(word, 60), word);
    return out[last];
}

static bool starts_with(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// How the framework's pass reads a switch (by prefix): 1 it takes the next
// word as its value, 0 it takes none, -1 the framework does not know it.
static int framework_switch_value(const char *name)
{
    static const char *const with_value[] = {
        "width",
        "height",
        "show_fps",
        "windowed",
        "window_x",
        "window_y",
        "frameless",
        "fullscreen_method",
        "foreground_sleep_ms",
        "sound_volume",
        "music_volume",
        "sound",
        "music",
        "mix_buffer_size",
        "software_blit",
        "software_blitter",
        "home",
        "desktop",
        "pixel_perfect",
        "draw_rect",
        "timeout",
        "background_sleep_ms",
        "emulate_textinput",
        "deferred_dealloc",
        "ext_display",
        "preblit_scale",
        "display",
        "log_system_info",
    };
    // Flags, and every name starting with 'x' (the headless run).
    static const char *const without_value[] = {"headless", "framebuffer"};
    if (name[0] == 'x')
        return 0;
    for (const char *k : without_value)
        if (starts_with(name, k))
            return 0;
    for (const char *k : with_value)
        if (starts_with(name, k))
            return 1;
    return -1;
}

static const shell_switch *find_switch(const char *name)
{
    zorbel_machine *m = pstate;
    static shell_switch table[] = {
        {"run", ARG_RUN, nullptr, nullptr, 0},
        {"kiosk", ARG_KIOSK, nullptr, nullptr, 0},
        {"x", ARG_EXEC, nullptr, nullptr, 0},
        {"exec", ARG_EXEC, nullptr, nullptr, 0},
        {"joystick", ARG_NUMBER, &app.joystick_index, nullptr, 0},
        {"gif_len", ARG_GIF_LEN, nullptr, nullptr, 0},
        {"gui_theme", ARG_NUMBER, &app.gui_theme, nullptr, 0},
        {"screenshot_scale", ARG_NUMBER, &app.screenshot_scale, nullptr, 0},
        {"gif_scale", ARG_GIF_SCALE, nullptr, nullptr, 0},
        {"gpio_base", ARG_NUMBER, &app.gpio_base, nullptr, 0},
        {"glitch_test", ARG_NUMBER, &app.glitch_test, nullptr, 0},
        {"p", ARG_PARAM, nullptr, m->pending_param_string, sizeof m->pending_param_string},
        {"param", ARG_PARAM, nullptr, m->pending_param_string, sizeof m->pending_param_string},
        {"browse_filter", ARG_NUMBER, &app.content_filter, nullptr, 0},
        {"root_path", ARG_FOLDER, nullptr, m->root_path, sizeof m->root_path},
        {"cdata_path", ARG_FOLDER, nullptr, m->cdata_path, sizeof m->cdata_path},
        {"accept_future", ARG_NUMBER, &app.accept_future, nullptr, 0},
        {"export", ARG_EXPORT, nullptr, app.export_name, sizeof app.export_name},
        {"volume", ARG_VOLUME, nullptr, nullptr, 0},
        {"tv_frame", ARG_NUMBER, &app.tv_frame, nullptr, 0},
        {"displays_x", ARG_NUMBER, &app.displays_x, nullptr, 0},
        {"displays_y", ARG_NUMBER, &app.displays_y, nullptr, 0},
        {"gif_reset_mode", ARG_NUMBER, &app.gif_reset_mode, nullptr, 0},
    };
    for (const shell_switch &s : table)
        if (strcmp(name, s.name) == 0)
            return &s;
    return nullptr;
}

static void apply_flag(arg_kind kind)
{
    switch (kind) {
    case ARG_RUN:
        app.run_requested = 1;
        break;
    case ARG_KIOSK:
        app.kiosk = 1;
        app.browse_at_boot = 1;
        break;
    case ARG_EXEC:
        pstate->quit_when_stopped = 1;
        app.run_requested = 1;
        cconfig.headless = 1;
        break;
    default:
        break;
    }
}

static int32_t read_number(const char *name, const char *word)
{
    const char *end;
    int32_t v = vemo_parse_switch_int(word, &end);
    if (end == word) {
        char text[200];
        snprintf(text, sizeof text, "-%s: \"%s\" is not a number; 0 is used", name, shown(word));
        report(text);
    }
    return v;
}

static void report_missing_value(const char *name)
{
    char text[200];
    snprintf(text, sizeof text, "-%s: a value is missing", shown(name));
    report(text);
}

static void report_path_too_long(const char *name, const char *word)
{
    char text[200];
    snprintf(text, sizeof text, "-%s: the path is too long (%d bytes): %s", name, (int)strlen(word),
             shown(word));
    report(text);
}

static void apply_value(const shell_switch &s, const char *word)
{
    char text[200];
    switch (s.kind) {
    case ARG_NUMBER:
        *s.field = read_number(s.name, word);
        break;
    case ARG_VOLUME:
        zorbel_app_set_volume(read_number(s.name, word));
        break;
    case ARG_GIF_LEN:
        zorbel_app_set_gif_len(read_number(s.name, word));
        break;
    case ARG_GIF_SCALE:
        zorbel_app_set_gif_scale(read_number(s.name, word));
        break;
    case ARG_PARAM:
        snprintf(s.text, (size_t)s.size, "%s", word);
        break;
    case ARG_FOLDER:
        if (zorbel_set_folder(s.text, word, s.size) != 0)
            report_path_too_long(s.name, word);
        break;
    case ARG_EXPORT:
        // An empty name names nothing to export: as if none were given.
        if (!word[0]) {
            report_missing_value(s.name);
        } else if (zorbel_copy_fitting(s.text, word, s.size) != 0) {
            snprintf(text, sizeof text, "-%s: the name is too long (%d bytes): %s", s.name,
                     (int)strlen(word), shown(word));
            report(text);
        } else {
            cconfig.headless = 1;
        }
        break;
    default:
        break;
    }
}

static void add_plain_word(const char *word, int index)
{
    if (index == 0) {
        // A path too long to keep still names a cart: loading it is refused
        // with the whole path, as any cart that cannot be loaded is.
        app.cart_path_too_long = nullptr;
        if (zorbel_copy_fitting(app.cart_name, word, sizeof app.cart_name) != 0) {
            snprintf(app.cart_name, sizeof app.cart_name, "%s", word);
            app.cart_path_too_long = word;
        }
        return;
    }
    // Nothing reads these words: keeping their start is enough.
    if (param_list1.count >= ZORBEL_PARAM_WORDS)
        return;
    snprintf(param_list1.words[param_list1.count], sizeof param_list1.words[0], "%s", word);
    param_list1.count++;
}

// The framework's pass keeps a switch of its own waiting for its value past
// the switches it does not know, and gives it the next plain word.
static void report_taken_later(const char *name, const char *value, const char *after)
{
    char text[300];
    snprintf(text, sizeof text, "-%s takes %s as its value (the word after -%s)", shown(name),
             shown(value), shown(after));
    report(text);
}

// The framework's pass leaves the picture where it was for a -draw_rect
// value it cannot read, and bounds its numbers to what a window can be.
static void check_draw_rect(const char *name, const char *word)
{
    int32_t r[4];
    int got = vemo_parse_draw_rect(word, r);
    char text[300];
    if (got == VEMO_RECT_UNREADABLE)
        snprintf(text, sizeof text,
                 "-%s: \"%s\" is not x,y,w,h (whole numbers separated by commas); it is ignored",
                 shown(name), shown(word));
    else if (got == VEMO_RECT_BOUNDED)
        snprintf(text, sizeof text,
                 "-%s: \"%s\" reaches beyond what a window can be; %d,%d,%d,%d is used",
                 shown(name), shown(word), r[0], r[1], r[2], r[3]);
    else
        return;
    report(text);
}

// Whether the framework's pass stops waiting for a value at this switch: at
// one of its own, and at -exec and -export, which it reads itself.
static bool framework_stops_waiting(const char *name)
{
    return framework_switch_value(name) >= 0 || strcmp(name, "exec") == 0 ||
           strcmp(name, "export") == 0;
}

// An unknown switch between a switch of the framework's pass and its value
// takes nothing: the value is the other switch's.
static void report_unknown_passed_over(const char *name, const char *waiting, const char *value)
{
    char text[300];
    snprintf(text, sizeof text, "unknown switch -%s (ignored); -%s before it takes %s as its value",
             shown(name), shown(waiting), shown(value));
    report(text);
}

static void report_unknown(const char *name, const char *value)
{
    char text[300];
    if (value)
        snprintf(text, sizeof text, "unknown switch -%s (ignored, with the word after it: %s)",
                 shown(name), shown(value));
    else
        snprintf(text, sizeof text, "unknown switch -%s (ignored)", shown(name));
    report(text);
}

// The framework's pass has already chosen to run without a window for any
// switch that begins with x: anything but -x or -exec would run with no
// window, no cart and nothing to end it, so the run is refused instead.
static void report_refused(const char *name)
{
    char text[200];
    snprintf(text, sizeof text,
             "unknown switch -%s: the player ends (-x or -exec runs a cart without a window)",
             shown(name));
    report(text);
    refused = 1;
}

int zorbel_arguments_refused()
{
    return refused;
}

int process_arguments(int argc, char **argv)
{
    memset(&param_list1, 0, sizeof param_list1);
    reports = 0;
    refused = 0;
    if (!argv)
        return 0;
    const shell_switch *pending = nullptr;
    // An unknown switch whose value is still to come.
    const char *unknown = nullptr;
    // A switch of the framework's pass still waiting for its value, and the
    // last switch read since (null while none was).
    const char *waiting = nullptr;
    const char *waiting_after = nullptr;
    int plain_words = 0;
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        if (!word)
            continue;
        if (vemo_ends_argument_scan(word))
            break;
        if (pending && pending->kind == ARG_EXPORT) {
            apply_value(*pending, word);
            pending = nullptr;
            continue;
        }
        if (word[0] == '-') {
            if (pending)
                report_missing_value(pending->name);
            if (unknown)
                report_unknown(unknown, nullptr);
            pending = nullptr;
            unknown = nullptr;
            const char *name = word + 1;
            if (waiting && framework_stops_waiting(name)) {
                report_missing_value(waiting);
                waiting = nullptr;
            }
            waiting_after = name;
            const shell_switch *s = find_switch(name);
            if (s && (s->kind == ARG_RUN || s->kind == ARG_KIOSK || s->kind == ARG_EXEC)) {
                apply_flag(s->kind);
            } else if (s) {
                pending = s;
            } else if (name[0] == 'x') {
                report_refused(name);
            } else {
                int takes = framework_switch_value(name);
                if (takes > 0) {
                    waiting = name;
                    waiting_after = nullptr;
                } else if (takes < 0) {
                    unknown = name;
                }
            }
            continue;
        }
        // The word right after a framework switch is its value alone, and so
        // is the word after an unknown switch that the framework's waiting
        // switch takes.
        bool framework_value = waiting && (!waiting_after || unknown);
        if (waiting && waiting_after && unknown) {
            report_unknown_passed_over(unknown, waiting, word);
            unknown = nullptr;
        } else if (waiting && waiting_after) {
            report_taken_later(waiting, word, waiting_after);
        }
        // The framework's pass refuses a per-user folder that leaves no room
        // for the names put in it.
        if (waiting && starts_with(waiting, "home") &&
            !vemo_folder_has_room(word, vemo_appdata_room()))
            report_path_too_long(waiting, word);
        if (waiting && starts_with(waiting, "draw_rect"))
            check_draw_rect(waiting, word);
        waiting = nullptr;
        if (pending) {
            apply_value(*pending, word);
            pending = nullptr;
        } else if (unknown) {
            report_unknown(unknown, word);
            unknown = nullptr;
        } else if (!framework_value) {
            add_plain_word(word, plain_words++);
        }
    }
    if (pending)
        report_missing_value(pending->name);
    if (unknown)
        report_unknown(unknown, nullptr);
    if (waiting)
        report_missing_value(waiting);
    return reports;
}
