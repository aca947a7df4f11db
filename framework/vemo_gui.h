#ifndef VEMO_GUI_H
#define VEMO_GUI_H

#include <cstdint>

struct vemo_bitmap;
struct vemo_pod;
struct vemo_gui_element;

// Rectangular elements with a handler, hit-tested against the mouse once a
// frame and sent the messages below.
typedef int (*vemo_gui_handler)(vemo_gui_element *e, int x, int y, int buttons, int message);

#define VEMO_GUI_ELEMENTS 1024

// Element types with a meaning to the layer itself.
#define VEMO_GUI_TYPE_CTEXT    4 // a code-text field: keys while it has the focus
#define VEMO_GUI_TYPE_ALL_KEYS 7 // gets every key

// Element flags.
#define VEMO_GUI_OVER     0x01 // the mouse is over it
#define VEMO_GUI_HELD     0x02 // pressed on it and not yet released
#define VEMO_GUI_FOCUS    0x10 // keyboard focus
#define VEMO_GUI_ELEVATED 0x20 // wins the hit test over later elements

// Messages to handlers; x, y and buttons are the mouse's unless noted.
enum {
    VEMO_GUI_ENTER = 1,
    VEMO_GUI_LEAVE = 2,
    VEMO_GUI_HOVER = 3, // over it, no button down, not held
    VEMO_GUI_PRESS = 4,
    VEMO_GUI_DRAG = 5, // held with a button down
    VEMO_GUI_RELEASE = 6,
    VEMO_GUI_KEY = 9, // x is the key code
    VEMO_GUI_DOUBLE_PRESS = 11,
    VEMO_GUI_CLICK = 12,
    VEMO_GUI_DOUBLE_CLICK = 15,
    VEMO_GUI_WHEEL = 16, // x and y are the wheel's movement
    VEMO_GUI_BUTTONS_UP = 17,
    VEMO_GUI_TRIPLE_PRESS = 18, // a press soon after a double press
};

#define VEMO_GUI_DATA_WORDS 4

struct vemo_gui_element {
    int32_t type;
    int32_t x, y, w, h; // back-page pixels
    int32_t flags;
    vemo_bitmap *surface; // its width sets the double-press distance
    vemo_gui_handler handler;
    void *data[VEMO_GUI_DATA_WORDS]; // the owner's; a code-text field keeps its vemo_ctext first
};

extern vemo_pod *vemo_gui;

int vemo_gui_init();
int vemo_gui_exit();
// Runs one frame of hit testing and messages; nothing when there are no
// elements.
int vemo_process_gui();

// The new element's slot, or -1 when every slot is taken.
int vemo_add_guie(vemo_bitmap *surface, int x, int y, int w, int h, int type,
                  vemo_gui_handler handler);
void vemo_delete_guie(int slot);
// Removes every element; a button that is down counts as held until it is
// released, so it presses nothing new.
void vemo_gui_clear();
// The element of a slot, in use or not; null outside the pod.
vemo_gui_element *vemo_get_gui_element(int slot);
int vemo_gui_num_elements();
void vemo_gui_elevate_element(vemo_gui_element *e);
// The highest slot whose element has the mouse over it; -1 when none.
int vemo_gui_cursor_element();
// To every element (type 0) or every element of one type.
void vemo_gui_broadcast(int message, int type);
void vemo_gui_message(int slot, int message);
void vemo_gui_message_ex(int slot, int message, int x, int y, int buttons);
// A key to every focused code-text field and every element that takes all keys.
void vemo_gui_key_event(int key);
void vemo_gui_set_keyboard_focus(vemo_gui_element *e);
vemo_gui_element *vemo_gui_get_keyboard_focus();

#endif
