#include "zorbel_keys.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "vemo_config.h"
#include "vemo_input.h"
#include "vemo_memory.h"
#include "vemo_mixer.h"
#include "vemo_path.h"
#include "zb_sys_api.h"
#include "zorbel_app.h"
#include "zorbel_app_refs.h"
#include "zorbel_buttons.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_message.h"
#include "zorbel_screenshot.h"
#include "zorbel_shell_hooks.h"
#include "zorbel_video.h"

int last_preemptive_ctrl_ctrl;
char zorbel_command_history[ZORBEL_HISTORY_ENTRIES + 1][ZORBEL_HISTORY_TEXT];
int zorbel_command_history_count;
char zorbel_command_line[ZORBEL_HISTORY_TEXT];

static void append_cart_key(int code)
{
    zorbel_machine *m = pstate;
    if (m->devkit_key_count >= ZORBEL_CART_KEYS)
        return;
    m->devkit_keys[m->devkit_key_count++] = (char)code;
}

static void take_clipboard()
{
    char *text = vemo_get_clipboard_text();
    if (text && text[0]) {
        vemo_free(app.clipboard_text);
        app.clipboard_text = text;
    } else {
        vemo_free(text);
    }
}

// A refused ctrl-r does nothing at all: a button held through it still
// reaches the cart, and the keys typed after it stay queued. A file that no
// longer loads leaves the cart playing as it was, not restarted with the old
// code as if the edit had been taken in.
static void quick_reload()
{
    zorbel_machine *m = pstate;
    int now = vemo_get_time();
    if (m->reset_glitch_frames > 0 || now - app.last_quick_load <= ZORBEL_QUICK_LOAD_MS)
        return;
    if (zorbel_shell_hook.do_quick_load() != 0) {
        app.last_quick_load = now;
        return;
    }
    zorbel_hook.player.update_window_title();
    m->reset_glitch_frames = 1;
    app.last_quick_load = now;
    vemokey_buffer_pos = 0;
    block_buttons();
}

static void ctrl_key(int c)
{
    if (c == 'o' || c == 'p') {
        app.resource_overlay = !app.resource_overlay;
        block_buttons();
    } else if (c == 'r') {
        quick_reload();
    } else if (c == 'v') {
        take_clipboard();
        block_buttons();
    }
    if (c >= 'a' && c <= 'z')
        append_cart_key(c + 95);
}

static void typed_key(int c)
{
    if (app.paused_menu_state != ZORBEL_MENU_CLOSED)
        return;
    if (c >= 'A' && c <= 'Z')
        c += 63;
    else if (c == 127)
        c = 8;
    if (c > 153 || c < 0)
        return;
    append_cart_key(c);
}

void process_running_keypresses()
{
    last_preemptive_ctrl_ctrl = vemo_get_key_state(VEMO_KEY_CTRL);
    // A quick reload empties the queue from under this loop.
    while (vemokey_buffer_pos > 0) {
        int c = vemo_readkey();
        if (last_preemptive_ctrl_ctrl)
            ctrl_key(c);
        else
            typed_key(c);
    }
}

static int pressed(int scancode)
{
    return vemo_get_key_state(scancode) == 3;
}

// What a hot key asks for: F1/F6 or ctrl-6 is the first, F5/F10 the fifth.
// The second and fifth do nothing in the player.
enum {
    HOT_KEY_NONE = 0,
    HOT_KEY_SCREENSHOT = 1,
    HOT_KEY_VIDEO_START = 3,
    HOT_KEY_VIDEO_SAVE = 4,
};

static int hot_key_action()
{
    int action = HOT_KEY_NONE;
    if (app.allow_function_keys)
        for (int k = 0; k < 5; k++)
            if (pressed(VEMO_SCANCODE_F1 + k) || pressed(VEMO_SCANCODE_F1 + 5 + k))
                action = k + 1;
    if (vemo_get_key_state(VEMO_KEY_CTRL))
        for (int k = 0; k < 4; k++)
            if (pressed(VEMO_SCANCODE_6 + k))
                action = k + 1;
    return action;
}

static void save_video()
{
    int result = zorbel_shell_hook.save_gif();
    if (result == ZORBEL_GIF_SAVED) {
        int seconds = zorbel_shell_hook.get_current_gif_len();
        show_message_2("saved %d second gif to desktop", ZORBEL_MESSAGE_LONG, seconds + 1, 0);
    } else if (result == ZORBEL_GIF_NOTHING) {
        show_message("no video recorded (rec: ctrl-8)", ZORBEL_MESSAGE_LONG);
    } else {
        show_message("** failed to save video", ZORBEL_MESSAGE_LONG);
    }
    if (app.gif_reset_mode == 1)
        zorbel_shell_hook.reset_video();
}

void process_hot_keys()
{
    int action = hot_key_action();
    if (vemo_get_key_state(VEMO_KEY_CTRL) && vemo_get_key_state(VEMO_SCANCODE_0))
        return;
    if (vemo_get_key_state(VEMO_KEY_ALT))
        return;
    switch (action) {
    case HOT_KEY_SCREENSHOT:
        if (save_png_screenshot(pstate->composed_screen) == 0)
            show_message("saved screenshot to desktop", ZORBEL_MESSAGE_SHORT);
        else
            show_message("** failed to save screenshot", ZORBEL_MESSAGE_LONG);
        break;
    case HOT_KEY_VIDEO_START:
        zorbel_shell_hook.reset_video();
        show_message("set video starting point", ZORBEL_MESSAGE_SHORT);
        break;
    case HOT_KEY_VIDEO_SAVE:
        save_video();
        break;
    default:
        break;
    }
}

int zorbel_switch_sound()
{
    int on = cconfig.sound_volume == 0;
    vemo_lock_audio();
    cconfig.sound_volume = on ? (app.volume ? app.volume : 256) : 0;
    vemo_unlock_audio();
    return on;
}

void toggle_mute()
{
    // M is also an X key: held back until it is let go, so that letting go
    // of ctrl first does not press X as well.
    block_vemokey[VEMO_SCANCODE_M] = 1;
    if (zorbel_switch_sound())
        show_message("sound on (ctrl-m)", ZORBEL_MESSAGE_SHORT);
    else
        show_message("sound off (ctrl-m)", ZORBEL_MESSAGE_SHORT);
}

void store_command(const char *text)
{
    if (!text || !text[0] || strcmp(text, zorbel_command_history[1]) == 0)
        return;
    int keep = zorbel_command_history_count < ZORBEL_HISTORY_ENTRIES ? zorbel_command_history_count
                                                                     : ZORBEL_HISTORY_ENTRIES - 1;
    memmove(zorbel_command_history[2], zorbel_command_history[1],
            (size_t)keep * ZORBEL_HISTORY_TEXT);
    snprintf(zorbel_command_history[1], ZORBEL_HISTORY_TEXT, "%s", text);
    if (zorbel_command_history_count < ZORBEL_HISTORY_ENTRIES)
        zorbel_command_history_count++;
}

void tab_completion()
{
    char *line = zorbel_command_line;
    size_t length = strnlen(line, sizeof zorbel_command_line - 1);
    line[length] = 0;
    size_t start = length;
    while (start > 0 && line[start - 1] != ' ' && line[start - 1] != '"')
        start--;
    const char *word = line + start;
    size_t typed = length - start;
    if (typed == 0)
        return;

    char folder[VEMO_PATH_SIZE];
    if (zorbel_root_file_path("", folder, sizeof folder))
        return;
    // The longest text that every name beginning with the word begins with.
    char common[sizeof zorbel_command_line];
    size_t shared = 0;
    int matches = 0;
    vemo_find_data find;
    for (int r = vemo_find_first(folder, "*", &find, S_IFDIR | S_IFREG); r == 0;
         r = vemo_find_next(&find)) {
        if (strcmp(find.name, ".") == 0 || strcmp(find.name, "..") == 0 ||
            strncmp(find.name, word, typed) != 0)
            continue;
        if (matches++ == 0) {
            shared = strnlen(find.name, sizeof common - 1);
            memcpy(common, find.name, shared);
        } else {
            size_t i = 0;
            while (i < shared && common[i] == find.name[i])
                i++;
            shared = i;
        }
    }
    vemo_find_close(&find);
    // a completion that would not fit leaves the line as it was
    if (shared <= typed || start + shared >= sizeof zorbel_command_line)
        return;
    memcpy(line + start, common, shared);
    line[start + shared] = 0;
}
