// A sound engine on the fake platform: the device is opened at 22050 Hz mono
// and only mixes when a test runs its callback. The machine record and one
// cart are fresh for every test.
#ifndef AUDIO_FIXTURE_H
#define AUDIO_FIXTURE_H

#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vemo_platform.h"
#include "platform/vemo_platform_fake.h"
#include "vemo_config.h"
#include "vemo_mixer.h"
#include "vemo_sfx_play.h"
#include "vemo_sfx_synth.h"
#include "vemo_sound_hooks.h"
#include "vemo_state.h"
#include "vemo_zorbel_cart.h"
#include "vemo_zorbel_song.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"

// Sound settings for a test; start() opens the engine with them.
struct AudioSettings {
    int mix_buffer_size = 1024;
    int sound_volume = 256;
    int music_volume = 256;
    int console_sound = 1; // as the player's start-up leaves it (tests/programs)
    int headless = 0;
    int fail_open = 0;   // the fake refuses the device
    FILE *log = nullptr; // where the start-up writes its log lines
};

class AudioTest : public ::testing::Test
{
  protected:
    vemo_zorbel_cart *cart = nullptr;

    void SetUp() override
    {
        start(AudioSettings{});
        cart = vemo_create_zorbel_cart();
    }

    void TearDown() override
    {
        vemo_destroy_zorbel_cart(cart);
        vemo_sound_hooks_reset();
        zorbel_hooks_reset();
        vemo_set_post_mix_func(nullptr);
        vemo_platform_set(nullptr);
    }

    // Opens the engine anew on a fresh fake device.
    void start(const AudioSettings &s)
    {
        vemo_fake_reset();
        vemo_fake()->audio_fail_open = s.fail_open;
        vemo_platform_set(vemo_platform_fake());
        memset(pstate, 0, sizeof *pstate);
        memset(&vemo_state, 0, sizeof vemo_state);
        vemo_state.log_file = s.log;
        cconfig.mix_buffer_size = s.mix_buffer_size;
        cconfig.sound_volume = s.sound_volume;
        cconfig.music_volume = s.music_volume;
        cconfig.console_sound = s.console_sound;
        cconfig.headless = s.headless;
        vemo_sound_inited = 0;
        vemo_audio_is_locked = 0;
        vemo_sound_init(22050, 1);
        vemo_state.log_file = nullptr;
    }

    // Runs the device callback for n mono samples and returns them.
    std::vector<int16_t> mix(int n)
    {
        std::vector<int16_t> out((size_t)n);
        vemo_fake_run_audio((uint8_t *)out.data(), n * 2);
        return out;
    }

    // Sets one note of an sfx of the cart.
    void note(int sfx, int i, int pitch, int waveform, int volume, int effect = 0, int custom = 0)
    {
        cart->sfx[sfx].notes[i] = vemo_sfx_note{pitch, waveform, volume, effect, custom};
    }

    // An sfx of n equal notes.
    void notes(int sfx, int n, int pitch, int waveform, int volume, int effect = 0)
    {
        for (int i = 0; i < n; i++)
            note(sfx, i, pitch, waveform, volume, effect);
    }

    // Makes the channel's next tick into t and returns it.
    std::vector<int16_t> tick(int channel)
    {
        std::vector<int16_t> t(VEMO_TICK_SAMPLES);
        mix_sfx_tick(&ms0[channel], t.data());
        return t;
    }

    void ticks(int channel, int n)
    {
        for (int i = 0; i < n; i++)
            tick(channel);
    }
};

#endif
