#ifndef ZORBEL_BUTTONS_H
#define ZORBEL_BUTTONS_H

// The console's buttons: 8 players with 8 buttons each (0 left, 1 right,
// 2 up, 3 down, 4 O, 5 X, 6 pause, 7 only from an injected mask), read from
// the keyboard (players 0 and 1), game controllers and injected masks, with
// the pressed-this-frame state that repeats while a button is held.

// Samples every input into pstate's buttons and takes over the mouse wheel.
void read_buttons();
// The per-frame step: pressed flags, repeat countdowns, sampling.
void update_buttons();
// Every button must be released before it counts again.
void block_buttons();

// The keyboard's reading of one button (players 0 and 1) OR the player's
// injected mask bit.
int player_key(int button, int player);
// A game controller's reading of one button, 0-255.
int player_button(int button, int player);
// The menus' test: a held button answers on its first frame and its repeats.
int button_pressed(int button, int player);
// button_pressed, but only while the player's controller reports the button.
int button_pressed_nok(int button, int player);
// Whether scancode serves one of player 0's six game buttons.
int is_key_bound(int scancode);

// The repeat settings in force: initial delay and interval (in 30ths of a
// second) and the frame rate they are scaled to.
int get_repeat_delay();
int get_repeat_delay_2();
int get_btnp_update_fps();

void draw_help_tip();

struct lua_State;
// btn([b, [p]]) and btnp([b, [p]]): without arguments the bits of players 0
// and 1; otherwise whether the button is held or pressed.
int zb_btn(lua_State *L);
int zb_btnp(lua_State *L);
// _update_buttons(n): cart time advances n 60ths of a second, then the
// per-frame button step.
int zb_update_buttons(lua_State *L);

#endif
