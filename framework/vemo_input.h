#ifndef VEMO_INPUT_H
#define VEMO_INPUT_H

#include <cstdint>

// Event pump, keyboard and mouse.
int vemo_keys_init();
int vemo_keys_exit();
int vemo_mouse_init();
int vemo_handle_system_messages();
void vemo_get_mouse(int *x, int *y, int *buttons);
// Milliseconds since the media library started.
int vemo_get_time();

#endif
