#ifndef VEMO_PLATFORM_FAKE_H
#define VEMO_PLATFORM_FAKE_H

#include "vemo_platform.h"

// A platform without a machine behind it, for tests: the clock only moves
// when told to (or by delay), events come from a queue the test fills, and
// keys, modifiers, mouse and controllers read what the test set.

#define VEMO_FAKE_EVENTS     256
#define VEMO_FAKE_DEVICES    8
#define VEMO_FAKE_TEXT       4096
#define VEMO_FAKE_MAX_PIXELS (1024 * 1024)

struct vemo_fake_device {
    int present;
    int is_controller;
    int attached;
    int instance_id;
    int open; // opened as controller or joystick
    char name[64];
    int buttons[32];
    int axes[8];
    int num_axes, num_buttons, num_balls;
};

// A display after the first, as a test describes it.
#define VEMO_FAKE_DISPLAY_MODES 4
struct vemo_fake_display {
    char name[32];
    vemo_platform_rect bounds;
    vemo_display_mode modes[VEMO_FAKE_DISPLAY_MODES]; // the first is its desktop mode
    int num_modes;
};

struct vemo_fake_state {
    // Clock: delay adds to ticks and to delay_total.
    uint32_t ticks;
    uint32_t delay_total;
    int delay_calls;

    // Start-up.
    int init_result;          // what init returns (0 or -1)
    uint32_t init_subsystems; // last set asked for
    int init_calls, quit_calls;
    int started;
    int linked_major, linked_minor, linked_patch;
    char error[256];
    const char *video_driver; // "dummy" unless a test sets another name
    int gles2_requested;
    char hint_name[64], hint_value[64];

    // Events.
    vemo_event events[VEMO_FAKE_EVENTS];
    int event_head, event_count;

    // Keyboard, text and mouse.
    uint8_t keys[VEMO_NUM_SCANCODES];
    int mod_state;
    int text_input;
    int mouse_x, mouse_y;
    uint32_t mouse_buttons;
    int cursor_shown;

    // Displays and window. Display 0 is "fake display" with display_bounds
    // and the one mode desktop_mode; displays 1.. are more_displays.
    int displays;
    vemo_platform_rect display_bounds;
    vemo_display_mode desktop_mode;
    vemo_fake_display more_displays[3];
    int windows_created, windows_destroyed;
    int window_open;
    int window_x, window_y, window_w, window_h;
    uint32_t window_flags;
    char window_title[256];
    int icon_width, icon_height;
    int fail_window, fail_renderer;

    // Renderer and presentation.
    int renderers_created, renderers_destroyed;
    int textures_created, textures_destroyed;
    int texture_w, texture_h;
    int presents, clears, copies;
    vemo_platform_rect last_copy_dst;
    int last_copy_has_dst;
    int draw_color[4];
    // The last picture uploaded to a texture or shown on the window surface,
    // as 0xAARRGGBB words, row after row.
    uint32_t pixels[VEMO_FAKE_MAX_PIXELS];
    int pixels_w, pixels_h;
    int surface_updates;

    // Clipboard.
    char clipboard[VEMO_FAKE_TEXT];

    // Controllers.
    vemo_fake_device devices[VEMO_FAKE_DEVICES];
    int mappings_added;
    char last_mapping[512];

    // Audio: nothing plays by itself; vemo_fake_run_audio calls the callback.
    int audio_fail_init; // init_audio refuses when set
    int audio_fail_open; // open_audio refuses when set
    int audio_inited, audio_open, audio_paused;
    int audio_freq, audio_channels, audio_samples;
    vemo_audio_callback audio_callback;
    void *audio_userdata;
    int audio_lock_depth; // locks held now

    // Threads are real (the code under test shares memory with them); the
    // fake counts them and can refuse to start one.
    int thread_fail; // create_thread refuses when set
    int threads_started, threads_waited, threads_detached;
    char thread_name[64]; // of the last thread started
    int mutexes_live;

    // The desktop handler: nothing is started; the fake keeps what it got.
    int open_url_calls;
    int open_url_result; // what open_url returns
    char opened_url[VEMO_FAKE_TEXT];
};

const vemo_platform *vemo_platform_fake();
// The fake's state; vemo_fake_reset puts it back to a started-nothing,
// no-window, no-key, clock-at-zero machine.
vemo_fake_state *vemo_fake();
void vemo_fake_reset();

void vemo_fake_push_event(const vemo_event &ev);
void vemo_fake_push_key(int type, int scancode, int keycode, int mod);
void vemo_fake_push_window_event(int window_event);
void vemo_fake_push_quit();
// Runs the open device's callback once over a buffer of `bytes` bytes, as the
// audio thread would; 0 when no device is open or the lock is held (the
// audio thread would wait for it).
int vemo_fake_run_audio(uint8_t *buffer, int bytes);

#endif
