#ifndef ZORBEL_GPIO_H
#define ZORBEL_GPIO_H

// GPIO pins seen at 0x5f80-0x5fff. Without hardware a pin is the machine
// memory byte at 0x5f80 + pin; the hardware program installs a back end that
// reaches real pins, SPI buses and LED strips instead.

#include <cstdint>

struct serial_channel_record;

struct zorbel_gpio_backend {
    int (*read)(int pin);
    void (*write)(int pin, int value);
    // Sends n bytes of buf over the channel's SPI bus and puts the received
    // bytes in their place; 0 when the bus could not be set up (buf is then
    // left alone and the channel stays open to new parameters).
    int (*spi_transfer)(serial_channel_record *channel, uint8_t *buf, int n);
    // Shows n bytes (four a LED) on the channel's strip; bits is the length
    // of the write. 0 when the strip could not be set up.
    int (*led_write)(serial_channel_record *channel, const uint8_t *data, int n, int bits);
    // Holds the frame's output for us microseconds.
    void (*pause)(int us);
    // Releases what the back end holds, at exit.
    void (*close)();
};

// The back end in use: the defaults keep each pin in machine memory, pass SPI
// bytes through unchanged and show no LEDs. A hardware back end installs a
// whole table of its own; it touches no pin while the player's enable_gpio
// setting (zorbel_app_ref) is 0.
extern zorbel_gpio_backend zorbel_gpio_hw;
extern const zorbel_gpio_backend zorbel_gpio_hw_defaults;

int gpio_read(int pin);
void gpio_write(int pin, int value);
void gpio_open();
void gpio_close();

#endif
