#ifndef VEMO_CONFIG_H
#define VEMO_CONFIG_H

#include <cstdint>

struct vemo_stream;

#define VEMO_CONFIG_PATH_SIZE 1024
// The loudest volume: the mixer scales by volume / 256, which stays within
// its sample arithmetic only up to this.
#define VEMO_VOLUME_MAX 256

struct vemo_config {
    int32_t loaded;
    int32_t screen_size[2];
    int32_t window_size[2];
    int32_t windowed;
    int32_t sound_volume;
    int32_t music_volume;
    int32_t foreground_sleep_ms;
    int32_t background_sleep_ms;
    int32_t emulate_textinput;
    int32_t frameless;
    int32_t window_position[2];
    int32_t display;
    int32_t fullscreen_size[2];
    int32_t mix_buffer_size;
    int32_t windib;
    int32_t opengl_blit;
    int32_t show_fps;
    int32_t pod_compress;
    int32_t large_window;
    int32_t console_sound;
    int32_t rmb_key;
    int32_t fullscreen_method;
    int32_t software_blit;
    int32_t preblit_scale;
    int32_t opengl_window;
    int32_t pixel_perfect;
    int32_t keep_aspect;
    int32_t draw_rect[4];
    int32_t sessions;
    int32_t timeout;
    int32_t headless;
    int32_t framebuffer;
    char home[VEMO_CONFIG_PATH_SIZE];
    char desktop_path[VEMO_CONFIG_PATH_SIZE];
    int32_t deferred_dealloc;
    int32_t ext_display;
    int32_t cabinet;
    int32_t log_system_info;
};

// Live settings, and the settings as read from config.txt before the
// switches were applied a second time.
extern vemo_config cconfig;
extern vemo_config cconfig0;

typedef void (*vemo_load_config_fn)(const char *line);
typedef void (*vemo_save_config_fn)(vemo_stream *f);

// Lines config.txt holds that the framework does not know go to the load
// hook; the save hook appends the application's own lines.
extern vemo_load_config_fn vemo_load_config_func;
extern vemo_save_config_fn vemo_save_config_func;

#define VEMO_CABINET_MARKER "/boot/config.txt.cabinet-preinstall"

void vemo_config_default();
void vemo_config_load();
int vemo_config_save();
// The file whose presence selects the cabinet defaults (tests point it elsewhere).
extern const char *vemo_cabinet_marker;
void vemo_set_load_config_func(vemo_load_config_fn func);
void vemo_set_save_config_func(vemo_save_config_fn func);
// The decimal integer at the start of text (blanks skipped, a sign taken),
// as config.txt's numbers are read, clamped to 32 bits; *end is set past it,
// or to text when there is none.
int32_t vemo_parse_int(const char *text, const char **end);
// A switch's value: the decimal digits text starts with, with no blank or
// sign before them (a word that starts with '-' is a switch, so no value is
// negative), at most INT32_MAX; *end is set past them, or to text when text
// does not start with a digit, which reads as 0.
int32_t vemo_parse_switch_int(const char *text, const char **end);

// A copy without leading bytes 1..32 and trailing bytes 0..32, valid until
// the next call.
char *vemo_trim(const char *text);

#endif
