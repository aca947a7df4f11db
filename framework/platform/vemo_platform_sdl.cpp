/*
 * Adapts SDL2 to the vemo_platform function table. make_platform fills each slot with a
 * captureless lambda that forwards to SDL, turning seam handles into SDL pointers by plain casts
 * and copying events, rectangles, display modes and renderer info into the seam's own structs. The
 * static_asserts pin the seam's flag, modifier and scancode numbers to SDL's, so most slots pass
 * integers through unconverted. The table is built once into sdl_platform and vemo_platform_sdl
 * hands out its address. Handles a slot returns belong to the caller until the matching destroy or
 * close slot, and strings from get_clipboard_text or controller_mapping go back through free_text.
 */
#include "vemo_platform.h"

#include <SDL.h>

#include <cstring>

// The seam's numbers are SDL's own; these checks keep that promise honest.
static_assert(VEMO_INIT_TIMER == SDL_INIT_TIMER && VEMO_INIT_AUDIO == SDL_INIT_AUDIO &&
                  VEMO_INIT_VIDEO == SDL_INIT_VIDEO && VEMO_INIT_JOYSTICK == SDL_INIT_JOYSTICK &&
                  VEMO_INIT_HAPTIC == SDL_INIT_HAPTIC &&
                  VEMO_INIT_GAMECONTROLLER == SDL_INIT_GAMECONTROLLER &&
                  VEMO_INIT_EVENTS == SDL_INIT_EVENTS && VEMO_INIT_SENSOR == SDL_INIT_SENSOR,
              "subsystem flags");
// Window flags and position sentinels go straight into SDL_CreateWindow and
// SDL_SetWindowFullscreen, and flags read back from SDL go straight out, so each must match bit
// for bit.
static_assert(VEMO_WINDOW_FULLSCREEN == SDL_WINDOW_FULLSCREEN &&
                  VEMO_WINDOW_OPENGL == SDL_WINDOW_OPENGL &&
                  VEMO_WINDOW_SHOWN == SDL_WINDOW_SHOWN &&
                  VEMO_WINDOW_HIDDEN == SDL_WINDOW_HIDDEN &&
                  VEMO_WINDOW_BORDERLESS == SDL_WINDOW_BORDERLESS &&
                  VEMO_WINDOW_RESIZABLE == SDL_WINDOW_RESIZABLE &&
                  VEMO_WINDOW_MINIMIZED == SDL_WINDOW_MINIMIZED &&
                  VEMO_WINDOW_MAXIMIZED == SDL_WINDOW_MAXIMIZED &&
                  VEMO_WINDOW_INPUT_GRABBED == SDL_WINDOW_INPUT_GRABBED &&
                  VEMO_WINDOW_INPUT_FOCUS == SDL_WINDOW_INPUT_FOCUS &&
                  VEMO_WINDOW_FULLSCREEN_DESKTOP == SDL_WINDOW_FULLSCREEN_DESKTOP &&
                  VEMO_WINDOWPOS_UNDEFINED == SDL_WINDOWPOS_UNDEFINED &&
                  VEMO_WINDOWPOS_CENTERED == SDL_WINDOWPOS_CENTERED,
              "window flags");
// Renderer flags reach SDL_CreateRenderer unchanged and come back unchanged in vemo_renderer_info.
static_assert(VEMO_RENDERER_SOFTWARE == SDL_RENDERER_SOFTWARE &&
                  VEMO_RENDERER_ACCELERATED == SDL_RENDERER_ACCELERATED &&
                  VEMO_RENDERER_PRESENTVSYNC == SDL_RENDERER_PRESENTVSYNC &&
                  VEMO_RENDERER_TARGETTEXTURE == SDL_RENDERER_TARGETTEXTURE,
              "renderer flags");
// Streaming textures and read-back pixels are always ARGB8888, so callers can compare formats from
// renderer info with this one constant.
static_assert(VEMO_PIXELFORMAT_ARGB8888 == SDL_PIXELFORMAT_ARGB8888, "pixel format");
// get_mod_state and key events hand SDL's modifier mask out as is, so callers test it with the
// VEMO_KMOD bits.
static_assert(VEMO_KMOD_LSHIFT == KMOD_LSHIFT && VEMO_KMOD_RSHIFT == KMOD_RSHIFT &&
                  VEMO_KMOD_LCTRL == KMOD_LCTRL && VEMO_KMOD_RCTRL == KMOD_RCTRL &&
                  VEMO_KMOD_LALT == KMOD_LALT && VEMO_KMOD_RALT == KMOD_RALT &&
                  VEMO_KMOD_LGUI == KMOD_LGUI && VEMO_KMOD_RGUI == KMOD_RGUI,
              "modifier bits");
// Keeps the length of the array from get_keyboard_state equal to the seam's count, so indexing it
// by a VEMO scancode stays within it.
static_assert(VEMO_NUM_SCANCODES == SDL_NUM_SCANCODES, "scancodes");
// The scancodes above the platform layer are SDL's numbers, written down.
#define SAME_SCANCODE(k) static_assert((int)VEMO_SCANCODE_##k == (int)SDL_SCANCODE_##k, #k)
// Only the keys listed here are checked at compile time; other scancode values still pass between
// the layers as plain ints.
SAME_SCANCODE(A);
SAME_SCANCODE(C);
SAME_SCANCODE(D);
SAME_SCANCODE(E);
SAME_SCANCODE(F);
SAME_SCANCODE(K);
SAME_SCANCODE(M);
SAME_SCANCODE(N);
SAME_SCANCODE(P);
SAME_SCANCODE(Q);
SAME_SCANCODE(S);
SAME_SCANCODE(V);
SAME_SCANCODE(W);
SAME_SCANCODE(X);
SAME_SCANCODE(Z);
SAME_SCANCODE(1);
SAME_SCANCODE(6);
SAME_SCANCODE(8);
SAME_SCANCODE(9);
SAME_SCANCODE(0);
SAME_SCANCODE(RETURN);
SAME_SCANCODE(ESCAPE);
SAME_SCANCODE(BACKSPACE);
SAME_SCANCODE(TAB);
SAME_SCANCODE(CAPSLOCK);
SAME_SCANCODE(F1);
SAME_SCANCODE(F4);
SAME_SCANCODE(F11);
SAME_SCANCODE(INSERT);
SAME_SCANCODE(HOME);
SAME_SCANCODE(PAGEUP);
SAME_SCANCODE(DELETE);
SAME_SCANCODE(END);
SAME_SCANCODE(PAGEDOWN);
SAME_SCANCODE(RIGHT);
SAME_SCANCODE(LEFT);
SAME_SCANCODE(DOWN);
SAME_SCANCODE(UP);
SAME_SCANCODE(KP_ENTER);
SAME_SCANCODE(KP_1);
SAME_SCANCODE(KP_2);
SAME_SCANCODE(KP_4);
SAME_SCANCODE(KP_5);
SAME_SCANCODE(KP_6);
SAME_SCANCODE(KP_8);
SAME_SCANCODE(LCTRL);
SAME_SCANCODE(LSHIFT);
SAME_SCANCODE(LALT);
SAME_SCANCODE(RCTRL);
SAME_SCANCODE(RSHIFT);
SAME_SCANCODE(RALT);
#undef SAME_SCANCODE

// The seam's handle types are SDL's own objects under another name, so these casts are the whole
// conversion: nothing is wrapped or allocated.
#define WIN(w)  ((SDL_Window *)(w))
#define REN(r)  ((SDL_Renderer *)(r))
#define TEX(t)  ((SDL_Texture *)(t))
#define CTRL(c) ((SDL_GameController *)(c))
#define JOY(j)  ((SDL_Joystick *)(j))

// A null rectangle stays null, which SDL reads as the whole texture or target; the copy lives in
// the caller's local, so it only lasts for the one call it is handed to.
static const SDL_Rect *to_sdl(const vemo_platform_rect *r, SDL_Rect *out)
{
    if (!r)
        return nullptr;
    out->x = r->x;
    out->y = r->y;
    out->w = r->w;
    out->h = r->h;
    return out;
}

// Window event kinds the seam has no name for come out as VEMO_WINDOWEVENT_OTHER rather than as
// SDL's number.
static int window_event_kind(Uint8 e)
{
    switch (e) {
    case SDL_WINDOWEVENT_SHOWN:
        return VEMO_WINDOWEVENT_SHOWN;
    case SDL_WINDOWEVENT_HIDDEN:
        return VEMO_WINDOWEVENT_HIDDEN;
    case SDL_WINDOWEVENT_EXPOSED:
        return VEMO_WINDOWEVENT_EXPOSED;
    case SDL_WINDOWEVENT_MOVED:
        return VEMO_WINDOWEVENT_MOVED;
    case SDL_WINDOWEVENT_RESIZED:
        return VEMO_WINDOWEVENT_RESIZED;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        return VEMO_WINDOWEVENT_SIZE_CHANGED;
    case SDL_WINDOWEVENT_MINIMIZED:
        return VEMO_WINDOWEVENT_MINIMIZED;
    case SDL_WINDOWEVENT_MAXIMIZED:
        return VEMO_WINDOWEVENT_MAXIMIZED;
    case SDL_WINDOWEVENT_RESTORED:
        return VEMO_WINDOWEVENT_RESTORED;
    case SDL_WINDOWEVENT_ENTER:
        return VEMO_WINDOWEVENT_ENTER;
    case SDL_WINDOWEVENT_LEAVE:
        return VEMO_WINDOWEVENT_LEAVE;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        return VEMO_WINDOWEVENT_FOCUS_GAINED;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        return VEMO_WINDOWEVENT_FOCUS_LOST;
    case SDL_WINDOWEVENT_CLOSE:
        return VEMO_WINDOWEVENT_CLOSE;
    default:
        return VEMO_WINDOWEVENT_OTHER;
    }
}

// Zeroing first means every field the chosen case does not set reads 0, and native_type keeps
// SDL's number so an OTHER event can still be told apart.
static void translate(const SDL_Event &e, vemo_event *ev)
{
    memset(ev, 0, sizeof *ev);
    ev->native_type = (int)e.type;
    ev->timestamp = e.common.timestamp;
    switch (e.type) {
    case SDL_QUIT:
        ev->type = VEMO_EVENT_QUIT;
        break;
    case SDL_WINDOWEVENT:
        ev->type = VEMO_EVENT_WINDOW;
        ev->window_id = e.window.windowID;
        ev->window_event = window_event_kind(e.window.event);
        ev->data1 = e.window.data1;
        ev->data2 = e.window.data2;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        ev->type = e.type == SDL_KEYDOWN ? VEMO_EVENT_KEY_DOWN : VEMO_EVENT_KEY_UP;
        ev->window_id = e.key.windowID;
        ev->scancode = e.key.keysym.scancode;
        ev->keycode = e.key.keysym.sym;
        ev->mod = e.key.keysym.mod;
        ev->repeat = e.key.repeat;
        break;
    case SDL_TEXTINPUT:
        ev->type = VEMO_EVENT_TEXT_INPUT;
        ev->window_id = e.text.windowID;
        static_assert(sizeof ev->text == sizeof e.text.text, "text size");
        memcpy(ev->text, e.text.text, sizeof ev->text);
        // The forced terminator keeps text a C string even if SDL filled every byte.
        ev->text[sizeof ev->text - 1] = 0;
        break;
    case SDL_MOUSEMOTION:
        ev->type = VEMO_EVENT_MOUSE_MOTION;
        ev->window_id = e.motion.windowID;
        ev->x = e.motion.x;
        ev->y = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        ev->type = e.type == SDL_MOUSEBUTTONDOWN ? VEMO_EVENT_MOUSE_BUTTON_DOWN
                                                 : VEMO_EVENT_MOUSE_BUTTON_UP;
        ev->window_id = e.button.windowID;
        ev->button = e.button.button;
        ev->x = e.button.x;
        ev->y = e.button.y;
        break;
    case SDL_MOUSEWHEEL:
        ev->type = VEMO_EVENT_MOUSE_WHEEL;
        ev->window_id = e.wheel.windowID;
        ev->x = e.wheel.x;
        ev->y = e.wheel.y;
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        ev->type =
            e.type == SDL_JOYDEVICEADDED ? VEMO_EVENT_JOYSTICK_ADDED : VEMO_EVENT_JOYSTICK_REMOVED;
        // As with SDL, which is a device index for an added event and an instance id for a removed
        // one.
        ev->device = e.jdevice.which;
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        ev->type = e.type == SDL_CONTROLLERDEVICEADDED ? VEMO_EVENT_CONTROLLER_ADDED
                                                       : VEMO_EVENT_CONTROLLER_REMOVED;
        ev->device = e.cdevice.which;
        break;
    default:
        ev->type = VEMO_EVENT_OTHER;
        break;
    }
}

// The name pointer is SDL's string, not a copy; the format count is capped at 16, the number of
// entries SDL_RendererInfo itself carries, before the copy loop runs.
static void renderer_info(const SDL_RendererInfo &in, vemo_renderer_info *out)
{
    memset(out, 0, sizeof *out);
    out->name = in.name;
    out->flags = in.flags;
    out->num_texture_formats = (int)in.num_texture_formats;
    if (out->num_texture_formats > 16)
        out->num_texture_formats = 16;
    for (int i = 0; i < out->num_texture_formats; i++)
        out->texture_formats[i] = in.texture_formats[i];
    out->max_texture_width = in.max_texture_width;
    out->max_texture_height = in.max_texture_height;
}

// Only format, size and refresh rate cross the seam; SDL's driver data is dropped.
static void display_mode(const SDL_DisplayMode &in, vemo_display_mode *out)
{
    out->format = in.format;
    out->w = in.w;
    out->h = in.h;
    out->refresh_rate = in.refresh_rate;
}

// p{} leaves every slot this function does not fill as null; captureless lambdas convert to the
// plain function pointers the table holds.
static vemo_platform make_platform()
{
    vemo_platform p{};
    p.name = "sdl";

    p.get_ticks = []() -> uint32_t { return SDL_GetTicks(); };
    p.delay = [](uint32_t ms) { SDL_Delay(ms); };

    // SDL_Init reports failure as any negative number; the seam only ever sees -1 or 0, with the
    // reason in get_error.
    p.init = [](uint32_t subsystems) { return SDL_Init(subsystems) < 0 ? -1 : 0; };
    p.quit = []() { SDL_Quit(); };
    // Returns the subset of the asked-for subsystems that SDL has started; asking with 0 returns
    // all started ones.
    p.was_init = [](uint32_t subsystems) -> uint32_t { return SDL_WasInit(subsystems); };
    // SDL_GetVersion gives the library found at run time, not the headers this file was built
    // against.
    p.linked_version = [](int *major, int *minor, int *patch) {
        SDL_version v;
        SDL_GetVersion(&v);
        *major = v.major;
        *minor = v.minor;
        *patch = v.patch;
    };
    p.get_error = []() -> const char * { return SDL_GetError(); };
    p.clear_error = []() { SDL_ClearError(); };
    p.current_video_driver = []() -> const char * { return SDL_GetCurrentVideoDriver(); };
    p.num_video_drivers = []() { return SDL_GetNumVideoDrivers(); };
    p.video_driver_name = [](int i) -> const char * { return SDL_GetVideoDriver(i); };
    // SDL_SetHint can refuse, for example when the hint is already set at a higher priority; that
    // comes back as 0.
    p.set_hint = [](const char *name, const char *value) {
        return SDL_SetHint(name, value) ? 1 : 0;
    };
    // These attributes only affect GL contexts created after the call, so it belongs before the
    // window and renderer are made.
    p.request_gles2_context = []() {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    };

    // Returns 0 without touching ev when the queue is empty; otherwise removes one event and fills
    // ev.
    p.poll_event = [](vemo_event *ev) {
        SDL_Event e;
        if (!SDL_PollEvent(&e))
            return 0;
        translate(e, ev);
        return 1;
    };
    p.pump_events = []() { SDL_PumpEvents(); };
    // Peeks without removing, so poll_event still sees these events later. Quit events are
    // gathered before key-downs, so out is ordered by kind, not time; each kind fills at most 64
    // and the total never passes max. With max 10, three quits and twenty key-downs, out gets the
    // 3 quits then 7 key-downs.
    p.peek_quit_events = [](vemo_event *out, int max) {
        SDL_PumpEvents();
        SDL_Event seen[64];
        int n = 0;
        static const uint32_t kinds[] = {SDL_QUIT, SDL_KEYDOWN};
        for (uint32_t type : kinds) {
            int room = max - n < 64 ? max - n : 64;
            int got = room > 0 ? SDL_PeepEvents(seen, room, SDL_PEEKEVENT, type, type) : 0;
            for (int i = 0; i < got; i++)
                translate(seen[i], &out[n++]);
        }
        return n;
    };

    // The array belongs to SDL and stays valid for the program's life; it only changes when events
    // are pumped or polled.
    p.get_keyboard_state = [](int *numkeys) -> const uint8_t * {
        return SDL_GetKeyboardState(numkeys);
    };
    p.get_mod_state = []() { return (int)SDL_GetModState(); };
    p.get_scancode_name = [](int sc) -> const char * {
        return SDL_GetScancodeName((SDL_Scancode)sc);
    };
    p.get_key_name = [](int key) -> const char * { return SDL_GetKeyName((SDL_Keycode)key); };
    p.get_key_from_scancode = [](int sc) -> int {
        return SDL_GetKeyFromScancode((SDL_Scancode)sc);
    };
    p.start_text_input = []() { SDL_StartTextInput(); };
    p.stop_text_input = []() { SDL_StopTextInput(); };

    p.get_mouse_state = [](int *x, int *y) -> uint32_t { return SDL_GetMouseState(x, y); };
    // SDL's toggle: 1 shows, 0 hides, -1 only asks; the result is the state after the call.
    p.show_cursor = [](int toggle) { return SDL_ShowCursor(toggle); };

    p.num_video_displays = []() { return SDL_GetNumVideoDisplays(); };
    p.display_name = [](int d) -> const char * { return SDL_GetDisplayName(d); };
    // out is written only when SDL reports success with 0; on failure it keeps what it held.
    p.get_display_bounds = [](int d, vemo_platform_rect *out) {
        SDL_Rect r;
        int res = SDL_GetDisplayBounds(d, &r);
        if (res == 0)
            *out = {r.x, r.y, r.w, r.h};
        return res;
    };
    p.get_desktop_display_mode = [](int d, vemo_display_mode *out) {
        SDL_DisplayMode m;
        int res = SDL_GetDesktopDisplayMode(d, &m);
        if (res == 0)
            display_mode(m, out);
        return res;
    };
    p.get_current_display_mode = [](int d, vemo_display_mode *out) {
        SDL_DisplayMode m;
        int res = SDL_GetCurrentDisplayMode(d, &m);
        if (res == 0)
            display_mode(m, out);
        return res;
    };
    p.num_display_modes = [](int d) { return SDL_GetNumDisplayModes(d); };
    // i runs from 0 up to num_display_modes(d) minus one.
    p.get_display_mode = [](int d, int i, vemo_display_mode *out) {
        SDL_DisplayMode m;
        int res = SDL_GetDisplayMode(d, i, &m);
        if (res == 0)
            display_mode(m, out);
        return res;
    };

    // Returns null on failure, with the reason in get_error; the flags are SDL's own by the checks
    // above.
    p.create_window = [](const char *title, int x, int y, int w, int h,
                         uint32_t flags) -> vemo_window * {
        return (vemo_window *)SDL_CreateWindow(title, x, y, w, h, flags);
    };
    p.destroy_window = [](vemo_window *w) { SDL_DestroyWindow(WIN(w)); };
    p.set_window_title = [](vemo_window *w, const char *title) {
        SDL_SetWindowTitle(WIN(w), title);
    };
    p.get_window_size = [](vemo_window *w, int *width, int *height) {
        SDL_GetWindowSize(WIN(w), width, height);
    };
    p.set_window_size = [](vemo_window *w, int width, int height) {
        SDL_SetWindowSize(WIN(w), width, height);
    };
    p.get_window_position = [](vemo_window *w, int *x, int *y) {
        SDL_GetWindowPosition(WIN(w), x, y);
    };
    p.get_window_flags = [](vemo_window *w) -> uint32_t { return SDL_GetWindowFlags(WIN(w)); };
    p.get_window_id = [](vemo_window *w) -> uint32_t { return SDL_GetWindowID(WIN(w)); };
    p.get_window_display_index = [](vemo_window *w) { return SDL_GetWindowDisplayIndex(WIN(w)); };
    // flags is 0 for a window, or VEMO_WINDOW_FULLSCREEN or VEMO_WINDOW_FULLSCREEN_DESKTOP; 0
    // comes back on success.
    p.set_window_fullscreen = [](vemo_window *w, uint32_t flags) {
        return SDL_SetWindowFullscreen(WIN(w), flags);
    };
    // The surface only borrows the caller's pixels with a pitch of width times 4, and its masks
    // read each word as 0xAARRGGBB; SDL_SetWindowIcon takes what it needs, so the surface is freed
    // at once and the pixels need only last for the call. A failed surface leaves the icon as it
    // was, with no result.
    p.set_window_icon = [](vemo_window *w, const uint32_t *pixels, int width, int height) {
        SDL_Surface *s = SDL_CreateRGBSurfaceFrom((void *)pixels, width, height, 32, width * 4,
                                                  0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        if (!s)
            return;
        SDL_SetWindowIcon(WIN(w), s);
        SDL_FreeSurface(s);
    };

    // An index of -1 lets SDL pick the first driver that offers the asked-for flags.
    p.create_renderer = [](vemo_window *w, int index, uint32_t flags) -> vemo_renderer * {
        return (vemo_renderer *)SDL_CreateRenderer(WIN(w), index, flags);
    };
    p.destroy_renderer = [](vemo_renderer *r) { SDL_DestroyRenderer(REN(r)); };
    p.get_renderer_info = [](vemo_renderer *r, vemo_renderer_info *out) {
        SDL_RendererInfo info;
        int res = SDL_GetRendererInfo(REN(r), &info);
        if (res == 0)
            renderer_info(info, out);
        return res;
    };
    p.num_render_drivers = []() { return SDL_GetNumRenderDrivers(); };
    p.get_render_driver_info = [](int index, vemo_renderer_info *out) {
        SDL_RendererInfo info;
        int res = SDL_GetRenderDriverInfo(index, &info);
        if (res == 0)
            renderer_info(info, out);
        return res;
    };
    // Always ARGB8888 and streaming, the layout update_texture and render_read_pixels use here.
    p.create_streaming_texture = [](vemo_renderer *r, int w, int h) -> vemo_texture * {
        return (vemo_texture *)SDL_CreateTexture(REN(r), SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_STREAMING, w, h);
    };
    p.destroy_texture = [](vemo_texture *t) { SDL_DestroyTexture(TEX(t)); };
    // A null area updates the whole texture; pitch is bytes per source row.
    p.update_texture = [](vemo_texture *t, const vemo_platform_rect *area, const void *pixels,
                          int pitch) {
        SDL_Rect r;
        return SDL_UpdateTexture(TEX(t), to_sdl(area, &r), pixels, pitch);
    };
    // The casts keep only the low 8 bits, so 256 becomes 0 and -1 becomes 255.
    p.set_render_draw_color = [](vemo_renderer *r, int red, int green, int blue, int alpha) {
        return SDL_SetRenderDrawColor(REN(r), (Uint8)red, (Uint8)green, (Uint8)blue, (Uint8)alpha);
    };
    p.render_clear = [](vemo_renderer *r) { return SDL_RenderClear(REN(r)); };
    p.render_copy = [](vemo_renderer *r, vemo_texture *t, const vemo_platform_rect *src,
                       const vemo_platform_rect *dst) {
        SDL_Rect s, d;
        return SDL_RenderCopy(REN(r), TEX(t), to_sdl(src, &s), to_sdl(dst, &d));
    };
    p.render_present = [](vemo_renderer *r) { SDL_RenderPresent(REN(r)); };
    // A null area reads the whole render target; pixels come out as ARGB8888 whatever the target's
    // own format.
    p.render_read_pixels = [](vemo_renderer *r, const vemo_platform_rect *area, void *pixels,
                              int pitch) {
        SDL_Rect a;
        return SDL_RenderReadPixels(REN(r), to_sdl(area, &a), SDL_PIXELFORMAT_ARGB8888, pixels,
                                    pitch);
    };

    // The pixel memory stays SDL's; format is 0 if the surface carries no format description.
    p.get_window_surface = [](vemo_window *w, void **pixels, int *pitch, int *width, int *height,
                              uint32_t *format) {
        SDL_Surface *s = SDL_GetWindowSurface(WIN(w));
        if (!s)
            return -1;
        *pixels = s->pixels;
        *pitch = s->pitch;
        *width = s->w;
        *height = s->h;
        *format = s->format ? s->format->format : 0;
        return 0;
    };
    p.update_window_surface = [](vemo_window *w) { return SDL_UpdateWindowSurface(WIN(w)); };

    // SDL returns an allocated string even when empty, and it must go back through free_text.
    p.get_clipboard_text = []() -> char * { return SDL_GetClipboardText(); };
    p.set_clipboard_text = [](const char *text) { return SDL_SetClipboardText(text); };
    p.has_clipboard_text = []() { return SDL_HasClipboardText() ? 1 : 0; };
    p.free_text = [](void *text) { SDL_free(text); };

    // Devices are named by index 0 to num_joysticks() minus one here; instance ids from
    // joystick_instance_id are a different numbering.
    p.num_joysticks = []() { return SDL_NumJoysticks(); };
    p.is_game_controller = [](int d) { return SDL_IsGameController(d) ? 1 : 0; };
    p.controller_open = [](int d) -> vemo_controller * {
        return (vemo_controller *)SDL_GameControllerOpen(d);
    };
    p.controller_close = [](vemo_controller *c) { SDL_GameControllerClose(CTRL(c)); };
    p.controller_attached = [](vemo_controller *c) {
        return SDL_GameControllerGetAttached(CTRL(c)) ? 1 : 0;
    };
    p.controller_name = [](vemo_controller *c) -> const char * {
        return SDL_GameControllerName(CTRL(c));
    };
    p.controller_mapping = [](vemo_controller *c) -> char * {
        return SDL_GameControllerMapping(CTRL(c));
    };
    // SDL returns 1 for a new mapping, 0 for an updated one and -1 on error.
    p.controller_add_mapping = [](const char *m) { return SDL_GameControllerAddMapping(m); };
    p.controller_get_button = [](vemo_controller *c, int b) -> int {
        return SDL_GameControllerGetButton(CTRL(c), (SDL_GameControllerButton)b);
    };
    // Stick axes span -32768 to 32767; trigger axes only 0 to 32767.
    p.controller_get_axis = [](vemo_controller *c, int a) -> int {
        return SDL_GameControllerGetAxis(CTRL(c), (SDL_GameControllerAxis)a);
    };
    // The joystick belongs to the controller and is closed with it, not through joystick_close.
    p.controller_joystick = [](vemo_controller *c) -> vemo_joystick * {
        return (vemo_joystick *)SDL_GameControllerGetJoystick(CTRL(c));
    };
    p.joystick_open = [](int d) -> vemo_joystick * { return (vemo_joystick *)SDL_JoystickOpen(d); };
    p.joystick_close = [](vemo_joystick *j) { SDL_JoystickClose(JOY(j)); };
    p.joystick_instance_id = [](vemo_joystick *j) -> int { return SDL_JoystickInstanceID(JOY(j)); };
    p.joystick_attached = [](vemo_joystick *j) { return SDL_JoystickGetAttached(JOY(j)) ? 1 : 0; };
    p.joystick_num_axes = [](vemo_joystick *j) { return SDL_JoystickNumAxes(JOY(j)); };
    p.joystick_num_buttons = [](vemo_joystick *j) { return SDL_JoystickNumButtons(JOY(j)); };
    p.joystick_num_balls = [](vemo_joystick *j) { return SDL_JoystickNumBalls(JOY(j)); };
    p.joystick_get_button = [](vemo_joystick *j, int b) -> int {
        return SDL_JoystickGetButton(JOY(j), b);
    };
    p.joystick_get_axis = [](vemo_joystick *j, int a) -> int {
        return SDL_JoystickGetAxis(JOY(j), a);
    };
    p.joystick_name = [](vemo_joystick *j) -> const char * { return SDL_JoystickName(JOY(j)); };
    // out receives the GUID as text; a size under 33 bytes cuts it short.
    p.joystick_device_guid = [](int d, char *out, int size) {
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(d), out, size);
    };
    // Returns the device index of the new virtual device, or -1; as_controller makes SDL list it
    // as a game controller.
    p.joystick_attach_virtual = [](int as_controller, int axes, int buttons, int hats) {
        return SDL_JoystickAttachVirtual(as_controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER
                                                       : SDL_JOYSTICK_TYPE_UNKNOWN,
                                         axes, buttons, hats);
    };
    p.joystick_detach_virtual = [](int d) { return SDL_JoystickDetachVirtual(d); };
    p.joystick_set_virtual_button = [](vemo_joystick *j, int b, int v) {
        return SDL_JoystickSetVirtualButton(JOY(j), b, (Uint8)v);
    };
    // The value is cut to 16 bits, so it should already lie in the axis range.
    p.joystick_set_virtual_axis = [](vemo_joystick *j, int a, int v) {
        return SDL_JoystickSetVirtualAxis(JOY(j), a, (Sint16)v);
    };

    // Starts only the audio subsystem, leaving others as they are.
    p.init_audio = []() { return SDL_InitSubSystem(SDL_INIT_AUDIO) < 0 ? -1 : 0; };
    // Uses SDL's single-device audio call: a second open without close_audio fails, and the device
    // starts paused until pause_audio(0). Samples are signed 16-bit little-endian.
    p.open_audio = [](int freq, int channels, int samples, vemo_audio_callback callback,
                      void *userdata, int *obtained_freq, int *obtained_channels) {
        SDL_AudioSpec want{};
        want.freq = freq;
        want.format = AUDIO_S16LSB;
        want.channels = (Uint8)channels;
        want.samples = (Uint16)samples;
        want.callback = callback;
        want.userdata = userdata;
        // Without an obtained spec SDL converts to the hardware's format, so
        // the callback always sees the format asked for.
        if (SDL_OpenAudio(&want, nullptr) < 0)
            return -1;
        *obtained_freq = want.freq;
        *obtained_channels = want.channels;
        return 0;
    };
    p.close_audio = []() { SDL_CloseAudio(); };
    p.pause_audio = [](int pause_on) { SDL_PauseAudio(pause_on); };
    // While held, the callback cannot run; each lock needs its own unlock_audio.
    p.lock_audio = []() { SDL_LockAudio(); };
    p.unlock_audio = []() { SDL_UnlockAudio(); };
    p.num_audio_drivers = []() { return SDL_GetNumAudioDrivers(); };
    p.audio_driver_name = [](int i) -> const char * { return SDL_GetAudioDriver(i); };
    p.current_audio_driver = []() -> const char * { return SDL_GetCurrentAudioDriver(); };

    // Returns null when SDL cannot start the thread; each started thread is given to wait_thread
    // or detach_thread once, never both.
    p.create_thread = [](vemo_thread_func fn, const char *name, void *data) {
        return (vemo_platform_thread *)SDL_CreateThread(fn, name, data);
    };
    // Blocks until the thread ends and returns its function's result.
    p.wait_thread = [](vemo_platform_thread *t) {
        int result = 0;
        SDL_WaitThread((SDL_Thread *)t, &result);
        return result;
    };
    p.detach_thread = [](vemo_platform_thread *t) { SDL_DetachThread((SDL_Thread *)t); };
    // SDL mutexes may be locked again by the thread that holds them; each lock needs an unlock.
    p.create_mutex = []() { return (vemo_platform_mutex *)SDL_CreateMutex(); };
    p.destroy_mutex = [](vemo_platform_mutex *m) { SDL_DestroyMutex((SDL_mutex *)m); };
    p.lock_mutex = [](vemo_platform_mutex *m) { SDL_LockMutex((SDL_mutex *)m); };
    p.unlock_mutex = [](vemo_platform_mutex *m) { SDL_UnlockMutex((SDL_mutex *)m); };
    // SDL starts the handler as a program with the URL as its argument: no
    // shell sees it.
    p.open_url = [](const char *url) { return SDL_OpenURL(url) < 0 ? -1 : 0; };
    return p;
}

// make_platform calls no SDL function, so the table can be built during static initialisation,
// before SDL is started.
static const vemo_platform sdl_platform = make_platform();

// Each call returns the same address; callers share one read-only table.
const vemo_platform *vemo_platform_sdl()
{
    return &sdl_platform;
}
