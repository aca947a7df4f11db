#ifndef ZORBEL_MAIN_H
#define ZORBEL_MAIN_H

// The player as the framework's application: vemo_main_init starts it,
// vemo_main_update (zorbel_update.cpp) and vemo_main_draw (zorbel_frame.cpp)
// run each host frame, vemo_main_exit saves what must outlive the run and
// ends the framework.
int vemo_main_init(int argc, char **argv);
int vemo_main_update();
int vemo_main_draw();
int vemo_main_exit();
// Installs the four in the framework's application table; each program does
// so before vemo_main.
void zorbel_install_app();

// The steps of the player's start-up, in the order vemo_main_init runs them.

// Zeroes the player's record and the machine, sets the defaults, hooks the
// shell's config.txt lines into the framework, starts the framework (which
// reads config.txt and its own switches) and applies the shell's switches.
void zorbel_start_settings(int argc, char **argv);
// Creates the per-user folders and settles the window and folder settings
// that are missing or unusable.
void zorbel_prepare_folders();
// The back page: 144x136 with the TV frame, else 128 pixels a display page
// across and down (1 to 8 pages each way).
void zorbel_screen_size(int *w, int *h);
// The display pages, composed screen, video frame and small scratch bitmaps,
// and an empty loaded-cart table of one entry.
void zorbel_create_machine_objects();
// The 16 code tabs, tab 0 current.
void zorbel_create_code_tabs();
// The machine as after start-up: the running cart's data saved, new working
// and loaded carts and code tabs, the machine's state cleared; the folder
// settings and the bundle stay.
void reboot_machine();

#endif
