#ifndef ZORBEL_KEYCONFIG_H
#define ZORBEL_KEYCONFIG_H

// The key configuration screen: binds a keyboard key to each of the 13
// keyboard buttons (player 0's six, player 1's six, pause), one held key at
// a time. A binding of 0 means the built-in keys. A cart opens it with
// keyconfig(); it shows and takes keys while the machine is stopped.

#include <cstdint>

#include "zorbel_app_refs.h"

struct vemo_bitmap;

#define ZORBEL_KEYCONFIG_SLOTS       13
#define ZORBEL_GUI_KEYCONFIG_PICTURE 169 // + the slot's button 0..5
#define ZORBEL_GUI_KEYCONFIG_PAUSE   175
#define ZORBEL_GUI_KEYCONFIG_DONE    168

extern int key_index; // the slot asked for; 13 when all are set
extern int ready;     // no key is held any more: the next one is taken
// The keys chosen so far (slots below key_index); they become the bindings
// only once all 13 are set.
extern int32_t zorbel_chosen_keys[ZORBEL_BUTTON_KEYS];
extern const char *const button_name[ZORBEL_KEYCONFIG_SLOTS];
extern const char *const default_key_name[ZORBEL_KEYCONFIG_SLOTS];

void keyconfig_init();
// One capture step a frame.
void keyconfig_update();
// A typed key while the screen shows: Escape cancels an unfinished
// configuration, any key closes a finished one.
void keyconfig_keypress(int key);
// Keeps the new bindings only when all 13 were set.
void keyconfig_close();
void keyconfig_draw(vemo_bitmap *bitmap);

// The screen drawn on display page 0.
void keyconfig_draw_on_screen();

#endif
