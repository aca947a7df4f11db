#include "zorbel_gpio.h"

#include "zorbel_machine.h"
#include "zorbel_memmap.h"

// Serial channels 128-254 arrive at the pins too; without hardware they have
// no byte to keep.
static int memory_read(int pin)
{
    if (pin < 0 || pin >= ZORBEL_GPIO_PINS)
        return 0;
    return pstate->ram[ZORBEL_MEM_GPIO + pin];
}

static void memory_write(int pin, int value)
{
    if (pin < 0 || pin >= ZORBEL_GPIO_PINS)
        return;
    pstate->ram[ZORBEL_MEM_GPIO + pin] = (uint8_t)value;
}

// Without a bus the bytes sent are the bytes received.
static int loop_back(serial_channel_record *, uint8_t *, int)
{
    return 1;
}

static int no_leds(serial_channel_record *, const uint8_t *, int, int)
{
    return 1;
}

static void no_pause(int) {}

static void nothing_held() {}

constexpr zorbel_gpio_backend zorbel_gpio_hw_defaults = {
    memory_read,  // read
    memory_write, // write
    loop_back,    // spi_transfer
    no_leds,      // led_write
    no_pause,     // pause
    nothing_held, // close
};

zorbel_gpio_backend zorbel_gpio_hw = zorbel_gpio_hw_defaults;

int gpio_read(int pin)
{
    return zorbel_gpio_hw.read(pin);
}

void gpio_write(int pin, int value)
{
    zorbel_gpio_hw.write(pin, value);
}

void gpio_open() {}

void gpio_close()
{
    zorbel_gpio_hw.close();
}
