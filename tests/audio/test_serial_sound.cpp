// Bytes a cart sends to the serial audio channel reach the mix through the
// post-mix hook, under the engine's own lock.
#include "audio_fixture.h"
#include "vemo_serial_mix.h"
#include "zorbel_memmap.h"
#include "zorbel_serial.h"

class SerialSound : public AudioTest
{
  protected:
    void TearDown() override
    {
        serial_init_runtime();
        AudioTest::TearDown();
    }
};

TEST_F(SerialSound, QueuedBytesPlayAfterTheMix)
{
    EXPECT_EQ(zorbel_hook.sound.lock_audio, vemo_lock_audio);
    EXPECT_EQ(zorbel_hook.sound.unlock_audio, vemo_unlock_audio);
    vemo_set_post_mix_func(mix_serial_sound_buffer);
    serial_init_runtime();
    pstate->ram[ZORBEL_MEM_USER] = 0x81;
    pstate->ram[0x4301] = 0x7f;
    pstate->ram[0x4302] = 0x90;
    EXPECT_EQ(write_to_serial_channel(0x808, ZORBEL_MEM_USER, 24), 24);
    EXPECT_EQ(vemo_audio_is_locked, 0);
    EXPECT_EQ(vemo_fake()->audio_lock_depth, 0);

    std::vector<int16_t> out = mix(8); // room for two of the three
    std::vector<int16_t> want = {256, 256, 256, 256, -256, -256, -256, -256};
    EXPECT_EQ(out, want);
    EXPECT_EQ(serial_sound_buffer_pos, 1);
    EXPECT_EQ(serial_sound_buffer[0], 0x90);
    out = mix(8);
    EXPECT_EQ(out[3], 0x1000);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(serial_sound_buffer_pos, 0);
}
