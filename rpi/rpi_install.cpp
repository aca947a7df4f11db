// Linking this file (the hardware build asks for zorbel_rpi_linked by name)
// puts the Raspberry Pi back end in place before main runs.
#include "rpi_gpio.h"

extern "C" {
extern int zorbel_rpi_linked;
int zorbel_rpi_linked = (zorbel_rpi_install(), 1);
}
