#include "vemo_main.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>

#include "platform/vemo_platform.h"
#include "vemo_config.h"
#include "vemo_gui.h"
#include "vemo_input.h"
#include "vemo_joystick.h"
#include "vemo_log.h"
#include "vemo_math.h"
#include "vemo_path.h"
#include "vemo_sound_hooks.h"
#include "vemo_state.h"
#include "vemo_stream.h"
#include "vemo_stdout.h"
#include "vemo_system.h"
#include "vemo_text.h"
#include "vemo_video.h"

// What start-up has done so far, so that the tear-down stops only what was
// started (a fatal error may come at any point of it, and console mode
// starts no media library at all).
enum started_part {
    STARTED_LOG = 1 << 0,
    STARTED_CONFIG = 1 << 1,
    STARTED_SYSTEM = 1 << 2,
    STARTED_GUI = 1 << 3,
    STARTED_KEYS = 1 << 4,
    STARTED_TEXT = 1 << 5,
    STARTED_VIDEO = 1 << 6,
    STARTED_JOYSTICK = 1 << 7,
    STARTED_ALL = 1 << 8
};

static int started;

static int no_init(int, char **)
{
    return 0;
}

// With no application there is nothing to run: the loop ends at once.
static int no_update()
{
    vemo_quit = 1;
    return 0;
}

static int nothing()
{
    return 0;
}

constexpr vemo_app_hooks vemo_app_hook_defaults = {
    no_init,   // init
    no_update, // update
    nothing,   // draw
    nothing,   // exit
};

vemo_app_hooks vemo_app_hook = vemo_app_hook_defaults;
static void (*app_switches)();

void vemo_app_hooks_reset()
{
    vemo_app_hook = vemo_app_hook_defaults;
}

char *vemo_strcpy(char *dst, const char *src)
{
    if (dst != src)
        strcpy(dst, src);
    return dst;
}

// Copies at most size - 1 chars; a copy onto itself does nothing.
static void copy_field(char *dst, const char *src, size_t size)
{
    if (dst == src)
        return;
    snprintf(dst, size, "%s", src ? src : "");
}

void vemo_set_application_title(const char *title)
{
    char copy[VEMO_TITLE_SIZE];
    copy_field(copy, title, sizeof copy);
    copy_field(vemo_state.application_title, copy, VEMO_TITLE_SIZE);
    copy_field(app_title_pending, copy, VEMO_TITLE_SIZE);
}

void vemo_set_window_title(const char *title)
{
    if (!title) {
        vemo_state.window_title_ptr = nullptr;
        return;
    }
    copy_field(vemo_state.window_title, title, VEMO_TITLE_SIZE);
    vemo_state.window_title_ptr = vemo_state.window_title;
    update_sdl_window_title(vemo_state.window_title);
}

void vemo_skip_frame()
{
    skip_frame = 1;
}

void vemo_set_paused(int flag)
{
    vemo_sound_hook.lock_audio();
    vemo_state.paused = flag;
    vemo_sound_hook.unlock_audio();
}

void vemo_set_sound_hold(int hold)
{
    vemo_sound_hook.lock_audio();
    vemo_state.sound_hold = hold;
    vemo_sound_hook.unlock_audio();
}

int vemo_console_program()
{
    vemo_console = 1;
    return 0;
}

void vemo_set_argv0(const char *path)
{
    copy_field(vemo_argv0, path, VEMO_ARGV0_SIZE);
}

int vemo_reset_timer()
{
    vemo_start_time = vemo_get_time();
    return vemo_start_time;
}

int vemo_get_elapsed_time()
{
    int now = vemo_get_time();
    int elapsed = now - vemo_start_time;
    if (elapsed < 0) {
        vemo_start_time = now;
        return 0;
    }
    return elapsed;
}

static void update_music_fading()
{
    vemo_sound_hook.update_music_fading();
}

static void process_gui_once()
{
    if (vemo_processing_gui)
        return;
    vemo_processing_gui = 1;
    vemo_process_gui();
    vemo_processing_gui = 0;
}

int vemo_handle_messages()
{
    int r = vemo_handle_system_messages();
    process_gui_once();
    vemo_get_mouse(&vemo_last_mouse_x, &vemo_last_mouse_y, nullptr);
    update_music_fading();
    return r;
}

// ---------------------------------------------------------------------------
// Switches

// SW_FOLDER: the per-user folder, in which files are made; a path that
// leaves no room for the names put in it is refused whole, as a cut one
// would name another file.
enum switch_kind { SW_INT, SW_TEXT, SW_FOLDER, SW_RECT, SW_FLAG };

struct framework_switch {
    const char *keyword;
    switch_kind kind;
    int32_t *field;
    char *text;
    int32_t lo, hi; // clamp when lo < hi
};

// A number of -draw_rect: a rectangle may begin left of or above the
// window, so each of its numbers may carry a sign before its digits.
static int32_t rect_number(const char *text, const char **end)
{
    const char *digits = *text == '-' || *text == '+' ? text + 1 : text;
    if (*digits < '0' || *digits > '9') {
        *end = text;
        return 0;
    }
    return vemo_parse_int(text, end);
}

int vemo_parse_draw_rect(const char *text, int32_t rect[4])
{
    int32_t r[4] = {0, 0, 4096, 4096};
    int result = VEMO_RECT_READ;
    const char *p = text;
    for (int i = 0; i < 4; i++) {
        const char *end;
        int32_t v = rect_number(p, &end);
        if (end == p)
            return VEMO_RECT_UNREADABLE;
        // No window reaches further (a window system's coordinates are
        // 16-bit), and the pointer's mapping multiplies by these numbers.
        int32_t lo = i < 2 ? -VEMO_RECT_LIMIT : 0;
        if (v < lo || v > VEMO_RECT_LIMIT) {
            v = v < lo ? lo : VEMO_RECT_LIMIT;
            result = VEMO_RECT_BOUNDED;
        }
        r[i] = v;
        if (!*end)
            break;
        if (*end != ',' || i == 3)
            return VEMO_RECT_UNREADABLE;
        p = end + 1;
    }
    memcpy(rect, r, sizeof r);
    return result;
}

static void store(const framework_switch &s, const char *value)
{
    switch (s.kind) {
    case SW_INT: {
        const char *end;
        int32_t v = vemo_parse_switch_int(value, &end);
        if (s.lo < s.hi)
            v = v < s.lo ? s.lo : v > s.hi ? s.hi : v;
        *s.field = v;
        break;
    }
    case SW_TEXT:
        copy_field(s.text, value, VEMO_CONFIG_PATH_SIZE);
        break;
    case SW_FOLDER:
        if (vemo_folder_has_room(value, vemo_appdata_room()))
            copy_field(s.text, value, VEMO_CONFIG_PATH_SIZE);
        break;
    case SW_RECT:
        // A value that cannot be read leaves the picture where it was (the
        // shell's pass says so).
        vemo_parse_draw_rect(value, s.field);
        break;
    default:
        break;
    }
}

void vemo_set_app_switches_func(void (*func)())
{
    app_switches = func;
}

int vemo_app_switches_pending()
{
    return app_switches != nullptr;
}

bool vemo_ends_argument_scan(const char *arg)
{
    return arg[0] == '&' || arg[0] == '|' || arg[0] == '>';
}

int vemo_process_arguments(int argc, char **argv)
{
    vemo_config &c = cconfig;
    // Matched by prefix in this order; the last match wins.
    const framework_switch table[] = {
        {"width", SW_INT, &c.window_size[0], nullptr, 0, 0},
        {"height", SW_INT, &c.window_size[1], nullptr, 0, 0},
        {"show_fps", SW_INT, &c.show_fps, nullptr, 0, 0},
        {"windowed", SW_INT, &c.windowed, nullptr, 0, 0},
        {"window_x", SW_INT, &c.window_position[0], nullptr, 0, 0},
        {"window_y", SW_INT, &c.window_position[1], nullptr, 0, 0},
        {"frameless", SW_INT, &c.frameless, nullptr, 0, 0},
        {"fullscreen_method", SW_INT, &c.fullscreen_method, nullptr, 0, 0},
        {"foreground_sleep_ms", SW_INT, &c.foreground_sleep_ms, nullptr, 0, 0},
        {"sound_volume", SW_INT, &c.sound_volume, nullptr, 0, VEMO_VOLUME_MAX},
        {"music_volume", SW_INT, &c.music_volume, nullptr, 0, 0},
        {"sound", SW_INT, &c.sound_volume, nullptr, 0, VEMO_VOLUME_MAX},
        {"music", SW_INT, &c.music_volume, nullptr, 0, 0},
        {"mix_buffer_size", SW_INT, &c.mix_buffer_size, nullptr, 0, 0},
        {"software_blit", SW_INT, &c.software_blit, nullptr, 0, 0},
        {"software_blitter", SW_INT, &c.software_blit, nullptr, 0, 0},
        {"home", SW_FOLDER, nullptr, c.home, 0, 0},
        {"desktop", SW_TEXT, nullptr, c.desktop_path, 0, 0},
        {"pixel_perfect", SW_INT, &c.pixel_perfect, nullptr, 0, 0},
        {"draw_rect", SW_RECT, c.draw_rect, nullptr, 0, 0},
        {"timeout", SW_INT, &c.timeout, nullptr, 1, 240},
        {"headless", SW_FLAG, &c.headless, nullptr, 0, 0},
        {"framebuffer", SW_FLAG, &c.framebuffer, nullptr, 0, 0},
        {"background_sleep_ms", SW_INT, &c.background_sleep_ms, nullptr, 0, 0},
        {"emulate_textinput", SW_INT, &c.emulate_textinput, nullptr, 0, 0},
        {"deferred_dealloc", SW_INT, &c.deferred_dealloc, nullptr, 0, 0},
        {"ext_display", SW_INT, &c.ext_display, nullptr, 0, 0},
        {"preblit_scale", SW_INT, &c.preblit_scale, nullptr, 0, 8},
        {"display", SW_INT, &c.display, nullptr, 0, 0},
        {"log_system_info", SW_INT, &c.log_system_info, nullptr, 0, 0},
    };
    const int count = (int)(sizeof table / sizeof table[0]);
    const int x_test_after = 22; // index of "framebuffer"

    if (argc < 2 || !argv)
        return 0;
    const framework_switch *pending = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!arg)
            continue;
        if (vemo_ends_argument_scan(arg))
            break;
        if (arg[0] != '-') {
            if (pending)
                store(*pending, arg);
            pending = nullptr;
            continue;
        }
        const char *name = arg + 1;
        // The application's -exec and -export run without a window, so
        // headless mode is decided here, before the media library starts,
        // and on the application's terms: the whole name, and for -export a
        // path to export to (the next word, whatever it starts with, neither
        // empty nor longer than a path the application keeps), without which
        // nothing is exported.
        if (strcmp(name, "exec") == 0) {
            cconfig.headless = 1;
            pending = nullptr;
            continue;
        }
        if (strcmp(name, "export") == 0) {
            pending = nullptr;
            const char *export_name = i + 1 < argc ? argv[i + 1] : nullptr;
            if (export_name && export_name[0] && !vemo_ends_argument_scan(export_name) &&
                strlen(export_name) < VEMO_PATH_SIZE) {
                cconfig.headless = 1;
                i++;
            }
            continue;
        }
        for (int k = 0; k < count; k++) {
            const framework_switch &s = table[k];
            if (strncmp(name, s.keyword, strlen(s.keyword)) == 0) {
                pending = &s;
                if (s.kind == SW_FLAG) {
                    *s.field = 1;
                    pending = nullptr;
                }
            }
            if (k == x_test_after && name[0] == 'x') {
                cconfig.headless = 1;
                pending = nullptr;
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Start-up and tear-down

static void teardown();

int vemo_init()
{
    // A write past the file-size limit then fails like any other write (and
    // its save says so) instead of killing the program half way through it.
    signal(SIGXFSZ, SIG_IGN);
    // Likewise a write to a pipe whose reader has gone (standard output
    // into `head`): the write fails, the run goes on to its shut-down saves.
    signal(SIGPIPE, SIG_IGN);
    if (vemo_inited)
        return 0;
    vemo_items_created = 0;
    memset(&vemo_state, 0, sizeof vemo_state);
    copy_field(vemo_state.application_title, app_title_pending, VEMO_TITLE_SIZE);
    copy_field(vemo_state.window_title, app_title_pending, VEMO_TITLE_SIZE);
    vemo_state.window_title_ptr = vemo_state.window_title;
    update_sdl_window_title(vemo_state.window_title);

    vemo_config_default();
    if (vemo_argc > 0 && vemo_argv)
        vemo_process_arguments(vemo_argc, vemo_argv);

    char path[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("log.txt", path);
    vemo_state.log_file = vemo_open_file(path, "w");
    vemo_debug_indentation = 0;
    started = STARTED_LOG;
    vemo_fatal_teardown = teardown;

    vemo_debug(">vemo_init\n");
    snprintf(vemo_debug_string, sizeof vemo_debug_string, "platform: %s\n", "Linux");
    vemo_debug(vemo_debug_string);
    // config.txt is read over the first pass's switches, so the settings it
    // keeps (cconfig0) take a switch for a key the file does not hold yet,
    // as on a first run; the second pass then makes every switch win for
    // this run.
    vemo_config_load();
    started |= STARTED_CONFIG;
    cconfig0 = cconfig;
    if (vemo_argc > 0 && vemo_argv)
        vemo_process_arguments(vemo_argc, vemo_argv);
    // Said once here, where the folders are chosen, so that no later path
    // is cut.
    const char *refused[] = {vemo_appdata_folder_refused(), vemo_desktop_folder_refused()};
    for (const char *why : refused) {
        if (why) {
            vemo_tell_user("%s", why);
            vemo_debugf("%s\n", why);
        }
    }
    if (void (*func)() = app_switches) {
        app_switches = nullptr;
        func();
    }

    if (cconfig.pixel_perfect == 0) {
        vemo_debug("forcing driver to rpi for pixel_perfect:0\n");
        setenv("SDL_VIDEODRIVER", "rpi", 0);
    }

    if (!vemo_console) {
        vemo_debug("vemo_system_init\n");
        vemo_system_init();
        started |= STARTED_SYSTEM;
        vemo_debug("vemo_reset_timer\n");
        vemo_start_time = vemo_get_time();
        vemo_debug("vemo_gui_init\n");
        vemo_gui_init();
        started |= STARTED_GUI;
        vemo_debug("vemo_keys_init\n");
        vemo_keys_init();
        started |= STARTED_KEYS;
        vemo_debug("vemo_text_init\n");
        vemo_text_init();
        started |= STARTED_TEXT;
        vemo_debug("vemo_video_init\n");
        vemo_video_init();
        started |= STARTED_VIDEO;
        vemo_debug("vemo_mouse_init\n");
        vemo_mouse_init();
        vemo_debug("vemo_joystick_init\n");
        vemo_joystick_init();
        started |= STARTED_JOYSTICK;
    }
    vemo_srand(0);
    if (cconfig.sessions < INT_MAX)
        cconfig.sessions++;
    vemo_debug("<ok\n");
    started |= STARTED_ALL;
    vemo_inited = 1;
    return 0;
}

// Stops what start-up reached, in the fixed order; the steps for parts that
// were never started are left out. Runs at most once per start.
static void teardown()
{
    int reached = started;
    started = 0;
    vemo_inited = 0;
    vemo_fatal_teardown = nullptr;
    if (reached == 0)
        return;
    vemo_debug(">vemo_exit\n");
    vemo_debug("cmusic_stop\n");
    vemo_sound_hook.stop_music_now();
    vemo_debug("vemo_main_exit\n");
    if (reached & STARTED_ALL)
        vemo_app_hook.exit();
    vemo_debug("vemo_config_save\n");
    // Settings are saved only once they were read, so a start that failed
    // early cannot replace the user's file with defaults.
    if (reached & STARTED_CONFIG)
        vemo_config_save();
    vemo_debug("vemo_sound_exit\n");
    vemo_sound_hook.sound_exit();
    vemo_debug("vemo_video_exit\n");
    if (reached & STARTED_VIDEO)
        vemo_video_exit();
    vemo_debug("vemo_joystick_exit\n");
    if (reached & STARTED_JOYSTICK)
        vemo_joystick_exit();
    vemo_debug("vemo_system_exit\n");
    if (!vemo_console) {
        if (reached & STARTED_TEXT)
            vemo_text_exit();
        if (reached & STARTED_KEYS)
            vemo_keys_exit();
        if (reached & STARTED_GUI)
            vemo_gui_exit();
        if (reached & STARTED_SYSTEM)
            vemo_system_exit();
    }
    snprintf(vemo_debug_string, sizeof vemo_debug_string, "vemo_items_created: %d\n",
             vemo_items_created);
    vemo_debug(vemo_debug_string);
    vemo_debug("<ok\n");
    if (vemo_state.log_file)
        fclose(vemo_state.log_file);
    vemo_state.log_file = nullptr;
}

int vemo_exit()
{
    if (vemo_inited)
        teardown();
    return 0;
}

int vemo_restart()
{
    if (vemo_inited)
        teardown();
    vemo_app_hook.init(vemo_argc, vemo_argv);
    return 0;
}

// A descriptor of 0-2 left closed by whoever started the program would be
// the next file opened (the log as standard output would take every line
// the program prints): each is held by /dev/null instead.
static void open_standard_streams()
{
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF &&
            open("/dev/null", fd ? O_WRONLY : O_RDONLY) < 0)
            break;
}

int vemo_main(int argc, char **argv)
{
    open_standard_streams();
    vemo_guard_standard_streams();
    copy_field(vemo_argv0, argc > 0 && argv ? argv[0] : "", VEMO_ARGV0_SIZE);
    vemo_argc = argc;
    vemo_argv = argv;
    vemo_app_hook.init(argc, argv);
    vemo_quit = 0;
    while (!vemo_quit) {
        vemo_register_frame_start_for_fps();
        vemo_handle_system_messages();
        process_gui_once();
        vemo_get_mouse(&vemo_last_mouse_x, &vemo_last_mouse_y, nullptr);
        update_music_fading();
        skip_frame = 0;
        vemo_app_hook.update();
        if (!skip_frame) {
            vemo_app_hook.draw();
            vemo_blit_back_page();
            vemo_register_frame_end_for_fps();
        }
    }
    if (vemo_inited)
        teardown();
    fflush(stdout);
    return 0;
}
