// Waveforms, phase steps, note effects, instruments, the tick's crossfade and
// the channel effects, against values worked out by hand from the formulas.
#include "audio_fixture.h"

// One sample of an oscillator at full volume (level 1792, h = 2688).
static int16_t sample_at(int wave, int phase)
{
    vemo_oscillator osc{};
    osc.wave = wave;
    osc.phase = phase;
    osc.step = 100;
    osc.level = 1792;
    int16_t out[1];
    vemo_render_osc(&osc, out, 1);
    return out[0];
}

TEST(Waveforms, SamplesAtKnownPhases)
{
    struct Case {
        int wave, phase;
        int16_t sample;
    } cases[] = {
        {0, 0x0000, -16128}, {0, 0x4000, 0},     {0, 0x8000, 16128},  {0, 0xc000, 0},
        {1, 0x0000, -16125}, {1, 0xe000, 16121}, {1, 0xffff, -16125}, {2, 0x0000, -10752},
        {2, 0xffff, 10750},  {2, 0x8000, 0},     {3, 0x7fff, -8062},  {3, 0x8000, 8062},
        {4, 0xafff, -8062},  {4, 0xb000, 8062},  {5, 0x2000, 0},      {5, 0x4000, 10752},
        {5, 0x8000, -10752}, {5, 0xc000, 3583},  {7, 0x0000, -21504}, {7, 0x8000, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.sample, sample_at(c.wave, c.phase))
            << "wave " << c.wave << " phase " << c.phase;
}

TEST(Waveforms, PhaseAdvancesAndWraps)
{
    for (int wave = 0; wave < 8; wave++) {
        vemo_oscillator osc{};
        osc.wave = wave;
        osc.phase = 0xff00;
        osc.step = 0x8000;
        osc.level = 1024;
        osc.phaser_phase = 0xfffffff0u; // its accumulator wraps, it does not overflow
        int16_t out[183];
        vemo_render_osc(&osc, out, 183);
        EXPECT_EQ((0xff00 + 183 * 0x8000) & 0xffff, osc.phase) << wave;
        if (wave == 7) {
            EXPECT_EQ(0xfffffff0u + 183u * 0x8000u, osc.phaser_phase);
        }
    }
    // Silent level: every waveform gives zeros.
    for (int wave = 0; wave < 8; wave++) {
        vemo_oscillator osc{};
        osc.wave = wave;
        osc.step = 3000;
        int16_t out[64];
        vemo_render_osc(&osc, out, 64);
        for (int16_t s : out)
            ASSERT_EQ(0, s) << wave;
    }
}

TEST(Waveforms, NoiseGainFollowsThePitchAndTheWalkStaysBounded)
{
    // A walk that does not move (the toggle goes to 0 first) and no crackle:
    // the sample is gain * (6143 >> 6) * h / 2048.
    struct Case {
        int base_pitch;
        int16_t sample;
    } cases[] = {{0, 9975}, {47, 9975}, {63, 9102}, {100, 8104}, {200, 7980}};
    for (const Case &c : cases) {
        vemo_oscillator osc{};
        osc.wave = 6;
        osc.step = 8; // the walk's step is 0 below step 50
        osc.level = 1792;
        osc.noise_value = 6143;
        osc.noise_toggle = 1;
        osc.base_pitch = c.base_pitch;
        int16_t out[4];
        vemo_render_osc(&osc, out, 4);
        EXPECT_EQ(c.sample, out[0]) << c.base_pitch;
        EXPECT_EQ(c.sample, out[3]) << c.base_pitch;
    }
    vemo_reset_synth_state();
    vemo_oscillator osc{};
    osc.wave = 6;
    osc.step = 0x8000;
    osc.level = 1792;
    osc.crackle = 1792;
    int16_t out[183];
    int moved = 0;
    for (int t = 0; t < 50; t++) {
        vemo_render_osc(&osc, out, 183);
        ASSERT_GE(osc.noise_value, -6143);
        ASSERT_LE(osc.noise_value, 6143);
        moved += osc.noise_value != 0;
    }
    EXPECT_GT(moved, 0);
}

// mix_osc_tick makes the renderer's samples and phase for every waveform, but
// puts the noise walk and the noise generator back: the same oscillator gives
// the same noise twice, and the next render goes on as if it had not run.
TEST(Waveforms, OscTickLeavesTheNoiseWhereItWas)
{
    for (int wave = 0; wave < 8; wave++) {
        vemo_reset_synth_state();
        vemo_oscillator start{};
        start.wave = wave;
        start.phase = 0x1234;
        start.step = 0x900;
        start.level = 1792;
        start.crackle = 1792;
        start.noise_value = 100;
        start.phaser_phase = 77;

        vemo_oscillator rendered = start, ticked = start;
        int16_t want[183], got[183], again[183];
        vemo_render_osc(&rendered, want, 183);
        vemo_reset_synth_state();
        mix_osc_tick(&ticked, got, 183);
        EXPECT_EQ(0, memcmp(want, got, sizeof want)) << wave;
        EXPECT_EQ(rendered.phase, ticked.phase) << wave;
        EXPECT_EQ(rendered.phaser_phase, ticked.phaser_phase) << wave;
        EXPECT_EQ(start.noise_value, ticked.noise_value) << wave;
        EXPECT_EQ(start.noise_toggle, ticked.noise_toggle) << wave;

        vemo_oscillator twice = start;
        mix_osc_tick(&twice, again, 183);
        EXPECT_EQ(0, memcmp(got, again, sizeof got)) << wave << ": the generator moved";
    }
}

TEST(Pitch, StepFromPitch)
{
    struct Case {
        int32_t pitch_fixed;
        int step;
    } cases[] = {
        {36 << 16, 1554},            // 523 Hz
        {33 << 16, 1307},            // 440 Hz, an octave down from 880
        {0, 194},                    // 65.4 Hz
        {48 << 16, 3108},            // an octave up
        {63 << 16, 7392},            // 2487 Hz
        {(36 << 16) | 0x8000, 1600}, // half way to 554 Hz
        {47 << 16, 2924},            // the twelfth semitone is 984 Hz (988 would give 2936)
        {100 << 16, 0x8000},         // clamped above
        {-48 * 65536, 12},           // seven halvings of 1554
        {-60 * 65536, 8},            // clamped below
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.step, get_dx_for_note_fine(c.pitch_fixed)) << (c.pitch_fixed >> 16);
    EXPECT_EQ(1554, get_dx_for_note(36));
    EXPECT_EQ(7392, get_dx_for_note(63));
}

class SynthTest : public AudioTest
{
  protected:
    vemo_mix_channel *ch = &ms0[0];

    // Puts sfx s on channel 0 at the given tick and works out its oscillator.
    vemo_oscillator at(int s, int tick)
    {
        vemo_play_sfx_ex(&cart->sfx[s], 0, 0, cart, 0);
        ch->tick = tick;
        calculate_osc_state(ch, &ch->osc);
        return ch->osc;
    }
};

TEST_F(SynthTest, NoteEffectsOnLevelAndPitch)
{
    cart->sfx[10].speed = 4;
    note(10, 0, 36, 3, 7, 1); // slide on note 0: from pitch 24 at its own level
    note(10, 1, 36, 3, 7, 1); // slide from the previous note
    note(10, 2, 36, 3, 7, 4); // fade in
    note(10, 3, 36, 3, 7, 5); // fade out
    note(10, 4, 20, 3, 0);    // silent
    ch->prev_pitch = 12;
    ch->prev_volume = 3;
    struct Case {
        int tick;
        int32_t pitch_fixed, level;
    } cases[] = {
        {0, 24 << 16, 1792}, {1, 27 << 16, 1792},  {3, 33 << 16, 1792},  {6, 24 << 16, 1280},
        {9, 36 << 16, 448},  {11, 36 << 16, 1344}, {12, 36 << 16, 1792}, {16, 20 << 16, 0},
    };
    for (const Case &c : cases) {
        vemo_play_sfx_ex(&cart->sfx[10], 0, 0, cart, 0);
        ch->prev_pitch = 12;
        ch->prev_volume = 3;
        ch->tick = c.tick;
        calculate_osc_state(ch, &ch->osc);
        EXPECT_EQ(c.pitch_fixed, ch->osc.pitch_fixed) << "tick " << c.tick;
        EXPECT_EQ(c.level, ch->osc.level) << "tick " << c.tick;
        EXPECT_EQ(3, ch->osc.wave);
    }
}

TEST_F(SynthTest, ArpeggioStepsThroughItsGroupOfFour)
{
    const int pitches[8] = {1, 2, 3, 4, 10, 20, 30, 40};
    struct Case {
        int speed, effect, tick, pitch;
    } cases[] = {
        // Fast at speed 8: a new note every 2 ticks.
        {8, 6, 40, 10},
        {8, 6, 41, 10},
        {8, 6, 42, 20},
        {8, 6, 44, 30},
        {8, 6, 46, 40},
        // Slow at speed 8: every 4.
        {8, 7, 40, 30},
        {8, 7, 44, 40},
        {8, 7, 47, 40},
        // Fast above speed 8: every 4.
        {9, 6, 45, 40},
        {9, 6, 47, 40},
        {9, 6, 48, 10},
        {9, 6, 52, 20},
        // Slow above speed 8: every 8.
        {9, 7, 45, 20},
        {9, 7, 48, 30},
    };
    for (const Case &c : cases) {
        cart->sfx[11].speed = c.speed;
        for (int i = 0; i < 8; i++)
            note(11, i, pitches[i], 0, 5, c.effect);
        vemo_oscillator osc = at(11, c.tick);
        EXPECT_EQ(c.pitch << 16, osc.pitch_fixed)
            << "speed " << c.speed << " effect " << c.effect << " tick " << c.tick;
    }
}

TEST_F(SynthTest, VibratoAndDropActOnTheStep)
{
    cart->sfx[12].speed = 4;
    const int base = get_dx_for_note_fine(36 << 16);
    struct Case {
        int effect, tick, step;
    } cases[] = {
        {2, 0, base}, {2, 4, base * 130 >> 7}, {2, 10, base * 127 >> 7}, {2, 13, base * 126 >> 7},
        {3, 0, base}, {3, 1, base * 3 / 4},    {3, 3, base * 1 / 4},     {0, 3, base},
    };
    for (const Case &c : cases) {
        notes(12, 32, 36, 1, 6, c.effect);
        EXPECT_EQ(c.step, at(12, c.tick).step) << "effect " << c.effect << " tick " << c.tick;
    }
}

TEST_F(SynthTest, MusicLevelFollowsFadeAndMusicVolume)
{
    notes(13, 32, 30, 2, 7);
    vemo_play_sfx_ex(&cart->sfx[13], 0, 0, cart, 4);
    ms0[4].music = 1;
    fade_vol = 0x8000;
    cconfig.music_volume = 128;
    calculate_osc_state(&ms0[4], &ms0[4].osc);
    EXPECT_EQ(448, ms0[4].osc.level);
    // An sfx channel ignores both.
    EXPECT_EQ(1792, at(13, 0).level);
}

TEST_F(SynthTest, CustomInstrumentPlaysUnderTheNote)
{
    // Instrument sfx 2: speed 1, notes of pitch 24 and 36, volume 4, square.
    cart->sfx[2].speed = 1;
    note(2, 0, 24, 3, 4);
    note(2, 1, 36, 3, 4);
    note(2, 2, 36, 5, 4, 3); // drop
    cart->sfx[14].speed = 8;
    for (int i = 0; i < 32; i++)
        note(14, i, 40, 2, 7, 0, 128);

    vemo_oscillator osc = at(14, 0); // inst_tick restarts at 0
    EXPECT_EQ(0, ch->inst_tick);
    EXPECT_EQ(3, osc.wave);
    EXPECT_EQ(40 << 16, osc.pitch_fixed); // pitch 24 of the instrument: the note's own
    EXPECT_EQ(1024, osc.level);           // 1792 * 1024 / 1792
    EXPECT_EQ(1792, osc.crackle);         // 1024 * 7 / 4
    EXPECT_EQ(40, osc.base_pitch);

    ch->inst_tick = 1;
    ch->tick = 1;
    calculate_osc_state(ch, &ch->osc);
    EXPECT_EQ(52 << 16, ch->osc.pitch_fixed); // transposed by 36 - 24
    EXPECT_EQ(52, ch->osc.base_pitch);

    ch->inst_tick = 2;
    ch->tick = 3;
    calculate_osc_state(ch, &ch->osc);
    EXPECT_EQ(256, ch->osc.inst_drop); // the instrument's speed 1: rest / speed is 1
    EXPECT_EQ(3, ch->osc.inst_effect);
    EXPECT_EQ(5, ch->osc.wave);

    ch->inst_tick = 32; // past its last note: silent
    ch->tick = 4;
    calculate_osc_state(ch, &ch->osc);
    EXPECT_EQ(0, ch->osc.level);

    // Without a cart the note's waveform number is a plain waveform.
    vemo_play_sfx_ex(&cart->sfx[14], 0, 0, nullptr, 0);
    calculate_osc_state(ch, &ch->osc);
    EXPECT_EQ(2, ch->osc.wave);
    EXPECT_EQ(1792, ch->osc.level);
    EXPECT_EQ(40 << 16, ch->osc.pitch_fixed);
}

// generate_sfx_inst_note applies the instrument as the synthesiser does, and
// without a cart says so and leaves the oscillator as it was.
TEST_F(SynthTest, InstrumentNoteNeedsACart)
{
    cart->sfx[2].speed = 1;
    note(2, 0, 36, 3, 4, 3);
    const vemo_sfx_note custom{40, 2, 7, 0, 128};
    struct Case {
        vemo_zorbel_cart *cart;
        const char *said;
    } cases[] = {{cart, ""}, {nullptr, "no cart!\n"}};
    for (const Case &c : cases) {
        vemo_stop_mix_channel(ch);
        ch->cart = c.cart;
        ch->inst_tick = 0;
        vemo_oscillator start{};
        start.level = 1792;
        start.pitch_fixed = 40 << 16;
        start.base_pitch = 40;
        vemo_oscillator want = start, got = start;
        apply_meta_instrument(ch, &custom, &want);
        testing::internal::CaptureStdout();
        generate_sfx_inst_note(ch, &custom, &got);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
        EXPECT_EQ(0, memcmp(&want, &got, sizeof want)) << c.said;
        if (!c.cart)
            EXPECT_EQ(0, memcmp(&start, &got, sizeof start));
        else
            EXPECT_EQ(52 << 16, got.pitch_fixed);
    }
}

TEST_F(SynthTest, InstrumentRestartsUnlessTheNoteIsLegatoOrADrop)
{
    cart->sfx[3].speed = 1;
    notes(3, 32, 24, 0, 5);
    cart->sfx[15].speed = 2;
    struct Case {
        const char *name;
        int note_index, pitch, waveform, effect;
        int restarts;
    } cases[] = {
        {"same pitch, same instrument", 1, 30, 3, 0, 0},
        {"same pitch, other instrument", 1, 30, 2, 0, 1},
        {"other pitch", 1, 31, 3, 0, 1},
        {"slide", 1, 31, 3, 1, 0},
        {"same pitch but fade in", 1, 30, 3, 4, 1},
        {"same pitch but drop", 1, 30, 3, 3, 1},
        {"other pitch with drop", 1, 31, 3, 3, 0},
        {"first note", 0, 30, 3, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        note(15, c.note_index, c.pitch, c.waveform, 5, c.effect, 128);
        vemo_play_sfx_ex(&cart->sfx[15], 0, 0, cart, 0);
        ch->tick = c.note_index * 2; // the note's first tick
        ch->prev_pitch = 30;
        ch->prev_waveform = 3;
        ch->inst_tick = 7;
        calculate_osc_state(ch, &ch->osc);
        EXPECT_EQ(c.restarts ? 0 : 7, ch->inst_tick);
    }
    // A note without custom clears the instrument's tick.
    note(15, 0, 30, 3, 5);
    at(15, 0);
    EXPECT_EQ(0, ch->inst_tick);
}

TEST_F(SynthTest, LoopingInstrumentJumpsBackToItsLoopStart)
{
    cart->sfx[4].speed = 2;
    cart->sfx[4].loop_start = 1;
    cart->sfx[4].loop_end = 3;
    for (int i = 0; i < 4; i++)
        note(4, i, 24 + i, 1, 3);
    notes(16, 32, 24, 4, 7);
    for (int i = 0; i < 32; i++)
        cart->sfx[16].notes[i].custom = 128;
    vemo_play_sfx_ex(&cart->sfx[16], 0, 0, cart, 0);
    ch->tick = 5;
    ch->inst_tick = 6; // the loop's end: back to tick 2, the instrument's note 1
    calculate_osc_state(ch, &ch->osc);
    EXPECT_EQ(2, ch->inst_tick);
    EXPECT_EQ(25 << 16, ch->osc.pitch_fixed);
}

TEST_F(SynthTest, TickCrossfadesFromThePreviousOscillator)
{
    notes(17, 32, 30, 2, 6);
    vemo_play_sfx_ex(&cart->sfx[17], 0, 0, cart, 0);
    // From silence: the tick rises over its first 64 samples.
    vemo_mix_channel copy = *ch;
    calculate_osc_state(&copy, &copy.osc);
    std::vector<int16_t> plain(VEMO_TICK_SAMPLES);
    vemo_render_osc(&copy.osc, plain.data(), VEMO_TICK_SAMPLES);
    std::vector<int16_t> t = tick(0);
    for (int i = 0; i < VEMO_TICK_SAMPLES; i++)
        ASSERT_EQ(i < 64 ? i * plain[i] / 64 : plain[i], t[i]) << i;
    EXPECT_EQ(1, ch->tick);
    EXPECT_EQ(copy.osc.phase, ch->osc.phase);

    // A silent note: the tick fades the old oscillator out, the phase restarts.
    note(17, 1, 30, 2, 0);
    ch->tick = cart->sfx[17].speed;
    vemo_oscillator before = ch->osc;
    vemo_render_osc(&before, plain.data(), 64);
    t = tick(0);
    for (int i = 0; i < VEMO_TICK_SAMPLES; i++)
        ASSERT_EQ(i < 64 ? (64 - i) * plain[i] / 64 : 0, t[i]) << i;
    EXPECT_EQ(0, ch->osc.phase);
}

TEST_F(SynthTest, StoppedChannelFadesOutOverSixtyFourSamples)
{
    notes(18, 32, 30, 3, 7);
    vemo_play_sfx_ex(&cart->sfx[18], 0, 0, cart, 0);
    ticks(0, 3);
    vemo_oscillator before = ch->osc;
    std::vector<int16_t> plain(64);
    vemo_render_osc(&before, plain.data(), 64);
    vemo_stop_mix_channel(ch);
    std::vector<int16_t> t = tick(0);
    for (int i = 0; i < VEMO_TICK_SAMPLES; i++)
        ASSERT_EQ(i < 64 ? plain[i] * (64 - i) / 64 : 0, t[i]) << i;
    EXPECT_EQ(0, ch->osc.level);
    t = tick(0);
    for (int16_t s : t)
        ASSERT_EQ(0, s);
}

TEST_F(SynthTest, SfxEndsAfterItsLastAudibleNote)
{
    struct Case {
        const char *name;
        int speed, audible, loop_end, slide_after;
        int ticks_to_end; // -1: still playing after 200 ticks
    } cases[] = {
        {"speed 0 plays as 1", 0, 4, 0, 0, 5},
        {"speed 3", 3, 4, 0, 0, 13},
        {"slide on the next note keeps it", 1, 4, 0, 1, 6},
        {"looping", 1, 4, 2, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vemo_sfx *sfx = &cart->sfx[19];
        *sfx = vemo_sfx{};
        sfx->speed = c.speed;
        sfx->loop_end = c.loop_end;
        notes(19, c.audible, 30, 1, 5);
        if (c.slide_after)
            note(19, c.audible, 30, 1, 0, 1);
        vemo_play_sfx_ex(sfx, 0, 0, cart, 0);
        int t = 0;
        while (t < 200 && ch->sfx) {
            tick(0);
            t++;
        }
        EXPECT_EQ(c.ticks_to_end, ch->sfx ? -1 : t);
    }
}

TEST_F(SynthTest, EchoRepeatsAClickEveryFourTicks)
{
    pstate->audio_echo_mask = 1;
    ch->tick_buffer[10] = 8000;
    std::vector<int16_t> out(9 * VEMO_TICK_SAMPLES);
    mix_sfx_channel(ch, out.data(), (int)out.size());
    for (int i = 0; i < (int)out.size(); i++) {
        int expect = i == 10 ? 8000 : i == 4 * 183 + 10 ? 4000 : i == 8 * 183 + 10 ? 2000 : 0;
        ASSERT_EQ(expect, out[i]) << i;
    }
}

TEST_F(SynthTest, DistortionAndLowPassShapeTheTick)
{
    notes(20, 32, 30, 2, 7); // saw: many different values
    struct Case {
        const char *name;
        int32_t *mask;
    } cases[] = {{"distortion", &pstate->audio_distort_mask},
                 {"low-pass", &pstate->audio_lowpass_mask}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vemo_play_sfx_ex(&cart->sfx[20], 0, 0, cart, 2);
        vemo_mix_channel plain = ms0[2];
        std::vector<int16_t> in(3 * VEMO_TICK_SAMPLES), shaped(3 * VEMO_TICK_SAMPLES);
        mix_sfx_channel(&plain, in.data(), (int)in.size());
        *c.mask = 1 << 2;
        mix_sfx_channel(&ms0[2], shaped.data(), (int)shaped.size());
        *c.mask = 0;
        // The first tick was made before the sfx started; compare the next two.
        int y = in[VEMO_TICK_SAMPLES - 1];
        for (int i = VEMO_TICK_SAMPLES; i < (int)in.size(); i++) {
            int s = in[i];
            int expect;
            if (c.mask == &pstate->audio_distort_mask) {
                expect = s >= 0 ? s & 0xf000 : -((-s) & 0xf000);
            } else {
                y = (s + 7 * y) / 8;
                expect = y;
            }
            ASSERT_EQ(expect, shaped[i]) << i;
        }
        vemo_stop_mix_channel(&ms0[2]);
    }
    // Worked values: the echo brings half of an old click back four ticks on
    // (over silence), and the distortion then keeps the top bits.
    pstate->audio_echo_mask = pstate->audio_distort_mask = 1;
    struct Value {
        int16_t in, out;
    } values[] = {{5000, 4096}, {-4097, -4096}, {-4095, 0}, {16000, 0x3000}, {4095, 0}};
    for (const Value &v : values) {
        ch->tick_buffer[0] = (int16_t)(2 * v.in);
        ch->tick_pos = 0;
        std::vector<int16_t> out(5 * VEMO_TICK_SAMPLES);
        mix_sfx_channel(ch, out.data(), (int)out.size());
        EXPECT_EQ(v.out, out[4 * VEMO_TICK_SAMPLES]) << v.in;
    }
}
