#include "vemo_config.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_path.h"
#include "vemo_save_file.h"
#include "vemo_state.h"
#include "vemo_stream.h"
#include "vemo_video.h"

vemo_config cconfig;
vemo_config cconfig0;
vemo_load_config_fn vemo_load_config_func;
vemo_save_config_fn vemo_save_config_func;
const char *vemo_cabinet_marker = VEMO_CABINET_MARKER;

// A file with more lines than this is not a settings file; what was read so
// far stays, the rest is left alone.
#define CONFIG_MAX_LINES 65536
// Every line the player writes fits whole, a folder path of the longest
// kind among them; a longer line is no setting of ours.
#define CONFIG_LINE_MAX 4095

void vemo_config_default()
{
    memset(&cconfig, 0, sizeof cconfig);
    cconfig.sound_volume = 256;
    cconfig.music_volume = 256;
    cconfig.foreground_sleep_ms = 1;
    cconfig.background_sleep_ms = 10;
    cconfig.window_position[0] = -1;
    cconfig.window_position[1] = -1;
    cconfig.display = -1;
    cconfig.mix_buffer_size = 1024;
    cconfig.windib = -1;
    cconfig.fullscreen_method = 1;
    cconfig.pixel_perfect = -1;
    cconfig.keep_aspect = 1;
    cconfig.timeout = 30;
    if (vemo_file_exists(vemo_cabinet_marker)) {
        vemo_debug("detected cabinet\n");
        cconfig.cabinet = 1;
        cconfig.sound_volume = 64;
        cconfig.foreground_sleep_ms = 5;
    }
}

void vemo_set_load_config_func(vemo_load_config_fn func)
{
    vemo_load_config_func = func;
}

void vemo_set_save_config_func(vemo_save_config_fn func)
{
    vemo_save_config_func = func;
}

char *vemo_trim(const char *text)
{
    static char *held;
    vemo_free(held);
    held = nullptr;
    if (!text)
        return nullptr;
    while (*text >= 1 && *text <= 32)
        text++;
    size_t n = strlen(text);
    while (n > 0 && (unsigned char)text[n - 1] <= 32)
        n--;
    held = (char *)vemo_malloc(n + 1);
    if (held)
        memcpy(held, text, n);
    return held;
}

int32_t vemo_parse_int(const char *text, const char **end)
{
    char *stop;
    long v = strtol(text, &stop, 10);
    *end = stop;
    if (stop == text)
        return 0;
    return (int32_t)(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v);
}

int32_t vemo_parse_switch_int(const char *text, const char **end)
{
    // config.txt's reading, once no blank or sign stands before the digits
    if (*text < '0' || *text > '9') {
        *end = text;
        return 0;
    }
    return vemo_parse_int(text, end);
}

// Reads up to `count` decimal integers after the key; each one that can be
// read is stored, the first that cannot ends the reading.
static void read_numbers(const char *text, int32_t *out, int count)
{
    for (int i = 0; i < count; i++) {
        const char *end;
        int32_t v = vemo_parse_int(text, &end);
        if (end == text)
            return;
        out[i] = v;
        text = end;
    }
}

static int32_t clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

struct config_key {
    const char *key;
    int32_t *field;
    int count;
};

static void handle_line(const char *line)
{
    const config_key keys[] = {
        {"video_mode", cconfig.window_size, 2},
        {"window_size", cconfig.window_size, 2},
        {"screen_size", cconfig.screen_size, 2},
        {"windowed", &cconfig.windowed, 1},
        {"foreground_sleep_ms", &cconfig.foreground_sleep_ms, 1},
        {"background_sleep_ms", &cconfig.background_sleep_ms, 1},
        {"sound_volume", &cconfig.sound_volume, 1},
        {"music_volume", &cconfig.music_volume, 1},
        {"mix_buffer_size", &cconfig.mix_buffer_size, 1},
        {"windib", &cconfig.windib, 1},
        {"opengl_blit", &cconfig.opengl_blit, 1},
        {"show_fps", &cconfig.show_fps, 1},
        {"large_window", &cconfig.large_window, 1},
        {"frameless", &cconfig.frameless, 1},
        {"window_position", cconfig.window_position, 2},
        {"sessions", &cconfig.sessions, 1},
        {"rmb_key", &cconfig.rmb_key, 1},
        {"desktop_path", nullptr, 0},
        {"fullscreen_method", &cconfig.fullscreen_method, 1},
    };
    for (const config_key &k : keys) {
        size_t n = strlen(k.key);
        if (strncmp(line, k.key, n) != 0)
            continue;
        const char *value = line + n;
        if (k.field) {
            read_numbers(value, k.field, k.count);
        } else {
            // The path is cleaned as every folder setting is.
            cconfig.desktop_path[0] = 0;
            vemo_fix_path_string(value, cconfig.desktop_path);
        }
        if (k.field == cconfig.window_size && k.key[0] == 'v') {
            cconfig.screen_size[0] = cconfig.window_size[0];
            cconfig.screen_size[1] = cconfig.window_size[1];
        }
        if (k.field == cconfig.window_position) {
            snprintf(vemo_debug_string, sizeof vemo_debug_string, "new window position: %d, %d\n",
                     cconfig.window_position[0], cconfig.window_position[1]);
            vemo_debug(vemo_debug_string);
        }
        return;
    }
    // Whole, as the application wrote it: a folder path cut short would
    // name another folder.
    if (vemo_load_config_func)
        vemo_load_config_func(line);
}

enum line_read { LINE_END_OF_FILE, LINE_READ, LINE_TOO_LONG };

// One line into buf (CONFIG_LINE_MAX bytes and a zero): on a disk file it
// ends at LF and loses the CR and LF bytes at its end, on the virtual disk
// it ends at CR, LF or CR LF. A longer line is read to its end and dropped
// whole, never handed on in pieces that would read as lines of their own.
static line_read read_line(char *buf, vemo_stream *f)
{
    size_t n = 0;
    bool too_long = false;
    if (f->on_vdisk) {
        if (!vemo_fgets_sensitive(buf, CONFIG_LINE_MAX + 2, f))
            return LINE_END_OF_FILE;
        n = strlen(buf);
        // A piece shorter than the buffer ends the line (an empty one is the
        // line break that the full one stopped in front of).
        for (size_t piece = n; piece > CONFIG_LINE_MAX; piece = strlen(buf)) {
            too_long = true;
            if (!vemo_fgets_sensitive(buf, CONFIG_LINE_MAX + 2, f))
                break;
        }
    } else {
        int c = fgetc(f->file);
        if (c == EOF)
            return LINE_END_OF_FILE;
        for (; c != EOF && c != '\n'; c = fgetc(f->file)) {
            if (n < CONFIG_LINE_MAX)
                buf[n++] = (char)c;
            else
                too_long = true;
        }
        while (n > 0 && buf[n - 1] == '\r')
            n--;
    }
    buf[too_long ? 0 : n] = 0;
    return too_long ? LINE_TOO_LONG : LINE_READ;
}

void vemo_config_load()
{
    char path[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("config.txt", path);
    vemo_stream *f = vemo_fopen(path, "r");
    if (!f) {
        vemo_prefix_with_program_path("config.txt", path);
        f = vemo_fopen(path, "r");
    }
    if (!f)
        return;
    vemo_debug("Found config.txt\n");
    vemo_debug(">\n");
    char line[CONFIG_LINE_MAX + 2];
    int lines = 0;
    line_read got;
    while ((got = read_line(line, f)) != LINE_END_OF_FILE) {
        if (++lines > CONFIG_MAX_LINES) {
            vemo_debug("config.txt: too many lines; the rest is ignored\n");
            break;
        }
        if (got == LINE_TOO_LONG) {
            vemo_debugf("config.txt: line %d is longer than %d bytes; skipped\n", lines,
                        CONFIG_LINE_MAX);
            continue;
        }
        if (line[0] && line[0] != '/') {
            snprintf(vemo_debug_string, sizeof vemo_debug_string, "%02d %.*s\n", lines,
                     vemo_shown_bytes(line, 4000), line);
            vemo_debug(vemo_debug_string);
        }
        handle_line(line);
    }
    vemo_debug("<\n");
    cconfig.music_volume = clamp(cconfig.music_volume, 0, VEMO_VOLUME_MAX);
    cconfig.sound_volume = clamp(cconfig.sound_volume, 0, VEMO_VOLUME_MAX);
    cconfig.background_sleep_ms = clamp(cconfig.background_sleep_ms, 0, 200);
    cconfig.foreground_sleep_ms = clamp(cconfig.foreground_sleep_ms, 0, 200);
    if (cconfig.mix_buffer_size < 512 || cconfig.mix_buffer_size > 8192)
        cconfig.mix_buffer_size = 1024;
    vemo_fclose(f);
    cconfig.loaded = 1;
}

static void write_settings(vemo_stream *f)
{
    vemo_fprintf_1s(f, "%s", "// - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n");
    vemo_fprintf_1s(f, "// Configuration for %s\n// \n", vemo_state.application_title);
    vemo_fprintf_1s(f, "%s", "// config.txt is read on startup and saved on exit.\n");
    vemo_fprintf_1s(f, "%s", "// To generate the default config.txt, delete this file.\n// \n");
    vemo_fprintf_1s(f, "%s", "// - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n");
    vemo_fprintf_1s(f, "%s", "\n\n// :: Video Settings\n\n");
    vemo_fprintf_4x(f, "window_size %d %d // window width, height\n", cconfig0.window_size[0],
                    cconfig0.window_size[1], 0, 0);
    vemo_fprintf_4x(f, "screen_size %d %d // screen width, height (stretched to window) \n",
                    cconfig0.screen_size[0], cconfig0.screen_size[1], 0, 0);
    vemo_fprintf_1d(f, "show_fps %d // Draw frames per second in the corner\n", cconfig0.show_fps);
    vemo_fprintf_1s(f, "%s", "\n\n// :: Window Settings\n\n");
    vemo_fprintf_1d(f, "windowed %d // 1 to start up in windowed mode\n", cconfig.windowed);
    vemo_fprintf_4x(f,
                    "window_position %d %d // x and y position of window (-1, -1 to let the "
                    "window manager decide)\n",
                    cconfig.window_position[0], cconfig.window_position[1], 0, 0);
    vemo_fprintf_1d(f, "frameless %d // 1 to use a window with no frame\n", cconfig0.frameless);
    vemo_fprintf_1d(f,
                    "fullscreen_method %d // 0 maximized window (linux)  1 borderless "
                    "desktop-sized window  2 fullscreen\n",
                    cconfig.fullscreen_method);
    vemo_fprintf_1s(f, "%s", "\n\n// :: System Settings\n\n");
    vemo_fprintf_1d(f,
                    "foreground_sleep_ms %d // number of milliseconds to sleep each frame. Try "
                    "10 to conserve battery power\n\n",
                    cconfig0.foreground_sleep_ms);
    vemo_fprintf_1d(f,
                    "background_sleep_ms %d // number of milliseconds to sleep each frame when "
                    "running in the background\n\n",
                    cconfig0.background_sleep_ms);
    vemo_fprintf_1d(f, "sessions %d // number of times program has been run\n\n", cconfig.sessions);
    vemo_fprintf_1s(f, "%s",
                    "// (scancode) hold this key down and left-click to simulate right-click\n");
    vemo_fprintf_1d(f, "rmb_key %d // 0 for none  226 for LALT\n\n", cconfig0.rmb_key);
    vemo_fprintf_1s(f, "%s", "// Desktop for saving screenshots etc. Defaults to $HOME/Desktop\n");
    vemo_fprintf_1s(f, "desktop_path %s\n\n", cconfig0.desktop_path);
    vemo_fprintf_1s(f, "%s", "\n\n// :: Audio Settings (use \"volume\" for ZORBEL)\n\n");
    vemo_fprintf_1d(f, "sound_volume %d // 0..256\n", cconfig.sound_volume);
    vemo_fprintf_1d(f, "music_volume %d // 0..256\n", cconfig.music_volume);
    vemo_fprintf_1s(f, "%s", "\n\n// :: usually 1024. Try 2048 if you get choppy sound\n\n");
    vemo_fprintf_1d(f, "mix_buffer_size %d\n", cconfig.mix_buffer_size);
    vemo_fprintf_1s(f, "%s", "\n\n// :: \n\n");
}

int vemo_config_save()
{
    char path[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("config.txt", path);
    // Written beside the old file and renamed over it only when every byte
    // reached the disk, so a failed save leaves the old settings intact.
    // There is no window left at exit: standard error and the log say it.
    vemo_save_file save;
    if (vemo_begin_save(&save, path)) {
        vemo_report_save_failure(path, nullptr);
        return -1;
    }
    // A start that ended before its screen was set up has no mode of its
    // own (only the start value, full screen): the setting stays as read.
    if (vemo_window_mode_chosen())
        cconfig.windowed = vemo_get_windowed();
    write_settings(save.stream);
    if (vemo_save_config_func)
        vemo_save_config_func(save.stream);
    if (vemo_end_save(&save, 1)) {
        vemo_report_save_failure(path, nullptr);
        return -1;
    }
    return 0;
}
