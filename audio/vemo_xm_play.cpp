/*
 * Plays the reduced XM modules of vemo_xm.h, either live through the shared playstate ps0 or
 * rendered whole into a 16-bit sound. vemo_mix_xm_init must prepare a playstate before
 * vemo_mix_xm_chunk advances it in ticks of samples_per_tick output samples. Each tick runs
 * play_tick, which reads the row's cells on the row's first tick (play_row), applies per-tick
 * effects (tick_effects), then steps to the next row or order (next_row). render_channel fills
 * each channel's output buffer from its sample, and the chunk sums those buffers into one.
 */
#include "vemo_xm_play.h"

#include <cmath>
#include <cstring>

#include "vemo_config.h"
#include "vemo_memory.h"
#include "vemo_sound.h"
#include "vemo_xm.h"
#include "vemo_zorbel_song.h"

#define XM_RATE        22050
// Pitches count in 1/256 semitone from note 1, so C-4 (note 49) is 48 * 256, and a sample at that
// pitch plays at XM_C4_FREQ samples a second.
#define XM_C4_PITCH    (48 * 256)
#define XM_C4_FREQ     8363.0
#define XM_MAX_PITCH   (120 * 256)
#define XM_MAX_DELTA   0x7fffffffu // 128 samples a sample at most
#define XM_FULL_VOLUME 64

enum {
    XM_ARPEGGIO = 0,
    XM_PORTA_UP = 1,
    XM_PORTA_DOWN = 2,
    XM_TONE_PORTA = 3,
    XM_VIBRATO = 4,
    XM_VOLUME_SLIDE = 10,
    XM_POSITION_JUMP = 11,
};

// ps0 is the playstate of the live music that mix_in_xm plays; xmbuf is its scratch buffer.
vemo_xm_playstate ps0;
int16_t xmbuf[VEMO_MIX_BUFFER];

// Half a sine wave, 0-255; the vibrato negates it for the other half.
static const uint8_t vibrato_sine[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                         224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                         212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

void vemo_reset_xm_state()
{
    memset(xmbuf, 0, sizeof xmbuf);
    ps0.module = nullptr;
    ps0.playing = 0;
}

vemo_xm_playstate *vemo_get_xm_playstate()
{
    return &ps0;
}

// Returns the sample step per output sample with 24 fraction bits; finetune is doubled because it
// counts 1/128 semitone. At C-4 with finetune 0 and rate 22050 the step is 8363 / 22050, about
// 0.379 samples, or about 6.36 million.
uint32_t get_delta(int pitch, int finetune, int rate)
{
    if (rate <= 0)
        return 0;
    double semitones = (pitch + finetune * 2 - XM_C4_PITCH) / 256.0;
    double step = XM_C4_FREQ * std::exp2(semitones / 12.0) * 16777216.0 / rate;
    return step >= XM_MAX_DELTA ? XM_MAX_DELTA : (uint32_t)step;
}

int vemo_calculate_xm_length(const vemo_xm *m)
{
    if (!m || m->song_length <= 0 || m->bpm <= 0)
        return 0;
    // Samples at XM_RATE, taking every pattern as 64 rows: 110250 / (2 * bpm) is samples a tick at
    // 22050. With bpm 125 and tempo 6 that is 441 * 6 * 64 = 169344 samples an order.
    int64_t n = (int64_t)m->song_length * (110250 / (2 * m->bpm)) * m->tempo * 64;
    return n > INT32_MAX ? INT32_MAX : (int)n;
}

void vemo_mix_xm_init(vemo_xm *module, vemo_xm_playstate *state, int rate)
{
    for (int i = 0; i < VEMO_XM_PLAY_CHANNELS; i++) {
        memset(&state->channels[i], 0, sizeof state->channels[i]);
        state->channels[i].index = i;
    }
    state->module = module;
    state->order_pos = 0;
    state->row = 0;
    state->tick = 0;
    state->samples_left = 0;
    // -1 means no position jump is pending.
    state->jump = -1;
    state->rate = rate;
    state->ticks_per_row = module && module->tempo > 0 ? module->tempo : 1;
    int bpm = module && module->bpm > 0 ? module->bpm : 125;
    // With rate 22050 and bpm 125 this gives 441 samples a tick; at least 1 so the mixer always
    // advances.
    state->samples_per_tick = 5 * rate / (2 * bpm);
    if (state->samples_per_tick < 1)
        state->samples_per_tick = 1;
}

static const vemo_xm_instrument *channel_instrument(const vemo_xm *m, const vemo_xm_channel *c)
{
    // An out-of-range instrument number falls back to the silent slot 0.
    int i = c->instrument >= 0 && c->instrument <= m->instrument_count ? c->instrument : 0;
    return &m->instruments[i];
}

static int clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

static void remember(int32_t *memory, int param)
{
    // A zero parameter keeps the speed stored by an earlier row, so an effect can repeat without
    // restating it.
    if (param)
        *memory = param;
}

// Notes, instruments, volumes and the position jump of the current row.
static void play_row(vemo_xm_playstate *st)
{
    const vemo_xm *m = st->module;
    // Past the song's end, or for an order naming no pattern, p is null and every cell reads as
    // empty.
    int order = st->order_pos < m->song_length ? m->order[st->order_pos] : VEMO_XM_MAX_PATTERNS;
    const vemo_xm_pattern *p = order < m->pattern_count ? &m->patterns[order] : nullptr;
    for (int ch = 0; ch < m->channels; ch++) {
        vemo_xm_channel *c = &st->channels[ch];
        static const uint8_t empty[VEMO_XM_CELL] = {};
        const uint8_t *cell = p && st->row < p->rows ? p->cells[st->row][ch] : empty;
        int note = cell[0], ins = cell[1], vol = cell[2];
        c->effect = cell[3];
        c->param = cell[4];
        // The instrument is taken before the note so the note uses the new sample's relative_note;
        // it also resets the channel to that sample's volume.
        if (ins >= 1 && ins <= m->instrument_count) {
            c->instrument = ins;
            c->volume = clamp(m->instruments[ins].sample.volume, 0, XM_FULL_VOLUME);
        }
        if (note == VEMO_XM_NOTE_OFF) {
            c->playing = 0;
        } else if (note >= 1 && note < VEMO_XM_NOTE_OFF) {
            const vemo_xm_sample *s = &channel_instrument(m, c)->sample;
            // Note 49 with relative_note 0 gives 48 * 256, the C-4 pitch; the result is kept
            // within 0..XM_MAX_PITCH.
            int pitch = clamp((note - 1 + s->relative_note) * 256, 0, XM_MAX_PITCH);
            // Tone portamento on a sounding channel only sets the target, so the sample keeps
            // playing and tick_effects slides towards it.
            if (c->effect == XM_TONE_PORTA && c->playing) {
                c->target_pitch = pitch;
            } else {
                c->note = note;
                c->pitch = c->target_pitch = pitch;
                c->position = 0;
                c->vibrato_pos = 0;
                c->playing = 1;
            }
        }
        // Volume-column values 0x10..0x50 set volume 0..64, after the instrument's default.
        if (vol >= 0x10 && vol <= 0x50)
            c->volume = vol - 0x10;
        switch (c->effect) {
        case XM_PORTA_UP:
            remember(&c->porta_up, c->param);
            break;
        case XM_PORTA_DOWN:
            remember(&c->porta_down, c->param);
            break;
        case XM_TONE_PORTA:
            remember(&c->tone_speed, c->param);
            break;
        case XM_VIBRATO:
            remember(&c->vibrato, c->param);
            break;
        case XM_VOLUME_SLIDE:
            remember(&c->volume_slide, c->param);
            break;
        case XM_POSITION_JUMP:
            // The jump takes effect in next_row once this row's ticks are done.
            st->jump = c->param;
            break;
        default:
            break;
        }
    }
}

// The effects that move pitch and volume on every tick; slides leave the
// row's first tick alone.
static void tick_effects(vemo_xm_playstate *st)
{
    const vemo_xm *m = st->module;
    int tick = st->tick;
    for (int ch = 0; ch < m->channels; ch++) {
        vemo_xm_channel *c = &st->channels[ch];
        // Arpeggio and vibrato bend only pitch_now for this tick, so c->pitch does not drift.
        int pitch_now = c->pitch;
        switch (c->effect) {
        case XM_ARPEGGIO:
            if (c->param) {
                // Parameter 0x37 plays +0, +3 and +7 semitones on ticks 0, 1, 2, 3, 4, ...
                int step = tick % 3;
                pitch_now += 256 * (step == 1 ? c->param >> 4 : step == 2 ? c->param & 15 : 0);
            }
            break;
        case XM_PORTA_UP:
            if (tick > 0)
                c->pitch = clamp(c->pitch + 16 * c->porta_up, 0, XM_MAX_PITCH);
            pitch_now = c->pitch;
            break;
        case XM_PORTA_DOWN:
            if (tick > 0)
                c->pitch = clamp(c->pitch - 16 * c->porta_down, 0, XM_MAX_PITCH);
            pitch_now = c->pitch;
            break;
        case XM_TONE_PORTA:
            if (tick > 0) {
                int speed = 16 * c->tone_speed;
                if (c->pitch < c->target_pitch)
                    c->pitch =
                        c->pitch + speed > c->target_pitch ? c->target_pitch : c->pitch + speed;
                else if (c->pitch > c->target_pitch)
                    c->pitch =
                        c->pitch - speed < c->target_pitch ? c->target_pitch : c->pitch - speed;
            }
            pitch_now = c->pitch;
            break;
        case XM_VIBRATO: {
            // The position runs over 64 steps; the second 32 negate the table. Depth 15 swings at
            // most 255 * 15 / 32 = 119, about half a semitone, and the high nibble is the speed
            // added each tick.
            int pos = c->vibrato_pos & 63;
            int wave = vibrato_sine[pos & 31] * (pos < 32 ? 1 : -1);
            pitch_now += wave * (c->vibrato & 15) / 32;
            if (tick > 0)
                c->vibrato_pos += c->vibrato >> 4;
            break;
        }
        case XM_VOLUME_SLIDE:
            if (tick > 0) {
                int up = c->volume_slide >> 4, down = c->volume_slide & 15;
                // A nonzero up nibble wins; 0x04 lowers the volume by 4 a tick and 0x20 raises it
                // by 2.
                c->volume = clamp(c->volume + (up ? up : -down), 0, XM_FULL_VOLUME);
            }
            break;
        default:
            break;
        }
        const vemo_xm_sample *s = &channel_instrument(m, c)->sample;
        // The step is recomputed every tick for every channel, also when no effect is active.
        c->delta = get_delta(clamp(pitch_now, 0, XM_MAX_PITCH), s->finetune, st->rate);
    }
}

// The order position after the end, or a jump past it: the restart position.
static void wrap_order(vemo_xm_playstate *st)
{
    const vemo_xm *m = st->module;
    // A restart position outside the song falls back to order 0.
    if (st->order_pos >= m->song_length)
        st->order_pos = m->restart < m->song_length ? m->restart : 0;
}

static void next_row(vemo_xm_playstate *st)
{
    const vemo_xm *m = st->module;
    // A pending jump wins over the normal row advance and starts its order at row 0.
    if (st->jump >= 0) {
        st->order_pos = st->jump;
        st->row = 0;
        st->jump = -1;
        wrap_order(st);
        return;
    }
    int order = m->order[st->order_pos];
    // An order with no such pattern still lasts 64 rows.
    int rows = order < m->pattern_count ? m->patterns[order].rows : VEMO_XM_ROWS;
    if (++st->row >= rows) {
        st->row = 0;
        st->order_pos++;
        wrap_order(st);
    }
}

static void play_tick(vemo_xm_playstate *st)
{
    // The row is read before the effects so its first tick already uses the new notes and
    // parameters.
    if (st->tick == 0)
        play_row(st);
    tick_effects(st);
    if (++st->tick >= st->ticks_per_row) {
        st->tick = 0;
        next_row(st);
    }
}

static void render_channel(const vemo_xm *m, vemo_xm_channel *c, int16_t *out, int n)
{
    const vemo_xm_instrument *ins = channel_instrument(m, c);
    if (!c->playing) {
        memset(out, 0, (size_t)n * sizeof *out);
        return;
    }
    // An instrument with a callback produces the channel's samples itself, and the sample data is
    // not read.
    if (ins->callback) {
        ins->callback(c, out, n);
        return;
    }
    const vemo_xm_sample *s = &ins->sample;
    // Positions and lengths are kept with 24 fraction bits, matching get_delta's step.
    int64_t end = (int64_t)s->length << 24;
    int64_t loop_len = (int64_t)s->loop_length << 24;
    int64_t loop_end = ((int64_t)s->loop_start << 24) + loop_len;
    // Any nonzero loop-type bit with a nonzero loop length wraps the position back into the loop.
    bool looping = (s->type & 3) && loop_len > 0;
    // Volume 64 gives 4096, unchanged after the shift by 12; volume 32 halves the sample.
    int volume = c->volume * XM_FULL_VOLUME; // 4096 is full scale
    for (int i = 0; i < n; i++) {
        if (looping && c->position >= loop_end)
            c->position = loop_end - loop_len + (c->position - loop_end) % loop_len;
        if (!s->data || c->position >= end) {
            c->playing = 0;
            memset(out + i, 0, (size_t)(n - i) * sizeof *out);
            return;
        }
        int64_t at = c->position >> 24;
        // The top 8 of the 24 fraction bits weigh a linear blend of this sample and the next.
        int frac = (int)(c->position >> 16) & 0xff;
        // data[at + 1] stays in range at the last sample because of the guard copy after the data.
        int a = s->data[at], b = s->data[at + 1];
        int v = a + (((b - a) * frac) >> 8);
        out[i] = (int16_t)((v * volume) >> 12);
        c->position += c->delta;
    }
}

void vemo_mix_xm_chunk(vemo_xm_playstate *st, int16_t *out, int n)
{
    // At most VEMO_MIX_BUFFER samples are produced a call.
    if (n > VEMO_MIX_BUFFER)
        n = VEMO_MIX_BUFFER;
    const vemo_xm *m = st->module;
    if (!m || m->song_length <= 0) {
        memset(out, 0, (size_t)(n > 0 ? n : 0) * sizeof *out);
        return;
    }
    for (int done = 0; done < n;) {
        // A tick can span calls: samples_left carries over, and a new tick is played only when it
        // runs out.
        if (st->samples_left <= 0) {
            play_tick(st);
            st->samples_left = st->samples_per_tick;
        }
        int k = n - done < st->samples_left ? n - done : st->samples_left;
        for (int ch = 0; ch < m->channels; ch++)
            render_channel(m, &st->channels[ch], st->channels[ch].output + done, k);
        st->samples_left -= k;
        done += k;
    }
    for (int i = 0; i < n; i++) {
        int sum = 0;
        for (int ch = 0; ch < m->channels; ch++)
            sum += st->channels[ch].output[i];
        // Dividing by 3 leaves room for several channels before the sum is clamped.
        out[i] = (int16_t)clamp(sum / 3, -0x7fff, 0x7fff);
    }
}

void vemo_mix_xm(vemo_xm *module, vemo_sound *sound)
{
    if (!module || !sound || sound->bits != 16)
        return;
    // A fresh playstate leaves ps0, the live music, untouched.
    vemo_xm_playstate *st = (vemo_xm_playstate *)vemo_calloc(sizeof(vemo_xm_playstate));
    if (!st)
        return;
    int rate = sound->frequency > 0 ? sound->frequency : XM_RATE;
    vemo_mix_xm_init(module, st, rate);
    // The length computed at XM_RATE is scaled to the sound's rate and cut to the sound's length;
    // samples past it are not written.
    int64_t total = (int64_t)vemo_calculate_xm_length(module) * rate / XM_RATE;
    if (total > sound->length)
        total = sound->length;
    int16_t *dst = (int16_t *)sound->samples;
    for (int64_t done = 0; done < total;) {
        int n = total - done < VEMO_MIX_BUFFER ? (int)(total - done) : VEMO_MIX_BUFFER;
        vemo_mix_xm_chunk(st, dst + done, n);
        done += n;
    }
    vemo_free(st);
}

void mix_in_xm(int16_t *output, int n)
{
    if (!ps0.module || !ps0.playing || fade_vol == 0)
        return;
    vemo_mix_xm_chunk(&ps0, xmbuf, n);
    // scale 256 leaves a sample unchanged and 128 halves it, after the shift by 8 below.
    int scale = (int)(((int64_t)fade_vol * cconfig.music_volume) >> 16);
    for (int i = 0; i < n; i++)
        xmbuf[i] = (int16_t)((scale * xmbuf[i]) >> 8);
    mix_down(output, xmbuf, n);
}
