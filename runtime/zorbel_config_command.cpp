/*
 * Runs the console's config command. The text is matched by prefix against theme, then
 * browse_filter, then a table of numeric settings; the first match wins, and with no match the
 * list of settings is printed. A numeric setting is clamped to its range, written through a
 * pointer held in zorbel_app_ref and then passed to an optional change hook. A setting given
 * without a value prints its usage and its current state.
 */
#include "zorbel_config_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vemo_config.h"
#include "zorbel_app_refs.h"
#include "zorbel_console.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"

#define USAGE_LINES 4

// One line of console output and its print colour; a null text ends a usage list early in
// print_lines.
struct console_line {
    const char *text;
    int colour;
};

// A setting that takes a whole number within a range.
struct number_setting {
    const char *name;
    // A member of zorbel_app_refs that itself points to the setting, so config_number reaches the
    // stored value in two steps.
    int32_t *zorbel_app_refs::*field;
    int32_t min, max;
    // shown before the current value when the value is missing
    console_line usage[USAGE_LINES];
    // Called with the clamped value after it has been stored; may be null.
    void (*changed)(int32_t value);
};

static void volume_changed(int32_t value)
{
    // a sound volume of 0 means sound is off: keep it off
    zorbel_hook.sound.lock_audio();
    if (cconfig.sound_volume != 0)
        cconfig.sound_volume = value;
    zorbel_hook.sound.unlock_audio();
}

static void gif_len_changed(int32_t)
{
    // the ring's frames were laid out for the old length
    zorbel_hook.player.restart_recording();
}

// run_config matches these in order by prefix, so a name that begins a later name would shadow it.
// Unused usage entries are zeroed, and print_lines stops at them.
static const number_setting number_settings[] = {
    {"volume",
     &zorbel_app_refs::volume,
     ZORBEL_VOLUME_COMMAND_MIN,
     ZORBEL_VOLUME_MAX,
     {{"config volume [val]", ZORBEL_PRINT_HEADING},
      {"val: 8 quiet .. 256 loud", ZORBEL_PRINT_INFO}},
     volume_changed},
    {"gif_len",
     &zorbel_app_refs::gif_len,
     ZORBEL_GIF_LEN_COMMAND_MIN,
     ZORBEL_GIF_LEN_MAX,
     {{"config gif_len [seconds]", ZORBEL_PRINT_HEADING}},
     gif_len_changed},
    {"gif_reset_mode",
     &zorbel_app_refs::gif_reset_mode,
     0,
     1,
     {{"config gif_reset_mode [mode]", ZORBEL_PRINT_HEADING},
      {" 0: don't reset after recording", ZORBEL_PRINT_INFO},
      {" 1: reset after each recording", ZORBEL_PRINT_INFO},
      {"", ZORBEL_PRINT_TEXT}},
     nullptr},
    {"gif_scale",
     &zorbel_app_refs::gif_scale,
     ZORBEL_GIF_SCALE_MIN,
     ZORBEL_GIF_SCALE_MAX,
     {{"config gif_scale [size]", ZORBEL_PRINT_HEADING}},
     nullptr},
    {"screenshot_scale",
     &zorbel_app_refs::screenshot_scale,
     1,
     8,
     {{"config screenshot_scale [size]", ZORBEL_PRINT_HEADING}},
     nullptr},
    {"tab_width",
     &zorbel_app_refs::tab_width,
     1,
     8,
     {{"config tab_width [width]", ZORBEL_PRINT_HEADING}},
     nullptr},
    {"enable_gpio",
     &zorbel_app_refs::enable_gpio,
     0,
     1,
     {{"config enable_gpio [0|1]", ZORBEL_PRINT_HEADING}},
     nullptr},
};

static int begins_with(const char *text, const char *prefix)
{
    // A prefix test only: "volumes 9" begins with "volume", and config_number then finds no blank
    // after the name and prints the usage.
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The text after name and, when there is one, the blank after it.
static const char *after_name(const char *text, const char *name)
{
    text += strlen(name);
    // Skips one blank only: "theme blue" gives "blue", and "theme" gives the empty string, which
    // no theme matches.
    return *text == ' ' ? text + 1 : text;
}

static void print_lines(const console_line *lines, int count)
{
    for (int i = 0; i < count && lines[i].text; i++)
        zorbel_print_col(lines[i].text, lines[i].colour);
}

static void config_theme(const char *word)
{
    static const struct {
        const char *word;
        int32_t theme;
    } themes[] = {{"blue", 1}, {"auto", 0}, {"classic", 3}};
    // The word must match exactly, so "Blue" or "blue " fall through to the usage list.
    for (const auto &t : themes)
        if (strcmp(word, t.word) == 0) {
            *zorbel_app_ref.gui_theme = t.theme;
            char line[64];
            snprintf(line, sizeof line, "set theme to %s", t.word);
            zorbel_print_col(line, ZORBEL_PRINT_HEADING);
            return;
        }
    static const console_line usage[] = {{"config theme [value]", ZORBEL_PRINT_HEADING},
                                         {"", ZORBEL_PRINT_TEXT},
                                         {"available themes:", ZORBEL_PRINT_INFO},
                                         {"auto", ZORBEL_PRINT_TEXT},
                                         {"blue", ZORBEL_PRINT_TEXT},
                                         {"classic", ZORBEL_PRINT_TEXT},
                                         {"", ZORBEL_PRINT_TEXT}};
    print_lines(usage, sizeof usage / sizeof usage[0]);
}

static void config_browse_filter(const char *value)
{
    // "on" is tested on two characters and "off" on three
    int on = strncmp(value, "on", 2) == 0 || strcmp(value, "1") == 0;
    int off = strncmp(value, "off", 3) == 0 || strcmp(value, "0") == 0;
    // So "onward" turns the filter on and "offset" turns it off, while "o" or "2" only print the
    // usage and the current state.
    if (on || off) {
        *zorbel_app_ref.browse_filter = on;
        zorbel_print_col(on ? "filter on" : "filter off", ZORBEL_PRINT_HEADING);
        return;
    }
    static const console_line usage[] = {{"config filter [on | off]", ZORBEL_PRINT_HEADING},
                                         {"", ZORBEL_PRINT_TEXT},
                                         {"when on, cartridges tagged as", ZORBEL_PRINT_TEXT},
                                         {"mature will not be downloaded.", ZORBEL_PRINT_TEXT},
                                         {"", ZORBEL_PRINT_TEXT}};
    print_lines(usage, sizeof usage / sizeof usage[0]);
    zorbel_print_col(*zorbel_app_ref.browse_filter ? "filter is currently: on"
                                                   : "filter is currently: off",
                     ZORBEL_PRINT_INFO);
    zorbel_print_col("", ZORBEL_PRINT_TEXT);
}

static int32_t read_value(const char *text, int32_t min, int32_t max)
{
    // Text without digits gives 0, so "tab_width x" stores the minimum 1. The clamp runs on the
    // long before the cast, so "99999999999" gives the maximum.
    long value = strtol(text, nullptr, 10);
    return value < min ? min : value > max ? max : (int32_t)value;
}

static void config_number(const number_setting *s, const char *text)
{
    // Following the member pointer gives the int32_t pointer to write through.
    int32_t *field = zorbel_app_ref.*(s->field);
    size_t n = strlen(s->name);
    char line[64];
    // A blank right after the name means a value was given, even an empty one: "volume " reads as
    // 0 and is clamped to the volume minimum.
    if (text[n] == ' ') {
        int32_t value = read_value(text + n + 1, s->min, s->max);
        *field = value;
        if (s->changed)
            s->changed(value);
        snprintf(line, sizeof line, "set %s: %d", s->name, (int)value);
        zorbel_print_col(line, ZORBEL_PRINT_HEADING);
        return;
    }
    // Without a value, the usage lines are printed up to the first null text, followed by the
    // current value.
    print_lines(s->usage, USAGE_LINES);
    snprintf(line, sizeof line, "current %s: %d", s->name, (int)*field);
    zorbel_print_col(line, ZORBEL_PRINT_TEXT);
}

static void list_settings()
{
    zorbel_print_col("config [setting]", ZORBEL_PRINT_HEADING);
    zorbel_print_col("", ZORBEL_PRINT_TEXT);
    zorbel_print_col("available settings:", ZORBEL_PRINT_INFO);
    pstate->draw_state.pen_colour = ZORBEL_PRINT_HEADING;
    static const char *const names[] = {"volume",         "theme",     "gif_len",
                                        "gif_reset_mode", "gif_scale", "screenshot_scale",
                                        "browse_filter",  "tab_width", "enable_gpio"};
    for (const char *name : names)
        zorbel_print_col(name, ZORBEL_PRINT_TEXT);
    zorbel_print_col("", ZORBEL_PRINT_TEXT);
}

void run_config(const char *text)
{
    // Each run starts in the text colour, since list_settings leaves the pen at the heading
    // colour.
    pstate->draw_state.pen_colour = ZORBEL_PRINT_TEXT;
    // A missing text becomes empty, which begins with no name and so lists the settings.
    if (!text)
        text = "";
    // theme and browse_filter take words rather than numbers, so they are tested before the
    // numeric table.
    if (begins_with(text, "theme"))
        return config_theme(after_name(text, "theme"));
    if (begins_with(text, "browse_filter"))
        return config_browse_filter(after_name(text, "browse_filter"));
    for (const number_setting &s : number_settings)
        if (begins_with(text, s.name))
            return config_number(&s, text);
    list_settings();
}
