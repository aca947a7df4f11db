#ifndef ZORBEL_GPIO_H
#define ZORBEL_GPIO_H

// GPIO pins seen at 0x5f80-0x5fff, and the serial channels.

#include <cstdint>

int gpio_read(int pin);
void gpio_write(int pin, int value);
void gpio_open();
void gpio_close();
// Empties the serial audio queue and puts every channel back to its defaults.
void serial_init_runtime();

#endif
