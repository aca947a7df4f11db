#ifndef VEMO_INPUT_H
#define VEMO_INPUT_H

#include <cstdint>

#include "vemo_scancodes.h"

struct vemo_bitmap;
struct vemo_event;

// Event pump, keyboard and mouse.
int vemo_keys_init();
int vemo_keys_exit();
int vemo_mouse_init();
int vemo_handle_system_messages();
// The pointer on the screen and the buttons down (bit 0 left, 1 right, 2
// middle); 0, 0 and none without a screen or a window.
void vemo_get_mouse(int *x, int *y, int *buttons);
// Milliseconds since the media library started.
int vemo_get_time();

// Keys are numbered by scancode (vemo_scancodes.h). Values: 0 up, 1 down,
// 3 down with a fresh repeat tick.
#define VEMO_KEY_QUEUE       32
#define VEMO_KEY_REPEAT_WAIT 500
#define VEMO_KEY_REPEAT_STEP 80
// Pseudo keys for vemo_get_key_state.
#define VEMO_KEY_SHIFT -6
#define VEMO_KEY_CTRL  -5 // the GUI keys count as ctrl
#define VEMO_KEY_ALT   -4
#define VEMO_KEY_GUI   -3

extern uint8_t vemokey[VEMO_NUM_SCANCODES];
extern uint8_t last_vemokey[VEMO_NUM_SCANCODES];
extern uint8_t block_vemokey[VEMO_NUM_SCANCODES];
extern int32_t vemokey_buffer[VEMO_KEY_QUEUE];
extern int vemokey_buffer_pos;
extern uint32_t next_press_t;
extern uint32_t last_ctrl_keypress_t;
extern uint32_t last_inactive_time;

// 0 up or blocked, 3 freshly pressed or repeating, 1 held.
int vemo_get_key_state(int key);
// The lowest scancode that is down, Caps Lock excepted; 0 when none.
int vemo_get_any_key_down();
// 1 when a typed code waits in the queue.
int vemo_keypressed();
// Waits for a typed code and takes it; 0 when the program is quitting.
int vemo_readkey();
// The key's name with letters in upper case; "?" when it has none.
const char *vemo_get_key_name(int scancode);

// Mouse. The cursor bitmap is 32 bits with its hot spot.
extern vemo_bitmap *vemo_mouse_bmp;
void vemo_get_mouse_deltas(int *dx, int *dy);
void vemo_set_mouse(int x, int y);
void vemo_set_mouse_bmp(vemo_bitmap *bitmap, int hot_x, int hot_y);
void vemo_set_mouse_focus(int hot_x, int hot_y);
void vemo_show_mouse();
void vemo_hide_mouse();
void vemo_draw_mouse_cursor(vemo_bitmap *dst);
// The pump hands mouse events here; a frame starts with no button down yet.
void vemo_mouse_frame_start();
void vemo_mouse_event(const vemo_event *ev, uint32_t now);

// Clipboard. The text from vemo_get_clipboard_text is a framework block the
// caller frees. vemo_set_clipboard_text gives 0, or 1 when the clipboard
// did not take the text (its reason told on standard error and in the log).
int vemo_set_clipboard_text(const char *text);
int vemo_set_clipboard_text_preemptive();
char *vemo_get_clipboard_text();
int vemo_has_clipboard_text();
#define VEMO_CLIPBOARD_FILE_MAX 1048576
// 0, or 1 when the file cannot be read or the clipboard did not take it.
int vemo_load_clipboard_from_file(const char *path);
int vemo_save_clipboard_to_file(const char *path);

#endif
