// Placeholder for the GPIO and serial channels, behaving as the build without
// hardware does: a pin is the machine memory byte at 0x5f80 + pin. The serial
// channels are not built yet, so there is nothing to reset.
#include "zorbel_gpio.h"

#include "zorbel_machine.h"

int gpio_read(int pin)
{
    if (pin < 0 || pin > 127)
        return 0;
    return pstate->ram[0x5f80 + pin];
}

void gpio_write(int pin, int value)
{
    if (pin < 0 || pin > 127)
        return;
    pstate->ram[0x5f80 + pin] = (uint8_t)value;
}

void gpio_open() {}

void gpio_close() {}

void serial_init_runtime() {}
