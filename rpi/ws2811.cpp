/*
 * Reports every LED strip as unusable: set-up clears each channel's buffer pointer and fails with
 * no driver, rendering reports not set up, release does nothing, and each result code maps to a
 * readable message.
 */
#include "ws2811.h"

ws2811_return_t ws2811_init(ws2811_t *ws2811)
{
    if (!ws2811)
        return WS2811_ERROR_BAD_ARGUMENT;
    for (ws2811_channel_t &c : ws2811->channel)
        c.leds = nullptr;
    return WS2811_ERROR_NO_DRIVER;
}

ws2811_return_t ws2811_render(ws2811_t *ws2811)
{
    (void)ws2811;
    return WS2811_ERROR_NOT_SET_UP;
}

void ws2811_fini(ws2811_t *ws2811)
{
    (void)ws2811;
}

const char *ws2811_get_return_t_str(ws2811_return_t state)
{
    switch (state) {
    case WS2811_SUCCESS:
        return "Success";
    case WS2811_ERROR_NO_DRIVER:
        return "No LED strip driver on this system";
    case WS2811_ERROR_BAD_ARGUMENT:
        return "Bad argument";
    case WS2811_ERROR_NOT_SET_UP:
        return "LED strip not set up";
    }
    return "Unknown error";
}
