#ifndef ZORBEL_UPDATE_H
#define ZORBEL_UPDATE_H

// The shell's per-host-frame update: the actions the runtime and the menus
// asked for, the cart's frames paced by a 16.16 accumulator independent of
// the host's frame rate, one slice per due frame, the decision whether the
// host frame is drawn, and the sound hold while the game is paused.

extern int last_t;
extern int frames_skipped_in_sequence;
extern int deductible_flipper;
extern int frame_flipper;
extern int moved_mouse_mx, moved_mouse_my;
extern int dklmx, dklmy, dklmb;
extern int downloading_bbs_cart;

// The globals above as at program start.
void zorbel_update_reset();

// Music plays at full volume, whatever -music or config.txt gave: each host
// frame sets it so, and start-up too, so that a start that ends before its
// first frame saves what a longer run saves.
void zorbel_hold_music_volume();
// The sound-hold word from the cart's pause setting and the pause menu.
void determine_audio_pause_state();
// Notes which of the mouse's x, y and buttons changed since the last slice.
void process_devkit_mouse_activity();
// Closes the pause menu, dropping the keys the cart did not take.
void zorbel_close_paused_menu();
// The pause menu is open or the framework paused the game.
int zorbel_game_paused();

#endif
