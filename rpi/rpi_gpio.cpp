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

#define RPI_SPI_CHANNELS 2

// The strip held by the driver, and the LEDs its buffer was made for.
static int led_set_up;
static int led_capacity;
// What could not be set up this run and is left alone: an SPI channel, the
// LED strips; and whether a strip that took no picture was told.
static int spi_failed[RPI_SPI_CHANNELS];
static int led_failed;
static int led_render_told;

static void show_message(const char *text, int ms)
{
    zorbel_hook.player.show_message(text, ms);
}

// Why a wiringPi set-up failed, as the user can mend it: the advice to run
// as root only to a user who is not, and only when the device refused them.
static void set_up_problem(const char *failed, const char *device, int error, char *out,
                           size_t size)
{
    int advice = (error == EACCES || error == EPERM) && geteuid() != 0;
    snprintf(out, size, "%s (%s)%s%s", failed, error ? strerror(error) : "no reason given",
             advice ? ": run as root (sudo zorbel) or as a user who may open " : "",
             advice ? device : "");
}

// A back end that could not be set up: its cause told once a run, on
// standard error and in the log (standard output is the cart's under -x),
// and the status line once in a window, where the reason is not seen (a run
// without one tells its status line on standard output). The caller then
// leaves the back end alone for the rest of the run, as nothing the cart
// does would mend the cause.
static void set_up_failed(const char *what, const char *why, const char *status, int ms)
{
    vemo_tell_user("%s: %s", what, why);
    vemo_debugf("%s: %s\n", what, why);
    if (status && !pstate->quit_when_stopped)
        show_message(status, ms);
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
    errno = 0;
    if (!w || w->wiringPiSetup() < 0) {
        char why[256];
        if (w)
            set_up_problem("wiringPiSetup could not reach the pins", "/dev/gpiomem", errno, why,
                           sizeof why);
        set_up_failed("gpio: the pins are not used", w ? why : rpi_wiringpi_problem(),
                      "gpio access failed", 1800);
        rpi_gpio_state = RPI_GPIO_FAILED;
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
    if (spi >= RPI_SPI_CHANNELS || spi_failed[spi])
        return 0;
    const rpi_wiringpi *w = rpi_wiringpi_get();
    errno = 0;
    if (w && (channel->used || w->wiringPiSPISetup(spi, channel->freq) != -1)) {
        w->wiringPiSPIDataRW(spi, buf, n);
        return 1;
    }
    int error = errno;
    char status[32];
    snprintf(status, sizeof status, "spi channel %d", spi);
    if (!w) {
        // one cause for both channels, told once
        set_up_failed("spi: the SPI channels are not used", rpi_wiringpi_problem(), status, 2000);
        spi_failed[0] = spi_failed[1] = 1;
        return 0;
    }
    char what[64], device[32], why[256];
    snprintf(what, sizeof what, "spi: channel %d is not used", spi);
    snprintf(device, sizeof device, "/dev/spidev0.%d", spi);
    set_up_problem("wiringPiSPISetup could not open the device", device, error, why, sizeof why);
    set_up_failed(what, why, status, 2000);
    spi_failed[spi] = 1;
    return 0;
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
        char why[128];
        snprintf(why, sizeof why, "ws2811_init failed: %s", rpi_led.return_str(r));
        set_up_failed("led strip: the strips are not used", why, nullptr, 0);
        led_failed = 1;
        return 0;
    }
    led_set_up = 1;
    led_capacity = ch->leds && ch->count > 0 ? ch->count : 0;
    return 1;
}

static int rpi_led_write(serial_channel_record *c, const uint8_t *data, int n, int bits)
{
    if (led_failed || (!c->used && !set_up_strip(c)))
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
    // a strip that takes no picture is told once; each write still tries
    ws2811_return_t r = rpi_led.render(&rpi_ledstring);
    if (r != WS2811_SUCCESS && !led_render_told) {
        char why[128];
        snprintf(why, sizeof why, "ws2811_render failed: %s", rpi_led.return_str(r));
        set_up_failed("led strip", why, nullptr, 0);
        led_render_told = 1;
    }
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
    memset(spi_failed, 0, sizeof spi_failed);
    led_failed = 0;
    led_render_told = 0;
}
