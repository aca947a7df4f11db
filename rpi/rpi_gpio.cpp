#include "rpi_gpio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "rpi_wiringpi.h"
#include "vemo_log.h"
#include "zorbel_app_refs.h"
#include "zorbel_gpio.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_serial.h"

#define PIN_MODE_INPUT  1
#define PIN_MODE_OUTPUT 2

int rpi_gpio_state;
int rpi_pin_mode[RPI_PINS];
ws2811_t rpi_ledstring;
rpi_led_calls rpi_led = {ws2811_init, ws2811_render, ws2811_fini, ws2811_get_return_t_str};

// The strip held by the driver, and the LEDs its buffer was made for.
static int led_set_up;
static int led_capacity;

static void show_message(const char *text, int ms)
{
    zorbel_hook.player.show_message(text, ms);
}

// Why wiringPiSetup failed, as the user can mend it: the advice to run as
// root only to a user who is not, and only when the pins' device refused
// them.
static void set_up_problem(int error, char *out, size_t size)
{
    int refused = error == EACCES || error == EPERM;
    snprintf(out, size, "wiringPiSetup could not reach the pins (%s)%s",
             error ? strerror(error) : "no reason given",
             refused && geteuid() != 0
                 ? ": run as root (sudo zorbel) or as a user who may open /dev/gpiomem"
                 : "");
}

// Once a run, on standard error and in the log (standard output is the
// cart's under -x), and once in the window: the pins are then left alone
// for the rest of the run, as nothing the cart does would mend the cause.
static void set_up_failed(const char *why)
{
    vemo_tell_user("gpio: the pins are not used: %s", why);
    vemo_debugf("gpio: the pins are not used: %s\n", why);
    // A run without a window tells its status line on standard output,
    // which carries the cart's own lines there; the reason is told above.
    if (!pstate->quit_when_stopped)
        show_message("gpio access failed", 1800);
    rpi_gpio_state = RPI_GPIO_FAILED;
}

// Runs before every pin access: 1 when the pins may be used.
static int gpio_ready()
{
    if (*zorbel_app_ref.enable_gpio == 0) {
        if (rpi_gpio_state == RPI_GPIO_NOT_SET_UP) {
            rpi_gpio_state = RPI_GPIO_NOT_ENABLED;
            zorbel_hook.player.show_notice("* gpio accessed but not enabled", 3000);
        }
        return 0;
    }
    if (rpi_gpio_state == RPI_GPIO_FAILED)
        return 0;
    rpi_gpio_state = RPI_GPIO_NOT_SET_UP;
    setenv("WIRINGPI_GPIOMEM", "1", 1);
    // Without this wiringPi ends the program when it cannot reach the pins.
    setenv("WIRINGPI_CODES", "1", 1);
    const rpi_wiringpi *w = rpi_wiringpi_get();
    if (!w) {
        set_up_failed(rpi_wiringpi_problem());
        return 0;
    }
    errno = 0;
    if (w->wiringPiSetup() < 0) {
        char why[256];
        set_up_problem(errno, why, sizeof why);
        set_up_failed(why);
        return 0;
    }
    rpi_gpio_state = RPI_GPIO_SET_UP;
    memset(rpi_pin_mode, 0, sizeof rpi_pin_mode);
    return 1;
}

static void set_mode(const rpi_wiringpi *w, int pin, int mode)
{
    if (rpi_pin_mode[pin] == mode)
        return;
    w->pinMode(pin, mode == PIN_MODE_OUTPUT ? RPI_PIN_OUTPUT : RPI_PIN_INPUT);
    rpi_pin_mode[pin] = mode;
}

static void rpi_gpio_write(int pin, int value)
{
    if (!gpio_ready() || pin < 0 || pin >= RPI_PINS)
        return;
    const rpi_wiringpi *w = rpi_wiringpi_get();
    set_mode(w, pin, PIN_MODE_OUTPUT);
    w->digitalWrite(pin, (value & 0xff) > 127 ? 1 : 0);
}

static int rpi_gpio_read(int pin)
{
    if (!gpio_ready() || pin < 0 || pin >= RPI_PINS)
        return 0;
    const rpi_wiringpi *w = rpi_wiringpi_get();
    set_mode(w, pin, PIN_MODE_INPUT);
    return w->digitalRead(pin) ? 255 : 0;
}

static int rpi_spi_transfer(serial_channel_record *channel, uint8_t *buf, int n)
{
    int spi = channel->id & 0xff;
    const rpi_wiringpi *w = rpi_wiringpi_get();
    if (!channel->used && (!w || w->wiringPiSPISetup(spi, channel->freq) == -1)) {
        char text[32];
        snprintf(text, sizeof text, "spi channel %d", spi);
        show_message(text, 2000);
        return 0;
    }
    if (!w)
        return 0;
    w->wiringPiSPIDataRW(spi, buf, n);
    return 1;
}

static void release_strip()
{
    if (!led_set_up)
        return;
    rpi_led.fini(&rpi_ledstring);
    led_set_up = 0;
    led_capacity = 0;
}

static int set_up_strip(const serial_channel_record *c)
{
    release_strip();
    memset(&rpi_ledstring, 0, sizeof rpi_ledstring);
    rpi_ledstring.freq = (uint32_t)c->freq;
    rpi_ledstring.dmanum = c->dma;
    ws2811_channel_t *ch = &rpi_ledstring.channel[0];
    ch->gpionum = c->id & 0xff;
    ch->invert = c->invert;
    ch->count = c->leds ? c->leds : RPI_LED_DEFAULT_COUNT;
    ch->strip_type = c->type;
    ch->brightness = (uint8_t)(c->brightness & 0xff);
    ws2811_return_t r = rpi_led.init(&rpi_ledstring);
    if (r != WS2811_SUCCESS) {
        vemo_debugf("ws2811_init failed: %s\n", rpi_led.return_str(r));
        return 0;
    }
    led_set_up = 1;
    led_capacity = ch->leds && ch->count > 0 ? ch->count : 0;
    return 1;
}

static int rpi_led_write(serial_channel_record *c, const uint8_t *data, int n, int bits)
{
    if (!c->used && !set_up_strip(c))
        return 0;
    if (!led_set_up)
        return 1;
    ws2811_channel_t *ch = &rpi_ledstring.channel[0];
    // The strip's buffer holds four bytes a LED; bytes past it are not shown.
    if (n > 4 * led_capacity)
        n = 4 * led_capacity;
    for (int i = 0; i < n; i++) {
        int shift = 8 * (i & 3);
        ws2811_led_t *led = &ch->leds[i >> 2];
        *led = (*led & ~((ws2811_led_t)0xff << shift)) | (ws2811_led_t)data[i] << shift;
    }
    if (c->leds == 0) {
        int count = (bits + 7) >> 5;
        ch->count = count < led_capacity ? count : led_capacity;
    }
    ws2811_return_t r = rpi_led.render(&rpi_ledstring);
    if (r != WS2811_SUCCESS)
        vemo_debugf("ws2811_render failed: %s\n", rpi_led.return_str(r));
    return 1;
}

static void rpi_pause(int us)
{
    const rpi_wiringpi *w = rpi_wiringpi_get();
    if (w)
        w->delayMicroseconds((unsigned)us);
}

static void rpi_close()
{
    release_strip();
}

void zorbel_rpi_install()
{
    zorbel_gpio_hw = zorbel_gpio_backend{
        rpi_gpio_read,    // read
        rpi_gpio_write,   // write
        rpi_spi_transfer, // spi_transfer
        rpi_led_write,    // led_write
        rpi_pause,        // pause
        rpi_close,        // close
    };
}

void rpi_gpio_reset()
{
    release_strip();
    rpi_led = rpi_led_calls{ws2811_init, ws2811_render, ws2811_fini, ws2811_get_return_t_str};
    rpi_gpio_state = RPI_GPIO_NOT_SET_UP;
    memset(rpi_pin_mode, 0, sizeof rpi_pin_mode);
    memset(&rpi_ledstring, 0, sizeof rpi_ledstring);
}
