// Compiled into each program on its own: ZORBEL_HARDWARE is set for zorbel.
#include "zorbel_start.h"

#include "zorbel_browser_install.h"
#include "zorbel_main.h"
#ifdef ZORBEL_HARDWARE
#include "rpi_gpio.h"
#endif

void zorbel_install_components()
{
    zorbel_install_app();
    zorbel_browser_install();
#ifdef ZORBEL_HARDWARE
    zorbel_rpi_install();
#endif
}
