#ifndef RPI_GPIO_H
#define RPI_GPIO_H

// The Raspberry Pi back end of the GPIO window and the serial channels: pins,
// SPI and pauses through wiringPi, LED strips through the WS281x driver.

#include "ws2811.h"

#define RPI_GPIO_NOT_SET_UP   0
#define RPI_GPIO_SET_UP       1
#define RPI_GPIO_FAILED       2
#define RPI_GPIO_NOT_ENABLED  33
#define RPI_PINS              32
#define RPI_LED_DEFAULT_COUNT 8192

extern int rpi_gpio_state;
// 0 not set, 1 input, 2 output; cleared by every set-up.
extern int rpi_pin_mode[RPI_PINS];

// The LED strip configuration shared by every LED channel; only the strip
// set up last is driven.
extern ws2811_t rpi_ledstring;

// The LED driver calls in use; the WS281x driver's unless a test installs
// others.
struct rpi_led_calls {
    ws2811_return_t (*init)(ws2811_t *ws2811);
    ws2811_return_t (*render)(ws2811_t *ws2811);
    void (*fini)(ws2811_t *ws2811);
    const char *(*return_str)(ws2811_return_t state);
};
extern rpi_led_calls rpi_led;

// Makes the GPIO window and serial channels use this back end.
void zorbel_rpi_install();
// Back to a fresh run: no set-up done, no strip held, the driver's calls.
void rpi_gpio_reset();

#endif
