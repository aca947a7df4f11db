#ifndef ZORBEL_KEYS_H
#define ZORBEL_KEYS_H

// The keyboard while a cart runs: typed keys into the cart key buffer and
// the ctrl shortcuts, the capture hot keys, the sound toggle, and the
// console's command history.

#define ZORBEL_CART_KEYS       256
#define ZORBEL_QUICK_LOAD_MS   500
#define ZORBEL_HISTORY_ENTRIES 256
#define ZORBEL_HISTORY_TEXT    256

// The ctrl state sampled at the start of the last pass over the typed keys.
extern int last_preemptive_ctrl_ctrl;

// Drains the typed-key queue into the cart key buffer, or runs the ctrl
// shortcuts (overlay, quick reload, clipboard) it holds.
void process_running_keypresses();
// Screenshot and video ring keys: F1-F5 or F6-F10 (when allowed) and
// ctrl-6 to ctrl-9.
void process_hot_keys();
// Sound off, or back on at the player's volume; returns 1 when sound is on
// afterwards. toggle_mute also says so in a status message.
int zorbel_switch_sound();
void toggle_mute();

// The command history, newest first from entry 1.
extern char zorbel_command_history[ZORBEL_HISTORY_ENTRIES + 1][ZORBEL_HISTORY_TEXT];
extern int zorbel_command_history_count;
void store_command(const char *text);

// The console's command line (nothing types into it in the player).
extern char zorbel_command_line[ZORBEL_HISTORY_TEXT];
// Completes the command line's last word (after its last blank or quote)
// with the names in the current folder that begin with it, as far as they
// all agree. A word no name begins with stays as it is.
void tab_completion();

#endif
