// The Raspberry Pi back end against recording stand-ins of wiringPi and of
// the LED strip driver.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "../framework/framework_fixture.h"
#include "../runtime/machine_fixture.h"
#include "rpi_gpio.h"
#include "rpi_wiringpi.h"
#include "zorbel_app_refs.h"
#include "zorbel_gpio.h"
#include "zorbel_memmap.h"
#include "zorbel_serial.h"

namespace
{

std::vector<std::string> calls;
// Filled by the player hooks that SetUp installs: "text ms" for a status message and "notice text
// ms" for a notice, so a test can check both the words and how long they show.
std::vector<std::string> messages;
int setup_result, setup_error, spi_setup_result, spi_setup_error, pin_level;

// Returns "unset" when the variable is absent. SetUp unsets both variables, so set_up's "codes=1
// gpiomem=1" can only hold if the back end sets them itself before calling set-up.
std::string env(const char *name)
{
    const char *v = getenv(name);
    return v ? v : "unset";
}

// The lambdas follow rpi_wiringpi's member order: set-up, pin mode, pin write, pin read, SPI
// set-up, SPI exchange, delay.
const rpi_wiringpi recording_wiringpi = {
    [] {
        calls.push_back("setup codes=" + env("WIRINGPI_CODES") +
                        " gpiomem=" + env("WIRINGPI_GPIOMEM"));
        // errno is set before returning so the back end can name the cause; EACCES and ENOENT
        // become the "(Permission denied)" and "(No such file or directory)" texts that the
        // failure tests look for.
        errno = setup_error;
        return setup_result;
    },
    [](int pin, int mode) {
        calls.push_back("mode " + std::to_string(pin) + (mode == RPI_PIN_OUTPUT ? " out" : " in"));
    },
    [](int pin, int value) {
        calls.push_back("write " + std::to_string(pin) + " " + std::to_string(value));
    },
    [](int pin) {
        calls.push_back("read " + std::to_string(pin));
        return pin_level;
    },
    [](int channel, int speed) {
        calls.push_back("spi setup " + std::to_string(channel) + " " + std::to_string(speed));
        errno = spi_setup_error;
        return spi_setup_result;
    },
    [](int channel, unsigned char *data, int len) {
        // The exchange writes every byte back plus one, standing in for bytes that come back from
        // the device. A byte sent twice rises by two, e.g. 0x10 becomes 0x12.
        calls.push_back("spi " + std::to_string(channel) + " " + std::to_string(len));
        for (int i = 0; i < len; i++)
            data[i] = (unsigned char)(data[i] + 1);
        return len;
    },
    [](unsigned int us) { calls.push_back("delay " + std::to_string(us)); },
};

ws2811_return_t led_init_result, led_render_result;

// Records every setting the back end chose for channel 0, so the tests can check gpio, count,
// frequency, DMA, type, brightness and invert in one string.
ws2811_return_t recording_led_init(ws2811_t *s)
{
    const ws2811_channel_t &c = s->channel[0];
    calls.push_back("led init gpio=" + std::to_string(c.gpionum) +
                    " count=" + std::to_string(c.count) + " freq=" + std::to_string(s->freq) +
                    " dma=" + std::to_string(s->dmanum) + " type=" + std::to_string(c.strip_type) +
                    " brightness=" + std::to_string(c.brightness) +
                    " invert=" + std::to_string(c.invert));
    // On a forced failure this returns before allocating, so leds stays as the back end left it.
    if (led_init_result != WS2811_SUCCESS)
        return led_init_result;
    // exactly the strip's LEDs, so the sanitizer sees any write past them
    s->channel[0].leds = (ws2811_led_t *)calloc((size_t)c.count, sizeof(ws2811_led_t));
    return WS2811_SUCCESS;
}

// Each LED word is printed as eight hex digits. In the expectations, bytes 01 02 03 04 come out as
// 04030201, so the first byte lands in the low end of the word.
ws2811_return_t recording_led_render(ws2811_t *s)
{
    const ws2811_channel_t &c = s->channel[0];
    char text[32];
    std::string e = "led render";
    for (int i = 0; i < c.count; i++) {
        snprintf(text, sizeof text, " %08x", c.leds[i]);
        e += text;
    }
    calls.push_back(e);
    return led_render_result;
}

void recording_led_fini(ws2811_t *s)
{
    calls.push_back("led fini");
    free(s->channel[0].leds);
    s->channel[0].leds = nullptr;
}

class RpiGpio : public MachineTest
{
  protected:
    // zorbel_app_ref.enable_gpio points here; setting it to 0 turns pin access into a no-op that
    // raises a single notice.
    int32_t enable = 1;

    void SetUp() override
    {
        MachineTest::SetUp();
        calls.clear();
        messages.clear();
        setup_result = 0;
        setup_error = 0;
        // The failure cases replace this with -1, and the SPI data test sets 0.
        spi_setup_result = 3;
        spi_setup_error = 0;
        pin_level = 0;
        led_init_result = WS2811_SUCCESS;
        led_render_result = WS2811_SUCCESS;
        unsetenv("WIRINGPI_CODES");
        unsetenv("WIRINGPI_GPIOMEM");
        rpi_gpio_reset();
        rpi_wiringpi_use(&recording_wiringpi);
        // Recording init, render and release are paired with the driver's own error-string
        // function, so failure texts read like the driver's, e.g. "No LED strip driver on this
        // system".
        rpi_led = rpi_led_calls{recording_led_init, recording_led_render, recording_led_fini,
                                ws2811_get_return_t_str};
        zorbel_rpi_install();
        zorbel_app_ref.enable_gpio = &enable;
        zorbel_hook.player.show_message = [](const char *text, int ms) {
            messages.push_back(std::string(text) + " " + std::to_string(ms));
        };
        zorbel_hook.player.show_notice = [](const char *text, int ms) {
            messages.push_back("notice " + std::string(text) + " " + std::to_string(ms));
        };
        serial_init_runtime();
    }

    // Restores the real library name, the default wiringPi choice, the hardware defaults and the
    // app refs, so a case that swapped them cannot leak into the next test.
    void TearDown() override
    {
        serial_init_runtime();
        rpi_gpio_reset();
        rpi_wiringpi_use(nullptr);
        rpi_wiringpi_library = "libwiringPi.so";
        zorbel_gpio_hw = zorbel_gpio_hw_defaults;
        zorbel_app_refs_reset();
        MachineTest::TearDown();
    }

    // Swapping out the log leaves calls empty, so each expectation sees only the calls since the
    // previous take().
    std::vector<std::string> take()
    {
        std::vector<std::string> got;
        got.swap(calls);
        return got;
    }
};

using strings = std::vector<std::string>;

// Each pin access begins with this call, so it recurs in every expected sequence.
const std::string set_up = "setup codes=1 gpiomem=1";

} // namespace

TEST_F(RpiGpio, PinsFollowTheWindow)
{
    // Only the top bit of the poked byte decides the level: 128 writes 1, and 127 below writes 0.
    poke(ZORBEL_MEM_GPIO + 1, 128);
    EXPECT_EQ(take(), (strings{set_up, "mode 1 out", "write 1 1"}));
    EXPECT_EQ(rpi_gpio_state, RPI_GPIO_SET_UP);
    // every access sets up again, so the mode is set again too
    poke(ZORBEL_MEM_GPIO + 1, 127);
    EXPECT_EQ(take(), (strings{set_up, "mode 1 out", "write 1 0"}));
    pin_level = 1;
    // A pin read at level 1 comes back as 255, and at level 0 as 0.
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 1), 255);
    EXPECT_EQ(take(), (strings{set_up, "mode 1 in", "read 1"}));
    pin_level = 0;
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 31), 0);
    EXPECT_EQ(take(), (strings{set_up, "mode 31 in", "read 31"}));
    // pins past 31 have no wire
    poke(ZORBEL_MEM_GPIO + 32, 255);
    pin_level = 1;
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 32), 0);
    // Pin 32 still runs set-up on both the poke and the peek, but no mode, write or read call
    // follows.
    EXPECT_EQ(take(), (strings{set_up, set_up}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(RpiGpio, NotEnabledTouchesNoPinAndSaysSoOnce)
{
    // With gpio disabled, two pokes and a peek yield no wiringPi call and exactly one notice,
    // shown for 3000 ms.
    enable = 0;
    poke(ZORBEL_MEM_GPIO, 255);
    poke(ZORBEL_MEM_GPIO, 255);
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(messages, strings{"notice * gpio accessed but not enabled 3000"});
    EXPECT_EQ(rpi_gpio_state, RPI_GPIO_NOT_ENABLED);
}

// A set-up that fails names its real cause once, on standard error and in
// the log, never on standard output (a headless cart's output): the advice
// to run as root only to a user who is not root and whom the pins' device
// refused. The pins are then left alone, and the player and the serial
// channels run on.
TEST_F(RpiGpio, FailedSetUpLeavesThePlayerRunning)
{
    // The sudo advice is expected only in the refused case, and only when the test itself is not
    // running as root.
    const bool root = geteuid() == 0;
    struct Case {
        const char *name;
        bool library_missing;
        int error;
        std::string cause;
        bool advice;
    } cases[] = {
        {"set-up refused", false, EACCES, "could not reach the pins (Permission denied)", !root},
        {"no such device", false, ENOENT, "could not reach the pins (No such file or directory)",
         false},
        {"library missing", true, 0,
         "the library libzorbel-test-no-such-library.so could not be loaded "
         "(libzorbel-test-no-such-library.so: cannot open shared object file",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case resets and reinstalls the back end, so the failed state left by the previous
        // case does not decide this one.
        rpi_gpio_reset();
        zorbel_rpi_install();
        calls.clear();
        messages.clear();
        setup_result = -1;
        setup_error = c.error;
        if (c.library_missing) {
            rpi_wiringpi_library = "libzorbel-test-no-such-library.so";
            // With no table chosen and a library name that cannot exist, the back end has to load
            // the library itself, fails, and never reaches set-up, which is why calls stays empty.
            rpi_wiringpi_use(nullptr);
        }
        LogCapture log;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Three pokes and three peeks, yet the cause must appear only once and the status message
        // only once.
        for (int i = 0; i < 3; i++) {
            poke(ZORBEL_MEM_GPIO + 2, 255);
            EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 2), 0);
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        const std::string told = "gpio: the pins are not used: ";
        // A first and last occurrence at the same place means the text appears at most once; the
        // next line requires that it appears at all.
        EXPECT_EQ(err.rfind(told), err.find(told)) << err;
        EXPECT_NE(err.find(told), std::string::npos) << err;
        EXPECT_NE(err.find(c.cause), std::string::npos) << err;
        EXPECT_EQ(err.find("sudo zorbel") != std::string::npos, c.advice) << err;
        EXPECT_EQ(log.text().rfind(told), log.text().find(told)) << log.text();
        EXPECT_NE(log.text().find(c.cause), std::string::npos) << log.text();
        EXPECT_EQ(messages, strings{"gpio access failed 1800"});
        EXPECT_EQ(calls, c.library_missing ? strings{} : strings{set_up});
        EXPECT_EQ(rpi_gpio_state, RPI_GPIO_FAILED);
    }
    // the serial channels carry on too
    EXPECT_EQ(write_to_serial_channel(3, ZORBEL_MEM_USER, 8), 8);
    serial_end_frame();
}

TEST_F(RpiGpio, SpiSetUpOnceThenBytesGoBothWays)
{
    for (int i = 0; i < 3; i++)
        poke(ZORBEL_MEM_USER + i, 0x10 * (i + 1));
    // Channel 257 reaches wiringPi as SPI channel 1 at the speed given here; without parameters
    // the speed is 800000, as the failure cases show.
    set_serial_parameters(257, "1000000");
    spi_setup_result = 0;
    // 20 bits need three bytes ("spi 1 3"). The second write of 8 bits sends one byte without a
    // new set-up. The first byte goes out twice, so 0x10 becomes 0x12, while 0x20 and 0x30 rise
    // once.
    EXPECT_EQ(write_to_serial_channel(257, ZORBEL_MEM_USER, 20), 20);
    EXPECT_EQ(write_to_serial_channel(257, ZORBEL_MEM_USER, 8), 8);
    EXPECT_EQ(take(), (strings{"spi setup 1 1000000", "spi 1 3", "spi 1 1"}));
    EXPECT_EQ(peek(ZORBEL_MEM_USER), 0x12);
    EXPECT_EQ(peek(0x4301), 0x21);
    EXPECT_EQ(peek(0x4302), 0x31);
    EXPECT_TRUE(messages.empty());
}

// What a back end of the serial channels could not set up is told once, on
// standard error and in the log, never on standard output (a headless
// cart's output); the status line says so once in a window, where the
// reason is not seen, and not without one. What failed is then left alone
// for the run: the memory stays as it was, nothing is tried again.
TEST_F(RpiGpio, SerialSetUpThatFailsIsToldOnceAndNotTriedAgain)
{
    const std::string no_driver = "led strip: the strips are not used: ws2811_init failed: "
                                  "No LED strip driver on this system";
    const std::string init = "led init gpio=18 count=8192 freq=800000 dma=10 type=1050624 "
                             "brightness=55 invert=0";
    struct Case {
        const char *name;
        bool library_missing, headless;
        int spi_result;
        ws2811_return_t led_result;
        int channel; // written three times, then 0x413 and 256 once
        std::string told;
        strings shown, tried;
    } cases[] = {
        {"spi device missing",
         false,
         false,
         -1,
         WS2811_SUCCESS,
         257,
         "spi: channel 1 is not used: wiringPiSPISetup could not open the device "
         "(No such file or directory)",
         {"spi channel 1 2000"},
         {"spi setup 1 800000", "spi setup 0 800000", "spi 0 1"}},
        {"spi device missing without a window",
         false,
         true,
         -1,
         WS2811_SUCCESS,
         257,
         "spi: channel 1 is not used: wiringPiSPISetup could not open the device "
         "(No such file or directory)",
         {},
         {"spi setup 1 800000", "spi setup 0 800000", "spi 0 1"}},
        {"library missing",
         true,
         false,
         0,
         WS2811_SUCCESS,
         257,
         "spi: the SPI channels are not used: the library libzorbel-test-no-such-library.so "
         "could not be loaded (libzorbel-test-no-such-library.so: cannot open shared object "
         "file",
         {"spi channel 1 2000"},
         {}},
        {"no led driver",
         false,
         false,
         0,
         WS2811_ERROR_NO_DRIVER,
         0x412,
         no_driver,
         {},
         {init, "spi setup 0 800000", "spi 0 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        serial_init_runtime();
        rpi_gpio_reset();
        rpi_led = rpi_led_calls{recording_led_init, recording_led_render, recording_led_fini,
                                ws2811_get_return_t_str};
        zorbel_rpi_install();
        calls.clear();
        messages.clear();
        // A headless run must show no status message; only stderr and the log carry the cause.
        pstate->quit_when_stopped = c.headless;
        spi_setup_result = c.spi_result;
        spi_setup_error = ENOENT;
        led_init_result = c.led_result;
        if (c.library_missing) {
            rpi_wiringpi_library = "libzorbel-test-no-such-library.so";
            rpi_wiringpi_use(nullptr);
        }
        poke(ZORBEL_MEM_USER, 0x10);
        LogCapture log;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(write_to_serial_channel(c.channel, ZORBEL_MEM_USER, 8), 0);
        // A second channel of the same kind is refused as well: strip 0x413 without a second init,
        // and SPI 257 without a second SPI set-up.
        EXPECT_EQ(write_to_serial_channel(c.channel == 0x412 ? 0x413 : 257, ZORBEL_MEM_USER, 8), 0);
        spi_setup_result = 0;
        // Channel 256 is SPI channel 0 and sets up normally here, so its byte goes out and 0x10
        // comes back as 0x11, except when the library could not be loaded.
        write_to_serial_channel(256, ZORBEL_MEM_USER, 8);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(err.find(c.told), err.rfind(c.told)) << err;
        EXPECT_NE(err.find(c.told), std::string::npos) << err;
        // stderr must hold exactly one line, the report itself.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(log.text().find(c.told), log.text().rfind(c.told)) << log.text();
        EXPECT_NE(log.text().find(c.told), std::string::npos) << log.text();
        EXPECT_EQ(messages, c.shown);
        EXPECT_EQ(calls, c.tried);
        // channel 0 sent and took back its byte where it could be set up
        EXPECT_EQ(peek(ZORBEL_MEM_USER), c.library_missing ? 0x10 : 0x11);
        rpi_wiringpi_use(&recording_wiringpi);
        rpi_wiringpi_library = "libwiringPi.so";
    }
    pstate->quit_when_stopped = 0;
}

// A strip that takes no picture is told once too; it is set up, so each
// write still shows it.
TEST_F(RpiGpio, StripThatFailsToShowIsToldOnce)
{
    led_render_result = WS2811_ERROR_NOT_SET_UP;
    LogCapture log;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(write_to_serial_channel(0x412, ZORBEL_MEM_USER, 8), 8);
    std::string err = testing::internal::GetCapturedStderr();
    const std::string told = "led strip: ws2811_render failed: LED strip not set up";
    // The report must be the last thing on stderr, followed only by its newline.
    EXPECT_EQ(err.size() - err.find(told), told.size() + 1) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(log.text().find(told), log.text().rfind(told)) << log.text();
    EXPECT_NE(log.text().find(told), std::string::npos) << log.text();
    // Four calls: one init, then one render for each of the three writes.
    EXPECT_EQ(take().size(), 4u);
}

TEST_F(RpiGpio, LedBytesBecomeWordsOfTheStrip)
{
    // Twelve bytes, or 96 bits, fill three LED words of four bytes each.
    const int bytes[] = {1, 2, 3, 4, 0x11, 0x12, 0x13, 0x14, 0xb0, 0xb1, 0xb2, 0xb3};
    for (int i = 0; i < 12; i++)
        poke(ZORBEL_MEM_USER + i, bytes[i]);
    // Init reports 8192 LEDs for the default strip, yet the expected render lists only the three
    // LEDs written.
    EXPECT_EQ(write_to_serial_channel(0x412, ZORBEL_MEM_USER, 96), 96);
    strings want = {
        "led init gpio=18 count=8192 freq=800000 dma=10 type=1050624 brightness=55 invert=0",
        "led render 04030201 14131211 b3b2b1b0"};
    EXPECT_EQ(take(), want);
    // a used strip takes new colours without a new set-up
    poke(ZORBEL_MEM_USER, 0xff);
    EXPECT_EQ(write_to_serial_channel(0x412, ZORBEL_MEM_USER, 32), 32);
    EXPECT_EQ(take(), strings{"led render 040302ff"});
}

TEST_F(RpiGpio, LedCopyClampedToTheStrip)
{
    for (int i = 0; i < 16; i++)
        poke(ZORBEL_MEM_USER + i, i + 1);
    // Channel 0x405 drives gpio 5 (0x412 gives 18 in the same way). The expectation holds
    // brightness 44, the low eight bits of 300.
    set_serial_parameters(0x405, "leds:2 brightness:300 invert:1 freq:400000 dma:5 type:7");
    // 128 bits cover four LEDs but the strip has two; the write still reports 128 bits taken, and
    // only two words are rendered.
    EXPECT_EQ(write_to_serial_channel(0x405, ZORBEL_MEM_USER, 128), 128);
    strings want = {"led init gpio=5 count=2 freq=400000 dma=5 type=7 brightness=44 invert=1",
                    "led render 04030201 08070605"};
    EXPECT_EQ(take(), want);
}

TEST_F(RpiGpio, StripReleasedBeforeANewOneAndAtExit)
{
    poke(ZORBEL_MEM_USER, 7);
    EXPECT_EQ(write_to_serial_channel(0x412, ZORBEL_MEM_USER, 32), 32);
    // Moving to strip 0x413 (gpio 19) releases the first strip before the new init.
    EXPECT_EQ(write_to_serial_channel(0x413, ZORBEL_MEM_USER, 32), 32);
    gpio_close();
    // The second gpio_close adds nothing, because the strip is already released.
    gpio_close();
    std::string init = " count=8192 freq=800000 dma=10 type=1050624 brightness=55 invert=0";
    strings want = {"led init gpio=18" + init, "led render 00000007", "led fini",
                    "led init gpio=19" + init, "led render 00000007", "led fini"};
    EXPECT_EQ(take(), want);
}

TEST_F(RpiGpio, FrameStreamWithPauses)
{
    poke(ZORBEL_MEM_USER, 0x80);
    poke(0x4301, 0x7f);
    write_to_serial_channel(3, ZORBEL_MEM_USER, 16);
    // The 4000 bits sent to channel 255 come out as "delay 500", one microsecond for every 8 bits;
    // its address 0 is never read.
    write_to_serial_channel(255, 0, 500 * 8);
    write_to_serial_channel(4, ZORBEL_MEM_USER, 8);
    // Nothing reaches the pins until serial_end_frame plays the frame's writes in order: 0x80 and
    // 0x7f set pin 3 to 1 and then 0, the pause follows, and pin 4 goes to 1.
    EXPECT_TRUE(calls.empty());
    serial_end_frame();
    strings want = {set_up,      "mode 3 out", "write 3 1", set_up,       "mode 3 out",
                    "write 3 0", "delay 500",  set_up,      "mode 4 out", "write 4 1"};
    EXPECT_EQ(take(), want);
}

TEST_F(RpiGpio, DriverStandInReportsNoHardware)
{
    // The test expects that after rpi_gpio_reset, without a new install, no strip can be set up:
    // the write takes nothing and the channel stays marked unused.
    rpi_gpio_reset();
    EXPECT_EQ(write_to_serial_channel(0x412, ZORBEL_MEM_USER, 32), 0);
    EXPECT_EQ(serial_channel[0x412]->used, 0);
    gpio_close();
}
