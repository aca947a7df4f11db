// A cart that rewrites its sound memory every frame while SDL's dummy driver
// runs the mixer on the audio thread, and the main thread does what the
// player does between frames. Every value the two threads share must be
// handed over under the audio lock: the test script runs this program under
// ThreadSanitizer, which reports any that is not.
#include <atomic>
#include <cstring>

#include "harness.h"
#include "platform/vemo_platform.h"
#include "platform/vemo_platform_fake.h"
#include "vemo_config.h"
#include "vemo_main.h"
#include "vemo_mixer.h"
#include "vemo_serial_mix.h"
#include "vemo_sfx_play.h"
#include "vemo_sound_hooks.h"
#include "vemo_state.h"
#include "vemo_zorbel_cart.h"
#include "vemo_zorbel_song.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_runtime_error.h"
#include "zorbel_serial.h"

namespace
{

std::atomic<int> mixes;
std::atomic<int> loud_mixes;

void count_mix(int16_t *samples, int count)
{
    for (int i = 0; i < count; i++) {
        if (samples[i]) {
            loud_mixes++;
            break;
        }
    }
    mixes++;
}

// The harness's fake platform (its clock, keys, screen), with the audio
// device of the media library.
vemo_platform fake_with_device;

} // namespace

class AudioThreadTest : public RunHarness
{
  protected:
    void SetUp() override
    {
        RunHarness::SetUp();
        const vemo_platform *sdl = vemo_platform_sdl();
        fake_with_device = *vemo_platform_fake();
        fake_with_device.init_audio = sdl->init_audio;
        fake_with_device.open_audio = sdl->open_audio;
        fake_with_device.close_audio = sdl->close_audio;
        fake_with_device.pause_audio = sdl->pause_audio;
        fake_with_device.lock_audio = sdl->lock_audio;
        fake_with_device.unlock_audio = sdl->unlock_audio;
        fake_with_device.num_audio_drivers = sdl->num_audio_drivers;
        fake_with_device.audio_driver_name = sdl->audio_driver_name;
        fake_with_device.current_audio_driver = sdl->current_audio_driver;
        fake_with_device.get_error = sdl->get_error;
        vemo_platform_set(&fake_with_device);

        memset(&vemo_state, 0, sizeof vemo_state);
        cconfig.headless = 0;
        cconfig.mix_buffer_size = 512;
        cconfig.sound_volume = cconfig.music_volume = 256;
        cconfig.console_sound = 1; // as the player's start-up leaves it
        vemo_sound_inited = 0;
        mixes = loud_mixes = 0;
        vemo_set_post_mix_func(count_mix);
        vemo_sound_init(22050, 1);

        // Sfx 3 and 4 for the cart; sfx 7 at speed 1 under a pattern that
        // loops on itself, so the audio thread moves the song on within a
        // third of a second.
        vemo_zorbel_cart *c = pitem[0].cart;
        for (int s : {3, 4, 7}) {
            c->sfx[s].speed = s == 7 ? 1 : 4;
            for (vemo_sfx_note &n : c->sfx[s].notes)
                n = vemo_sfx_note{30, s & 7, 5, s == 4 ? 1 : 0, 0};
        }
        c->patterns[2][0] = 7;
        c->patterns[2][1] = 3;
        c->patterns[2][2] = 0x42;
        c->patterns[2][3] = 0x43;
        c->pattern_flags[2] = 3; // loop start and loop back
    }

    void TearDown() override
    {
        if (vemo_sound_inited) {
            vemo_platform_sdl()->close_audio();
            vemo_platform_sdl()->quit();
        }
        vemo_sound_inited = 0;
        vemo_set_post_mix_func(nullptr);
        vemo_sound_hooks_reset();
        RunHarness::TearDown();
    }

    // The cart's frames, 10 ms of the clock apart, each right after a pause
    // in which the audio thread may mix, and each after between(i), a call
    // of the player's between frames. However slow the machine, the device
    // mixes 30 buffers and the cart gets its 240 frames, so both threads
    // have done their share; then the device stops and neither thread may
    // have left the lock held or the cart broken.
    template <class Between> void run_beside_the_device(Between between)
    {
        const vemo_platform *sdl = vemo_platform_sdl();
        for (int i = 0; i < 100000 && (mixes.load() < 30 || i < 240); i++) {
            sdl->delay(1);
            set_time(10 * (unsigned)i);
            between(i);
            frame();
        }
        vemo_audio_end();
        EXPECT_GE(mixes.load(), 30);
        EXPECT_EQ(0, vemo_audio_is_locked);
        EXPECT_EQ("", std::string(zorbel_error_string));
    }
};

TEST_F(AudioThreadTest, CartRewritesItsSoundWhileTheDeviceMixes)
{
    ASSERT_EQ(1, vemo_sound_inited) << vemo_platform_get()->get_error();
    set_tab(0, "sfx(3) sfx(4,2) music(2,0,1)\n"
               "function _update()\n"
               " f=(f or 0)+1\n"
               " poke(0x5f40+f%4,f)\n" // the sound bytes
               " memset(0x5f41,f%3,3)\n"
               " poke(0x3200+68*3+f%64,f*7)\n" // notes of the sfx playing
               " poke(0x3200+68*3+65,1+f%8)\n" // and its speed
               " memcpy(0x3200+68*4,0x3200+68*3,64)\n"
               " poke(0x3101,f%2==0 and 3 or 0x41)\n" // the pattern's channel 1
               " if f%25==0 then reload(0x3100,0x3100,0x1100) end\n"
               " if f%40==0 then sfx(-1) sfx(3) end\n"
               " a=stat(16) b=stat(20) c=stat(24) d=stat(25) e=stat(26)\n"
               "end\n");
    start();
    // The pattern lasts 32 ticks of 183 samples: 30 buffers of 512 samples
    // are over three of them. Each pass makes one of the player's calls
    // right after the pause in which the audio thread mixes, so that no
    // other lock orders the two threads; every eighth pass makes none, so
    // the cart's own writes come first.
    run_beside_the_device([](int i) {
        switch (i % 8) {
        case 0:
            vemo_update_music_fading();
            break;
        case 1:
            vemo_set_paused(0);
            break;
        case 2:
            vemo_set_sound_volume(192 + i % 64);
            break;
        case 3:
            vemo_set_music_volume(256 - i % 64);
            break;
        case 4:
            if (i % 16 == 4)
                vemo_audio_rec();
            else
                vemo_audio_end();
            break;
        case 5:
            vemo_music_get_fading_state();
            vemo_any_sound_is_playing();
            break;
        case 6:
            if (i % 400 == 6)
                cmusic_stop(0, 300);
            else if (i % 400 == 206)
                vemo_play_zorbel_song(pstate->live_cart, 2, 0);
            else
                vemo_get_zorbel_song_ticks();
            break;
        default:
            break;
        }
    });
    EXPECT_GT(loud_mixes.load(), 0);
    // The cart kept running and reading what plays.
    vemo_play_zorbel_song(pstate->live_cart, 2, 0);
    frame();
    EXPECT_GT(global_int("f"), 1);
    EXPECT_EQ(2, global_int("c"));
}

namespace
{

// The player's post-mix hook, counted.
void count_serial_mix(int16_t *samples, int count)
{
    mix_serial_sound_buffer(samples, count);
    mixes++;
}

} // namespace

// The audio thread drains the serial audio queue while the cart keeps it
// fed and reads its length with stat(108) every frame: the length is handed
// over under the audio lock like the queue itself.
TEST_F(AudioThreadTest, CartReadsTheSerialQueueWhileTheDeviceDrainsIt)
{
    ASSERT_EQ(1, vemo_sound_inited) << vemo_platform_get()->get_error();
    vemo_set_post_mix_func(count_serial_mix);
    set_tab(0, "function _update()\n"
               " q=stat(108)\n"
               " if q==2048 then full=1 elseif full then drained=(drained or 0)+1 end\n"
               " serial(0x808,0x4300,256)\n"
               "end\n");
    start();
    // Each read comes right after a pause in which the audio thread may
    // mix, and the cart's own write of the frame comes after the read.
    run_beside_the_device([](int) {});
    EXPECT_EQ(1, global_int("full", 0)) << "the cart filled the queue";
    EXPECT_GT(global_int("drained", 0), 0) << "the device drained it between frames";
    serial_init_runtime();
}
