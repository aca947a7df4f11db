/*
 * Turns the platform's events into per-scancode key states and a queue of typed codes. Each pump
 * pass sleeps, then samples the keyboard into vemokey, keeping the earlier value in last_vemokey,
 * and marks held keys 3 on a shared repeat timer. It then handles the events: Enter, Backspace,
 * Escape, Tab, ctrl combinations and single-byte text input pass through hot_key, which acts on
 * fullscreen and quit keys before queueing. block_vemokey silences a key that triggered an action
 * until it is released. With emulate_textinput, characters are taken from keycodes and appended
 * after the pass.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pthread.h>

#include "platform/vemo_platform.h"
#include "vemo_config.h"
#include "vemo_controller.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_main.h"
#include "vemo_state.h"
#include "vemo_stdout.h"
#include "vemo_system.h"
#include "vemo_video.h"

uint8_t vemokey[VEMO_NUM_SCANCODES];
uint8_t last_vemokey[VEMO_NUM_SCANCODES];
uint8_t block_vemokey[VEMO_NUM_SCANCODES];
int32_t vemokey_buffer[VEMO_KEY_QUEUE];
int vemokey_buffer_pos;
// Shared by all keys: the tick at which every held key is next marked 3.
uint32_t next_press_t;
uint32_t last_ctrl_keypress_t;
// Set when the window regains focus; a Tab within CTRL_BOUNCE_MS of it is taken as the tail of an
// alt-tab and dropped.
uint32_t last_inactive_time;

// Key codes that are not characters carry this bit over their scancode.
#define KEY_SCANCODE_BIT (1 << 30)
#define KEY_KP_ENTER     (KEY_SCANCODE_BIT | VEMO_SCANCODE_KP_ENTER)

#define MAX_COLLECTED 64
// Codes closer together than this while ctrl is held are one key bounce.
#define CTRL_BOUNCE_MS 39

// What one pass of the pump gathered.
static struct {
    // Set by any code that reached queue_code this pass, even one dropped because the queue was
    // full.
    int queued;
    int collected_n;
    uint8_t collected[MAX_COLLECTED];
} frame;

// The thread that pumps the window's events.
static pthread_t pump_thread;

// What ends the run from the window: its close (the media library's quit
// event), ctrl-q and alt+F4.
static bool asks_to_quit(const vemo_event &ev)
{
    if (ev.type == VEMO_EVENT_QUIT)
        return true;
    return ev.type == VEMO_EVENT_KEY_DOWN &&
           ((ev.keycode == 'q' && (ev.mod & VEMO_KMOD_CTRL)) ||
            (ev.scancode == VEMO_SCANCODE_F4 && (ev.mod & VEMO_KMOD_ALT)));
}

// While a write to standard output waits for a reader that takes nothing,
// the window still answers a request to end the run: the write is given up
// as a quit signal gives it up, and the event pump then ends the run with
// the shut-down's saves. The events stay queued for that pump.
static void look_for_quit_while_output_waits()
{
    // Only the thread that ran vemo_keys_init peeks at events; a write waiting on any other thread
    // returns without looking.
    if (!pthread_equal(pthread_self(), pump_thread))
        return;
    vemo_event waiting[64];
    // Peeking leaves the events queued, so the pump still handles them after the write is given
    // up.
    int n = vemo_platform_get()->peek_quit_events(waiting, 64);
    for (int i = 0; i < n; i++)
        if (asks_to_quit(waiting[i]))
            vemo_signal_quit();
}

int vemo_keys_init()
{
    memset(vemokey, 0, sizeof vemokey);
    memset(last_vemokey, 0, sizeof last_vemokey);
    memset(block_vemokey, 0, sizeof block_vemokey);
    pump_thread = pthread_self();
    // Headless runs install no wait function, so a blocked write there is not interrupted from
    // here.
    if (!cconfig.headless)
        vemo_set_output_wait_func(look_for_quit_while_output_waits);
    return 0;
}

int vemo_keys_exit()
{
    vemo_set_output_wait_func(nullptr);
    return 0;
}

int vemo_get_time()
{
    return (int)vemo_platform_get()->get_ticks();
}

static int entry_state(int i)
{
    // A blocked key reads as up even while it is held. A key is fresh (3) when marked as repeating
    // or when it was up at the previous sample.
    if (vemokey[i] == 0 || block_vemokey[i])
        return 0;
    if (vemokey[i] == 3 || last_vemokey[i] == 0)
        return 3;
    return 1;
}

int vemo_get_key_state(int key)
{
    static const int shift[] = {VEMO_SCANCODE_LSHIFT, VEMO_SCANCODE_RSHIFT};
    static const int ctrl[] = {VEMO_SCANCODE_LCTRL, VEMO_SCANCODE_RCTRL, VEMO_KEY_LEFT_GUI,
                               VEMO_KEY_RIGHT_GUI};
    static const int alt[] = {VEMO_SCANCODE_LALT, VEMO_SCANCODE_RALT};
    static const int gui[] = {VEMO_KEY_LEFT_GUI, VEMO_KEY_RIGHT_GUI};
    const int *entries = nullptr;
    int n = 0;
    switch (key) {
    case VEMO_KEY_SHIFT:
        entries = shift, n = 2;
        break;
    case VEMO_KEY_CTRL:
        entries = ctrl, n = 4;
        break;
    case VEMO_KEY_ALT:
        entries = alt, n = 2;
        break;
    case VEMO_KEY_GUI:
        entries = gui, n = 2;
        break;
    default:
        return key >= 0 && key < VEMO_NUM_SCANCODES ? entry_state(key) : 0;
    }
    // The first down entry of the group decides. For example, left shift held (1) with right shift
    // just pressed (3) gives 1, because left shift is checked first.
    for (int i = 0; i < n; i++)
        if (vemokey[entries[i]])
            return entry_state(entries[i]);
    return 0;
}

int vemo_get_any_key_down()
{
    for (int i = 0; i < VEMO_NUM_SCANCODES; i++)
        if (vemokey[i] && i != VEMO_SCANCODE_CAPSLOCK)
            return i;
    return 0;
}

int vemo_keypressed()
{
    return vemokey_buffer_pos > 0 ? 1 : 0;
}

int vemo_readkey()
{
    // Pumps all messages (GUI, mouse and music fading included) until a code is queued; the quit
    // flag ends the wait with 0.
    while (!vemo_keypressed()) {
        if (vemo_quit)
            return 0;
        vemo_handle_messages();
    }
    int code = vemokey_buffer[0];
    vemokey_buffer_pos--;
    // Codes leave in the order they were queued.
    memmove(vemokey_buffer, vemokey_buffer + 1, sizeof vemokey_buffer[0] * vemokey_buffer_pos);
    return code;
}

const char *vemo_get_key_name(int scancode)
{
    // The returned name lives in this static buffer: the next call overwrites it, and names of 256
    // bytes or more are cut.
    static char name[256];
    const char *text = vemo_platform_get()->get_scancode_name(scancode);
    if (!text || !text[0])
        return "?";
    snprintf(name, sizeof name, "%s", text);
    for (char *c = name; *c; c++)
        if (*c >= 'a' && *c <= 'z')
            *c = (char)(*c - 'a' + 'A');
    return name;
}

static void queue_code(int32_t code)
{
    frame.queued = 1;
    // When the queue is full the code is lost, but frame.queued stays set, so the pass sends no
    // bare -1 press.
    if (vemokey_buffer_pos >= VEMO_KEY_QUEUE)
        return;
    vemokey_buffer[vemokey_buffer_pos++] = code;
}

// A modifier counts as held by its entries, or by the modifier state, which
// already knows of a modifier pressed in this frame's events before the
// next sample.
static int held(int a, int b, int mod)
{
    return vemokey[a] || vemokey[b] || (vemo_platform_get()->get_mod_state() & mod);
}

static int ctrl_held()
{
    // AltGr also reports ctrl; with right alt down only the entries count.
    if (vemokey[VEMO_SCANCODE_RALT])
        return vemokey[VEMO_SCANCODE_LCTRL] || vemokey[VEMO_SCANCODE_RCTRL];
    return held(VEMO_SCANCODE_LCTRL, VEMO_SCANCODE_RCTRL, VEMO_KMOD_CTRL);
}

static int alt_held()
{
    return held(VEMO_SCANCODE_LALT, VEMO_SCANCODE_RALT, VEMO_KMOD_ALT);
}

static int shift_held()
{
    return held(VEMO_SCANCODE_LSHIFT, VEMO_SCANCODE_RSHIFT, VEMO_KMOD_SHIFT);
}

static int ctrl_only()
{
    return ctrl_held() && !alt_held() && !shift_held();
}

[[noreturn]] static void exit_program()
{
    vemo_exit();
    exit(0);
}

// The framework's own keys act before a code reaches the queue. The -1 of a
// bare key press passes through here too (as bounce_check 0), so that F11
// and alt+F4, which type nothing, still act.
static void hot_key(int32_t c, uint32_t now, int bounce_check)
{
    // With ctrl alone, a code within 39 ms of the last one is dropped whole, and the timestamp is
    // not moved. For example, with the last code at 1000, a code at 1030 is dropped and one at
    // 1040 passes.
    if (bounce_check) {
        if (ctrl_only() && now - last_ctrl_keypress_t <= CTRL_BOUNCE_MS)
            return;
        last_ctrl_keypress_t = now;
    }
    // Any nonzero state of F11 toggles fullscreen. Blocking the key makes its state 0 until
    // release, so the following passes do not toggle again.
    if (vemo_get_key_state(VEMO_SCANCODE_F11)) {
        vemo_toggle_fullscreen();
        block_vemokey[VEMO_SCANCODE_F11] = 1;
        return;
    }
    if (c == 13 && alt_held() && !block_vemokey[VEMO_SCANCODE_RETURN]) {
        vemo_toggle_fullscreen();
        block_vemokey[VEMO_SCANCODE_RETURN] = 1;
        return;
    }
    // alt+F4 and ctrl+q end the program here, before anything is queued.
    if ((vemokey[VEMO_SCANCODE_F4] && alt_held()) || (c == 'q' && ctrl_held()))
        exit_program();
    queue_code(c);
}

static int shifted(int k)
{
    static const char plain[] = "1234567890-=`[];'\\,./";
    static const char shift[] = "!@#$%^&*()_+~{}:\"|<>?";
    // Keys outside 1..127 are excluded before strchr, which would otherwise match the terminator
    // for 0.
    const char *at = k > 0 && k < 128 ? strchr(plain, k) : nullptr;
    return at ? shift[at - plain] : 0;
}

// The character a key types when text input is emulated; 0 for none.
static int key_character(int k)
{
    // Letters stay lower case whatever shift says; only the listed punctuation and digits take
    // their shifted form.
    if ((k >= 'a' && k <= 'z') || k == ' ')
        return k;
    int s = shifted(k);
    if (!s)
        return 0;
    // For example, '/' with shift held types '?', and without shift types '/'.
    return shift_held() ? s : k;
}

static void set_if_up(int scancode)
{
    if (scancode >= 0 && scancode < VEMO_NUM_SCANCODES && vemokey[scancode] == 0)
        vemokey[scancode] = 1;
}

static void key_down(const vemo_event &ev, uint32_t now)
{
    int k = ev.keycode;
    // A key pressed and released between two samples is still seen once.
    set_if_up(ev.scancode);
    // The four keycodes from VEMO_SCANCODE_RIGHT's onward also mark their own scancode entry.
    if (k >= (KEY_SCANCODE_BIT | VEMO_SCANCODE_RIGHT) &&
        k <= (KEY_SCANCODE_BIT | (VEMO_SCANCODE_RIGHT + 3)))
        set_if_up(k & ~KEY_SCANCODE_BIT);

    int32_t c = 0;
    // Only Enter (main and keypad), Backspace, Escape and Tab become codes here; other characters
    // come from text input events.
    if (k == 13 || k == KEY_KP_ENTER)
        c = 13;
    else if (k == 8)
        c = 8;
    else if (k == 27)
        c = 27;
    else if (k == 9 && !alt_held() && now - last_inactive_time > CTRL_BOUNCE_MS)
        c = 9; // not the tab of an alt-tab

    if (ctrl_only()) {
        // With ctrl alone, a letter or digit queues its plain keycode (ctrl+c queues 'c', 99) and
        // marks its scancode entry so its state is seen. '0' is mapped by itself rather than as an
        // offset from VEMO_SCANCODE_1.
        if (k >= 'a' && k <= 'z') {
            set_if_up(VEMO_SCANCODE_A + k - 'a');
            c = k;
        } else if (k >= '0' && k <= '9') {
            set_if_up(k == '0' ? VEMO_SCANCODE_0 : VEMO_SCANCODE_1 + k - '1');
            c = k;
        }
    }
    // AltGr reports itself as ctrl too.
    if (vemokey[VEMO_SCANCODE_RALT])
        vemokey[VEMO_SCANCODE_LCTRL] = vemokey[VEMO_SCANCODE_RCTRL] = 0;

    // With emulation on, a key giving no control code becomes a collected character and never
    // reaches hot_key. Control codes go through hot_key at once, so they are queued ahead of this
    // pass's collected characters.
    if (cconfig.emulate_textinput && c == 0) {
        int ch = key_character(k);
        if (ch && frame.collected_n < MAX_COLLECTED)
            frame.collected[frame.collected_n++] = (uint8_t)ch;
        return;
    }
    if (c)
        hot_key(c, now, 1);
}

static void sample_keyboard(uint32_t now)
{
    const vemo_platform *p = vemo_platform_get();
    int n = 0;
    const uint8_t *state = p->get_keyboard_state(&n);
    // Without a state array no entry is updated, though the modifier and repeat steps below still
    // run.
    if (!state)
        n = 0;
    if (n > VEMO_NUM_SCANCODES)
        n = VEMO_NUM_SCANCODES;
    for (int i = 0; i < n; i++) {
        uint8_t down = state[i] ? 1 : 0;
        // A key newly down pushes the shared timer to 500 ms ahead, which also delays repeats of
        // keys already held.
        if (down && last_vemokey[i] == 0)
            next_press_t = now + VEMO_KEY_REPEAT_WAIT;
        last_vemokey[i] = vemokey[i];
        vemokey[i] = down;
    }

    static const struct {
        int mod, entry;
    } mods[] = {
        {VEMO_KMOD_LCTRL, VEMO_SCANCODE_LCTRL}, {VEMO_KMOD_RCTRL, VEMO_SCANCODE_RCTRL},
        {VEMO_KMOD_LALT, VEMO_SCANCODE_LALT},   {VEMO_KMOD_RALT, VEMO_SCANCODE_RALT},
        {VEMO_KMOD_LGUI, VEMO_KEY_LEFT_GUI},    {VEMO_KMOD_RGUI, VEMO_KEY_RIGHT_GUI},
    };
    int mod = p->get_mod_state();
    // The modifier state only sets entries and never clears them, covering a modifier that the
    // state array does not show as down.
    for (const auto &m : mods)
        if (mod & m.mod)
            vemokey[m.entry] = 1;

    // The signed difference keeps the test right across a wrap of the 32-bit tick count. For
    // example, with a key pressed at 1000, held keys turn 3 at 1500, 1580, 1660 and so on.
    if ((int32_t)(now - next_press_t) >= 0) {
        for (int i = 0; i < VEMO_NUM_SCANCODES; i++)
            if (vemokey[i] == 1 && !block_vemokey[i])
                vemokey[i] = 3;
        next_press_t = now + VEMO_KEY_REPEAT_STEP;
    }
    // A key's block lasts only until it is seen up, so its next press acts again.
    for (int i = 0; i < VEMO_NUM_SCANCODES; i++)
        if (vemokey[i] == 0)
            block_vemokey[i] = 0;
}

static void window_event(const vemo_event &ev, uint32_t now)
{
    const vemo_platform *p = vemo_platform_get();
    // Events for another window are ignored; before a window exists, every window event is taken.
    if (sdl_window && ev.window_id != p->get_window_id(sdl_window))
        return;
    switch (ev.window_event) {
    case VEMO_WINDOWEVENT_HIDDEN:
    case VEMO_WINDOWEVENT_MINIMIZED:
    case VEMO_WINDOWEVENT_FOCUS_LOST:
        vemo_system_active = 0;
        break;
    case VEMO_WINDOWEVENT_SHOWN:
    case VEMO_WINDOWEVENT_MAXIMIZED:
    case VEMO_WINDOWEVENT_RESTORED:
    case VEMO_WINDOWEVENT_FOCUS_GAINED:
        vemo_system_active = 1;
        last_inactive_time = now;
        break;
    case VEMO_WINDOWEVENT_CLOSE:
        // Closing the window only sets the quit flag, so the main loop ends and tears down
        // normally, whereas a quit event exits at once.
        vemo_quit = 1;
        vemo_debugf("window closed (%d)\n", ev.native_type);
        break;
    default:
        break;
    }
}

static void handle_event(const vemo_event &ev, uint32_t now)
{
    switch (ev.type) {
    case VEMO_EVENT_QUIT:
        exit_program();
    case VEMO_EVENT_WINDOW:
        window_event(ev, now);
        break;
    case VEMO_EVENT_KEY_DOWN:
        key_down(ev, now);
        break;
    case VEMO_EVENT_TEXT_INPUT:
        // Only one-byte text is queued: a character of more than one byte in UTF-8 produces no
        // code.
        if (!cconfig.emulate_textinput && ev.text[0] && !ev.text[1])
            hot_key((uint8_t)ev.text[0], now, 1);
        break;
    case VEMO_EVENT_MOUSE_BUTTON_DOWN:
    case VEMO_EVENT_MOUSE_BUTTON_UP:
    case VEMO_EVENT_MOUSE_WHEEL:
        vemo_mouse_event(&ev, now);
        break;
    case VEMO_EVENT_CONTROLLER_ADDED:
    case VEMO_EVENT_CONTROLLER_REMOVED:
    case VEMO_EVENT_JOYSTICK_REMOVED:
        vemo_joystick_event(&ev);
        break;
    default:
        break;
    }
}

int vemo_handle_system_messages()
{
    const vemo_platform *p = vemo_platform_get();
    int ms = vemo_is_app_active() ? cconfig.foreground_sleep_ms : cconfig.background_sleep_ms;
    // The sleep is held to 0..200 ms, so a negative or very large setting neither fails nor stalls
    // the pump.
    ms = ms < 0 ? 0 : ms > 200 ? 200 : ms;
    if (ms > 0)
        p->delay((uint32_t)ms);
    p->show_cursor(0);

    uint32_t now = p->get_ticks();
    // The per-pass record is reset and the keyboard sampled before events are read, so key-down
    // events can add presses that the sample missed.
    frame.queued = 0;
    frame.collected_n = 0;
    vemo_mouse_frame_start();
    sample_keyboard(now);

    vemo_event ev;
    while (p->poll_event(&ev))
        handle_event(ev, now);
    // A quit signalled during the pass, for example by a waiting output write, ends the program
    // only after every queued event was handled.
    if (vemo_quit_signalled())
        exit_program();

    // When nothing was typed but some key is fresh or repeating, a bare press of -1 goes through
    // hot_key without the bounce check. This lets F11 and alt+F4 act, and a bare -1 is queued.
    if (!frame.queued && frame.collected_n == 0) {
        for (int i = 0; i < VEMO_NUM_SCANCODES; i++)
            if (vemo_get_key_state(i) == 3) {
                hot_key(-1, now, 0);
                break;
            }
    }
    // Collected characters are appended only while there is room; the rest are lost.
    if (cconfig.emulate_textinput)
        for (int i = 0; i < frame.collected_n && vemokey_buffer_pos < VEMO_KEY_QUEUE; i++)
            vemokey_buffer[vemokey_buffer_pos++] = frame.collected[i];
    return 0;
}
