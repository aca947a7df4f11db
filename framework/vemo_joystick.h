#ifndef VEMO_JOYSTICK_H
#define VEMO_JOYSTICK_H

// Game controllers and mappings.
int vemo_joystick_init();
int vemo_joystick_exit();

#endif
