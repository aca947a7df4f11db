/*
 * Supplies a fake platform table whose every entry reads or writes one shared, lazily allocated
 * state record instead of touching real hardware, so tests can script input and inspect what the
 * program asked for. Tests push events, set keys, devices and failure flags on the record returned
 * by vemo_fake, then drive code that calls through vemo_platform_fake. Window, renderer, texture,
 * controller and joystick handles are addresses inside that record, so the calls that take them
 * mostly ignore them and use the single shared state. Threads and mutexes are real, backed by the
 * standard library, while their counts are still recorded in the record. Calling vemo_fake_reset
 * between tests returns everything to the defaults.
 */
#include "vemo_platform_fake.h"

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

// Single process-wide record behind every fake call; null until the first vemo_fake call.
static vemo_fake_state *fake_state;

// Allocates the record on first use and applies the defaults via vemo_fake_reset; later calls just
// return the same pointer.
vemo_fake_state *vemo_fake()
{
    if (!fake_state) {
        // Large enough (the picture) to keep off the stack and out of .bss
        // for programs that never use the fake.
        fake_state = (vemo_fake_state *)calloc(1, sizeof(vemo_fake_state));
        vemo_fake_reset();
    }
    return fake_state;
}

// Zeroes the whole record (queued events, devices, counters, failure flags, stored callbacks),
// then restores the defaults: version 2.26.5, one 1280x720 display at 60 Hz in ARGB8888, a shown
// cursor and device instance ids.
void vemo_fake_reset()
{
    vemo_fake_state *f = fake_state ? fake_state : vemo_fake();
    memset(f, 0, sizeof *f);
    f->linked_major = 2;
    f->linked_minor = 26;
    f->linked_patch = 5;
    f->video_driver = "dummy";
    f->displays = 1;
    f->display_bounds = {0, 0, 1280, 720};
    f->desktop_mode = {VEMO_PIXELFORMAT_ARGB8888, 1280, 720, 60};
    f->cursor_shown = 1;
    // Instance ids are 100 plus the slot index, so slot 3 has id 103; attaching a virtual device
    // later keeps this id.
    for (int i = 0; i < VEMO_FAKE_DEVICES; i++)
        f->devices[i].instance_id = 100 + i;
}

// Valid indices are 0 up to displays minus one.
static int fake_display(int d)
{
    return d >= 0 && d < vemo_fake()->displays;
}

// Display 0 uses the base bounds and desktop mode; display d from 1 on uses more_displays[d-1].
// With displays set to 3, d 2 maps to more_displays[1] and d 3 is rejected before the array bound
// is checked.
static vemo_fake_display *more_display(int d)
{
    int i = d - 1;
    if (!fake_display(d) || i < 0 ||
        i >= (int)(sizeof vemo_fake()->more_displays / sizeof vemo_fake()->more_displays[0]))
        return nullptr;
    return &vemo_fake()->more_displays[i];
}

static int fake_display_mode(int d, int i, vemo_display_mode *out)
{
    const vemo_fake_display *more = more_display(d);
    // Display 0 always reports exactly one mode, the desktop mode; extra displays report their own
    // num_modes.
    if (!fake_display(d) || i < 0 || i >= (more ? more->num_modes : 1))
        return -1;
    *out = more ? more->modes[i] : vemo_fake()->desktop_mode;
    return 0;
}

void vemo_fake_push_event(const vemo_event &ev)
{
    vemo_fake_state *f = vemo_fake();
    // When the queue is full, the event is silently dropped.
    if (f->event_count >= VEMO_FAKE_EVENTS)
        return;
    // Ring buffer: the tail is head plus count wrapped by the capacity, so with head 3 and count 2
    // the event lands in slot 5 modulo the capacity.
    f->events[(f->event_head + f->event_count) % VEMO_FAKE_EVENTS] = ev;
    f->event_count++;
}

void vemo_fake_push_key(int type, int scancode, int keycode, int mod)
{
    vemo_event ev{};
    ev.type = type;
    ev.scancode = scancode;
    ev.keycode = keycode;
    ev.mod = mod;
    // Window id 1 matches what get_window_id reports for the single fake window.
    ev.window_id = 1;
    vemo_fake_push_event(ev);
}

void vemo_fake_push_window_event(int window_event)
{
    vemo_event ev{};
    ev.type = VEMO_EVENT_WINDOW;
    ev.window_event = window_event;
    ev.window_id = 1;
    vemo_fake_push_event(ev);
}

void vemo_fake_push_quit()
{
    vemo_event ev{};
    ev.type = VEMO_EVENT_QUIT;
    vemo_fake_push_event(ev);
}

int vemo_fake_run_audio(uint8_t *buffer, int bytes)
{
    vemo_fake_state *f = vemo_fake();
    // The paused flag is not consulted here; the callback runs only while audio is open with a
    // callback stored and the lock depth is zero. The return value tells the test whether it ran.
    if (!f->audio_open || !f->audio_callback || f->audio_lock_depth > 0)
        return 0;
    f->audio_callback(f->audio_userdata, buffer, bytes);
    return 1;
}

static vemo_fake_device *device(int d)
{
    // Absent slots act like out-of-range indices, so every device call on them fails the same way.
    if (d < 0 || d >= VEMO_FAKE_DEVICES || !vemo_fake()->devices[d].present)
        return nullptr;
    return &vemo_fake()->devices[d];
}

// Handles are the device's address; null stays null.
#define DEV(h) ((vemo_fake_device *)(h))

static void copy_text(char *dst, size_t cap, const char *src)
{
    // A null source becomes an empty string; the text is cut to cap minus one bytes and always
    // terminated, so cap must be at least 1.
    strncpy(dst, src ? src : "", cap - 1);
    dst[cap - 1] = 0;
}

static void keep_pixels(const void *pixels, int pitch, int w, int h)
{
    vemo_fake_state *f = vemo_fake();
    // The product is taken in long so large sizes are compared against the limit rather than
    // wrapping in int.
    if (!pixels || w <= 0 || h <= 0 || (long)w * h > VEMO_FAKE_MAX_PIXELS)
        return;
    for (int y = 0; y < h; y++)
        memcpy(&f->pixels[(size_t)y * w], (const char *)pixels + (size_t)y * pitch, (size_t)w * 4);
    f->pixels_w = w;
    f->pixels_h = h;
}

static vemo_platform make_platform()
{
    vemo_platform p{};
    p.name = "fake";

    // Time is a counter that only delay moves, so tests get repeatable ticks.
    p.get_ticks = []() -> uint32_t { return vemo_fake()->ticks; };
    // Advances the fake clock instead of sleeping and records the total and the number of calls.
    p.delay = [](uint32_t ms) {
        vemo_fake()->ticks += ms;
        vemo_fake()->delay_total += ms;
        vemo_fake()->delay_calls++;
    };

    p.init = [](uint32_t subsystems) {
        vemo_fake_state *f = vemo_fake();
        f->init_calls++;
        f->init_subsystems = subsystems;
        // A nonzero preset init_result makes start-up fail with an error text and leaves started
        // untouched.
        if (f->init_result == 0)
            f->started = 1;
        else
            copy_text(f->error, sizeof f->error, "fake start-up refused");
        return f->init_result;
    };
    p.quit = []() {
        vemo_fake()->quit_calls++;
        vemo_fake()->started = 0;
    };
    // Reports only the requested bits that were passed to the last init, and nothing after quit.
    p.was_init = [](uint32_t subsystems) -> uint32_t {
        return vemo_fake()->started ? (vemo_fake()->init_subsystems & subsystems) : 0;
    };
    p.linked_version = [](int *major, int *minor, int *patch) {
        *major = vemo_fake()->linked_major;
        *minor = vemo_fake()->linked_minor;
        *patch = vemo_fake()->linked_patch;
    };
    p.get_error = []() -> const char * { return vemo_fake()->error; };
    p.clear_error = []() { vemo_fake()->error[0] = 0; };
    p.current_video_driver = []() -> const char * {
        vemo_fake_state *f = vemo_fake();
        // A driver name is reported only while started with the video bit set.
        return f->started && (f->init_subsystems & VEMO_INIT_VIDEO) ? f->video_driver : nullptr;
    };
    p.num_video_drivers = []() { return 1; };
    p.video_driver_name = [](int i) -> const char * {
        return i == 0 ? vemo_fake()->video_driver : nullptr;
    };
    p.set_hint = [](const char *name, const char *value) {
        copy_text(vemo_fake()->hint_name, sizeof vemo_fake()->hint_name, name);
        copy_text(vemo_fake()->hint_value, sizeof vemo_fake()->hint_value, value);
        return 1;
    };
    p.request_gles2_context = []() { vemo_fake()->gles2_requested = 1; };

    p.poll_event = [](vemo_event *ev) {
        vemo_fake_state *f = vemo_fake();
        if (f->event_count == 0)
            return 0;
        *ev = f->events[f->event_head];
        // Takes from the head and advances it with wraparound, so events come out in push order.
        f->event_head = (f->event_head + 1) % VEMO_FAKE_EVENTS;
        f->event_count--;
        return 1;
    };
    p.pump_events = []() {};
    // Looks without removing: queued events stay in place, and only quit and key-down events are
    // copied, at most max of them, oldest first.
    p.peek_quit_events = [](vemo_event *out, int max) {
        vemo_fake_state *f = vemo_fake();
        int n = 0;
        for (int i = 0; i < f->event_count && n < max; i++) {
            const vemo_event &ev = f->events[(f->event_head + i) % VEMO_FAKE_EVENTS];
            if (ev.type == VEMO_EVENT_QUIT || ev.type == VEMO_EVENT_KEY_DOWN)
                out[n++] = ev;
        }
        return n;
    };

    p.get_keyboard_state = [](int *numkeys) -> const uint8_t * {
        if (numkeys)
            *numkeys = VEMO_NUM_SCANCODES;
        // Tests write key states straight into this array; the caller reads the same storage.
        return vemo_fake()->keys;
    };
    p.get_mod_state = []() { return vemo_fake()->mod_state; };
    p.get_scancode_name = [](int) -> const char * { return ""; };
    p.get_key_name = [](int) -> const char * { return ""; };
    p.get_key_from_scancode = [](int) { return 0; };
    p.start_text_input = []() { vemo_fake()->text_input = 1; };
    p.stop_text_input = []() { vemo_fake()->text_input = 0; };

    p.get_mouse_state = [](int *x, int *y) -> uint32_t {
        if (x)
            *x = vemo_fake()->mouse_x;
        if (y)
            *y = vemo_fake()->mouse_y;
        return vemo_fake()->mouse_buttons;
    };
    // A negative toggle only queries; 0 or above also sets the stored value.
    p.show_cursor = [](int toggle) {
        if (toggle >= 0)
            vemo_fake()->cursor_shown = toggle;
        return vemo_fake()->cursor_shown;
    };

    p.num_video_displays = []() { return vemo_fake()->displays; };
    p.display_name = [](int d) -> const char * {
        const vemo_fake_display *more = more_display(d);
        // Extra displays use their own name, display 0 gets a fixed name, and invalid indices give
        // null.
        return more ? more->name : fake_display(d) ? "fake display" : nullptr;
    };
    p.get_display_bounds = [](int d, vemo_platform_rect *out) {
        if (!fake_display(d))
            return -1;
        const vemo_fake_display *more = more_display(d);
        *out = more ? more->bounds : vemo_fake()->display_bounds;
        return 0;
    };
    p.get_desktop_display_mode = [](int d, vemo_display_mode *out) {
        return fake_display_mode(d, 0, out);
    };
    // The current mode is always reported the same as the desktop mode.
    p.get_current_display_mode = p.get_desktop_display_mode;
    p.num_display_modes = [](int d) {
        const vemo_fake_display *more = more_display(d);
        // -1 signals an invalid display index.
        return more ? more->num_modes : fake_display(d) ? 1 : -1;
    };
    p.get_display_mode = fake_display_mode;

    p.create_window = [](const char *title, int x, int y, int w, int h,
                         uint32_t flags) -> vemo_window * {
        vemo_fake_state *f = vemo_fake();
        if (f->fail_window) {
            copy_text(f->error, sizeof f->error, "fake window refused");
            return nullptr;
        }
        f->windows_created++;
        f->window_open = 1;
        copy_text(f->window_title, sizeof f->window_title, title);
        f->window_x = x;
        f->window_y = y;
        f->window_w = w;
        f->window_h = h;
        f->window_flags = flags;
        // The state record doubles as the window handle; only one window's fields exist, so a
        // second create overwrites them.
        return (vemo_window *)f;
    };
    p.destroy_window = [](vemo_window *w) {
        if (!w)
            return;
        vemo_fake()->windows_destroyed++;
        vemo_fake()->window_open = 0;
    };
    p.set_window_title = [](vemo_window *, const char *title) {
        copy_text(vemo_fake()->window_title, sizeof vemo_fake()->window_title, title);
    };
    p.get_window_size = [](vemo_window *, int *w, int *h) {
        if (w)
            *w = vemo_fake()->window_w;
        if (h)
            *h = vemo_fake()->window_h;
    };
    p.set_window_size = [](vemo_window *, int w, int h) {
        vemo_fake()->window_w = w;
        vemo_fake()->window_h = h;
    };
    p.get_window_position = [](vemo_window *, int *x, int *y) {
        if (x)
            *x = vemo_fake()->window_x;
        if (y)
            *y = vemo_fake()->window_y;
    };
    p.get_window_flags = [](vemo_window *) -> uint32_t { return vemo_fake()->window_flags; };
    p.get_window_id = [](vemo_window *) -> uint32_t { return 1; };
    p.get_window_display_index = [](vemo_window *) { return 0; };
    p.set_window_fullscreen = [](vemo_window *, uint32_t flags) {
        vemo_fake_state *f = vemo_fake();
        // Clears the fullscreen-desktop bits and then ORs in the requested flags, so passing 0
        // returns the window to windowed flags.
        f->window_flags = (f->window_flags & ~VEMO_WINDOW_FULLSCREEN_DESKTOP) | flags;
        return 0;
    };
    p.set_window_icon = [](vemo_window *, const uint32_t *, int w, int h) {
        vemo_fake()->icon_width = w;
        vemo_fake()->icon_height = h;
    };

    p.create_renderer = [](vemo_window *, int, uint32_t) -> vemo_renderer * {
        vemo_fake_state *f = vemo_fake();
        if (f->fail_renderer)
            return nullptr;
        f->renderers_created++;
        // The counter's address is just a non-null token; renderer calls ignore the handle they
        // are given.
        return (vemo_renderer *)&f->renderers_created;
    };
    p.destroy_renderer = [](vemo_renderer *r) {
        if (r)
            vemo_fake()->renderers_destroyed++;
    };
    p.get_renderer_info = [](vemo_renderer *, vemo_renderer_info *out) {
        memset(out, 0, sizeof *out);
        out->name = "fake";
        out->flags = VEMO_RENDERER_ACCELERATED | VEMO_RENDERER_PRESENTVSYNC;
        out->num_texture_formats = 1;
        out->texture_formats[0] = VEMO_PIXELFORMAT_ARGB8888;
        out->max_texture_width = out->max_texture_height = 4096;
        return 0;
    };
    p.num_render_drivers = []() { return 1; };
    p.get_render_driver_info = [](int i, vemo_renderer_info *out) {
        if (i != 0)
            return -1;
        // Goes back through the public table so driver info and renderer info always agree.
        return vemo_platform_fake()->get_renderer_info(nullptr, out);
    };
    p.create_streaming_texture = [](vemo_renderer *, int w, int h) -> vemo_texture * {
        vemo_fake_state *f = vemo_fake();
        f->textures_created++;
        f->texture_w = w;
        f->texture_h = h;
        // Like the renderer, the handle is a counter address, and only the last created texture
        // size is kept.
        return (vemo_texture *)&f->textures_created;
    };
    p.destroy_texture = [](vemo_texture *t) {
        if (t)
            vemo_fake()->textures_destroyed++;
    };
    p.update_texture = [](vemo_texture *, const vemo_platform_rect *area, const void *pixels,
                          int pitch) {
        vemo_fake_state *f = vemo_fake();
        // With no area, the whole last-created texture size is assumed, and the pixels are kept
        // for render_read_pixels.
        int w = area ? area->w : f->texture_w;
        int h = area ? area->h : f->texture_h;
        keep_pixels(pixels, pitch, w, h);
        return 0;
    };
    p.set_render_draw_color = [](vemo_renderer *, int r, int g, int b, int a) {
        int *c = vemo_fake()->draw_color;
        c[0] = r;
        c[1] = g;
        c[2] = b;
        c[3] = a;
        return 0;
    };
    p.render_clear = [](vemo_renderer *) {
        vemo_fake()->clears++;
        return 0;
    };
    p.render_copy = [](vemo_renderer *, vemo_texture *, const vemo_platform_rect *,
                       const vemo_platform_rect *dst) {
        vemo_fake_state *f = vemo_fake();
        f->copies++;
        // Tests can check whether the last copy was stretched to a target rectangle and where.
        f->last_copy_has_dst = dst != nullptr;
        if (dst)
            f->last_copy_dst = *dst;
        return 0;
    };
    p.render_present = [](vemo_renderer *) { vemo_fake()->presents++; };
    p.render_read_pixels = [](vemo_renderer *, const vemo_platform_rect *area, void *pixels,
                              int pitch) {
        vemo_fake_state *f = vemo_fake();
        vemo_platform_rect all = {0, 0, f->pixels_w, f->pixels_h};
        const vemo_platform_rect *a = area ? area : &all;
        // The area must lie within the last kept image. With a 4x2 image, area {1,0,3,2} passes
        // because 1+3 equals 4, and row y is read from index y*4+1.
        if (a->x < 0 || a->y < 0 || a->x + a->w > f->pixels_w || a->y + a->h > f->pixels_h)
            return -1;
        for (int y = 0; y < a->h; y++)
            memcpy((char *)pixels + (size_t)y * pitch,
                   &f->pixels[(size_t)(a->y + y) * f->pixels_w + a->x], (size_t)a->w * 4);
        return 0;
    };

    p.get_window_surface = [](vemo_window *, void **pixels, int *pitch, int *w, int *h,
                              uint32_t *format) {
        vemo_fake_state *f = vemo_fake();
        // The surface is the shared pixel buffer, so a window larger than that buffer cannot get
        // one.
        if (!f->window_open || (long)f->window_w * f->window_h > VEMO_FAKE_MAX_PIXELS)
            return -1;
        *pixels = f->pixels;
        *pitch = f->window_w * 4;
        *w = f->window_w;
        *h = f->window_h;
        *format = VEMO_PIXELFORMAT_ARGB8888;
        return 0;
    };
    p.update_window_surface = [](vemo_window *) {
        vemo_fake_state *f = vemo_fake();
        f->surface_updates++;
        // After an update, read-back sees the surface at window size, because writes went straight
        // into the shared buffer.
        f->pixels_w = f->window_w;
        f->pixels_h = f->window_h;
        return 0;
    };

    // Returns a heap copy that the caller must release with free_text.
    p.get_clipboard_text = []() -> char * { return strdup(vemo_fake()->clipboard); };
    p.set_clipboard_text = [](const char *text) {
        copy_text(vemo_fake()->clipboard, sizeof vemo_fake()->clipboard, text);
        return 0;
    };
    p.has_clipboard_text = []() { return vemo_fake()->clipboard[0] ? 1 : 0; };
    p.free_text = [](void *text) { free(text); };

    p.num_joysticks = []() {
        int n = 0;
        for (int i = 0; i < VEMO_FAKE_DEVICES; i++)
            if (vemo_fake()->devices[i].present)
                n = i + 1;
        return n;
    };
    p.is_game_controller = [](int d) {
        vemo_fake_device *dev = device(d);
        return dev && dev->is_controller ? 1 : 0;
    };
    p.controller_open = [](int d) -> vemo_controller * {
        vemo_fake_device *dev = device(d);
        if (!dev || !dev->is_controller)
            return nullptr;
        // Open is a counter; close never takes it below zero.
        dev->open++;
        return (vemo_controller *)dev;
    };
    p.controller_close = [](vemo_controller *c) {
        if (c && DEV(c)->open > 0)
            DEV(c)->open--;
    };
    p.controller_attached = [](vemo_controller *c) { return c && DEV(c)->attached ? 1 : 0; };
    p.controller_name = [](vemo_controller *c) -> const char * {
        return c ? DEV(c)->name : nullptr;
    };
    p.controller_mapping = [](vemo_controller *c) -> char * {
        return c ? strdup("fake mapping") : nullptr;
    };
    p.controller_add_mapping = [](const char *m) {
        vemo_fake_state *f = vemo_fake();
        if (!m || !strchr(m, ','))
            return -1;
        f->mappings_added++;
        copy_text(f->last_mapping, sizeof f->last_mapping, m);
        return 1;
    };
    p.controller_get_button = [](vemo_controller *c, int b) -> int {
        // Button indices must be below 32 and axis indices below 8; out of range reads give 0
        // rather than failing.
        return c && b >= 0 && b < 32 ? DEV(c)->buttons[b] : 0;
    };
    p.controller_get_axis = [](vemo_controller *c, int a) -> int {
        return c && a >= 0 && a < 8 ? DEV(c)->axes[a] : 0;
    };
    p.controller_joystick = [](vemo_controller *c) -> vemo_joystick * {
        // Controller and joystick handles are the same device address, so either can be passed to
        // the joystick calls.
        return (vemo_joystick *)c;
    };
    p.joystick_open = [](int d) -> vemo_joystick * {
        vemo_fake_device *dev = device(d);
        if (!dev)
            return nullptr;
        dev->open++;
        return (vemo_joystick *)dev;
    };
    p.joystick_close = [](vemo_joystick *j) {
        if (j && DEV(j)->open > 0)
            DEV(j)->open--;
    };
    p.joystick_instance_id = [](vemo_joystick *j) { return j ? DEV(j)->instance_id : -1; };
    p.joystick_attached = [](vemo_joystick *j) { return j && DEV(j)->attached ? 1 : 0; };
    p.joystick_num_axes = [](vemo_joystick *j) { return j ? DEV(j)->num_axes : -1; };
    p.joystick_num_buttons = [](vemo_joystick *j) { return j ? DEV(j)->num_buttons : -1; };
    p.joystick_num_balls = [](vemo_joystick *j) { return j ? DEV(j)->num_balls : -1; };
    p.joystick_get_button = [](vemo_joystick *j, int b) -> int {
        return j && b >= 0 && b < 32 ? DEV(j)->buttons[b] : 0;
    };
    p.joystick_get_axis = [](vemo_joystick *j, int a) -> int {
        return j && a >= 0 && a < 8 ? DEV(j)->axes[a] : 0;
    };
    p.joystick_name = [](vemo_joystick *j) -> const char * { return j ? DEV(j)->name : nullptr; };
    p.joystick_device_guid = [](int d, char *out, int size) {
        // Zero-padded 32-digit hex of the index, cut to size by snprintf: index 5 gives 31 zeros
        // then 5.
        snprintf(out, (size_t)size, "%032x", d);
    };
    p.joystick_attach_virtual = [](int as_controller, int axes, int buttons, int) {
        for (int d = 0; d < VEMO_FAKE_DEVICES; d++) {
            vemo_fake_device *dev = &vemo_fake()->devices[d];
            if (dev->present)
                continue;
            // The id from vemo_fake_reset survives the wipe, so a reattached slot keeps its
            // instance id; the last argument is ignored.
            int id = dev->instance_id;
            memset(dev, 0, sizeof *dev);
            dev->present = dev->attached = 1;
            dev->is_controller = as_controller;
            dev->instance_id = id;
            dev->num_axes = axes;
            dev->num_buttons = buttons;
            copy_text(dev->name, sizeof dev->name, "fake pad");
            return d;
        }
        return -1;
    };
    p.joystick_detach_virtual = [](int d) {
        vemo_fake_device *dev = device(d);
        if (!dev)
            return -1;
        // Only the present and attached flags drop; name, counts and values stay until the slot is
        // reused.
        dev->present = dev->attached = 0;
        return 0;
    };
    p.joystick_set_virtual_button = [](vemo_joystick *j, int b, int v) {
        if (!j || b < 0 || b >= 32)
            return -1;
        DEV(j)->buttons[b] = v;
        return 0;
    };
    p.joystick_set_virtual_axis = [](vemo_joystick *j, int a, int v) {
        if (!j || a < 0 || a >= 8)
            return -1;
        DEV(j)->axes[a] = v;
        return 0;
    };

    p.init_audio = []() {
        vemo_fake_state *f = vemo_fake();
        if (f->audio_fail_init) {
            copy_text(f->error, sizeof f->error, "fake audio start-up refused");
            return -1;
        }
        f->audio_inited = 1;
        return 0;
    };
    p.open_audio = [](int freq, int channels, int samples, vemo_audio_callback callback,
                      void *userdata, int *obtained_freq, int *obtained_channels) {
        vemo_fake_state *f = vemo_fake();
        // Open needs a prior init_audio and no device already open.
        if (!f->audio_inited || f->audio_fail_open || f->audio_open) {
            copy_text(f->error, sizeof f->error, "fake audio refused");
            return -1;
        }
        f->audio_open = 1;
        // A newly opened device starts paused, and the obtained format always echoes the request.
        f->audio_paused = 1;
        f->audio_freq = *obtained_freq = freq;
        f->audio_channels = *obtained_channels = channels;
        f->audio_samples = samples;
        f->audio_callback = callback;
        f->audio_userdata = userdata;
        return 0;
    };
    p.close_audio = []() {
        vemo_fake_state *f = vemo_fake();
        f->audio_open = 0;
        f->audio_callback = nullptr;
    };
    p.pause_audio = [](int pause_on) { vemo_fake()->audio_paused = pause_on; };
    p.lock_audio = []() { vemo_fake()->audio_lock_depth++; };
    // Depth counter; run_audio refuses to call back while any lock is held.
    p.unlock_audio = []() { vemo_fake()->audio_lock_depth--; };
    p.num_audio_drivers = []() { return 1; };
    p.audio_driver_name = [](int i) -> const char * { return i == 0 ? "fake" : nullptr; };
    p.current_audio_driver = []() -> const char * {
        return vemo_fake()->audio_open ? "fake" : nullptr;
    };
    return p;
}

// state: 0 running, 1 finished, 2 detached; whichever of the thread's end and
// the detach comes second frees the record.
struct vemo_platform_thread {
    // Runs the thread function; joined by wait_thread or detached by detach_thread.
    std::thread thread;
    int result;
    // Atomic so the worker and the detaching caller agree on which of them deletes the record.
    std::atomic<int> state;
};

struct vemo_platform_mutex {
    std::recursive_mutex mutex;
};

static void add_threads(vemo_platform &p)
{
    p.create_thread = [](vemo_thread_func fn, const char *name,
                         void *data) -> vemo_platform_thread * {
        vemo_fake_state *f = vemo_fake();
        if (f->thread_fail) {
            copy_text(f->error, sizeof f->error, "fake thread refused");
            return nullptr;
        }
        // Allocation failure returns null without an error text.
        vemo_platform_thread *t = new (std::nothrow) vemo_platform_thread();
        if (!t)
            return nullptr;
        copy_text(f->thread_name, sizeof f->thread_name, name ? name : "");
        f->threads_started++;
        // The worker stores the result, then tries to move state from running to finished; failing
        // means detach already happened, so the worker frees the record.
        t->thread = std::thread([t, fn, data]() {
            t->result = fn(data);
            int running = 0;
            if (!t->state.compare_exchange_strong(running, 1))
                delete t;
        });
        return t;
    };
    p.wait_thread = [](vemo_platform_thread *t) {
        if (!t)
            return 0;
        // Joins and then frees the record, so a handle must get either wait_thread or
        // detach_thread, never both, and never twice.
        t->thread.join();
        int result = t->result;
        delete t;
        vemo_fake()->threads_waited++;
        return result;
    };
    p.detach_thread = [](vemo_platform_thread *t) {
        if (!t)
            return;
        t->thread.detach();
        vemo_fake()->threads_detached++;
        int running = 0;
        // Failing to move from running to detached means the worker already finished, so freeing
        // falls to this side.
        if (!t->state.compare_exchange_strong(running, 2))
            delete t;
    };
    p.create_mutex = []() -> vemo_platform_mutex * {
        vemo_platform_mutex *m = new (std::nothrow) vemo_platform_mutex();
        if (m)
            vemo_fake()->mutexes_live++;
        return m;
    };
    p.destroy_mutex = [](vemo_platform_mutex *m) {
        if (!m)
            return;
        delete m;
        vemo_fake()->mutexes_live--;
    };
    // Recursive, so the same thread can lock again as long as each lock gets a matching unlock.
    p.lock_mutex = [](vemo_platform_mutex *m) { m->mutex.lock(); };
    p.unlock_mutex = [](vemo_platform_mutex *m) { m->mutex.unlock(); };
    p.open_url = [](const char *url) {
        vemo_fake_state *f = vemo_fake();
        f->open_url_calls++;
        copy_text(f->opened_url, sizeof f->opened_url, url ? url : "");
        return f->open_url_result;
    };
}

// Built once at static initialisation; building the table only assigns entries and does not
// allocate the state record.
static const vemo_platform fake_platform = [] {
    vemo_platform p = make_platform();
    add_threads(p);
    return p;
}();

// Every caller gets the same table, and all its entries share the one record from vemo_fake.
const vemo_platform *vemo_platform_fake()
{
    return &fake_platform;
}
