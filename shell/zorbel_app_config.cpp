#include "zorbel_app_config.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

#include "vemo_config.h"
#include "vemo_log.h"
#include "vemo_path.h"
#include "vemo_rights.h"
#include "vemo_stream.h"
#include "zorbel_app.h"
#include "zorbel_machine.h"
#include "zorbel_run.h"

#define CONFIG_BUTTON_KEYS 13

enum key_kind {
    KEY_NUMBER,
    KEY_FOLDER,
    KEY_BUTTONS,
    KEY_VOLUME,
    KEY_GIF_LEN,
    KEY_GIF_SCALE,
    KEY_CONTENT_FILTER,
};

struct config_key {
    const char *key;
    key_kind kind;
    int32_t *field;
    char *text;
    int size;
};

static void read_folder(const config_key &k, const char *line)
{
    // The value is what follows the key and one separator; a key alone
    // reads as an empty path.
    size_t n = strlen(k.key);
    const char *value = line[n] ? line + n + 1 : "";
    if (zorbel_set_folder(k.text, value, k.size) != 0) {
        snprintf(vemo_debug_string, sizeof vemo_debug_string,
                 "config.txt: %s is too long; kept %.*s\n", k.key, vemo_shown_bytes(k.text, 200),
                 k.text);
        vemo_debug(vemo_debug_string);
    }
}

static void read_key(const config_key &k, const char *line)
{
    if (k.kind == KEY_FOLDER) {
        read_folder(k, line);
        return;
    }
    const char *text = line + strlen(k.key);
    int count = k.kind == KEY_BUTTONS ? CONFIG_BUTTON_KEYS : 1;
    for (int i = 0; i < count; i++) {
        const char *end;
        int32_t v = vemo_parse_int(text, &end);
        // A missing number leaves the setting as it was.
        if (end == text)
            return;
        text = end;
        switch (k.kind) {
        case KEY_VOLUME:
            zorbel_app_set_volume(v);
            break;
        case KEY_GIF_LEN:
            zorbel_app_set_gif_len(v);
            break;
        case KEY_GIF_SCALE:
            zorbel_app_set_gif_scale(v);
            break;
        case KEY_CONTENT_FILTER:
            app.content_filter = v == 2 ? 1 : 0;
            break;
        default:
            k.field[i] = v;
            break;
        }
    }
}

void zorbel_load_config(const char *line)
{
    zorbel_machine *m = pstate;
    const config_key keys[] = {
        {"root_path", KEY_FOLDER, nullptr, m->root_path, sizeof m->root_path},
        {"cdata_path", KEY_FOLDER, nullptr, m->cdata_path, sizeof m->cdata_path},
        {"joystick_index", KEY_NUMBER, &app.joystick_index, nullptr, 0},
        {"button_keys", KEY_BUTTONS, app.button_keys, nullptr, 0},
        {"live_notes", KEY_NUMBER, &app.live_notes, nullptr, 0},
        {"cursor_snap", KEY_NUMBER, &app.cursor_snap, nullptr, 0},
        {"gif_len", KEY_GIF_LEN, nullptr, nullptr, 0},
        {"volume", KEY_VOLUME, nullptr, nullptr, 0},
        {"gui_theme", KEY_NUMBER, &app.gui_theme, nullptr, 0},
        {"screenshot_scale", KEY_NUMBER, &app.screenshot_scale, nullptr, 0},
        {"gif_scale", KEY_GIF_SCALE, nullptr, nullptr, 0},
        {"shift_glyphs", KEY_NUMBER, &app.shift_glyphs, nullptr, 0},
        {"show_backup_messages", KEY_NUMBER, &app.show_backup_messages, nullptr, 0},
        {"host_framerate_control", KEY_NUMBER, &zorbel_run_state.host_framerate_control, nullptr,
         0},
        {"content_filter", KEY_CONTENT_FILTER, nullptr, nullptr, 0},
        {"browse_filter", KEY_NUMBER, &app.content_filter, nullptr, 0},
        {"tab_width", KEY_NUMBER, &app.tab_width, nullptr, 0},
        {"draw_tabs", KEY_NUMBER, &app.draw_tabs, nullptr, 0},
        {"record_activity_log", KEY_NUMBER, &app.record_activity_log, nullptr, 0},
        {"allow_function_keys", KEY_NUMBER, &app.allow_function_keys, nullptr, 0},
        {"check_for_cart_updates", KEY_NUMBER, &app.check_for_cart_updates, nullptr, 0},
        {"enable_gpio", KEY_NUMBER, &app.enable_gpio, nullptr, 0},
    };
    if (!line)
        return;
    // Keys are matched on their own length only, so a longer key that starts
    // with one of these reads as it.
    for (const config_key &k : keys)
        if (strncmp(line, k.key, strlen(k.key)) == 0)
            read_key(k, line);
}

static void put(vemo_stream *f, const char *text)
{
    vemo_fprintf_1s(f, "%s", text);
}

static void put_number(vemo_stream *f, const char *comment, const char *format, int value)
{
    if (comment)
        put(f, comment);
    vemo_fprintf_1d(f, format, value);
}

// The folder config.txt names: the one chosen, though another served
// this run.
static const char *saved_folder(const char *chosen, const char *used)
{
    return chosen[0] ? chosen : used;
}

void zorbel_save_config(vemo_stream *f)
{
    zorbel_machine *m = pstate;
    vemo_fprintf_1s(f, "version %s\n\n", ZORBEL_VERSION_TEXT);
    // Each frame takes the sound volume as the volume once one was chosen.
    // Taken so here from what the run holds (config.txt's last volume line,
    // then the switches), a run that ends before its first frame saves the
    // pair a longer run would.
    int32_t volume =
        app.volume != 0 && cconfig.sound_volume != 0 ? cconfig.sound_volume : app.volume;
    put_number(f, "// audio volume: 0..256 \n", "volume %d\n\n", volume);
    put(f, "\n// Location of zorbel's root folder\n");
    vemo_fprintf_1s(f, "root_path %s\n\n", saved_folder(app.chosen_root_path, m->root_path));
    put(f, "\n// Location of cartridge save data\n");
    vemo_fprintf_1s(f, "cdata_path %s\n\n", saved_folder(app.chosen_cdata_path, m->cdata_path));
    put_number(f, "\n// Specify which player index joystick control begins at (0..7)\n",
               "joystick_index %d\n\n", app.joystick_index);
    put(f, "\n// Custom keyboard scancodes for buttons. player0 0..6, player1 0..5\n");
    put(f, "button_keys ");
    for (int i = 0; i < CONFIG_BUTTON_KEYS; i++)
        vemo_fprintf_1d(f, "%d ", app.button_keys[i]);
    put(f, "\n\n");
    put_number(f, "// Play notes as they are plotted in frequency mode\n", "live_notes %d\n\n",
               app.live_notes);
    put_number(f, "// iff 1: when using keyboard cursor, snap to closest pixel / map cel\n",
               "cursor_snap %d\n\n", app.cursor_snap);
    put_number(f,
               "// 0 default  1 dark blue background in code editor  2 black background in "
               "code editor   3 gray background in code editor   \n",
               "gui_theme %d\n\n", app.gui_theme);
    put_number(f, "// scale of screenshots and gifs // 2 means 256x256\n", "screenshot_scale %d\n",
               app.screenshot_scale);
    put_number(f, nullptr, "gif_scale %d\n\n", app.gif_scale);
    put_number(f, "// maximum gif length in seconds (0..120; 0 means no gif recording)\n",
               "gif_len %d\n\n", app.gif_len);
    put_number(f,
               "// when 1, reset the recording when pressing ctrl-9 (useful for creating a "
               "non-overlapping sequence)\n",
               "gif_reset_mode %d\n\n", app.gif_reset_mode);
    put_number(f,
               "// 0 for off. 1 to allow control of a cart's framerate due to host machine's "
               "cpu capacity (recommended)\n",
               "host_framerate_control %d\n\n", zorbel_run_state.host_framerate_control);
    put(f, "// filter browse cartridges\n");
    put_number(f, "// 0 off   1 on (exclude cartridge tagged as 'mature' by community)\n",
               "browse_filter %d\n\n", app.content_filter);
    put_number(f, "// tab display width (1 ~ 4 spaces)\n", "tab_width %d\n\n", app.tab_width);
    put_number(f, "// 0 off 1 on: draw tab characters as small vertical lines\n",
               "draw_tabs %d\n\n", app.draw_tabs);
    put_number(f,
               "// 0 off 1 on: record the current cartridge and editor view every 3 seconds "
               "(see [appdata]/activity.log.txt)\n",
               "record_activity_log %d\n\n", app.record_activity_log);
    put_number(f, "// 0 off 1 on: allow F6..F9 (alternative: ctrl 6..9)\n",
               "allow_function_keys %d\n\n", app.allow_function_keys);
    put_number(f,
               "// 0 off 1 on: automatically check for a newer version of a BBS cart each time "
               "it is run.\n",
               "check_for_cart_updates %d\n\n", app.check_for_cart_updates);
    put_number(f,
               "// 0 off 1 on: allow access to hardware GPIO at 0x5f80..0x5fff (might need to "
               "sudo zorbel)\n",
               "enable_gpio %d\n\n", app.enable_gpio);
}

// Why a chosen folder is not used, or null when it lists anything besides
// itself and its parent. Read directly rather than through the framework's
// folder search, which cuts folder names at 255 characters: a longer root
// path would be checked in some other folder.
static const char *folder_unused(const char *path, size_t room)
{
    if (!vemo_folder_has_room(path, room))
        return "is refused: the path is too long for the names put in it";
    DIR *dir = vemo_open_folder(path);
    if (!dir)
        return "cannot be opened";
    bool found = false;
    while (!found) {
        const dirent *e = readdir(dir);
        if (!e)
            break;
        found = strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
    }
    closedir(dir);
    return found ? nullptr : "is empty";
}

void init_path(char *path, char *chosen, const char *default_name, const char *what, size_t room)
{
    chosen[0] = 0;
    char fallback[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path(default_name, fallback);
    // The default itself is kept, empty or not: it is where new files go.
    if (path[0] && strcmp(path, fallback) != 0) {
        const char *why = folder_unused(path, room);
        if (!why)
            return;
        // The paths are shown by their start, so the line fits the log.
        char line[VEMO_PATH_SIZE];
        snprintf(line, sizeof line, "the %s folder %.*s%s %s; %.*s%s is used instead", what,
                 vemo_shown_bytes(path, 300), path, strlen(path) > 300 ? "..." : "", why,
                 vemo_shown_bytes(fallback, 300), fallback, strlen(fallback) > 300 ? "..." : "");
        vemo_tell_user("%s", line);
        vemo_debugf("%s\n", line);
        // config.txt keeps naming it: a drive not plugged in for one start,
        // or a new folder with nothing in it yet, is used once it can be.
        snprintf(chosen, VEMO_PATH_SIZE, "%s", path);
    }
    memcpy(path, fallback, sizeof fallback);
}
