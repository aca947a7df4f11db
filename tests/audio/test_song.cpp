// Songs: pattern lengths, the start of a song, the pattern flags at each
// pattern's end, the fades, and the queries the runtime answers from.
#include "audio_fixture.h"
#include "vemo_fixed.h"

// Pattern entry that leaves a channel off; the "nothing on" case shows 0x7f acts the same way.
#define OFF 0x41

class SongTest : public AudioTest
{
  protected:
    // Starting the fake clock at 10000 ms gives fades a nonzero start time to measure from.
    void SetUp() override
    {
        AudioTest::SetUp();
        vemo_fake()->ticks = 10000;
        // Sfx 1: speed 1, one audible note: a pattern of it lasts 32 ticks.
        cart->sfx[1].speed = 1;
        note(1, 0, 30, 3, 5);
    }

    // Writes the four channel entries and the flags of one pattern; channels not given are OFF and
    // flags default to 0.
    void pattern(int p, int c0, int c1 = OFF, int c2 = OFF, int c3 = OFF, int flags = 0)
    {
        int v[4] = {c0, c1, c2, c3};
        for (int c = 0; c < 4; c++)
            cart->patterns[p][c] = v[c];
        cart->pattern_flags[p] = flags;
    }

    // Every music channel makes n ticks, in the mixer's order.
    void music_ticks(int n)
    {
        // Channels 4-7 are the music channels; each gets one tick per round, as the mixer would
        // give them.
        for (int i = 0; i < n; i++)
            for (int c = 4; c < 8; c++)
                tick(c);
    }

    void advance_clock(int ms)
    {
        vemo_fake()->ticks += (uint32_t)ms;
    }
};

// A pattern's length in ticks is 32 notes times speed. The first non-looping sfx sets it: 10 with
// 11 gives 8 × 32 = 256, and 13 before 11 gives 4 × 32 = 128 though 11 is longer. With only
// looping sfx the longest wins: 20 × 32 = 640 over 512. Sfx 15 has its loop end equal to its loop
// start, so it counts as non-looping: 10 × 32 = 320.
TEST_F(SongTest, PatternLength)
{
    auto sfx = [&](int i, int speed, int loop_start, int loop_end) {
        cart->sfx[i].speed = speed;
        cart->sfx[i].loop_start = loop_start;
        cart->sfx[i].loop_end = loop_end;
    };
    sfx(10, 16, 0, 4); // loops
    sfx(11, 8, 0, 0);
    sfx(12, 20, 2, 6); // loops
    sfx(13, 4, 0, 0);
    sfx(14, 0, 0, 0);
    sfx(15, 10, 5, 5); // loop end not past its start: does not loop
    struct Case {
        const char *name;
        int c[4];
        int ticks;
    } cases[] = {
        {"a looping sfx and a non-looping one", {10, OFF, 11, OFF}, 256},
        {"only looping sfx: the longest", {10, 12, OFF, OFF}, 640},
        {"the first non-looping one, even when shorter", {10, 13, 11, OFF}, 128},
        {"speed 0 counts as 1", {OFF, OFF, OFF, 14}, 32},
        {"equal loop points do not loop", {12, 15, OFF, OFF}, 320},
        {"nothing on", {OFF, OFF, OFF, 0x7f}, 0},
    };
    for (const Case &c : cases) {
        pattern(7, c.c[0], c.c[1], c.c[2], c.c[3]);
        EXPECT_EQ(c.ticks, vemo_pattern_length(cart, 7)) << c.name;
    }
}

TEST_F(SongTest, StartSetsUpTheFourMusicChannels)
{
    pattern(2, 1, OFF, 5, OFF);
    // Set beforehand so the reset to 0 on start can be seen.
    vemo_state.music_patterns_played = 9;
    vemo_play_zorbel_song(cart, 2, 0);
    EXPECT_EQ(2, vemo_state.music_pattern);
    EXPECT_EQ(0, vemo_state.music_patterns_played);
    for (int c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        const vemo_mix_channel *ch = &ms0[4 + c];
        EXPECT_EQ(1, ch->music);
        EXPECT_EQ(2, ch->pattern);
        EXPECT_EQ(cart, ch->cart);
        EXPECT_EQ(c, ch->console_channel);
        // 32 ticks: sfx 1 at speed 1 sets the pattern length; sfx 5 on channel 2 keeps speed 0,
        // read as 1.
        EXPECT_EQ(32, ch->ticks_left);
        EXPECT_EQ(0, ch->tick);
        EXPECT_EQ(c == 0 ? &cart->sfx[1] : c == 2 ? &cart->sfx[5] : nullptr, ch->sfx);
    }
    EXPECT_EQ(1, vemo_music_is_playing());
    EXPECT_EQ(2, vemo_zorbel_song_is_playing(cart));
    // A null cart asks about whatever song plays, so this answers with the pattern too.
    EXPECT_EQ(2, vemo_zorbel_song_is_playing(nullptr));
    vemo_zorbel_cart *other = vemo_create_zorbel_cart();
    EXPECT_EQ(-1, vemo_zorbel_song_is_playing(other));

    // Another cart's song, or a pattern past 63, leaves this one alone;
    // a pattern with every channel off starts nothing and keeps music_pattern.
    vemo_play_zorbel_song(other, 64, 0);
    EXPECT_EQ(1, ms0[4].music);
    // 0x7f on channel 2 and OFF elsewhere leave nothing on, so this start stops the music without
    // writing music_pattern.
    pattern(3, OFF, OFF, 0x7f, OFF);
    vemo_play_zorbel_song(cart, 3, 0);
    EXPECT_EQ(0, vemo_music_is_playing());
    EXPECT_EQ(2, vemo_state.music_pattern);
    vemo_destroy_zorbel_cart(other);

    // A null cart stops every song.
    vemo_play_zorbel_song(cart, 2, 0);
    vemo_play_zorbel_song(nullptr, 0, 0);
    EXPECT_EQ(0, vemo_music_is_playing());
}

// The flags as the cases use them: 1 marks a loop start, 2 loops back, 4 stops. Loop back goes to
// the nearest loop start at or before the current pattern: from 5 with starts at 2 and 4 it goes
// to 4, with none it goes to 0, and a pattern flagged 3 replays itself. Past pattern 63 the index
// reaches 64 and the channels stop.
TEST_F(SongTest, PatternFlagsAtThePatternsEnd)
{
    struct Case {
        const char *name;
        int start;
        int flagged[3][2]; // pattern, flags
        int all_off;       // a pattern with every channel off
        int next;          // music_pattern afterwards
        int plays;         // whether the channels play on
    } cases[] = {
        {"no flags: the next pattern", 3, {}, -1, 4, 1},
        {"stop", 3, {{3, 4}}, -1, -1, 0},
        {"stop wins over loop back", 3, {{3, 6}}, -1, -1, 0},
        {"loop back to the nearest loop start", 5, {{2, 1}, {4, 1}, {5, 2}}, -1, 4, 1},
        {"loop back without a loop start", 5, {{5, 2}}, -1, 0, 1},
        {"loop back on a loop start plays it again", 5, {{5, 3}}, -1, 5, 1},
        {"loop back on pattern 0", 0, {{0, 2}}, -1, 0, 1},
        {"past the last pattern", 63, {}, -1, 64, 0},
        {"into a pattern with every channel off", 3, {}, 4, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int p = 0; p < 64; p++)
            pattern(p, 1, p == 4 ? 1 : OFF);
        for (auto &f : c.flagged)
            if (f[1])
                cart->pattern_flags[f[0]] = f[1];
        if (c.all_off >= 0)
            pattern(c.all_off, OFF, OFF, OFF, OFF);
        vemo_play_zorbel_song(cart, c.start, 0);
        // With a 32-tick pattern, 31 ticks stay in it and the 32nd moves on.
        music_ticks(31);
        EXPECT_EQ(c.start, vemo_state.music_pattern);
        // Cleared before the last tick so that it shows this tick, and no earlier one, made the
        // change.
        advanced_pattern = 0;
        music_ticks(1);
        EXPECT_EQ(1, advanced_pattern);
        EXPECT_EQ(c.next, vemo_state.music_pattern);
        for (int ch = 4; ch < 8; ch++) {
            EXPECT_EQ(c.plays, ms0[ch].music) << ch;
            if (c.plays) {
                EXPECT_EQ(c.next, ms0[ch].pattern);
                EXPECT_EQ(0, ms0[ch].tick);
                EXPECT_EQ(32, ms0[ch].ticks_left);
            }
        }
        if (c.plays) {
            EXPECT_EQ(&cart->sfx[1], ms0[4].sfx);
            EXPECT_EQ(c.next == 4 ? &cart->sfx[1] : nullptr, ms0[5].sfx);
        }
        // Stopped between cases so the next start begins from silence.
        vemo_stop_zorbel_song(cart);
    }
}

// At 183 samples a tick, a 32-tick pattern takes 5856 samples. Eleven callbacks give 11264
// samples, past the first change but short of the second at 11712; the twelfth brings 12288 and
// the second change, counted once.
TEST_F(SongTest, MixerCountsPatternsOncePerChange)
{
    for (int p = 0; p < 4; p++)
        pattern(p, 1, 1, 1, 1);
    vemo_play_zorbel_song(cart, 0, 0);
    // 64 ticks of 183 samples, in callbacks of 1024: two pattern changes.
    for (int i = 0; i < 11; i++)
        mix(1024);
    EXPECT_EQ(1, vemo_state.music_patterns_played);
    mix(1024);
    EXPECT_EQ(2, vemo_state.music_patterns_played);
    EXPECT_EQ(2, vemo_state.music_pattern);
}

// In a song an sfx stays on its channel for the whole pattern even after its last audible note; on
// its own, sfx 1 would end after note 0.
TEST_F(SongTest, MusicSfxKeepsPlayingUntilThePatternEnds)
{
    // Sfx 2 loops over notes 0-1 at speed 1; sfx 1 falls silent after note 0.
    cart->sfx[2].speed = 1;
    cart->sfx[2].loop_end = 2;
    notes(2, 2, 40, 2, 6);
    pattern(0, 1, 2);
    pattern(1, 1, 2);
    vemo_play_zorbel_song(cart, 0, 0);
    music_ticks(20);
    EXPECT_EQ(&cart->sfx[1], ms0[4].sfx);
    EXPECT_EQ(20, ms0[4].tick);
    EXPECT_EQ(&cart->sfx[2], ms0[5].sfx);
    // Sfx 2 loops over notes 0-1 at speed 1, so its tick keeps wrapping below 2 while the song's
    // tick count goes on to 20.
    EXPECT_LT(ms0[5].tick, 2);
    EXPECT_EQ(20, vemo_get_zorbel_song_ticks());
    music_ticks(12);
    EXPECT_EQ(1, vemo_state.music_pattern);
    EXPECT_EQ(0, vemo_get_zorbel_song_ticks());
}

TEST_F(SongTest, FadesMoveWithTheClock)
{
    pattern(0, 1);
    vemo_play_zorbel_song(cart, 0, 0);
    // Without a fade time the level is full at once.
    EXPECT_EQ(VEMO_FIX_ONE, fade_vol);
    // Music already at its full level does not fade in again.
    vemo_play_zorbel_song(cart, 0, 1000);
    EXPECT_EQ(VEMO_FIX_ONE, fade_vol);

    // Stopping first lets the next start fade in from 0.
    cmusic_stop(0, 0);
    vemo_play_zorbel_song(cart, 0, 1000);
    EXPECT_EQ(0, fade_vol);
    EXPECT_EQ(1, vemo_music_get_fading_state());
    advance_clock(500);
    vemo_update_music_fading();
    // The fade is linear in clock time: 500 of 1000 ms gives half of VEMO_FIX_ONE, and 750 gives
    // three quarters.
    EXPECT_EQ(0x8000, fade_vol);
    advance_clock(250);
    vemo_update_music_fading();
    EXPECT_EQ(0xc000, fade_vol);
    advance_clock(250);
    vemo_update_music_fading();
    EXPECT_EQ(VEMO_FIX_ONE, fade_vol);
    EXPECT_EQ(0, vemo_music_get_fading_state());

    // Fade state 2 is fading out; the music keeps playing until the level reaches 0, and then
    // every music channel is idle.
    cmusic_stop(123, 1000);
    EXPECT_EQ(2, vemo_music_get_fading_state());
    advance_clock(500);
    vemo_update_music_fading();
    EXPECT_EQ(0x8000, fade_vol);
    EXPECT_EQ(1, vemo_music_is_playing());
    advance_clock(500);
    vemo_update_music_fading();
    EXPECT_EQ(0, fade_vol);
    EXPECT_EQ(0, vemo_music_is_playing());
    for (int c = 4; c < 8; c++)
        EXPECT_TRUE(vemo_mix_channel_is_idle(&ms0[c])) << c;

    // A stop without a fade ends the music within the call.
    vemo_play_zorbel_song(cart, 0, 0);
    cmusic_stop(0, 0);
    EXPECT_EQ(0, vemo_music_is_playing());
    EXPECT_EQ(0, fade_vol);

    // A fade out that started half way from a fade in goes down from there.
    vemo_play_zorbel_song(cart, 0, 1000);
    advance_clock(250);
    vemo_update_music_fading();
    cmusic_stop(0, 100);
    // 250 ms into a 1000 ms fade in, the level is a quarter, 0x4000, which becomes the fade out's
    // start; half of the 100 ms later it is 0x2000.
    EXPECT_EQ(0x4000, fade0);
    advance_clock(50);
    vemo_update_music_fading();
    EXPECT_EQ(0x2000, fade_vol);
}

TEST_F(SongTest, FadeScalesTheMusicLevel)
{
    pattern(0, 1);
    vemo_play_zorbel_song(cart, 0, 1000);
    advance_clock(500);
    vemo_update_music_fading();
    cconfig.music_volume = 128;
    calculate_osc_state(&ms0[4], &ms0[4].osc);
    // Note volume 5 times 256, halved by music volume 128 of 256, halved again by the fade at 500
    // of 1000 ms: 320.
    EXPECT_EQ(5 * 256 / 2 / 2, ms0[4].osc.level);
}

TEST_F(SongTest, SfxOnAConsoleChannelSilencesItsMusicUntilItEnds)
{
    pattern(0, OFF, 1);
    // Notes 1 and 2 are audible too, so the music still has a note to sound once the sfx is
    // stopped at tick 2.
    note(1, 1, 30, 3, 5);
    note(1, 2, 30, 3, 5);
    // Sfx 9: silent for as long as it plays.
    cart->sfx[9].loop_end = 1;
    vemo_play_sfx_ex(&cart->sfx[9], 0, 0, cart, 1);
    vemo_play_zorbel_song(cart, 0, 0);
    // 366 samples are two ticks at 183, so channel 5's tick reads 2 while everything stays silent.
    std::vector<int16_t> out = mix(366);
    for (int16_t s : out)
        ASSERT_EQ(0, s);
    EXPECT_EQ(2, ms0[5].tick); // the music goes on counting its ticks
    vemo_stop_sfx(&cart->sfx[9]);
    // One more tick of samples, with the sfx gone, must carry the music's note.
    out = mix(183);
    int loud = 0;
    for (int16_t s : out)
        loud += s != 0;
    EXPECT_GT(loud, 100);
}

TEST_F(SongTest, HooksReachTheEngine)
{
    pattern(0, 1);
    vemo_play_zorbel_song(cart, 0, 0);
    vemo_play_sfx_ex(&cart->sfx[3], 0, 0, cart, 0);
    ASSERT_NE(vemo_sound_hook.update_music_fading, vemo_sound_hook_defaults.update_music_fading);
    ASSERT_NE(vemo_sound_hook.stop_music_now, vemo_sound_hook_defaults.stop_music_now);
    // Stops the music at once but leaves the sfx on channel 0.
    vemo_sound_hook.stop_music_now();
    EXPECT_EQ(0, vemo_music_is_playing());
    EXPECT_NE(nullptr, ms0[0].sfx);

    vemo_play_zorbel_song(cart, 0, 0);
    ASSERT_NE(zorbel_hook.sound.stop_all_sound, zorbel_hook_defaults.sound.stop_all_sound);
    zorbel_hook.sound.stop_all_sound();
    for (const vemo_mix_channel &c : ms0)
        EXPECT_TRUE(vemo_mix_channel_is_idle(&c));

    // The runtime's sfx and music functions reach the engine.
    ASSERT_NE(zorbel_hook.sound.play_song, zorbel_hook_defaults.sound.play_song);
    zorbel_hook.sound.play_song(cart, 0, 1000);
    EXPECT_EQ(1, zorbel_hook.sound.music_is_playing());
    EXPECT_EQ(0, zorbel_hook.sound.song_ticks());
    EXPECT_EQ(2, zorbel_hook.sound.play_sfx_ex(&cart->sfx[3], 4, 0, cart, 2));
    EXPECT_EQ(&cart->sfx[3], zorbel_hook.sound.channel_sfx(2));
    EXPECT_EQ(4, zorbel_hook.sound.sfx_playing_note(&cart->sfx[3]));
    zorbel_hook.sound.release_looping_channel(2);
    EXPECT_EQ(0, ms0[2].loop);
    // A stop with a fade time sets fade_len to that time and fade1 to the end level 0; a stop with
    // 0 ends the music straight away.
    zorbel_hook.sound.stop_music(500);
    EXPECT_EQ(500, fade_len);
    EXPECT_EQ(0, fade1);
    zorbel_hook.sound.stop_music(0);
    EXPECT_EQ(0, zorbel_hook.sound.music_is_playing());

    // Music left with both fade levels at 0 is stopped by the frame's update.
    ms0[4].music = 1;
    ms0[4].cart = cart;
    vemo_sound_hook.update_music_fading();
    EXPECT_EQ(0, ms0[4].music);
}
