// The GPIO window and the serial channels of the build without hardware, and
// the same paths through a recording back end.
#include <string>
#include <vector>

#include "harness.h"
#include "machine_fixture.h"
#include "zorbel_bulk.h"
#include "zorbel_gpio.h"
#include "zorbel_memmap.h"
#include "zorbel_serial.h"

namespace
{

// What a back end was asked to do, in order.
std::vector<std::string> events;
// Player notices, each as its text followed by its duration in ms.
std::vector<std::string> messages;
// lock_depth counts the audio locks currently held and locks_taken counts every lock taken; the
// tests expect depth back at 0.
int lock_depth, locks_taken;

int record_read(int pin)
{
    events.push_back("read " + std::to_string(pin));
    // 0x40 + pin makes each read recognisable: pin 1 reads 0x41.
    return 0x40 + pin;
}

void record_write(int pin, int value)
{
    events.push_back("write " + std::to_string(pin) + " " + std::to_string(value));
}

void record_pause(int us)
{
    events.push_back("pause " + std::to_string(us));
}

void record_message(const char *text, int ms)
{
    messages.push_back(std::string(text) + " " + std::to_string(ms));
}

class Serial : public MachineTest
{
  protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        // Starts from the default GPIO back end, with audio lock hooks that count.
        zorbel_gpio_hw = zorbel_gpio_hw_defaults;
        zorbel_hook.sound.lock_audio = [] {
            lock_depth++;
            locks_taken++;
        };
        zorbel_hook.sound.unlock_audio = [] { lock_depth--; };
        lock_depth = locks_taken = 0;
        // The runtime is reset before the logs are cleared, so anything recorded during the reset
        // is discarded.
        serial_init_runtime();
        events.clear();
        messages.clear();
        // the stream's overflow is the player's own notice, never a line
        // among the cart's
        zorbel_hook.player.show_notice = record_message;
    }

    void TearDown() override
    {
        // Reset again so no channels, stream or queued audio carry into later tests.
        serial_init_runtime();
        zorbel_gpio_hw = zorbel_gpio_hw_defaults;
        MachineTest::TearDown();
    }

    // Routes pin reads, writes and pauses to the recorders.
    void record_pins()
    {
        zorbel_gpio_hw.read = record_read;
        zorbel_gpio_hw.write = record_write;
        zorbel_gpio_hw.pause = record_pause;
    }

    // The first n bytes of the frame stream, as ints for comparison.
    std::vector<int> stream(int n)
    {
        return std::vector<int>(gpio_out, gpio_out + n);
    }
};

} // namespace

TEST_F(Serial, GpioWindowIsPlainMemoryWithoutHardware)
{
    // The first pin, a middle pin and the last byte of the window.
    for (int pin : {0, 3, 127}) {
        poke(ZORBEL_MEM_GPIO + pin, 0xa0 + pin % 16);
        EXPECT_EQ(peek(ZORBEL_MEM_GPIO + pin), 0xa0 + pin % 16) << pin;
        EXPECT_EQ(gpio_read(pin), 0xa0 + pin % 16) << pin;
    }
    gpio_write(5, 0x17);
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 5), 0x17);
    // channels past the window used as pins keep nothing
    gpio_write(200, 9);
    EXPECT_EQ(gpio_read(200), 0);
}

TEST_F(Serial, GpioWindowReachesTheBackEnd)
{
    record_pins();
    poke(ZORBEL_MEM_GPIO + 1, 128);
    poke(ZORBEL_MEM_GPIO + 32, 1);
    // Reads go to the back end each time rather than returning the byte just written.
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 1), 0x41);
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 127), 0x40 + 127);
    std::vector<std::string> want = {"write 1 128", "write 32 1", "read 1", "read 127"};
    EXPECT_EQ(events, want);

    // the bulk operations reach the pins byte by byte too
    events.clear();
    // Two bytes set from GPIO+2 on, then two bytes copied from GPIO+16 to ZORBEL_MEM_USER.
    zorbel_memset(m, live, ZORBEL_MEM_GPIO + 2, 7, 2);
    zorbel_memcpy(m, live, ZORBEL_MEM_USER, ZORBEL_MEM_GPIO + 16, 2);
    want = {"write 2 7", "write 3 7", "read 16", "read 17"};
    EXPECT_EQ(events, want);
    // The second copied byte is the back end's read of pin 17, 0x40 + 17 = 0x51.
    EXPECT_EQ(peek(0x4301), 0x51);
}

TEST_F(Serial, RecordsOfTheFrameStream)
{
    poke(ZORBEL_MEM_USER, 0xa5);
    poke(0x4301, 0x3c);
    poke(0x4302, 0x0f);
    // In the expected streams a record is the channel, a 0 byte, a 16-bit little-endian bit count
    // that is filled in when the record closes, and then the data; gpio_bpos is the bit count of
    // the open record.
    struct write {
        int channel, addr, bits;
    };
    struct {
        const char *name;
        std::vector<write> writes;
        std::vector<int> bytes;
        // With bits packed from the low end, three 1 bits followed by 0xa5 give 0x07 | 0xa5 << 3 =
        // 0x52f, stored as 0x2f, 0x05 with 11 bits open.
        int bpos;
    } cases[] = {
        {"one byte", {{3, ZORBEL_MEM_USER, 8}}, {3, 0, 0, 0, 0xa5}, 8},
        {"two nibbles join one record", {{3, 0x4301, 4}, {3, 0x4301, 4}}, {3, 0, 0, 0, 0xcc}, 8},
        {"bits continue without alignment",
         {{7, 0x4302, 3}, {7, ZORBEL_MEM_USER, 8}},
         {7, 0, 0, 0, 0x2f, 0x05},
         11},
        {"a pause", {{255, 0, 100 * 8}}, {255, 0, 0, 0, 100, 0}, 16},
        {"a long pause", {{255, 0, 0x1234 * 8}}, {255, 0, 0, 0, 0x34, 0x12}, 16},
        {"a new channel closes the record",
         {{3, ZORBEL_MEM_USER, 8}, {4, 0x4301, 8}},
         {3, 0, 8, 0, 0xa5, 4, 0, 0, 0, 0x3c},
         8},
        {"pauses never join",
         {{255, 0, 8}, {255, 0, 16}},
         {255, 0, 16, 0, 1, 0, 255, 0, 0, 0, 2, 0},
         16},
    };
    for (const auto &c : cases) {
        // Each case starts from an empty stream.
        serial_init_runtime();
        for (const write &w : c.writes)
            EXPECT_EQ(write_to_serial_channel(w.channel, w.addr, w.bits), w.bits) << c.name;
        EXPECT_EQ(stream((int)c.bytes.size()), c.bytes) << c.name;
        EXPECT_EQ(gpio_bpos, c.bpos) << c.name;
    }
}

TEST_F(Serial, FrameEndSendsRecordsInOrderAndClears)
{
    record_pins();
    poke(ZORBEL_MEM_USER, 0xa5);
    poke(0x4301, 0x80);
    write_to_serial_channel(3, ZORBEL_MEM_USER, 16);
    write_to_serial_channel(255, 0, 500 * 8);
    write_to_serial_channel(9, 0x4301, 8);
    // Records are replayed in order: each data byte becomes a write to the channel's pin, and the
    // pause record becomes a pause of its value, 500.
    serial_end_frame();
    std::vector<std::string> want = {"write 3 165", "write 3 128", "pause 500", "write 9 128"};
    EXPECT_EQ(events, want);
    // Afterwards the stream is zeroed, its position is 0 and no channel is open.
    EXPECT_EQ(stream(16), std::vector<int>(16, 0));
    EXPECT_EQ(gpio_pos0, 0);
    EXPECT_EQ(last_gpio_channel, -1);

    events.clear();
    // A frame end with nothing written sends nothing.
    serial_end_frame();
    EXPECT_TRUE(events.empty());
}

TEST_F(Serial, FrameEndWithoutHardwareLandsInTheWindow)
{
    poke(ZORBEL_MEM_USER, 0xa5);
    write_to_serial_channel(3, ZORBEL_MEM_USER, 8);
    write_to_serial_channel(255, 0, 8);
    // Without hardware the window changes only at frame end, when the byte lands in the channel's
    // window byte.
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 3), 0);
    serial_end_frame();
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 3), 0xa5);
}

TEST_F(Serial, NothingWrittenForEmptyOrRefusedWrites)
{
    // Zero or negative bit counts are refused with 0.
    for (int bits : {0, -8})
        EXPECT_EQ(write_to_serial_channel(3, ZORBEL_MEM_USER, bits), 0);
    // Channels out of range accept neither writes nor parameters.
    for (int channel : {-1, 4096, 40000}) {
        EXPECT_EQ(write_to_serial_channel(channel, ZORBEL_MEM_USER, 8), 0);
        set_serial_parameters(channel, "leds:5");
    }
    EXPECT_EQ(gpio_pos0, 0);
    EXPECT_EQ(last_gpio_channel, -1);
}

TEST_F(Serial, LongWritesContinueInNewRecords)
{
    record_pins();
    // 9000 bytes of varied data, enough for the 8750 bytes that 70000 bits read from address 0.
    for (int i = 0; i < 9000; i++)
        poke(i, i * 7 + i / 256);
    // 70000 bits do not fit a 16-bit length: two records on the same pin
    write_to_serial_channel(5, 0, 70000);
    EXPECT_EQ(gpio_out[0], 5);
    EXPECT_EQ(gpio_out[2] | gpio_out[3] << 8, SERIAL_RECORD_MAX_BITS);
    // The second record starts after the first record's 4 header bytes and SERIAL_RECORD_MAX_BITS
    // / 8 data bytes.
    int second = 4 + SERIAL_RECORD_MAX_BITS / 8;
    EXPECT_EQ(gpio_out[second], 5);
    serial_end_frame();
    // Both records replay as one run of 8750 writes, in address order.
    ASSERT_EQ(events.size(), 8750u);
    for (int i = 0; i < 8750; i++)
        ASSERT_EQ(events[i], "write 5 " + std::to_string(peek(i))) << i;
}

TEST_F(Serial, FullStreamDropsTheWriteAndTheOpenRecord)
{
    record_pins();
    int writes = 0;
    // The writes go on until the overflow notice appears, capped at 20.
    while (messages.empty() && writes < 20) {
        write_to_serial_channel(1, ZORBEL_MEM_USER, 32767 * 8);
        writes++;
    }
    ASSERT_EQ(messages, std::vector<std::string>{"serial buffer overflow 1000"});
    EXPECT_LE(gpio_pos0, SERIAL_STREAM_SIZE);
    // The open record is dropped along with the write that overflowed.
    EXPECT_EQ(gpio_bpos, 0);
    // the stream still ends the frame and starts empty again
    serial_end_frame();
    EXPECT_EQ(gpio_pos0, 0);
    events.clear();
    poke(ZORBEL_MEM_USER, 0xee);
    write_to_serial_channel(2, ZORBEL_MEM_USER, 8);
    serial_end_frame();
    EXPECT_EQ(events, std::vector<std::string>{"write 2 238"});
}

TEST_F(Serial, FrameEndWalkStaysInsideWhatWasWritten)
{
    record_pins();
    write_to_serial_channel(3, ZORBEL_MEM_USER, 8);
    serial_end_frame();
    events.clear();
    // a record whose length claims more bytes than the stream holds
    zorbel_serial_inited = 1;
    // The header claims 0xffff bits, while only four data bytes follow.
    const uint8_t broken[] = {4, 0, 0xff, 0xff, 1, 2, 3, 4};
    memcpy(gpio_out, broken, sizeof broken);
    gpio_pos0 = sizeof broken;
    serial_end_frame();
    EXPECT_TRUE(events.empty());
    // The walk still zeroes the stream, so the bad length is gone afterwards.
    EXPECT_EQ(gpio_out[2], 0);
}

TEST_F(Serial, ParameterTexts)
{
    struct fields {
        int freq, dma, type, brightness, invert, leds;
    };
    // A new channel record's values.
    const fields fresh = {800000, 10, 0x100800, 55, 0, 0};
    struct {
        const char *text;
        fields want;
    } cases[] = {
        {"1000000", {1000000, 10, 0x100800, 55, 0, 0}},
        {"   250000", {250000, 10, 0x100800, 55, 0, 0}},
        {"9x", {9, 10, 0x100800, 55, 0, 0}},
        {"leds:60 brightness:128", {800000, 10, 0x100800, 128, 0, 60}},
        {"freq:400000 dma:5 type:1 invert:1", {400000, 5, 1, 55, 1, 0}},
        {"leds:60, brightness:7", {800000, 10, 0x100800, 7, 0, 60}},
        {"leds: brightness:7", {800000, 10, 0x100800, 7, 0, 0}},
        {"colour:3 leds:4", {800000, 10, 0x100800, 55, 0, 4}},
        {"leds:4 junk brightness:9", {800000, 10, 0x100800, 55, 0, 4}},
        {"LEDS:4", fresh},
        {"x5", fresh},
        {"a9", fresh},
        {"", fresh},
        {"leds:99999999999", {800000, 10, 0x100800, 55, 0, 0x7fffffff}},
    };
    for (const auto &c : cases) {
        serial_init_runtime();
        set_serial_parameters(0x400, c.text);
        serial_channel_record *r = serial_channel[0x400];
        ASSERT_NE(r, nullptr) << c.text;
        fields got = {r->freq, r->dma, r->type, r->brightness, r->invert, r->leds};
        // The struct holds only ints, so memcmp compares every field.
        EXPECT_EQ(memcmp(&got, &c.want, sizeof got), 0)
            << c.text << ": " << got.freq << " " << got.dma << " " << got.type << " "
            << got.brightness << " " << got.invert << " " << got.leds;
        EXPECT_EQ(r->id, 0x400);
        // For channel 0x400 the record reports port 4 and pin 0.
        EXPECT_EQ(r->port, 4);
        EXPECT_EQ(r->pin, 0);
    }
}

TEST_F(Serial, ParametersAreFixedOnceUsedUntilRestart)
{
    set_serial_parameters(0x412, "leds:3");
    // A write marks the channel used, after which new parameters are ignored.
    write_to_serial_channel(0x412, ZORBEL_MEM_USER, 96);
    EXPECT_EQ(serial_channel[0x412]->used, 1);
    set_serial_parameters(0x412, "leds:60 brightness:128");
    EXPECT_EQ(serial_channel[0x412]->leds, 3);
    EXPECT_EQ(serial_channel[0x412]->brightness, 55);

    // A restart keeps the same record but clears used and the parameters, so parameters apply
    // again.
    serial_init_runtime();
    serial_channel_record *r = serial_channel[0x412];
    EXPECT_EQ(r->used, 0);
    EXPECT_EQ(r->leds, 0);
    set_serial_parameters(0x412, "leds:60");
    EXPECT_EQ(r->leds, 60);
}

TEST_F(Serial, SpiTransfersInPlace)
{
    for (int i = 0; i < 4; i++)
        poke(ZORBEL_MEM_USER + i, 0x10 + i);
    // without hardware the bytes come back unchanged
    EXPECT_EQ(write_to_serial_channel(256, ZORBEL_MEM_USER, 32), 32);
    EXPECT_EQ(peek(0x4302), 0x12);
    EXPECT_EQ(serial_channel[256]->used, 1);

    static int answer;
    // The hook inverts each byte and returns the answer the test sets.
    zorbel_gpio_hw.spi_transfer = [](serial_channel_record *c, uint8_t *buf, int n) {
        events.push_back("spi " + std::to_string(c->id) + " " + std::to_string(n));
        for (int i = 0; i < n; i++)
            buf[i] = (uint8_t)~buf[i];
        return answer;
    };
    answer = 0;
    // A 0 from the hook refuses the write: 0 bits, memory unchanged and the channel not marked
    // used.
    EXPECT_EQ(write_to_serial_channel(257, ZORBEL_MEM_USER, 20), 0);
    EXPECT_EQ(peek(ZORBEL_MEM_USER), 0x10);
    EXPECT_EQ(serial_channel[257]->used, 0);
    answer = 1;
    EXPECT_EQ(write_to_serial_channel(257, ZORBEL_MEM_USER, 20), 20);
    std::vector<int> got = {peek(ZORBEL_MEM_USER), peek(0x4301), peek(0x4302), peek(0x4303)};
    // 20 bits round up to 3 bytes, so three bytes are inverted (0x10 becomes 0xef) and the fourth
    // keeps 0x13.
    EXPECT_EQ(got, (std::vector<int>{0xef, 0xee, 0xed, 0x13}));
    EXPECT_EQ(events, (std::vector<std::string>{"spi 257 3", "spi 257 3"}));
    EXPECT_EQ(serial_channel[257]->used, 1);
}

TEST_F(Serial, LedWritesReachTheBackEnd)
{
    for (int i = 0; i < 12; i++)
        poke(ZORBEL_MEM_USER + i, i + 1);
    // Without a LED hook, channel 0x412 still accepts all 96 bits.
    EXPECT_EQ(write_to_serial_channel(0x412, ZORBEL_MEM_USER, 96), 96);
    static int answer;
    zorbel_gpio_hw.led_write = [](serial_channel_record *c, const uint8_t *data, int n, int bits) {
        std::string e = "leds " + std::to_string(c->id) + " " + std::to_string(bits) + ":";
        for (int i = 0; i < n; i++)
            e += " " + std::to_string(data[i]);
        events.push_back(e);
        return answer;
    };
    answer = 0;
    // 12 bits round up to 2 bytes, and the hook gets the bit count as well; a 0 answer refuses the
    // write.
    EXPECT_EQ(write_to_serial_channel(0x413, ZORBEL_MEM_USER, 12), 0);
    EXPECT_EQ(serial_channel[0x413]->used, 0);
    answer = 1;
    EXPECT_EQ(write_to_serial_channel(0x413, ZORBEL_MEM_USER, 12), 12);
    EXPECT_EQ(serial_channel[0x413]->used, 1);
    // 1043 is 0x413.
    EXPECT_EQ(events, (std::vector<std::string>{"leds 1043 12: 1 2", "leds 1043 12: 1 2"}));
}

TEST_F(Serial, AudioQueueHoldsAtMost2048Bytes)
{
    for (int i = 0; i < 3000; i++)
        poke(ZORBEL_MEM_USER + i, i & 255);
    // Channel 0x808 queues bytes for audio: three here.
    EXPECT_EQ(write_to_serial_channel(0x808, ZORBEL_MEM_USER, 3 * 8), 24);
    EXPECT_EQ(serial_sound_buffer_pos, 3);
    // All 24000 bits are accepted, but only 2045 of the 3000 bytes fit beside the 3 already
    // queued.
    EXPECT_EQ(write_to_serial_channel(0x808, ZORBEL_MEM_USER, 3000 * 8), 3000 * 8);
    EXPECT_EQ(serial_sound_buffer_pos, 2048);
    EXPECT_EQ(serial_sound_buffer[2], 2);
    // The second write starts at index 3 with its byte 0, so index 2047 holds its byte 2044.
    EXPECT_EQ(serial_sound_buffer[3], 0);
    EXPECT_EQ(serial_sound_buffer[2047], 2044 & 255);
    // Every lock taken while queueing was released.
    EXPECT_EQ(lock_depth, 0);
    EXPECT_GT(locks_taken, 0);
    // A reset empties the queue without leaving a lock held.
    serial_init_runtime();
    EXPECT_EQ(serial_sound_buffer_pos, 0);
    EXPECT_EQ(lock_depth, 0);
}

// The serial function as a cart calls it.
class SerialCart : public RunHarness
{
  protected:
    void SetUp() override
    {
        RunHarness::SetUp();
        zorbel_gpio_hw = zorbel_gpio_hw_defaults;
        // Each cart test starts with the default back end and fresh channels.
        serial_init_runtime();
    }
    void TearDown() override
    {
        serial_init_runtime();
        RunHarness::TearDown();
    }
};

TEST_F(SerialCart, ArgumentsOfSerial)
{
    // Two half-byte writes to channel 4 give two 4-bit nibbles of 0x3c that join into 0xcc.
    set_tab(0, "poke(0x4300,0xa5) poke(0x4301,0x3c)\n"
               "serial(3,0x4300,1)\n"
               "serial(4,0x4301,0.5) serial(4,0x4301,0.5)\n"
               "serial(0x808,0x4300,2,3) serial(0x808,0x4300,2,0) serial(0x808,0x4300,2,-1)\n"
               "q=stat(108)\n"
               "serial(0x400,'leds:60 brightness:128')\n"
               "serial(0x401,'1000000',1)\n"
               "flip()\n"
               "done=1\n");
    start();
    frames(2);
    EXPECT_EQ(global_int("done"), 1);
    EXPECT_EQ(global_int("q"), 6);
    // After flip() the frame's records have landed in the window bytes of channels 3 and 4.
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 3), 0xa5);
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 4), 0xcc);
    ASSERT_NE(serial_channel[0x400], nullptr);
    EXPECT_EQ(serial_channel[0x400]->leds, 60);
    EXPECT_EQ(serial_channel[0x400]->brightness, 128);
    // three arguments are a write, not parameters
    EXPECT_EQ(serial_channel[0x401]->freq, 800000);
    EXPECT_EQ(serial_channel[0x401]->used, 1);
}

TEST_F(SerialCart, ARestartPutsChannelsBackToNew)
{
    set_tab(0, "serial(0x400,'leds:60') serial(0x808,0x4300,10) done=1\n");
    start();
    frames(1);
    ASSERT_EQ(global_int("done"), 1);
    ASSERT_EQ(serial_channel[0x400]->leds, 60);
    EXPECT_EQ(serial_sound_buffer_pos, 10);
    // The same cart runs again and sets the parameters again.
    start();
    frames(1);
    EXPECT_EQ(serial_channel[0x400]->leds, 60); // set again by the new run
    set_tab(0, "done=2\n");
    // A cart that never calls serial finds the LED count and the audio queue back to new.
    start();
    frames(1);
    EXPECT_EQ(global_int("done"), 2);
    EXPECT_EQ(serial_channel[0x400]->leds, 0);
    EXPECT_EQ(serial_sound_buffer_pos, 0);
}
