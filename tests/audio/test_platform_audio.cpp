// The media library's audio device through the platform seam, on SDL's dummy
// driver: the callback runs on its own thread, and not while the lock is held.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/vemo_platform.h"
#include "vemo_config.h"
#include "vemo_mixer.h"
#include "vemo_sfx_play.h"
#include "vemo_sound_hooks.h"
#include "vemo_state.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"

static std::atomic<int> callbacks;
static std::atomic<int> bytes_seen;

static void count_callback(void *, uint8_t *buffer, int bytes)
{
    for (int i = 0; i < bytes; i++)
        buffer[i] = 0;
    bytes_seen = bytes;
    callbacks++;
}

TEST(PlatformAudio, DummyDeviceCallsBackUnlessLocked)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    callbacks = 0;
    bytes_seen = 0;
    const vemo_platform *p = vemo_platform_sdl();
    ASSERT_EQ(0, p->init_audio());
    int freq = 0, channels = 0;
    ASSERT_EQ(0, p->open_audio(22050, 1, 512, count_callback, nullptr, &freq, &channels))
        << p->get_error();
    EXPECT_EQ(22050, freq);
    EXPECT_EQ(1, channels);
    EXPECT_STREQ("dummy", p->current_audio_driver());
    EXPECT_GT(p->num_audio_drivers(), 0);

    // Paused when opened: nothing is asked for until playback starts.
    p->delay(50);
    EXPECT_EQ(0, callbacks.load());
    p->pause_audio(0);
    for (int i = 0; i < 500 && callbacks.load() < 2; i++)
        p->delay(10);
    EXPECT_GE(callbacks.load(), 2);
    EXPECT_EQ(1024, bytes_seen.load());

    p->lock_audio();
    int held = callbacks.load();
    p->delay(100);
    EXPECT_EQ(held, callbacks.load()); // the lock waits for a callback under way
    p->unlock_audio();
    p->close_audio();
    p->quit();
}

// The engine on the dummy driver: the audio thread runs the mixer, which
// moves the sfx on, while the main thread starts and stops under the lock.
TEST(PlatformAudio, EngineMixesOnTheAudioThread)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    vemo_platform_set(vemo_platform_sdl());
    memset(&vemo_state, 0, sizeof vemo_state);
    memset(pstate, 0, sizeof *pstate);
    cconfig.headless = 0;
    cconfig.mix_buffer_size = 512;
    cconfig.sound_volume = 256;
    cconfig.console_sound = 1; // as the player's start-up leaves it
    vemo_sound_inited = 0;
    vemo_sound_init(22050, 1);
    ASSERT_EQ(1, vemo_sound_inited);
    vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
    vemo_sfx *sfx = &cart->sfx[1];
    sfx->loop_end = 32;
    for (vemo_sfx_note &n : sfx->notes)
        n = vemo_sfx_note{30, 3, 5, 0, 0};
    vemo_play_sfx_ex(sfx, 0, 0, cart, 0);
    for (int i = 0; i < 500 && vemo_get_sfx_playing_note(sfx) < 2; i++)
        vemo_platform_get()->delay(10);
    EXPECT_GE(vemo_get_sfx_playing_note(sfx), 2);
    vemo_destroy_zorbel_cart(cart); // stops the sfx under the lock first
    EXPECT_EQ(nullptr, vemo_get_zorbel_channel_sfx(0));
    EXPECT_EQ(0, vemo_audio_is_locked);
    vemo_platform_get()->close_audio();
    vemo_platform_get()->quit();
    vemo_sound_inited = 0;
    vemo_sound_hooks_reset();
    zorbel_hooks_reset();
    vemo_platform_set(nullptr);
}
