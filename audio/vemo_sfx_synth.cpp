/*
 * Synthesises sfx on a mix channel in ticks of 183 samples. mix_sfx_channel copies out of the
 * channel's tick buffer and calls make_tick when it runs out; make_tick runs mix_sfx_tick and then
 * the echo, distortion and low-pass set by the runtime's masks for the channel's console channel.
 * mix_sfx_tick has calculate_osc_state turn the current note, its effect and, for custom notes,
 * the cart's instrument sfx into a level, wave and phase step, renders it, cross-fades from the
 * previous oscillator and ends the sfx when its budget or notes run out. The noise waveform draws
 * from a generator of its own.
 */
#include "vemo_sfx_synth.h"

#include <cstdio>
#include <cstring>

#include "vemo_config.h"
#include "vemo_fixed.h"
#include "vemo_mixer.h"
#include "vemo_zorbel_cart.h"
#include "vemo_zorbel_song.h"
#include "zorbel_machine.h"

// Entry 12 is twice entry 0 (1046 = 2 × 523), one octave up, so index i + 1 exists for the blend
// in get_dx_for_note_fine.
const int32_t note_dx[13] = {523, 554, 587, 622, 659, 698, 740, 784, 831, 880, 932, 984, 1046};
// Holds the previous oscillator's first samples for the cross-fade at the start of each tick.
int16_t ramp_buf[VEMO_RAMP_SAMPLES];

// The noise runs on the audio thread while the main thread draws from the
// framework's generator, so it has a generator of its own, of the same kind.
static uint32_t noise_low, noise_high;

static void noise_seed()
{
    // Reseeded by each vemo_reset_synth_state, so the noise repeats from every sound init.
    noise_low = 0xDEADBEEF;
    noise_high = 0x60009755;
}

static int noise_random(int n)
{
    if (n <= 0)
        return 0;
    // Each call adds the low word to the high word rotated by 16 and then folds the result back
    // into the low word; the value returned is taken modulo n, so it lies in 0..n-1, and 0 for n
    // <= 0.
    noise_high = noise_low + ((noise_high << 16) | (noise_high >> 16));
    noise_low = noise_high + noise_low;
    return (int)(noise_high % (uint32_t)n);
}

void vemo_reset_synth_state()
{
    noise_seed();
    memset(ramp_buf, 0, sizeof ramp_buf);
}

static int speed_of(const vemo_sfx *sfx)
{
    return sfx->speed < 1 ? 1 : sfx->speed;
}

static int loops(const vemo_sfx *sfx)
{
    return sfx->loop_start < sfx->loop_end;
}

// Counters that run for as long as the device does wrap rather than overflow.
static int32_t wrap_add(int32_t v, int32_t d)
{
    return (int32_t)((uint32_t)v + (uint32_t)d);
}

static int noise_gain(int base_pitch)
{
    // Base pitch 47 or lower gives 80, 48 gives 2048 / 64 + 48 = 80, 63 gives 25 + 48 = 73, and
    // from 112 on it stays at 64.
    if (base_pitch <= 47)
        return 80;
    int g = 2048 / (base_pitch + 16) + 48;
    return g < 64 ? 64 : g;
}

void vemo_render_osc(vemo_oscillator *osc, int16_t *out, int n)
{
    // h is 1.5 times the level and each sample is wave × h / 2048: at level 1792, h = 2688 and a
    // square's 6143 gives 8062.
    const int h = osc->level * 3 / 2;
    const uint32_t step = (uint32_t)osc->step;
    // The phase is kept in 16 bits; each sample adds step and wraps with & 0xffff.
    uint32_t p = (uint32_t)osc->phase & 0xffff;
    switch (osc->wave) {
    case 0: // triangle
        for (int i = 0; i < n; i++, p = (p + step) & 0xffff) {
            int v = (p & 0x8000) ? 3 * (0xc000 - (int)p) : 3 * ((int)p - 0x4000);
            out[i] = (int16_t)((v / 4) * h / 2048);
        }
        break;
    case 1: // tilted saw: up over 7/8 of the cycle, down over 1/8
        for (int i = 0; i < n; i++, p = (p + step) & 0xffff) {
            // v rises from 0 to 4 × 6143 at p = 0xe000 and falls back over the last eighth;
            // subtracting 12286 centres it on 0.
            int v = p < 0xe000 ? (int)p * 6143 / 0x3800 : (0xffff - (int)p) * 6143 / 2048;
            out[i] = (int16_t)((v - 12286) * h / 2048);
        }
        break;
    case 2: // saw
        for (int i = 0; i < n; i++, p = (p + step) & 0xffff)
            out[i] = (int16_t)((((int)p - 0x8000) / 4) * h / 2048);
        break;
    case 3: // square
        for (int i = 0; i < n; i++, p = (p + step) & 0xffff)
            out[i] = (int16_t)(((p & 0x8000) ? 6143 : -6143) * h / 2048);
        break;
    case 4: // pulse, high for 5/16 of the cycle
        for (int i = 0; i < n; i++, p = (p + step) & 0xffff)
            out[i] = (int16_t)((p >= 0xb000 ? 6143 : -6143) * h / 2048);
        break;
    case 5: // organ: a full triangle, then one at 2/3 height
        for (int i = 0; i < n; i++, p = (p + step) & 0xffff) {
            int u;
            if (!(p & 0x8000)) {
                u = (p & 0x4000) ? 0x8000 - (int)p : (int)p;
            } else {
                int w = (p & 0x4000) ? 0x10000 - (int)p : (int)p - 0x8000;
                u = 2 * w / 3;
            }
            out[i] = (int16_t)((u - 0x2000) * h / 2048);
        }
        break;
    case 6: { // noise: a random walk with crackle
        int s_step = osc->step;
        // The walk's reach r grows with the phase step: from step 79 it is (step + 140) × 8, so
        // 100 gives 1920; below 79 a steeper line that is 0 up to step 49 (49 × 60 = 2940 < 2988).
        int r = s_step < 79 ? s_step * 60 - 2988 : (s_step + 140) * 8;
        if (r < 0)
            r = 0;
        // Crackle fires when a hash of the phase, cut to 13 bits, is below (step + 500) / 3: step
        // 100 gives 200 of 8192 values.
        const uint32_t threshold = (uint32_t)(s_step + 500) / 3;
        const int g = noise_gain(osc->base_pitch);
        for (int i = 0; i < n; i++, p = (p + step) & 0xffff) {
            osc->noise_toggle ^= 1;
            // The walk moves on every second sample, by a random amount from -r/2 to r/2 - 1.
            if (osc->noise_toggle)
                osc->noise_value += noise_random(r) - r / 2;
            int s = osc->noise_value;
            if ((((p + 316) * (p + 101) + p + 101) & 0x1fff) < threshold)
                s += osc->crackle * (noise_random(12286) - 6143) / 1792;
            out[i] = (int16_t)(g * (s >> 6) * h / 2048);
            // The stored walk keeps the crackle and is clamped to ±6143, so it cannot drift
            // without bound.
            osc->noise_value = s < -6143 ? -6143 : s > 6143 ? 6143 : s;
        }
        break;
    }
    case 7: { // phaser: a second triangle at 127/128 of the frequency
        // phaser_phase holds the plain sum of steps; the × 127 is reapplied here, so the second
        // triangle resumes where the last call left it.
        uint32_t a = osc->phaser_phase * 127;
        for (int i = 0; i < n; i++, p = (p + step) & 0xffff, a += step * 127) {
            uint32_t q = (a / 128) & 0xffff;
            int tri = (int)((q & 0x8000) ? (0xffff - q) >> 2 : q >> 2);
            int u = (int)((p & 0x8000) ? 0xffff - p : p);
            out[i] = (int16_t)(((u >> 1) + tri - 0x4000) * h / 2048);
        }
        osc->phaser_phase += step * (uint32_t)n;
        break;
    }
    default:
        memset(out, 0, (size_t)n * sizeof *out);
        break;
    }
    // The phase carries into the next call, so consecutive ticks join without a jump.
    osc->phase = (int32_t)p;
}

void mix_osc_tick(vemo_oscillator *osc, int16_t *buffer, int n)
{
    // The same samples as the channel's renderer, but the noise walk and its
    // generator are put back, so the channel's noise goes on as if this had
    // not run.
    const uint32_t low = noise_low, high = noise_high;
    const int32_t value = osc->noise_value, toggle = osc->noise_toggle;
    vemo_render_osc(osc, buffer, n);
    noise_low = low;
    noise_high = high;
    osc->noise_value = value;
    osc->noise_toggle = toggle;
}

static uint32_t octave_shift(uint32_t step, int octave)
{
    // Octave 3 is the table's own; each octave above doubles the step and each below halves it:
    // octave 5 gives ×4, octave 1 gives ÷4.
    for (int o = octave; o > 3; o--)
        step <<= 1;
    for (int o = octave; o < 3; o++)
        step >>= 1;
    return step;
}

int get_dx_for_note_fine(int32_t pitch_fixed)
{
    int s = pitch_fixed >> 16;
    uint32_t f = (uint32_t)pitch_fixed & VEMO_FIX_FRAC;
    // Adding 48 before dividing keeps the octave a floor for pitches down to -48: semitone 24
    // gives octave 2 and index 0, semitone -1 gives octave -1 and index 11.
    int octave = (s + 48) / 12 - 4;
    int i = ((s % 12) + 12) % 12;
    // The fraction blends entry i with entry i + 1: semitone 24 with no fraction gives 523 × 65536
    // / 22050 = 1554, halved for octave 2 to 777.
    uint32_t step =
        ((uint32_t)note_dx[i] * (VEMO_FIX_ONE - f) + (uint32_t)note_dx[i + 1] * f) / 22050;
    step = octave_shift(step, octave);
    // Clamped to 8..0x8000, the range the oscillator's step is kept in.
    if (step < 8)
        return 8;
    if (step > 0x7fff)
        return 0x8000;
    return (int)step;
}

int get_dx_for_note(int n)
{
    int octave = (n + 48) / 12 - 4;
    int i = ((n % 12) + 12) % 12;
    return (int)octave_shift((uint32_t)note_dx[i] * 65536 / 22050, octave);
}

// Arpeggio divisor: how many ticks each note of the group of four lasts.
static int arpeggio_ticks(int effect, int raw_speed)
{
    // Effect 6 changes note twice as often as effect 7, and sfx of speed 8 or less change twice as
    // often again: effect 7 at speed 12 holds each note 8 ticks.
    if (raw_speed <= 8)
        return effect == 6 ? 2 : 4;
    return effect == 6 ? 4 : 8;
}

static int32_t slide(int64_t from, int64_t to, int l, int rest, int speed)
{
    // Linear blend over the note: l ticks in, with rest to go, from 24 to 36 at speed 8 and l = 2
    // gives (24 × 6 + 36 × 2) / 8 = 27 semitones; 64-bit products keep the 16.16 values times the
    // speed from overflowing.
    return (int32_t)((from * rest + to * l) / speed);
}

// Slide effect: pitch and level glide over the note from the previous note's,
// or, on the first note, from pitch 24 at the note's own level.
static void slide_note(int first, int prev_pitch, int prev_volume, int32_t *pitch, int32_t *level,
                       int l, int rest, int speed)
{
    int64_t from = first ? 24 * VEMO_FIX_ONE : (int64_t)prev_pitch * VEMO_FIX_ONE;
    int32_t from_level = first ? *level : prev_volume * 256;
    *pitch = slide(from, *pitch, l, rest, speed);
    *level = slide(from_level, *level, l, rest, speed);
}

void apply_meta_instrument(vemo_mix_channel *ch, const vemo_sfx_note *note, vemo_oscillator *osc)
{
    if (!ch->cart)
        return;
    // The note's waveform, clamped to 0-7, picks which of the cart's first eight sfx is the
    // instrument.
    int index = note->waveform < 0 ? 0 : note->waveform > 7 ? 7 : note->waveform;
    const vemo_sfx *inst = &ch->cart->sfx[index];
    const int sp = speed_of(inst);
    // A looping instrument's own clock wraps from loop_end back to loop_start, apart from the
    // note's clock.
    if (loops(inst) && ch->inst_tick >= inst->loop_end * sp)
        ch->inst_tick = inst->loop_start * sp;
    unsigned n = (unsigned)(ch->inst_tick / sp);
    // Past its 32 notes the instrument is silent.
    if (n > 31) {
        osc->level = 0;
        osc->wave = 0;
        return;
    }
    const int li = ch->inst_tick % sp, resti = sp - li;
    const vemo_sfx_note *in = &inst->notes[n];
    int32_t level = in->volume * 256;
    int32_t pitch = in->pitch * VEMO_FIX_ONE;
    // On the last tick of an instrument note, that note is kept as the previous one for the next
    // slide.
    if (li == sp - 1) {
        ch->inst_prev_pitch = in->pitch;
        ch->inst_prev_waveform = in->waveform;
        ch->inst_prev_volume = in->volume;
    }
    switch (in->effect) {
    case 1:
        slide_note(n == 0, ch->inst_prev_pitch, ch->inst_prev_volume, &pitch, &level, li, resti,
                   sp);
        break;
    case 3:
        osc->inst_drop = resti * 256 / sp;
        break;
    case 4:
        level = level * li / sp;
        break;
    case 5:
        level = resti * level / sp;
        break;
    case 6:
    case 7: {
        int d = arpeggio_ticks(in->effect, inst->speed);
        pitch = VEMO_FIX_ONE * inst->notes[(n & 0x1c) + (unsigned)(ch->inst_tick / d) % 4].pitch;
        break;
    }
    default:
        break;
    }
    // Offsets are relative to pitch 24: an instrument note at 24 keeps the sfx note's pitch, one
    // at 36 raises it an octave.
    osc->base_pitch += in->pitch - 24;
    osc->wave = in->waveform;
    osc->pitch_fixed += pitch - 24 * VEMO_FIX_ONE;
    osc->inst_effect = in->effect;
    // An instrument note of volume 7 (7 × 256 = 1792) keeps the sfx note's level; lower volumes
    // scale it down.
    osc->level = osc->level * level / 1792;
    // Without a level effect this is 7 × 256 = 1792 for any volume above 0.
    osc->crackle = level * 7 / (in->volume > 1 ? in->volume : 1);
}

void generate_sfx_inst_note(vemo_mix_channel *ch, const vemo_sfx_note *note, vemo_oscillator *osc)
{
    if (!ch->cart) {
        printf("no cart!\n");
        return;
    }
    apply_meta_instrument(ch, note, osc);
}

// Step factors out of 128, one entry for each two ticks: the first table swings ±4/128, the second
// ±2/128.
static const int vibrato_both[8] = {128, 130, 132, 130, 128, 126, 124, 126};
static const int vibrato_one[8] = {128, 129, 130, 129, 128, 127, 126, 127};

void calculate_osc_state(vemo_mix_channel *ch, vemo_oscillator *osc)
{
    const vemo_sfx *sfx = ch->sfx;
    // No sfx, or a note past 31: silent, with wave and step zeroed too.
    if (!sfx) {
        osc->level = osc->wave = osc->step = 0;
        return;
    }
    const int sp = speed_of(sfx);
    unsigned note = (unsigned)(ch->tick / sp);
    if (note > 31) {
        osc->level = osc->wave = osc->step = 0;
        return;
    }
    const int l = ch->tick % sp, rest = sp - l;
    const vemo_sfx_note *nt = &sfx->notes[note];
    osc->wave = nt->waveform;
    osc->level = nt->volume * 256;
    osc->pitch_fixed = nt->pitch * VEMO_FIX_ONE;
    osc->note_volume = nt->volume;
    osc->note_pitch = nt->pitch;
    osc->note_wave = nt->waveform;

    switch (nt->effect) {
    case 1:
        slide_note(note == 0, ch->prev_pitch, ch->prev_volume, &osc->pitch_fixed, &osc->level, l,
                   rest, sp);
        break;
    case 4:
        osc->level = osc->level * l / sp;
        break;
    case 5:
        osc->level = rest * osc->level / sp;
        break;
    case 6:
    case 7: {
        int d = arpeggio_ticks(nt->effect, sfx->speed);
        osc->pitch_fixed =
            VEMO_FIX_ONE * sfx->notes[(note & 0x1c) + (unsigned)(ch->tick / d) % 4].pitch;
        break;
    }
    default:
        break;
    }

    osc->base_pitch = nt->pitch;
    osc->crackle = osc->level;
    osc->inst_effect = 0;

    if (nt->custom) {
        if (l == 0) {
            // On a note's first tick the instrument restarts, unless the waveform is unchanged and
            // either the note goes on legato (a slide, or the same pitch as before) without effect
            // 3 or 4, or it is a fresh note with effect 3.
            int legato = nt->effect == 1 || (note != 0 && nt->pitch == ch->prev_pitch);
            int keep =
                nt->waveform == ch->prev_waveform &&
                ((legato && nt->effect != 3 && nt->effect != 4) || (!legato && nt->effect == 3));
            if (!keep)
                ch->inst_tick = 0;
        }
        apply_meta_instrument(ch, nt, osc);
    } else {
        // A note that is not custom holds the instrument clock at 0 for a later custom note.
        ch->inst_tick = 0;
    }

    uint32_t step = (uint32_t)get_dx_for_note_fine(osc->pitch_fixed);
    // v moves one place in the vibrato table every two ticks.
    int v = (ch->tick >> 1) & 7;
    int vibrato = (nt->effect == 2) + (osc->inst_effect == 2);
    // Vibrato on both the note and the instrument takes the wider table, and then neither effect 3
    // drop is applied.
    if (vibrato == 2) {
        step = step * (uint32_t)vibrato_both[v] >> 7;
    } else {
        if (vibrato == 1)
            step = step * (uint32_t)vibrato_one[v] >> 7;
        if (!nt->custom && nt->effect == 3)
            step = step * (uint32_t)rest / (uint32_t)sp;
        if (osc->inst_effect == 3)
            step = step * (uint32_t)osc->inst_drop / 256;
    }
    osc->step = (int32_t)step;

    if (ch->music) {
        // Music channels are scaled by the fade (fade_vol >> 8, against 256) and then by the music
        // volume out of 256.
        osc->level = osc->level * (fade_vol >> 8) / 256;
        osc->level = cconfig.music_volume * osc->level / 256;
    }
}

// Whether the sfx still has something to play from this note on.
static int sfx_plays_on(const vemo_sfx *sfx, unsigned note)
{
    // The sfx plays on while any note from here to 31 has volume, or while the note is before 31
    // and slides (effect 1).
    if (note <= 31) {
        for (unsigned i = note; i <= 31; i++)
            if (sfx->notes[i].volume > 0)
                return 1;
    }
    return note < 31 && sfx->notes[note].effect == 1;
}

void mix_sfx_tick(vemo_mix_channel *ch, int16_t *t)
{
    memset(t, 0, VEMO_TICK_SAMPLES * sizeof *t);
    vemo_oscillator *osc = &ch->osc;
    const vemo_sfx *sfx = ch->sfx;
    if (!sfx) {
        // No sfx: the last oscillator fades out linearly over the ramp, and the clocks and
        // ticks_left still advance.
        if (osc->step && osc->level) {
            // Fade out whatever played last.
            vemo_render_osc(osc, t, VEMO_RAMP_SAMPLES);
            for (int i = 0; i < VEMO_RAMP_SAMPLES; i++)
                t[i] = (int16_t)(t[i] * (VEMO_RAMP_SAMPLES - i) / VEMO_RAMP_SAMPLES);
        }
        ch->tick = wrap_add(ch->tick, 1);
        ch->ticks_left = wrap_add(ch->ticks_left, -1);
        osc->level = 0;
        ch->inst_tick = 1;
        vemo_music_step(ch);
        return;
    }
    const int sp = speed_of(sfx);
    const unsigned note = (unsigned)(ch->tick / sp);
    // The oscillator as it was before this tick, rendered again below for the cross-fade.
    vemo_oscillator previous = *osc;
    // On a note's first tick, the note that just ended becomes the previous one for slides and
    // instrument restarts.
    if (ch->tick % sp == 0) {
        ch->prev_pitch = osc->note_pitch;
        ch->prev_waveform = osc->note_wave;
        ch->prev_volume = osc->note_volume;
    }
    calculate_osc_state(ch, osc);
    // A silent note resets the phase, so the next note starts from 0.
    if (osc->level == 0)
        osc->phase = 0;
    else
        vemo_render_osc(osc, t, VEMO_TICK_SAMPLES);

    if (previous.level)
        vemo_render_osc(&previous, ramp_buf, VEMO_RAMP_SAMPLES);
    else
        memset(ramp_buf, 0, sizeof ramp_buf);
    // Cross-fade over the ramp: sample i weights the new tick by i and the old oscillator by RAMP
    // - i, so a change of note does not jump.
    for (int i = 0; i < VEMO_RAMP_SAMPLES; i++)
        t[i] = (int16_t)((i * t[i] + (VEMO_RAMP_SAMPLES - i) * ramp_buf[i]) / VEMO_RAMP_SAMPLES);

    ch->tick = wrap_add(ch->tick, 1);
    ch->inst_tick = wrap_add(ch->inst_tick, 1);
    ch->ticks_left = wrap_add(ch->ticks_left, -1);

    // The loop wraps only while loop is set; after a release the ticks run past loop_end.
    if (ch->loop && loops(sfx) && ch->tick >= sfx->loop_end * sp)
        ch->tick = sfx->loop_start * sp;

    // Music channels are not ended here; any other channel ends when ticks_left reaches 0 or, if
    // it does not loop, when nothing is left to play from the note just played.
    if (!ch->music) {
        int ends;
        if (ch->ticks_left == 0)
            ends = 1;
        else if (ch->loop && loops(sfx))
            ends = 0;
        else
            ends = !sfx_plays_on(sfx, note);
        if (ends)
            ch->sfx = nullptr;
    }
    vemo_music_step(ch);
}

static int mask_bit(int32_t mask, int k)
{
    return (mask >> (k & 31)) & 1;
}

static void make_tick(vemo_mix_channel *ch)
{
    // Each effect follows the console channel's bit in the runtime's masks.
    const int k = ch->console_channel;
    int16_t *t = ch->tick_buffer;
    // The last sample of the tick before, where the low-pass starts.
    const int c = t[VEMO_TICK_SAMPLES - 1];
    if (mask_bit(pstate->audio_echo_mask, k)) {
        // The previous tick goes into the ring before the new one is made.
        memcpy(ch->echo_ring[ch->echo_index], t, sizeof ch->tick_buffer);
        ch->echo_index = (ch->echo_index + 1) % VEMO_ECHO_TICKS;
        mix_sfx_tick(ch, t);
        // Four ticks back: the slot after the one just written, plus three.
        const int16_t *r = ch->echo_ring[(ch->echo_index + 4) % VEMO_ECHO_TICKS];
        for (int i = 0; i < VEMO_TICK_SAMPLES; i++)
            t[i] = (int16_t)((2 * r[i] + 3 * t[i]) / 4);
    } else {
        mix_sfx_tick(ch, t);
    }
    if (mask_bit(pstate->audio_distort_mask, k)) {
        // Keeps only the top four bits of the magnitude: 0x1234 becomes 0x1000 and -0x1234 becomes
        // -0x1000.
        for (int i = 0; i < VEMO_TICK_SAMPLES; i++)
            t[i] = (int16_t)(t[i] >= 0 ? t[i] & 0xf000 : -((-t[i]) & 0xf000));
    }
    if (mask_bit(pstate->audio_lowpass_mask, k)) {
        // One-pole low-pass, y = (x + 7y) / 8, carried on from the last tick: a step from 0 to 800
        // gives 100, then 187.
        int16_t y = (int16_t)((t[0] + 7 * c) / 8);
        t[0] = y;
        for (int i = 1; i < VEMO_TICK_SAMPLES; i++) {
            y = (int16_t)((t[i] + 7 * y) / 8);
            t[i] = y;
        }
    }
}

void mix_sfx_channel(vemo_mix_channel *ch, int16_t *out, int n)
{
    while (n > 0) {
        // Copies what is left of the current tick and makes a new one once all 183 samples are
        // used: 400 samples from tick_pos 100 take 83, a new tick, 183, another new tick, then
        // 134, leaving tick_pos at 134.
        int m = VEMO_TICK_SAMPLES - ch->tick_pos;
        if (m > n)
            m = n;
        if (m > 0) {
            memcpy(out, ch->tick_buffer + ch->tick_pos, (size_t)m * sizeof *out);
            ch->tick_pos = (int16_t)(ch->tick_pos + m);
            out += m;
            n -= m;
        }
        if (ch->tick_pos > VEMO_TICK_SAMPLES - 1) {
            make_tick(ch);
            ch->tick_pos = 0;
        }
    }
}
