// The device set-up, the counted lock and the mixing of the 16 channels.
#include <cstdio>
#include <string>

#include "audio_fixture.h"
#include "test_files.h"
#include "vemo_main.h"
#include "vemo_serial_mix.h"
#include "vemo_sound.h"
#include "vemo_stream.h"

// A raw 16-bit sound holding one value, looping so it never runs out.
static vemo_sound *constant_sound(int16_t value, int length = 8192, int loop = 1)
{
    // The 16-bit sound holds length int16 values, written through a cast of its sample bytes.
    vemo_sound *s = vemo_create_sound(length, 16);
    int16_t *v = (int16_t *)s->samples;
    for (int i = 0; i < length; i++)
        v[i] = value;
    // With loop 0 the mixer takes the sound off its channel at its end;
    // RawSoundsLoopOrEndAndNeverReadPastTheirData checks both ways.
    s->loop = loop;
    return s;
}

class MixerTest : public AudioTest
{
  protected:
    // Sounds the test made and owns; TearDown destroys each before the base fixture tears the
    // engine down.
    std::vector<vemo_sound *> sounds;

    void TearDown() override
    {
        for (vemo_sound *s : sounds)
            vemo_destroy_sound(s);
        AudioTest::TearDown();
    }

    // Puts the sound straight on one channel at position 0, past the play functions. mix_channel
    // is set as vemo_play_sound sets it, so destroying the sound can find its channel.
    vemo_sound *raw(int channel, int16_t value, int length = 8192, int loop = 1)
    {
        vemo_sound *s = constant_sound(value, length, loop);
        sounds.push_back(s);
        ms0[channel].raw = s;
        ms0[channel].raw_pos = 0;
        s->mix_channel = channel;
        return s;
    }

    // An sfx that plays silence for as long as it is not stopped.
    vemo_sfx *silent_loop(int index)
    {
        vemo_sfx *sfx = &cart->sfx[index];
        // A loop over note 0 to 1 keeps the sfx playing on the fresh cart's notes until something
        // stops it.
        sfx->loop_start = 0;
        sfx->loop_end = 1;
        return sfx;
    }
};

TEST_F(MixerTest, DeviceOpensWithTheRequestedFormatAndPlays)
{
    vemo_fake_state *f = vemo_fake();
    EXPECT_EQ(1, vemo_sound_inited);
    EXPECT_EQ(1, f->audio_open);
    EXPECT_EQ(0, f->audio_paused);
    EXPECT_EQ(22050, f->audio_freq);
    EXPECT_EQ(1, f->audio_channels);
    EXPECT_EQ(1024, f->audio_samples);
    EXPECT_EQ(22050, vemo_state.audio_obtained_freq);
    EXPECT_EQ(1, vemo_state.audio_obtained_channels);
}

// Three ways to reach start-up with no device. Each must leave vemo_sound_inited at 0 and the
// fake's device closed, while the channel state stays usable.
TEST_F(MixerTest, NoDeviceLeavesAWorkingSilentState)
{
    struct Case {
        const char *name;
        int headless, buffer, fail_open;
    } cases[] = {
        {"headless", 1, 1024, 0},
        {"buffer size 0", 0, 0, 0},
        {"device refused", 0, 1024, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudioSettings s;
        s.headless = c.headless;
        s.mix_buffer_size = c.buffer;
        s.fail_open = c.fail_open;
        start(s);
        EXPECT_EQ(0, vemo_sound_inited);
        EXPECT_EQ(0, vemo_fake()->audio_open);
        EXPECT_EQ(0, vemo_state.audio_obtained_freq);
        // The play functions still work on the channel state.
        EXPECT_EQ(0, vemo_play_sfx_ex(&cart->sfx[1], 0, 0, cart, -1));
        EXPECT_EQ(&cart->sfx[1], ms0[0].sfx);
    }
}

TEST_F(MixerTest, RefusedDeviceIsLoggedWithTheReason)
{
    FILE *log = tmpfile();
    AudioSettings s;
    s.fail_open = 1;
    s.log = log;
    start(s);
    rewind(log);
    std::string text = read_stream(log);
    fclose(log);
    // The start-up's log lines must name the buffer size, the step that failed, the fake's reason
    // and the driver list.
    EXPECT_NE(std::string::npos, text.find("vemo_sound_init mix_buffer_size: 1024\n"));
    EXPECT_NE(std::string::npos, text.find("SDL_INIT_AUDIO ok\nSDL_OpenAudio failed\n"));
    EXPECT_NE(std::string::npos, text.find(" fake audio refused\n"));
    EXPECT_NE(std::string::npos, text.find("Built-in audio drivers: 0 fake\n"));
}

TEST_F(MixerTest, LockIsCountedAndTakesTheDeviceOnce)
{
    vemo_fake_state *f = vemo_fake();
    // Two takes raise the counter to 2 but take the device lock only once; it is released when the
    // counter returns to 0.
    vemo_lock_audio();
    vemo_lock_audio();
    EXPECT_EQ(1, f->audio_lock_depth);
    EXPECT_EQ(2, vemo_audio_is_locked);
    vemo_unlock_audio();
    EXPECT_EQ(1, f->audio_lock_depth);
    vemo_unlock_audio();
    EXPECT_EQ(0, f->audio_lock_depth);
    EXPECT_EQ(0, vemo_audio_is_locked);
    vemo_unlock_audio(); // one too many does not release what was not taken
    EXPECT_EQ(0, f->audio_lock_depth);
    EXPECT_EQ(0, vemo_audio_is_locked);
    // The play functions call each other inside the lock and leave it balanced.
    vemo_play_zorbel_song(cart, 0, 0);
    vemo_play_sfx(&cart->sfx[3]);
    EXPECT_EQ(0, f->audio_lock_depth);
    EXPECT_EQ(0, vemo_audio_is_locked);
}

// Sums of 24576 and below pass unchanged; 49152 clips to 29491 and 65534 to 32767. The negative
// side is clipped the same way.
TEST_F(MixerTest, ChannelsSumPairwiseWithSoftClip)
{
    struct Case {
        int16_t a, b, sum;
    } cases[] = {
        {12288, 12288, 24576},    {24576, 24576, 29491},    {32767, 32767, 32767},
        {-32768, -32768, -32768}, {0x3000, 0x3000, 0x6000}, {-0x3000, -0x3000, -0x6000},
        {-12288, 4096, -8192},
    };
    for (const Case &c : cases) {
        int16_t dst = c.a;
        mix_down(&dst, &c.b, 1);
        EXPECT_EQ(c.sum, dst) << c.a << " + " << c.b;
    }
    // Sixteen channels at 4000: 8000, 16000, then 32000 clips to 26060, and
    // 52120 to 30084; one clip over the plain sum would give 32460.
    for (int c = 0; c < VEMO_MIX_CHANNELS; c++)
        raw(c, 4000);
    std::vector<int16_t> out = mix(256);
    EXPECT_EQ(30084, out[0]);
    EXPECT_EQ(30084, out[255]);
    // Channel pairs meet at the first level: 1 into 0 and 3 into 2 before 2 into 0.
    for (int c = 0; c < VEMO_MIX_CHANNELS; c++)
        vemo_stop_mix_channel(&ms0[c]);
    // Channels 2 and 3 give -20000, and then 27660 - 20000 = 7660. Summing all four before
    // clipping would give 20000.
    raw(0, 20000);
    raw(1, 20000); // 40000 clips to 27660
    raw(2, -20000);
    raw(3, 0);
    EXPECT_EQ(7660, mix(4)[0]);
}

TEST_F(MixerTest, SoundVolumeScalesWithArithmeticShift)
{
    // 128 is half of 256. 1001 * 128 = 128128, and shifting it right by 8 gives 500. -1001 * 128 =
    // -128128, and shifting it gives -501: the shift rounds down, not toward zero, so -1 stays -1.
    cconfig.sound_volume = 128;
    struct Case {
        int16_t in, out;
    } cases[] = {{1001, 500}, {-1, -1}, {-1001, -501}, {0, 0}};
    for (const Case &c : cases) {
        raw(0, c.in);
        EXPECT_EQ(c.out, mix(4)[2]) << c.in;
    }
}

// The volume the -sound and -sound_volume switches set, heard at the mixer's
// output: kept to what the mixer can scale by. A switch value cannot be
// negative: -5 is a switch of its own, and the volume stays as it was.
TEST_F(MixerTest, SoundSwitchesKeepTheVolumeTheMixerCanScaleBy)
{
    struct Case {
        const char *value;
        int16_t out;
    } cases[] = {{"0", 0}, {"256", 24000}, {"257", 24000}, {"100000", 24000}, {"-5", 12000}};
    for (const char *name : {"-sound", "-sound_volume"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.value);
            // Reset for each case, so the case that changes nothing shows up as half volume.
            cconfig.sound_volume = 128;
            std::string program = "zorbel", sw = name, value = c.value;
            char *argv[] = {&program[0], &sw[0], &value[0]};
            vemo_process_arguments(3, argv);
            raw(0, 24000); // below the soft clip
            EXPECT_EQ(c.out, mix(4)[2]);
        }
    }
}

TEST_F(MixerTest, PausedHeldOrWrongFormatGivesZerosAndHoldsTheChannels)
{
    // A raw sound that does not loop on channel 0, and an sfx on channel 1. After 400 samples both
    // have moved, and their position and tick are what every refusal must keep.
    raw(0, 1000, 8192, 0);
    vemo_sfx *sfx = &cart->sfx[5];
    notes(5, 32, 30, 3, 5);
    vemo_play_sfx_ex(sfx, 0, 0, cart, 1);
    mix(400);
    int pos = ms0[0].raw_pos;
    int t = ms0[1].tick;
    struct Case {
        const char *name;
        int32_t *field;
        int value;
    } cases[] = {
        {"paused", &vemo_state.paused, 1},
        {"sound hold", &vemo_state.sound_hold, 2},
        {"obtained rate differs", &vemo_state.audio_obtained_freq, 44100},
        {"obtained channels differ", &vemo_state.audio_obtained_channels, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets one field, mixes 1024 samples and puts the field back, so every refusal
        // is tested alone and the mix after the loop runs in the normal state.
        int old = *c.field;
        *c.field = c.value;
        std::vector<int16_t> out = mix(1024);
        *c.field = old;
        for (int16_t s : out)
            ASSERT_EQ(0, s);
        EXPECT_EQ(pos, ms0[0].raw_pos);
        EXPECT_EQ(t, ms0[1].tick);
    }
    mix(200); // and go on where they were
    EXPECT_EQ(pos + 200, ms0[0].raw_pos);
    EXPECT_LT(t, ms0[1].tick);
}

// The callback's refusals are its own: the mixing step it hands a buffer to
// mixes whatever the pause and the format say.
TEST_F(MixerTest, MixingStepMixesWhatTheCallbackWouldRefuse)
{
    raw(0, 1000);
    vemo_state.paused = 1;
    vemo_state.audio_obtained_freq = 44100;
    std::vector<int16_t> out(256);
    // 512 bytes are 256 mono samples. Called directly, the step mixes them all and moves the raw
    // sound 256 samples on, although paused is set and the rate differs.
    vemo_mixer_callback_0(nullptr, (uint8_t *)out.data(), 512);
    vemo_state.paused = 0;
    vemo_state.audio_obtained_freq = 22050;
    EXPECT_EQ(1000, out[0]);
    EXPECT_EQ(1000, out[255]);
    EXPECT_EQ(256, ms0[0].raw_pos);
    EXPECT_EQ(0, inside_vemo_mixer_callback);
}

TEST_F(MixerTest, SfxOnAConsoleChannelSilencesItsMusicChannel)
{
    raw(5, 1000);
    raw(6, 2000);
    EXPECT_EQ(3000, mix(8)[0]);
    // Sfx on console channel 2 mutes music channel 6, four above it, while channel 5 plays on.
    // With console_sound 0 the rule is off, and the sum is 3000 again.
    vemo_play_sfx_ex(silent_loop(9), 0, 0, cart, 2);
    EXPECT_EQ(1000, mix(8)[0]); // music channel 6 is silent, 5 plays on
    EXPECT_EQ(1000, mix(8)[7]);
    cconfig.console_sound = 0;
    EXPECT_EQ(3000, mix(8)[0]);
}

TEST_F(MixerTest, RawSoundsLoopOrEndAndNeverReadPastTheirData)
{
    // 300 samples with no loop: out[299] is still 700, out[300] onward is silence, and the channel
    // is freed.
    vemo_sound *once = raw(8, 700, 300, 0);
    std::vector<int16_t> out = mix(400);
    EXPECT_EQ(700, out[299]);
    EXPECT_EQ(0, out[300]);
    EXPECT_EQ(nullptr, ms0[8].raw);
    (void)once;

    // A looping ramp from 0 to 299. After 700 samples, out[699] is 699 mod 300 = 99 and raw_pos is
    // 700 mod 300 = 100.
    vemo_sound *looped = raw(9, 0, 300, 1);
    for (int i = 0; i < 300; i++)
        ((int16_t *)looped->samples)[i] = (int16_t)i;
    out = mix(700);
    EXPECT_EQ(299, out[299]);
    EXPECT_EQ(0, out[300]);
    EXPECT_EQ(99, out[699]);
    EXPECT_EQ(100, ms0[9].raw_pos);

    vemo_stop_mix_channel(&ms0[9]);
    // 8-bit data holds half as many 16-bit values as it has bytes.
    vemo_sound *bytes = vemo_create_sound(301, 8);
    sounds.push_back(bytes);
    memset(bytes->samples, 0x01, 301);
    ms0[10].raw = bytes;
    ms0[10].raw_pos = 0;
    out = mix(400);
    EXPECT_EQ(0x0101, out[100]);
    EXPECT_EQ(0, out[150]);
    EXPECT_EQ(nullptr, ms0[10].raw);
}

TEST_F(MixerTest, DestroyingAPlayingSoundTakesItOffItsChannel)
{
    // Not added to sounds, since the test destroys it itself.
    vemo_sound *s = constant_sound(1234);
    vemo_play_sound(s);
    // vemo_play_sound put it on channel 8.
    EXPECT_EQ(8, s->mix_channel);
    EXPECT_EQ(1, vemo_sound_is_playing(s));
    EXPECT_EQ(1234, mix(4)[0]);
    vemo_destroy_sound(s);
    EXPECT_EQ(nullptr, ms0[8].raw);
    EXPECT_EQ(0, mix(4)[0]);
}

TEST_F(MixerTest, SlowMaskPlaysEachSampleTwice)
{
    notes(7, 32, 40, 2, 6);
    // The cases show that bit 1 of the mask slows channels 1, 5, 9 and 13 but not 0 or 6.
    pstate->audio_slow_mask = 1 << 1;
    struct Case {
        int channel;
        int slow;
    } cases[] = {{1, 1}, {5, 1}, {9, 1}, {13, 1}, {0, 0}, {6, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        vemo_play_sfx_ex(&cart->sfx[7], 0, 0, cart, c.channel);
        vemo_mix_channel copy = ms0[c.channel];
        std::vector<int16_t> expect(1000);
        // A slow channel makes 501 samples of its own, each played twice, for 1000 output samples.
        // Equal ticks afterwards show it moved only half as far.
        mix_sfx_channel(&copy, expect.data(), c.slow ? 1000 / 2 + 1 : 1000);
        update_mix_channel(&ms0[c.channel], 1000);
        for (int i = 0; i < 1000; i++)
            ASSERT_EQ(expect[c.slow ? i / 2 : i], ms0[c.channel].output[i]) << i;
        EXPECT_EQ(copy.tick, ms0[c.channel].tick);
    }
}

TEST_F(MixerTest, LargeDeviceBufferIsMixedInSlices)
{
    AudioSettings s;
    s.mix_buffer_size = 8192;
    auto run = [&](int calls, int samples) {
        // Each run restarts the engine, so both start from the same channel and noise state. One
        // 8192-sample call must then equal two 4096-sample calls.
        start(s);
        notes(2, 32, 20, 6, 7); // noise: the generator must run in the same order
        notes(3, 32, 33, 5, 5, 2);
        vemo_play_sfx_ex(&cart->sfx[2], 0, 0, cart, 0);
        vemo_play_sfx_ex(&cart->sfx[3], 0, 0, cart, 1);
        std::vector<int16_t> all;
        for (int i = 0; i < calls; i++) {
            std::vector<int16_t> part = mix(samples);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    std::vector<int16_t> whole = run(1, 8192);
    std::vector<int16_t> halves = run(2, 4096);
    ASSERT_EQ(whole.size(), halves.size());
    EXPECT_TRUE(whole == halves);
    int loud = 0;
    for (int16_t v : whole)
        loud += v != 0;
    // Makes sure the two runs compared are not just silence.
    EXPECT_GT(loud, 7000);
}

TEST_F(MixerTest, StereoAt44100WritesEachSampleToTwoFrames)
{
    // At 44100 Hz stereo, each 22050 Hz mono sample fills two frames of two values, which is four
    // int16 values. 128 bytes are 64 values, or 16 source samples: out[i] is (i / 4) * 10, and
    // raw_pos ends at 16.
    vemo_state.audio_requested_freq = vemo_state.audio_obtained_freq = 44100;
    vemo_state.audio_requested_channels = vemo_state.audio_obtained_channels = 2;
    vemo_sound *s = raw(8, 0, 100, 0);
    for (int i = 0; i < 100; i++)
        ((int16_t *)s->samples)[i] = (int16_t)(i * 10);
    std::vector<int16_t> out(64);
    vemo_fake_run_audio((uint8_t *)out.data(), 128);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ((i / 4) * 10, out[i]) << i;
    EXPECT_EQ(16, ms0[8].raw_pos);
}

static int post_mix_count;
static int16_t post_mix_first;

TEST_F(MixerTest, PostMixHookSeesTheDeviceBuffer)
{
    raw(0, 321);
    // The lambda captures nothing, so it converts to the hook's function pointer. It sees the
    // mixed buffer before the device does, and its write of 1 reaches the output.
    vemo_set_post_mix_func([](int16_t *samples, int count) {
        post_mix_count = count;
        post_mix_first = samples[0];
        samples[0] = 1;
    });
    std::vector<int16_t> out = mix(512);
    EXPECT_EQ(512, post_mix_count);
    EXPECT_EQ(321, post_mix_first);
    EXPECT_EQ(1, out[0]);
}

// Each queued byte becomes four output values, added with wrap-around as (byte - 0x80) << 8. For
// example, 0xff adds 0x7f00 and 0x00 adds -0x8000. A buffer of 6 has room for one byte, so the
// queue shifts down by one, and out[4] and out[5] keep their old value.
TEST(SerialMix, QueuedSamplesLastFourValuesAndWrap)
{
    struct Case {
        uint8_t queued;
        int16_t before, after;
    } cases[] = {
        {0x80, 1000, 1000},     {0xff, 0, 0x7f00},
        {0x00, 0, -0x8000},     {0xff, 0x1000, -0x7100}, // 0x1000 + 0x7f00 wraps
        {0x00, -0x100, 0x7f00},                          // -0x100 - 0x8000 wraps
    };
    for (const Case &c : cases) {
        int16_t out[6] = {c.before, c.before, c.before, c.before, c.before, c.before};
        uint8_t queue[3] = {c.queued, 9, 9};
        int32_t queued = 3;
        vemo_mix_serial_queue(out, 6, queue, &queued); // room for one sample
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(c.after, out[i]) << (int)c.queued;
        EXPECT_EQ(c.before, out[4]);
        EXPECT_EQ(2, queued);
        EXPECT_EQ(9, queue[0]);
    }
    // Fewer queued than the buffer holds: the rest of the mix is untouched.
    int16_t out[16] = {};
    // 0x81 adds 256 to out[0..3], 0x82 adds 512 to out[4..7], and out[8] onward stay 0 with the
    // queue empty.
    uint8_t queue[2] = {0x81, 0x82};
    int32_t queued = 2;
    vemo_mix_serial_queue(out, 16, queue, &queued);
    EXPECT_EQ(256, out[3]);
    EXPECT_EQ(512, out[4]);
    EXPECT_EQ(0, out[8]);
    EXPECT_EQ(0, queued);
}

TEST_F(MixerTest, StopAllSoundsClearsEveryChannel)
{
    raw(12, 5);
    // A raw sound, an sfx and two song starts. The second start comes after channel 0 of pattern 0
    // was given sfx 1.
    vemo_play_sfx_ex(&cart->sfx[1], 0, 0, cart, 3);
    vemo_play_zorbel_song(cart, 0, 0);
    cart->patterns[0][0] = 1;
    vemo_play_zorbel_song(cart, 0, 0);
    vemo_stop_all_sounds();
    for (const vemo_mix_channel &c : ms0) {
        EXPECT_TRUE(vemo_mix_channel_is_idle(&c));
        EXPECT_EQ(nullptr, c.cart);
        EXPECT_EQ(0, c.loop);
    }
}

TEST_F(MixerTest, RecordingKeepsWhatTheDeviceGot)
{
    EXPECT_EQ(nullptr, vemo_audio_end()); // nothing recorded yet
    vemo_sound *s = raw(8, 0, 300, 0);
    for (int i = 0; i < 300; i++)
        ((int16_t *)s->samples)[i] = (int16_t)(i * 3 - 200);
    // Each mix of 200 mono samples adds 400 bytes, so two mixes make 800.
    vemo_stream *rec = vemo_audio_rec();
    ASSERT_NE(nullptr, rec);
    std::vector<int16_t> first = mix(200);
    std::vector<int16_t> second = mix(200);
    EXPECT_EQ(rec, vemo_audio_end());
    ASSERT_EQ(800, rec->size);
    const int16_t *kept = (const int16_t *)rec->data;
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(first[i], kept[i]) << i;
        ASSERT_EQ(second[i], kept[200 + i]) << i;
    }
    mix(100); // no longer recording
    EXPECT_EQ(800, rec->size);
    // A new recording starts empty.
    EXPECT_EQ(rec, vemo_audio_rec());
    EXPECT_EQ(0, rec->size);
    vemo_audio_end();
}
