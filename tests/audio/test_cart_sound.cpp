// A cart's sfx, music and stat calls through the runtime's handlers reach the
// audio engine, and what they start is heard in the mix.
#include <cstring>
#include <vector>

#include "harness.h"
#include "platform/vemo_platform_fake.h"
#include "vemo_config.h"
#include "vemo_mixer.h"
#include "vemo_sound_hooks.h"
#include "vemo_state.h"
#include "vemo_zorbel_cart.h"
#include "vemo_zorbel_song.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"

class CartSoundTest : public RunHarness
{
  protected:
    void SetUp() override
    {
        RunHarness::SetUp();
        memset(&vemo_state, 0, sizeof vemo_state);
        cconfig.headless = 0;
        cconfig.mix_buffer_size = 1024;
        cconfig.sound_volume = cconfig.music_volume = 256;
        // The player's start-up sets this; tests/programs checks that it does.
        cconfig.console_sound = 1;
        vemo_sound_inited = 0;
        vemo_sound_init(22050, 1);
        // The cart's sound, in the loaded cart that a run copies from.
        vemo_zorbel_cart *c = pitem[0].cart;
        for (int s : {3, 7}) {
            c->sfx[s].speed = 4;
            for (vemo_sfx_note &n : c->sfx[s].notes)
                n = vemo_sfx_note{30, 3, 5, 0, 0};
        }
        c->patterns[2][0] = 7;
        c->patterns[2][1] = 0x41;
        c->patterns[2][2] = 0x42;
        c->patterns[2][3] = 0x43;
    }

    void TearDown() override
    {
        vemo_sound_hooks_reset();
        RunHarness::TearDown();
    }

    int loud_samples(int n)
    {
        std::vector<int16_t> out((size_t)n);
        vemo_fake_run_audio((uint8_t *)out.data(), n * 2);
        int loud = 0;
        for (int16_t s : out)
            loud += s != 0;
        return loud;
    }
};

TEST_F(CartSoundTest, SfxAndMusicPlayAndAnswerStat)
{
    set_tab(0, "sfx(3,1,2) music(2,0,5)\n"
               "a=stat(17) b=stat(21) c=stat(24) d=stat(25) e=stat(16) f=stat(18)\n"
               "function _update() end\n");
    start();
    frame();
    EXPECT_EQ(3, global_int("a"));  // sfx 3 on channel 1
    EXPECT_EQ(2, global_int("b"));  // at note 2
    EXPECT_EQ(2, global_int("c"));  // music pattern
    EXPECT_EQ(0, global_int("d"));  // patterns played
    EXPECT_EQ(7, global_int("e"));  // channel 0 is free: the music's sfx under it
    EXPECT_EQ(-1, global_int("f")); // channel 2 and its music channel play nothing
    EXPECT_EQ(&pstate->live_cart->sfx[3], ms0[1].sfx);
    EXPECT_EQ(&pstate->live_cart->sfx[7], ms0[4].sfx);
    EXPECT_EQ(5, pstate->music_channel_mask);
    EXPECT_GT(loud_samples(2048), 1000);
}

TEST_F(CartSoundTest, StoppingFromTheCartAndANewRun)
{
    set_tab(0, "sfx(3,0) music(2)\n"
               "function _update() f=(f or 0)+1 if f==3 then sfx(-1) music(-1) end end\n");
    start();
    frame();
    EXPECT_NE(nullptr, ms0[0].sfx);
    EXPECT_EQ(1, vemo_music_is_playing());
    frames(4);
    EXPECT_EQ(nullptr, ms0[0].sfx);
    EXPECT_EQ(0, vemo_music_is_playing());
    // A new run silences whatever the last one left.
    set_tab(0, "sfx(3,2) music(2,1000)\n");
    start();
    frame();
    EXPECT_NE(nullptr, ms0[2].sfx);
    start();
    EXPECT_EQ(nullptr, ms0[2].sfx);
    EXPECT_EQ(0, vemo_music_is_playing());
}
