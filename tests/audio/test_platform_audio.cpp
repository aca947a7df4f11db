// The media library's audio device through the platform seam, on SDL's dummy
// driver: the callback runs on its own thread, and not while the lock is held.
#include <atomic>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/vemo_platform.h"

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
