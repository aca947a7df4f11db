#ifndef WS2811_H
#define WS2811_H

// The WS281x LED-strip driver as the player uses it: one configuration
// record with two channels, set up, shown and released. The driver itself
// needs the Raspberry Pi's PWM and DMA hardware, which this build has no
// access to, so set-up reports that; the back end reaches these calls
// through rpi_led_calls, which tests replace.

#include <cstdint>

typedef uint32_t ws2811_led_t; // one LED: 0xWWRRGGBB

typedef enum {
    WS2811_SUCCESS = 0,
    WS2811_ERROR_NO_DRIVER = -1,
    WS2811_ERROR_BAD_ARGUMENT = -2,
    WS2811_ERROR_NOT_SET_UP = -3,
} ws2811_return_t;

typedef struct {
    int gpionum;
    int invert;
    int count;
    int strip_type;
    ws2811_led_t *leds; // count LEDs, made by ws2811_init
    uint8_t brightness;
} ws2811_channel_t;

typedef struct {
    uint32_t freq;
    int dmanum;
    ws2811_channel_t channel[2];
} ws2811_t;

ws2811_return_t ws2811_init(ws2811_t *ws2811);
ws2811_return_t ws2811_render(ws2811_t *ws2811);
// Releases what ws2811_init made; the LEDs keep their last colours.
void ws2811_fini(ws2811_t *ws2811);
const char *ws2811_get_return_t_str(ws2811_return_t state);

#endif
