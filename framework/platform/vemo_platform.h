#ifndef VEMO_PLATFORM_H
#define VEMO_PLATFORM_H

#include <cstdint>

#include "vemo_scancodes.h"

// What the framework needs of the media library, as one table of functions.
// The SDL implementation drives the real machine; the fake serves tests with
// an injected clock, an event queue and settable key states. Numbers that
// cross this seam (scancodes, keycodes, modifier bits, mouse and controller
// buttons, window and renderer flags, pixel formats) use SDL2's values, which
// are part of its stable ABI, so the framework can name them without its headers.

// Subsystems for init().
#define VEMO_INIT_TIMER          0x00000001u
#define VEMO_INIT_AUDIO          0x00000010u
#define VEMO_INIT_VIDEO          0x00000020u
#define VEMO_INIT_JOYSTICK       0x00000200u
#define VEMO_INIT_HAPTIC         0x00001000u
#define VEMO_INIT_GAMECONTROLLER 0x00002000u
#define VEMO_INIT_EVENTS         0x00004000u
#define VEMO_INIT_SENSOR         0x00008000u
#define VEMO_INIT_EVERYTHING                                                                       \
    (VEMO_INIT_TIMER | VEMO_INIT_AUDIO | VEMO_INIT_VIDEO | VEMO_INIT_EVENTS | VEMO_INIT_JOYSTICK | \
     VEMO_INIT_HAPTIC | VEMO_INIT_GAMECONTROLLER | VEMO_INIT_SENSOR)

// Window flags.
#define VEMO_WINDOW_FULLSCREEN         0x00000001u
#define VEMO_WINDOW_OPENGL             0x00000002u
#define VEMO_WINDOW_SHOWN              0x00000004u
#define VEMO_WINDOW_HIDDEN             0x00000008u
#define VEMO_WINDOW_BORDERLESS         0x00000010u
#define VEMO_WINDOW_RESIZABLE          0x00000020u
#define VEMO_WINDOW_MINIMIZED          0x00000040u
#define VEMO_WINDOW_MAXIMIZED          0x00000080u
#define VEMO_WINDOW_INPUT_GRABBED      0x00000100u
#define VEMO_WINDOW_INPUT_FOCUS        0x00000200u
#define VEMO_WINDOW_FULLSCREEN_DESKTOP (VEMO_WINDOW_FULLSCREEN | 0x00001000u)
#define VEMO_WINDOWPOS_UNDEFINED       0x1FFF0000
#define VEMO_WINDOWPOS_CENTERED        0x2FFF0000

// Renderer flags.
#define VEMO_RENDERER_SOFTWARE      0x00000001u
#define VEMO_RENDERER_ACCELERATED   0x00000002u
#define VEMO_RENDERER_PRESENTVSYNC  0x00000004u
#define VEMO_RENDERER_TARGETTEXTURE 0x00000008u

#define VEMO_PIXELFORMAT_ARGB8888 0x16362004u

// Modifier bits.
#define VEMO_KMOD_LSHIFT 0x0001
#define VEMO_KMOD_RSHIFT 0x0002
#define VEMO_KMOD_LCTRL  0x0040
#define VEMO_KMOD_RCTRL  0x0080
#define VEMO_KMOD_LALT   0x0100
#define VEMO_KMOD_RALT   0x0200
#define VEMO_KMOD_LGUI   0x0400
#define VEMO_KMOD_RGUI   0x0800
#define VEMO_KMOD_SHIFT  (VEMO_KMOD_LSHIFT | VEMO_KMOD_RSHIFT)
#define VEMO_KMOD_CTRL   (VEMO_KMOD_LCTRL | VEMO_KMOD_RCTRL)
#define VEMO_KMOD_ALT    (VEMO_KMOD_LALT | VEMO_KMOD_RALT)
#define VEMO_KMOD_GUI    (VEMO_KMOD_LGUI | VEMO_KMOD_RGUI)

// Hints and GL attributes the framework sets.
#define VEMO_HINT_RENDER_SCALE_QUALITY "SDL_RENDER_SCALE_QUALITY"

enum vemo_event_type {
    VEMO_EVENT_NONE = 0,
    VEMO_EVENT_QUIT,
    VEMO_EVENT_WINDOW,
    VEMO_EVENT_KEY_DOWN,
    VEMO_EVENT_KEY_UP,
    VEMO_EVENT_TEXT_INPUT,
    VEMO_EVENT_MOUSE_MOTION,
    VEMO_EVENT_MOUSE_BUTTON_DOWN,
    VEMO_EVENT_MOUSE_BUTTON_UP,
    VEMO_EVENT_MOUSE_WHEEL,
    VEMO_EVENT_JOYSTICK_ADDED,
    VEMO_EVENT_JOYSTICK_REMOVED,
    VEMO_EVENT_CONTROLLER_ADDED,
    VEMO_EVENT_CONTROLLER_REMOVED,
    VEMO_EVENT_OTHER
};

enum vemo_window_event {
    VEMO_WINDOWEVENT_NONE = 0,
    VEMO_WINDOWEVENT_SHOWN,
    VEMO_WINDOWEVENT_HIDDEN,
    VEMO_WINDOWEVENT_EXPOSED,
    VEMO_WINDOWEVENT_MOVED,
    VEMO_WINDOWEVENT_RESIZED,
    VEMO_WINDOWEVENT_SIZE_CHANGED,
    VEMO_WINDOWEVENT_MINIMIZED,
    VEMO_WINDOWEVENT_MAXIMIZED,
    VEMO_WINDOWEVENT_RESTORED,
    VEMO_WINDOWEVENT_ENTER,
    VEMO_WINDOWEVENT_LEAVE,
    VEMO_WINDOWEVENT_FOCUS_GAINED,
    VEMO_WINDOWEVENT_FOCUS_LOST,
    VEMO_WINDOWEVENT_CLOSE,
    VEMO_WINDOWEVENT_OTHER
};

// One event, whatever produced it. Only the fields of its type are meaningful.
struct vemo_event {
    int type;           // vemo_event_type
    uint32_t timestamp; // milliseconds
    uint32_t window_id;
    int window_event; // vemo_window_event
    int native_type;  // the platform's own event number, for the log
    int32_t data1, data2;
    int scancode, keycode, mod, repeat;
    int button;    // mouse button 1..5
    int x, y;      // mouse position or wheel movement
    int device;    // device index (added) or instance id (removed)
    char text[32]; // UTF-8 text input
};

struct vemo_platform_rect {
    int x, y, w, h;
};

struct vemo_display_mode {
    uint32_t format;
    int w, h, refresh_rate;
};

struct vemo_renderer_info {
    const char *name;
    uint32_t flags;
    int num_texture_formats;
    uint32_t texture_formats[16];
    int max_texture_width, max_texture_height;
};

// Runs on a worker thread; what it returns is the thread's result.
typedef int (*vemo_thread_func)(void *data);

// Fills an audio device buffer of `bytes` bytes; runs on the audio thread.
typedef void (*vemo_audio_callback)(void *userdata, uint8_t *buffer, int bytes);

// Opaque handles owned by the platform.
struct vemo_window;
struct vemo_renderer;
struct vemo_texture;
struct vemo_controller;
struct vemo_joystick;
struct vemo_platform_thread;
struct vemo_platform_mutex;

struct vemo_platform {
    const char *name;

    // Clock and sleep.
    uint32_t (*get_ticks)();
    void (*delay)(uint32_t ms);

    // Start-up and queries.
    int (*init)(uint32_t subsystems); // 0 on success
    void (*quit)();
    uint32_t (*was_init)(uint32_t subsystems);
    void (*linked_version)(int *major, int *minor, int *patch);
    const char *(*get_error)(); // "" when none
    void (*clear_error)();
    const char *(*current_video_driver)(); // null when video is not started
    int (*num_video_drivers)();
    const char *(*video_driver_name)(int index);
    int (*set_hint)(const char *name, const char *value);
    void (*request_gles2_context)();

    // Events.
    int (*poll_event)(vemo_event *ev); // 1 when an event was taken
    void (*pump_events)();
    // Pumps, then copies up to max of the quit and key-down events waiting
    // into out, leaving them in the queue; how many were copied.
    int (*peek_quit_events)(vemo_event *out, int max);

    // Keyboard and text input.
    const uint8_t *(*get_keyboard_state)(int *numkeys);
    int (*get_mod_state)();
    const char *(*get_scancode_name)(int scancode);
    const char *(*get_key_name)(int keycode);
    int (*get_key_from_scancode)(int scancode);
    void (*start_text_input)();
    void (*stop_text_input)();

    // Mouse.
    uint32_t (*get_mouse_state)(int *x, int *y); // button mask, bit (b - 1)
    int (*show_cursor)(int toggle);

    // Displays.
    int (*num_video_displays)();
    const char *(*display_name)(int display);
    int (*get_display_bounds)(int display, vemo_platform_rect *out);
    int (*get_desktop_display_mode)(int display, vemo_display_mode *out);
    int (*get_current_display_mode)(int display, vemo_display_mode *out);
    int (*num_display_modes)(int display);
    int (*get_display_mode)(int display, int index, vemo_display_mode *out);

    // Window.
    vemo_window *(*create_window)(const char *title, int x, int y, int w, int h, uint32_t flags);
    void (*destroy_window)(vemo_window *w);
    void (*set_window_title)(vemo_window *w, const char *title);
    void (*get_window_size)(vemo_window *w, int *width, int *height);
    void (*set_window_size)(vemo_window *w, int width, int height);
    void (*get_window_position)(vemo_window *w, int *x, int *y);
    uint32_t (*get_window_flags)(vemo_window *w);
    uint32_t (*get_window_id)(vemo_window *w);
    int (*get_window_display_index)(vemo_window *w);
    int (*set_window_fullscreen)(vemo_window *w, uint32_t flags);
    // Icon from 32-bit 0xAARRGGBB pixels, pitch w * 4.
    void (*set_window_icon)(vemo_window *w, const uint32_t *pixels, int width, int height);

    // Renderer and streaming textures (ARGB8888).
    vemo_renderer *(*create_renderer)(vemo_window *w, int driver_index, uint32_t flags);
    void (*destroy_renderer)(vemo_renderer *r);
    int (*get_renderer_info)(vemo_renderer *r, vemo_renderer_info *out);
    int (*num_render_drivers)();
    int (*get_render_driver_info)(int index, vemo_renderer_info *out);
    vemo_texture *(*create_streaming_texture)(vemo_renderer *r, int width, int height);
    void (*destroy_texture)(vemo_texture *t);
    int (*update_texture)(vemo_texture *t, const vemo_platform_rect *area, const void *pixels,
                          int pitch);
    int (*set_render_draw_color)(vemo_renderer *r, int red, int green, int blue, int alpha);
    int (*render_clear)(vemo_renderer *r);
    int (*render_copy)(vemo_renderer *r, vemo_texture *t, const vemo_platform_rect *src,
                       const vemo_platform_rect *dst);
    void (*render_present)(vemo_renderer *r);
    // Reads back what the renderer drew (after a present: what it showed), as
    // 0xAARRGGBB words; area null for all of it.
    int (*render_read_pixels)(vemo_renderer *r, const vemo_platform_rect *area, void *pixels,
                              int pitch);

    // Window surface (the software path): a 32-bit surface the framework
    // writes directly, then shows with update_window_surface.
    int (*get_window_surface)(vemo_window *w, void **pixels, int *pitch, int *width, int *height,
                              uint32_t *format);
    int (*update_window_surface)(vemo_window *w);

    // Clipboard. get_clipboard_text returns a text to give back with free_text.
    char *(*get_clipboard_text)();
    int (*set_clipboard_text)(const char *text);
    int (*has_clipboard_text)();
    void (*free_text)(void *text);

    // Joysticks and game controllers.
    int (*num_joysticks)();
    int (*is_game_controller)(int device);
    vemo_controller *(*controller_open)(int device);
    void (*controller_close)(vemo_controller *c);
    int (*controller_attached)(vemo_controller *c);
    const char *(*controller_name)(vemo_controller *c);
    char *(*controller_mapping)(vemo_controller *c);    // give back with free_text
    int (*controller_add_mapping)(const char *mapping); // 1 added, 0 updated, -1 failed
    int (*controller_get_button)(vemo_controller *c, int button);
    int (*controller_get_axis)(vemo_controller *c, int axis);
    vemo_joystick *(*controller_joystick)(vemo_controller *c);
    vemo_joystick *(*joystick_open)(int device);
    void (*joystick_close)(vemo_joystick *j);
    int (*joystick_instance_id)(vemo_joystick *j);
    int (*joystick_attached)(vemo_joystick *j);
    int (*joystick_num_axes)(vemo_joystick *j);
    int (*joystick_num_buttons)(vemo_joystick *j);
    int (*joystick_num_balls)(vemo_joystick *j);
    int (*joystick_get_button)(vemo_joystick *j, int button);
    int (*joystick_get_axis)(vemo_joystick *j, int axis);
    const char *(*joystick_name)(vemo_joystick *j);
    // The device's GUID as 32 hex digits (out holds at least 33 chars).
    void (*joystick_device_guid)(int device, char *out, int size);

    // Virtual joysticks, so tests can plug, press and unplug a pad. attach
    // returns the new device's index or -1; as_controller makes the device
    // describe itself as a game controller (so it gets a mapping).
    int (*joystick_attach_virtual)(int as_controller, int axes, int buttons, int hats);
    int (*joystick_detach_virtual)(int device);
    int (*joystick_set_virtual_button)(vemo_joystick *j, int button, int value);
    int (*joystick_set_virtual_axis)(vemo_joystick *j, int axis, int value);

    // Audio device: signed 16-bit samples at freq with the given channels and a
    // buffer of `samples` frames; the platform converts to what the hardware
    // takes. init_audio starts the audio subsystem alone (0 on success);
    // open_audio returns 0 and the format it serves, and leaves the device paused.
    int (*init_audio)();
    int (*open_audio)(int freq, int channels, int samples, vemo_audio_callback callback,
                      void *userdata, int *obtained_freq, int *obtained_channels);
    void (*close_audio)();
    void (*pause_audio)(int pause_on);
    // Holds off the callback while the main thread changes what it reads.
    void (*lock_audio)();
    void (*unlock_audio)();
    int (*num_audio_drivers)();
    const char *(*audio_driver_name)(int index);
    const char *(*current_audio_driver)(); // null when audio is not started

    // Threads. create_thread returns null when the thread cannot start. A
    // thread is given back exactly once: wait_thread joins it and returns its
    // result, detach_thread lets it run on and clean up after itself.
    vemo_platform_thread *(*create_thread)(vemo_thread_func fn, const char *name, void *data);
    int (*wait_thread)(vemo_platform_thread *t);
    void (*detach_thread)(vemo_platform_thread *t);
    // Mutexes may be locked again by the thread that holds them.
    vemo_platform_mutex *(*create_mutex)();
    void (*destroy_mutex)(vemo_platform_mutex *m);
    void (*lock_mutex)(vemo_platform_mutex *m);
    void (*unlock_mutex)(vemo_platform_mutex *m);

    // Hands a URL or a path to the desktop's default handler without waiting
    // for it; 0 when the handler was started.
    int (*open_url)(const char *url);
};

// The platform in use; the SDL one unless a test installs another.
const vemo_platform *vemo_platform_get();
void vemo_platform_set(const vemo_platform *platform);

const vemo_platform *vemo_platform_sdl();

#endif
