// The frame stream started afresh between frames, and the channels' own
// settings, which outlive it.
#include <vector>

#include "machine_fixture.h"
#include "zorbel_gpio.h"
#include "zorbel_memmap.h"
#include "zorbel_serial.h"

namespace
{

class SerialFrameReset : public MachineTest
{
  protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        zorbel_gpio_hw = zorbel_gpio_hw_defaults;
        serial_init_runtime();
    }
    void TearDown() override
    {
        serial_init_runtime();
        MachineTest::TearDown();
    }
    // The frame's writes: a record on pin 3 left open, a pause, and the open
    // record of pin 5; an SPI transfer fills its buffer.
    void write_frame()
    {
        poke(ZORBEL_MEM_USER, 0xa5);
        poke(ZORBEL_MEM_USER + 1, 0x3c);
        set_serial_parameters(5, "leds:60 brightness:128");
        write_to_serial_channel(3, ZORBEL_MEM_USER, 8);
        write_to_serial_channel(255, 0, 100 * 8);
        write_to_serial_channel(5, ZORBEL_MEM_USER + 1, 4);
        write_to_serial_channel(256, ZORBEL_MEM_USER, 16);
    }
    bool stream_is_empty()
    {
        for (int i = 0; i < SERIAL_STREAM_SIZE; i++)
            if (gpio_out[i])
                return false;
        for (int i = 0; i < SERIAL_SPI_BUFFER_SIZE; i++)
            if (spi_temp_buffer[i])
                return false;
        return gpio_pos0 == 0 && gpio_bpos == 0 && gpio_blen_pos == 0 && last_gpio_channel == -1;
    }
};

TEST_F(SerialFrameReset, InitFrameDropsTheStreamAndKeepsTheChannels)
{
    write_frame();
    ASSERT_GT(gpio_pos0, 0);
    ASSERT_FALSE(stream_is_empty());
    serial_init_frame();
    EXPECT_TRUE(stream_is_empty());
    // the channel's settings and its first write hold on
    ASSERT_NE(serial_channel[5], nullptr);
    EXPECT_EQ(serial_channel[5]->leds, 60);
    EXPECT_EQ(serial_channel[5]->brightness, 128);
    EXPECT_EQ(serial_channel[5]->used, 1);
    set_serial_parameters(5, "leds:7");
    EXPECT_EQ(serial_channel[5]->leds, 60);

    // nothing of the dropped frame reaches the pins; a new frame does
    serial_end_frame();
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 3), 0);
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 5), 0);
    write_to_serial_channel(3, ZORBEL_MEM_USER, 8);
    serial_end_frame();
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 3), 0xa5);
}

TEST_F(SerialFrameReset, InitFrameLeavesTheStreamAsAFrameEndLeavesIt)
{
    // twice in a row, and once more with nothing written since
    for (int round = 0; round < 2; round++) {
        write_frame();
        serial_end_frame();
        EXPECT_TRUE(stream_is_empty()) << round;
        serial_init_frame();
        EXPECT_TRUE(stream_is_empty()) << round;
    }
    serial_init_frame();
    EXPECT_TRUE(stream_is_empty());
}

TEST_F(SerialFrameReset, ExitRuntimeChangesNothing)
{
    write_frame();
    std::vector<uint8_t> stream(gpio_out, gpio_out + SERIAL_STREAM_SIZE);
    const int pos0 = gpio_pos0, bpos = gpio_bpos, blen = gpio_blen_pos, last = last_gpio_channel;
    const serial_channel_record kept = *serial_channel[5];
    serial_exit_runtime();
    EXPECT_EQ(std::vector<uint8_t>(gpio_out, gpio_out + SERIAL_STREAM_SIZE), stream);
    EXPECT_EQ(gpio_pos0, pos0);
    EXPECT_EQ(gpio_bpos, bpos);
    EXPECT_EQ(gpio_blen_pos, blen);
    EXPECT_EQ(last_gpio_channel, last);
    EXPECT_EQ(memcmp(serial_channel[5], &kept, sizeof kept), 0);
    // the frame still ends as it would have
    serial_end_frame();
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 3), 0xa5);
    EXPECT_EQ(peek(ZORBEL_MEM_GPIO + 5), 0x0c);
}

} // namespace
