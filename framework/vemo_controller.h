#ifndef VEMO_CONTROLLER_H
#define VEMO_CONTROLLER_H

#include <cstdint>

#include "platform/vemo_platform.h"
#include "vemo_joystick.h"

// Game controllers: eight slots numbered by device index. A device with a
// mapping is opened as a controller; one without as a raw joystick.
#define VEMO_MAX_CONTROLLERS         8
#define VEMO_JOYSTICK_AXES           32
#define VEMO_CONTROLLER_FILE         "sdl_controllers.txt"
#define VEMO_CONTROLLER_FILE_COMMENT "// add SDL2 game controller mappings to this file\n"

extern vemo_controller *sdl_controller[VEMO_MAX_CONTROLLERS];
extern vemo_joystick *sdl_joystick[VEMO_MAX_CONTROLLERS];
// An input counts only once it has been seen at rest: an axis within
// +-16383, a button released.
extern uint8_t vemo_joystick_axis_validated[VEMO_MAX_CONTROLLERS][VEMO_JOYSTICK_AXES];
extern uint32_t vemo_joystick_button_validated[VEMO_MAX_CONTROLLERS];
extern int vemo_joystick_inited;
// Each kind of warning appears once per run (vemo_joystick_init lowers
// them): a slot that can be read neither as a controller nor as a raw
// joystick, an axis not yet validated, a button not yet validated.
extern int attached_error_shown;
extern int validated_error_shown;
extern int button_validated_error_shown;

// Built-in mappings, null-terminated; the catch-all row comes last.
extern const char *const controller_db_mapping[];

int connect_joystick(int index);
int vemo_count_joysticks();
int vemo_count_joystick_buttons(int index);
// Left stick and the button bits (bit 0 A ... bit 14 pad right); outputs may
// be null and read 0 when the slot cannot be read.
void vemo_get_joystick(int index, int *x, int *y, int *buttons);
void vemo_get_joystick_axes(int index, int axis_x, int axis_y, int *x, int *y);
// Devices coming and going, from the event pump.
void vemo_joystick_event(const vemo_event *ev);

#endif
