// Starting, stopping and releasing sfx, the choice of a channel, the queries
// about what plays where, and raw sounds on the free channels.
#include "audio_fixture.h"
#include "vemo_sound.h"

// Fixture that drives the engine's channels directly through ms0, setting each channel up by hand
// so the channel-choice rules can be checked one state at a time.
class SfxPlayTest : public AudioTest
{
  protected:
    // One zeroed record per mix channel, owned by the fixture, so a channel set to 'r' points at
    // something that lives as long as the test.
    vemo_sound sound_records[VEMO_MIX_CHANNELS]{};

    // Puts a channel in a state: '.' idle, 's' an sfx of the given speed,
    // 'm' a music channel with an sfx, 'M' a music channel with none, 'r' a
    // raw sound.
    void put(int c, char kind, int speed = 16)
    {
        vemo_mix_channel *ch = &ms0[c];
        // Stopping first clears whatever the previous table case left, so each case starts from
        // the same base; for '.' this is the whole setup.
        vemo_stop_mix_channel(ch);
        // Each channel gets its own sfx (20 plus the channel number), so speeds can differ per
        // channel; the speed is written even for kinds that leave ch->sfx empty.
        vemo_sfx *sfx = &cart->sfx[20 + c];
        sfx->speed = speed;
        switch (kind) {
        case 's':
            ch->sfx = sfx;
            break;
        case 'm':
            ch->sfx = sfx;
            ch->music = 1;
            break;
        case 'M':
            ch->music = 1;
            break;
        case 'r':
            ch->raw = &sound_records[c];
            break;
        default:
            break;
        }
    }

    // Plays an sfx to its end and counts its ticks (-1: longer than 2000).
    int ticks_until_end(int channel)
    {
        // Counts from 1, so the result is the number of ticks made, including the one on which the
        // sfx pointer was cleared.
        for (int t = 1; t <= 2000; t++) {
            tick(channel);
            if (!ms0[channel].sfx)
                return t;
        }
        return -1;
    }
};

// Each case fills channels 0-7 and sets the reserve mask, then checks that the choice function and
// a play with channel -1 agree. With speeds 16, 8, 8, 20 on busy channels 0-3, channels 1 and 2
// tie at the smallest speed and 2 is taken, the higher of the two; with mask 1 and channel 4
// playing music, idle channel 0 is passed over and 3 wins the tie of 1-3.
TEST_F(SfxPlayTest, ConsoleChannelChoice)
{
    struct Case {
        const char *name;
        const char *kinds; // channels 0-7
        int speeds[4];     // of channels 0-3
        int mask;
        int chosen;
    } cases[] = {
        {"all idle", "........", {}, 0, 0},
        {"first with its music channel idle", "s...m...", {16}, 0, 1},
        {"all busy: the fastest, higher of equals", "ssss....", {16, 8, 8, 20}, 0, 2},
        {"music flag without an sfx still counts as free", "....rMMr", {}, 0, 1},
        {"rule 2 respects the reservation", "....rMMr", {}, 2, 2},
        {"idle over playing music", "s.ss.m..", {16, 0, 16, 16}, 0, 1},
        {"reserved channel under music is skipped", ".sssm...", {0, 4, 4, 4}, 1, 3},
        {"music playing everywhere, nothing reserved", "....mmmm", {}, 0, 0},
        {"every channel reserved under music", "....mmmm", {}, 15, -1},
        {"the fastest is reserved under music", "ssss..m.", {9, 9, 1, 9}, 4, 3},
        {"a reserved channel over silent music can be stolen", "ssss....", {9, 9, 1, 9}, 4, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int ch = 0; ch < 8; ch++)
            put(ch, c.kinds[ch], ch < 4 && c.speeds[ch] ? c.speeds[ch] : 16);
        pstate->music_channel_mask = c.mask;
        EXPECT_EQ(c.chosen, vemo_choose_sfx_channel());
        int got = vemo_play_sfx_ex(&cart->sfx[1], 0, 0, cart, -1);
        EXPECT_EQ(c.chosen, got);
        if (got >= 0) {
            EXPECT_EQ(&cart->sfx[1], ms0[got].sfx);
        }
    }
}

// Without console sound only channels 8-15 are candidates. Ties go the other way from the console
// rule: speed 3 on channels 9 and 11 picks 9, the lower; with 8 and 9 on music at speed 1, the
// fastest non-music speed is 5 and 10 is taken.
TEST_F(SfxPlayTest, ChannelChoiceWithoutConsoleSound)
{
    cconfig.console_sound = 0;
    struct Case {
        const char *name;
        const char *kinds; // channels 8-15
        int speeds[8];
        int chosen;
    } cases[] = {
        {"first idle of 8-15", "ss.s....", {}, 10},
        {"all busy: the slowest-numbered fastest", "ssssssss", {5, 3, 9, 3, 7, 7, 7, 7}, 9},
        {"music channels are not taken", "mmssssss", {1, 1, 5, 5, 5, 5, 5, 5}, 10},
        {"raw sounds are not taken", "rrrrrrrr", {}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int ch = 8; ch < 16; ch++)
            put(ch, c.kinds[ch - 8], c.speeds[ch - 8] ? c.speeds[ch - 8] : 16);
        EXPECT_EQ(c.chosen, vemo_play_sfx_ex(&cart->sfx[1], 0, 0, cart, -1));
    }
}

TEST_F(SfxPlayTest, StartSetsTheChannelUp)
{
    vemo_sfx *sfx = &cart->sfx[5];
    sfx->speed = 16;
    // Tick and count scale by speed: start note 31 at speed 16 gives tick 496, and a count of 3
    // gives 48 ticks left; channel 13 reports console channel 1.
    EXPECT_EQ(13, vemo_play_sfx_ex(sfx, 31, 3, cart, 13));
    vemo_mix_channel *ch = &ms0[13];
    EXPECT_EQ(496, ch->tick);
    EXPECT_EQ(48, ch->ticks_left);
    EXPECT_EQ(1, ch->loop);
    EXPECT_EQ(0, ch->music);
    EXPECT_EQ(1, ch->console_channel);
    EXPECT_EQ(cart, ch->cart);
    EXPECT_EQ(31, vemo_get_sfx_playing_note(sfx));
    EXPECT_EQ(sfx, vemo_get_zorbel_channel_sfx(13));
    EXPECT_EQ(1, vemo_sfx_is_playing(sfx));
    // Speed 0 counts as 1.
    sfx->speed = 0;
    vemo_play_sfx_ex(sfx, 7, 2, cart, 13);
    EXPECT_EQ(7, ch->tick);
    EXPECT_EQ(2, ch->ticks_left);
    // Only -1 means choose; 16 and -3 are rejected with -1 and nothing starts.
    EXPECT_EQ(-1, vemo_play_sfx_ex(sfx, 0, 0, cart, 16));
    EXPECT_EQ(-1, vemo_play_sfx_ex(sfx, 0, 0, cart, -3));
    EXPECT_EQ(-1, vemo_get_sfx_playing_note(&cart->sfx[6]));
    EXPECT_EQ(nullptr, vemo_get_zorbel_channel_sfx(16));
}

// An sfx that runs out of audible notes lasts one tick past them: 3 notes at speed 2 end on tick
// 7, one note at speed 16 on tick 17, and 3 notes at speed 1 with a count of 10 on tick 4. A count
// that ends first stops exactly at count times speed, 2 × 10 = 20, whatever the start note.
TEST_F(SfxPlayTest, NoteCountsAndStartNotes)
{
    struct Case {
        const char *name;
        int speed, audible, start, count;
        int ticks; // until the sfx ends
    } cases[] = {
        {"0 plays to its own end", 2, 3, 0, 0, 7},
        {"-1 plays to its own end", 2, 3, 0, -1, 7},
        {"2 at speed 10 stops mid-sfx after 20 ticks", 10, 32, 0, 2, 20},
        {"2 at speed 10 from note 1", 10, 32, 1, 2, 20},
        {"start 31 plays one note, then the end rule", 16, 32, 31, 0, 17},
        {"a count past the end is cut by the end rule", 1, 3, 0, 10, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vemo_sfx *sfx = &cart->sfx[8];
        *sfx = vemo_sfx{};
        sfx->speed = c.speed;
        notes(8, c.audible, 30, 1, 4);
        vemo_play_sfx_ex(sfx, c.start, c.count, cart, 2);
        EXPECT_EQ(c.ticks, ticks_until_end(2));
    }
}

// A null sfx only stops; the return is -1 in every case, and a channel number other than -1 or
// 0-15 touches nothing.
TEST_F(SfxPlayTest, NullSfxStopsChannels)
{
    struct Case {
        const char *name;
        int console_sound, channel;
        const char *stopped; // channels 0-15
    } cases[] = {
        {"-1 with console sound: the console's four", 1, -1, "xxxx............"},
        {"-1 without console sound: all", 0, -1, "xxxxxxxxxxxxxxxx"},
        {"one channel", 1, 9, ".........x......"},
        {"any other value changes nothing", 1, -2, "................"},
        {"16 changes nothing", 1, 16, "................"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cconfig.console_sound = c.console_sound;
        for (int ch = 0; ch < 16; ch++)
            put(ch, 's');
        EXPECT_EQ(-1, vemo_play_sfx_ex(nullptr, 0, 0, cart, c.channel));
        for (int ch = 0; ch < 16; ch++)
            EXPECT_EQ(c.stopped[ch] == 'x', ms0[ch].sfx == nullptr) << ch;
    }
}

TEST_F(SfxPlayTest, PlaySfxRestartsItAndStopSfxFindsItEverywhere)
{
    vemo_sfx *sfx = &cart->sfx[9];
    sfx->speed = 4;
    // Starting at note 5 on channel 3 gives the later play something to move away from.
    vemo_play_sfx_ex(sfx, 5, 0, cart, 3);
    put(0, 's');
    EXPECT_EQ(1, vemo_play_sfx(sfx)); // 0 is busy; 3 was freed and is idle but 1 comes first
    EXPECT_EQ(nullptr, ms0[3].sfx);
    EXPECT_EQ(0, ms0[1].tick);
    // A count of 0 on a non-looping sfx plays all 32 notes: 32 × speed 4.
    EXPECT_EQ(4 * 32, ms0[1].ticks_left);
    EXPECT_EQ(nullptr, ms0[1].cart); // no cart: instruments play as waveforms

    sfx->loop_start = 1;
    sfx->loop_end = 2;
    EXPECT_EQ(1, vemo_play_sfx_cart(sfx, cart));
    // With a loop set, ticks_left goes negative, so the channel has no fixed end.
    EXPECT_LT(ms0[1].ticks_left, 0);
    EXPECT_EQ(cart, ms0[1].cart);

    // Music channels playing it are stopped too.
    ms0[5].sfx = sfx;
    ms0[5].music = 1;
    vemo_stop_sfx(sfx);
    EXPECT_FALSE(vemo_sfx_is_playing(sfx));
    EXPECT_EQ(0, ms0[5].music);

    // Null stops everything but music.
    put(2, 's');
    put(6, 'm');
    EXPECT_EQ(-1, vemo_play_sfx(nullptr));
    EXPECT_EQ(nullptr, ms0[2].sfx);
    EXPECT_NE(nullptr, ms0[6].sfx);
    put(2, 's');
    vemo_stop_sfx(nullptr);
    EXPECT_EQ(nullptr, ms0[2].sfx);
    EXPECT_NE(nullptr, ms0[6].sfx);
}

// Speed 2 and loop notes 1 to 3 keep the tick in 2-5; note 3 would begin at tick 6, which the loop
// never reaches in 100 ticks.
TEST_F(SfxPlayTest, ReleasedLoopPlaysOnToItsEnd)
{
    vemo_sfx *sfx = &cart->sfx[10];
    sfx->speed = 2;
    sfx->loop_start = 1;
    sfx->loop_end = 3;
    notes(10, 5, 30, 1, 4);
    vemo_play_sfx_ex(sfx, 0, 0, cart, 0);
    for (int t = 0; t < 100; t++) {
        tick(0);
        ASSERT_LT(ms0[0].tick, 6);
    }
    ASSERT_NE(nullptr, ms0[0].sfx);
    // Release lets the sfx leave its loop and run through its five audible notes to the end.
    vemo_release_looping_zorbel_channel(0);
    // Out-of-range channels, both 16 and -1, must be ignored without disturbing channel 0.
    vemo_release_looping_zorbel_channel(16); // ignored
    vemo_release_looping_zorbel_channel(-1);
    int t = ticks_until_end(0);
    EXPECT_GT(t, 0);
    EXPECT_LE(t, 11);
    EXPECT_EQ(11, ms0[0].tick); // the first tick of note 5, the first silent one
}

// The first argument sets each sound's length in samples, 100 to 108, so the shortest one on 12-15
// is known at each step.
TEST_F(SfxPlayTest, RawSoundsTakeFreeChannelsOrTheShortestOfTheLastFour)
{
    vemo_sound *sounds[9];
    for (int i = 0; i < 9; i++)
        sounds[i] = vemo_create_sound(100 + i, 16);
    for (int i = 0; i < 8; i++) {
        vemo_play_sound(sounds[i]);
        EXPECT_EQ(8 + i, sounds[i]->mix_channel);
    }
    // All busy: the shortest of 12-15 gives way (12, 104 samples).
    vemo_play_sound(sounds[8]);
    EXPECT_EQ(12, sounds[8]->mix_channel);
    EXPECT_FALSE(vemo_sound_is_playing(sounds[4]));
    // Unless that one loops (now 13, 105 samples).
    sounds[5]->loop = 1;
    vemo_sound *extra = vemo_create_sound(50, 16);
    // The shortest sound on 12-15 now loops, and no other is taken in its place: the extra sound
    // gets no channel at all.
    vemo_play_sound(extra);
    EXPECT_EQ(-1, extra->mix_channel);
    EXPECT_EQ(sounds[5], ms0[13].raw);
    // Playing a sound again moves it; stopping takes it off.
    vemo_stop_sound(sounds[0]);
    EXPECT_EQ(nullptr, ms0[8].raw);
    EXPECT_EQ(-1, sounds[0]->mix_channel);
    // Playing an already playing sound again takes the first free channel, 8 after the stop, and
    // leaves 12 empty.
    vemo_play_sound(sounds[8]);
    EXPECT_EQ(8, sounds[8]->mix_channel);
    EXPECT_EQ(nullptr, ms0[12].raw);
    for (vemo_sound *s : sounds)
        vemo_destroy_sound(s);
    vemo_destroy_sound(extra);
    for (const vemo_mix_channel &c : ms0)
        EXPECT_EQ(nullptr, c.raw);
}

// The other cart's sfx is stopped on channel 9 too, though that channel was started with a null
// cart, while channel 2, which plays this cart's sfx, keeps going.
TEST_F(SfxPlayTest, DestroyedCartStopsItsSfxAndSong)
{
    vemo_zorbel_cart *other = vemo_create_zorbel_cart();
    // Gives pattern 0 an sfx on its first channel so the song starts and music counts as playing.
    other->patterns[0][0] = 3;
    vemo_play_sfx_ex(&other->sfx[4], 0, 0, other, 1);
    vemo_play_sfx_ex(&other->sfx[5], 0, 0, nullptr, 9);
    vemo_play_zorbel_song(other, 0, 0);
    vemo_play_sfx_ex(&cart->sfx[4], 0, 0, cart, 2);
    ASSERT_EQ(1, vemo_music_is_playing());
    vemo_destroy_zorbel_cart(other);
    for (int c = 0; c < VEMO_MIX_CHANNELS; c++) {
        if (c == 2)
            continue;
        EXPECT_TRUE(vemo_mix_channel_is_idle(&ms0[c])) << c;
    }
    EXPECT_EQ(&cart->sfx[4], ms0[2].sfx);
    EXPECT_EQ(0, vemo_music_is_playing());
    // The channels go on mixing without touching the freed cart.
    mix(2048);
}
