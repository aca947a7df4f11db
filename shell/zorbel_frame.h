#ifndef ZORBEL_FRAME_H
#define ZORBEL_FRAME_H

// vemo_main_draw: the back page of one host frame, which the main loop then
// presents: the machine's screen composed through the display palette and
// screen mode, the stopped bar, the pause menu, the load spinner, the status
// message, the palette glitch, the TV frame and the extra display pages.
// Each frame is also copied into the video ring's frame.

// GUI pictures of the load spinner: 12 frames of a cart loading, 16 of a
// download.
#define ZORBEL_GUI_LOAD_SPINNER     212
#define ZORBEL_GUI_DOWNLOAD_SPINNER 229

// The GUI item the load spinner shows now; 0 when it is hidden.
int zorbel_load_spinner_item();

// The window keeps the bundle's title whichever cart is loaded or saved;
// the runtime and the shell's key handling call this when one is.
void update_window_title();

// Moves the print cursor up one console line and scrolls the draw target up
// by one, as printing past the last line does.
void scroll_immediate_mode_screen();

#endif
