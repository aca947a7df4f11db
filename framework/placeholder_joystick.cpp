// Stands in for game controllers until they land; the controller component
// replaces this file (and keeps the names declared in vemo_joystick.h).
#include "vemo_joystick.h"

int vemo_joystick_init()
{
    return 0;
}

int vemo_joystick_exit()
{
    return 0;
}
