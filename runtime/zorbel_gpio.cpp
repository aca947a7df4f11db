#include "zorbel_gpio.h"

#include "zorbel_machine.h"

zorbel_gpio_backend gpio_backend;
int32_t *gpio_enable_setting;

int gpio_read(int pin)
{
    if (gpio_backend.read)
        return gpio_backend.read(pin);
    if (pin < 0 || pin > 127)
        return 0;
    return pstate->ram[0x5f80 + pin];
}

// Serial channels 128-254 arrive here too; without hardware they have no byte
// to keep.
void gpio_write(int pin, int value)
{
    if (gpio_backend.write) {
        gpio_backend.write(pin, value);
        return;
    }
    if (pin < 0 || pin > 127)
        return;
    pstate->ram[0x5f80 + pin] = (uint8_t)value;
}

void gpio_open() {}

void gpio_close()
{
    if (gpio_backend.close)
        gpio_backend.close();
}
