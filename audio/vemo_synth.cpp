/*
 * Renders a synth's node graph into a sound, and turns synths into pod chunks and back. Generation
 * walks node indices one slice at a time. Each slice builds one node that has no buffer yet,
 * building its inputs first, and marks it as the output. Node buffers hold 16.16 signal values,
 * four to each sound sample. finish averages each group of four into the sound and fades its
 * edges. Unless bit 0 of keep is set, it then frees the buffers. The random state is saved and
 * reseeded from the synth's seed around each slice, then restored.
 */
#include "vemo_synth.h"

#include <cmath>
#include <cstring>

#include "vemo_fixed.h"
#include "vemo_math.h"
#include "vemo_memory.h"
#include "vemo_pod.h"
#include "vemo_sound.h"
#include "vemo_state.h"
#include "vemo_xm_play.h"

#define SIGNAL_RATE    (4 * 22050) // signal values a second: four a sound sample
#define FULL_SCALE     0x7fff
#define FADE_SAMPLES   256
#define NOISE_TABLE    4096
#define DEFAULT_SPREAD 0x100 // voice spacing when none is set: about 0.4%

// The synth's 16.16 product, kept for the graph's users: the framework's.
int32_t fmul_i(int32_t a, int32_t b)
{
    return vemo_fmul(a, b);
}

void *synth_vemo_calloc(int n)
{
    // Sizes of zero or less give null rather than a zero-byte block, so evaluate's single null
    // test covers both a bad size and no memory.
    return n > 0 ? vemo_calloc((size_t)n) : nullptr;
}

// Sums and differences saturate; products are the framework's 16.16 ones,
// which keep bits 16..47.
static int32_t sat32(int64_t v)
{
    // Clamps a 64-bit intermediate into int32. For example, INT32_MAX + 1 stays INT32_MAX instead
    // of wrapping negative.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

static bool valid_node(int n)
{
    // Every input index is checked here before it touches the node array. The -1 used for no
    // output fails this check.
    return n >= 0 && n < VEMO_SYNTH_NODES;
}

static void destroy_synth_item(void *item)
{
    vemo_destroy_synth((vemo_synth *)item);
}

vemo_synth *vemo_create_synth(int samples)
{
    // The product is taken in 64 bits, so a huge count cannot wrap past VEMO_BLOCK_LIMIT. The
    // buffer holds four bytes for each signal value.
    if (samples < 0 || (uint64_t)samples * 4 > VEMO_BLOCK_LIMIT)
        return nullptr;
    vemo_synth *s = (vemo_synth *)vemo_calloc(sizeof(vemo_synth));
    if (!s)
        return nullptr;
    // The hook is also set in vemo_synth_install, so item cleanup has it whichever runs first.
    vemo_set_item_type_destroy(VEMO_ITEM_SYNTH, destroy_synth_item);
    s->buffer_bytes = 4 * samples;
    // -1 means no output yet, and finish then leaves the sound silent.
    s->output_node = -1;
    // calloc leaves every other field zero: kind unused, parameters unmodulated, no buffer.
    for (vemo_synth_node &n : s->nodes) {
        n.voices = 1;
        n.table_length = VEMO_SYNTH_TABLE_LENGTH;
    }
    vemo_items_created++;
    return s;
}

static void free_node_buffers(vemo_synth *s)
{
    for (vemo_synth_node &n : s->nodes) {
        vemo_free(n.buffer);
        n.buffer = nullptr;
    }
}

void vemo_synth_clear_buffers(vemo_synth *s)
{
    if (!s)
        return;
    vemo_destroy_sound(s->sound);
    s->sound = nullptr;
    free_node_buffers(s);
}

void vemo_destroy_synth(vemo_synth *s)
{
    if (!s)
        return;
    // The sound and the node buffers are separate blocks, so they go before the struct itself.
    vemo_synth_clear_buffers(s);
    vemo_free(s);
    // Balances the count taken in vemo_create_synth.
    vemo_items_created--;
}

// ---- Rendering -----------------------------------------------------------

static int signal_values(const vemo_synth *s)
{
    // Four bytes per int32 value. For example, 1024 bytes give 256 signal values.
    return s->buffer_bytes / 4;
}

// A parameter's value for signal value i, with its input's modulation.
static int32_t param_at(const vemo_synth *s, vemo_synth_param *p, int i)
{
    // The input's buffer is read only when a mode is set and the index is valid. Otherwise the
    // base is used unchanged.
    const int32_t *in = p->mode != VEMO_SYNTH_MOD_NONE && valid_node(p->input)
                            ? s->nodes[p->input].buffer
                            : nullptr;
    int64_t v = p->base;
    // MUL drops four bits from each factor before the product so it fits. For example, base
    // 0x10000 times input 0x8000 gives 0x1000*0x800>>8 = 0x8000, which is one half.
    if (in && p->mode == VEMO_SYNTH_MOD_ADD)
        v = (int64_t)p->base + in[i];
    else if (in && p->mode == VEMO_SYNTH_MOD_MUL)
        v = ((int64_t)(p->base >> 4) * (in[i] >> 4)) >> 8;
    p->value = sat32(v);
    return p->value;
}

static int32_t sine_wave(uint32_t phase)
{
    // The full 32-bit phase is one turn, so phase 0x40000000, a quarter turn, gives the peak.
    return (int32_t)std::lround(std::sin(phase * (2.0 * M_PI / 4294967296.0)) * VEMO_FIX_ONE);
}

// One cycle position (0..0xffff) of a shaped waveform, in -1..1 (16.16).
static int32_t shape_wave(int type, uint32_t phase, int32_t shape, const int32_t *noise)
{
    // The top 16 bits of the phase are compared directly with the clamped 16.16 shape. So a shape
    // of one half puts the triangle's peak, or the pulse's edge, halfway through the cycle.
    int32_t t = (int32_t)(phase >> 16);
    int32_t p = shape < 0 ? 0 : shape > VEMO_FIX_ONE ? VEMO_FIX_ONE : shape;
    switch (type) {
    case VEMO_SYNTH_TRIANGLE:
        if (t < p)
            return -VEMO_FIX_ONE + vemo_fdiv(2 * t, p);
        return VEMO_FIX_ONE - vemo_fdiv(2 * (t - p), VEMO_FIX_ONE - p);
    case VEMO_SYNTH_PULSE:
        return t < p ? VEMO_FIX_ONE : -VEMO_FIX_ONE;
    case VEMO_SYNTH_SINE:
        return sine_wave(phase);
    case VEMO_SYNTH_NOISE:
        // The top 12 bits pick one of the 4096 noise values, so each cycle steps through the whole
        // table once.
        return noise[phase >> 20];
    default:
        return 0;
    }
}

// The byte table at a position of 16 fraction bits, interpolated, in -1..1.
static int32_t table_wave(const vemo_synth_node *n, int64_t pos)
{
    int len = n->table_length;
    // Lengths outside 1..64 give silence rather than reading past the table.
    if (len <= 0 || len > VEMO_SYNTH_TABLE_LENGTH)
        return 0;
    // Both indices wrap, so the last entry interpolates toward entry 0. Multiplying by 512 scales
    // a byte to 16.16: -128 becomes -65536.
    int idx = (int)((pos >> 16) % len);
    int frac = (int)(pos & 0xffff);
    int a = n->table[idx] * 512, b = n->table[(idx + 1) % len] * 512;
    return a + vemo_fmul(b - a, frac);
}

static void render_generator(vemo_synth *s, vemo_synth_node *n, int count)
{
    // The table is refilled only when a noise node renders, from the generator that
    // vemo_synth_generate_slice seeded. Other node types leave it as it was.
    static int32_t noise[NOISE_TABLE];
    if (n->type == VEMO_SYNTH_NOISE)
        for (int32_t &v : noise)
            v = vemo_random(2 * VEMO_FIX_ONE) - VEMO_FIX_ONE;
    // A voice count of 0 from a chunk plays as one voice, and counts above 16 play as 16.
    int voices = n->voices < 1 ? 1 : n->voices > VEMO_SYNTH_VOICES ? VEMO_SYNTH_VOICES : n->voices;
    int32_t spread = n->voice_spacing ? n->voice_spacing : DEFAULT_SPREAD;
    // Phases and position restart at zero on every render. So for the same parameters and seed, a
    // node renders the same signal each time.
    uint32_t phase[VEMO_SYNTH_VOICES] = {};
    int64_t pos = 0; // table and playback positions, 16 fraction bits
    const int32_t *source = valid_node(n->input2) ? s->nodes[n->input2].buffer : nullptr;
    for (int i = 0; i < count; i++) {
        int32_t freq = param_at(s, &n->params[0], i);
        int32_t amp = param_at(s, &n->params[1], i);
        int32_t shape = param_at(s, &n->params[2], i);
        int64_t v = 0;
        if (n->type == VEMO_SYNTH_NOTE_TABLE) {
            // Negative pitches are clamped to zero before the step is found. The step is shifted
            // right by 8 before it joins pos, which has 16 fraction bits.
            int pitch = vemo_fmul(freq, 256);
            pos += get_delta(pitch < 0 ? 0 : pitch, 0, SIGNAL_RATE) >> 8;
            v = table_wave(n, pos);
        } else if (n->type == VEMO_SYNTH_PLAYBACK) {
            int64_t at = pos >> 16;
            // The next value must lie inside the signal too, so the last value and anything past
            // it play as silence. freq is the step in 16.16: 0x10000 plays at the source's rate,
            // 0x8000 at half.
            if (source && at >= 0 && at + 1 < count) {
                int32_t a = source[at], b = source[at + 1];
                v = (int64_t)a + vemo_fmul(sat32((int64_t)b - a), (int32_t)(pos & 0xffff));
            }
            pos += freq;
            // Playback scales only by amp and skips the FULL_SCALE step below. Its source is
            // another node's signal, which was already scaled.
            n->buffer[i] = vemo_fmul(sat32(v), amp);
            continue;
        } else {
            for (int k = 0; k < voices; k++) {
                // Voice k runs at freq*(1+spread*k). With the default spacing of 0x100, which is
                // 1/256, voice 2 runs about 0.8% high.
                int32_t f = sat32((int64_t)freq + vemo_fmul(freq, sat32((int64_t)spread * k)));
                // With freq in 16.16 Hz, the 16.16 quotient works as a fraction of a 2^32 phase
                // turn. So 440 Hz advances 440/88200 of a turn for each value.
                uint32_t step = (uint32_t)vemo_fdiv(f, SIGNAL_RATE);
                v += n->type == VEMO_SYNTH_WAVE_TABLE
                         ? table_wave(n, (int64_t)(phase[k] >> 16) * n->table_length)
                         : shape_wave(n->type, phase[k], shape, noise);
                phase[k] += step;
            }
            // Averaging keeps the sum of all voices within one voice's range.
            v /= voices;
        }
        // amp, then FULL_SCALE, turn a value in -1..1 into sample units of about ±32767.
        n->buffer[i] = vemo_fmul(vemo_fmul((int32_t)v, amp), FULL_SCALE);
    }
}

static void render_filter(vemo_synth *s, vemo_synth_node *n, int count)
{
    // One-pole state for the pass filter, reset at the start of each render.
    int64_t low = 0;
    for (int i = 0; i < count; i++) {
        int32_t x = param_at(s, &n->params[0], i);
        int32_t a = param_at(s, &n->params[1], i);
        int32_t b = param_at(s, &n->params[2], i);
        int32_t c = param_at(s, &n->params[3], i);
        int64_t v = x;
        switch (n->type) {
        case VEMO_SYNTH_PASS: {
            // low moves toward x by the clamped coefficient each value. With a at one half and x
            // held at 1000, low runs 500, 750, 875 and so on. A non-zero b outputs x - low, the
            // high-pass part, instead.
            int32_t k = a < 0 ? 0 : a > VEMO_FIX_ONE ? VEMO_FIX_ONE : a;
            low += vemo_fmul(sat32(x - low), k);
            v = b ? x - low : low;
            break;
        }
        case VEMO_SYNTH_DELAY: {
            // The delay is parameter 1's whole part. buffer[i - d] is this node's own output, so
            // the echo feeds back. Nothing is added until d values have passed.
            int32_t d = a >> 16;
            if (d > 0 && d <= i)
                v += vemo_fmul(n->buffer[i - d], b);
            break;
        }
        case VEMO_SYNTH_REDUCE: {
            // The bounds may be given in either order. Quantising divides and multiplies by c, so
            // c = 1000 turns 12345 into 12000. Steps of magnitude 3 or less leave the value alone.
            int32_t lo = a < b ? a : b, hi = a < b ? b : a;
            v = v < lo ? lo : v > hi ? hi : v;
            if (c > 3 || c < -3)
                v = v / c * c;
            break;
        }
        case VEMO_SYNTH_MIX:
            // Each of the eight terms carries its own modulation. Setting mode add with base zero
            // on a parameter sums in that node's signal.
            v = (int64_t)x + a + b + c;
            for (int k = 4; k < VEMO_SYNTH_PARAMS; k++)
                v += param_at(s, &n->params[k], i);
            break;
        default:
            break;
        }
        n->buffer[i] = sat32(v);
    }
}

static void evaluate(vemo_synth *s, int index)
{
    vemo_synth_node *n = &s->nodes[index];
    // Unused and already-built nodes are skipped, so an input shared by several nodes is built
    // once per generation.
    if (n->kind == VEMO_SYNTH_UNUSED || n->buffer)
        return;
    int count = signal_values(s);
    // The buffer exists before the inputs are made, so a loop in the graph
    // reads a silent signal instead of recursing forever.
    n->buffer = (int32_t *)synth_vemo_calloc(count * 4);
    if (!n->buffer)
        return;
    // Inputs are built depth first, so param_at finds their buffers filled.
    for (const vemo_synth_param &p : n->params)
        if (p.mode != VEMO_SYNTH_MOD_NONE && valid_node(p.input))
            evaluate(s, p.input);
    // Playback's source is input2 rather than a parameter, so it needs its own build.
    if (n->kind == VEMO_SYNTH_GENERATOR && n->type == VEMO_SYNTH_PLAYBACK && valid_node(n->input2))
        evaluate(s, n->input2);
    if (n->kind == VEMO_SYNTH_GENERATOR)
        render_generator(s, n, count);
    else if (n->kind == VEMO_SYNTH_FILTER)
        render_filter(s, n, count);
}

static void put_sample(vemo_sound *sound, int k, int v)
{
    // 8-bit sounds keep the high byte of the 16-bit value.
    if (sound->bits == 16)
        ((int16_t *)sound->samples)[k] = (int16_t)v;
    else
        sound->samples[k] = (uint8_t)(int8_t)(v >> 8);
}

// The output node's signal into the sound: four signal values a sample.
static void finish(vemo_synth *s, vemo_sound *sound, int keep)
{
    // With no sound given, the synth's own sound is made once, with one sample per signal value,
    // and reused on later calls.
    if (!sound) {
        if (!s->sound)
            s->sound = vemo_create_sound(signal_values(s), 16);
        sound = s->sound;
    }
    if (sound) {
        // Clearing the whole sound first means a missing output leaves it silent.
        memset(sound->samples, 0, (size_t)sound->length * (size_t)(sound->bits / 8));
        const vemo_synth_node *out =
            valid_node(s->output_node) ? &s->nodes[s->output_node] : nullptr;
        // Only whole groups of four values exist: the sound's later samples
        // stay silent rather than reading past the signal.
        int n = signal_values(s) / 4;
        if (n > sound->length)
            n = sound->length;
        if (!out || !out->buffer)
            n = 0;
        // Edges fade unless the output is a mix filter with voices set, and only when buffer_bytes
        // exceeds 256. The first and last 256 samples ramp linearly, so sample 128 from the start
        // is halved.
        bool fade = !(out && out->kind == VEMO_SYNTH_FILTER && out->type == VEMO_SYNTH_MIX &&
                      out->voices) &&
                    s->buffer_bytes > FADE_SAMPLES;
        for (int k = 0; k < n; k++) {
            const int32_t *v = out->buffer + 4 * k;
            // Each sample is the mean of four signal values, clamped to ±FULL_SCALE.
            int64_t avg = ((int64_t)v[0] + v[1] + v[2] + v[3]) / 4;
            avg = avg < -FULL_SCALE ? -FULL_SCALE : avg > FULL_SCALE ? FULL_SCALE : avg;
            if (fade && k < FADE_SAMPLES)
                avg = avg * k / FADE_SAMPLES;
            if (fade && n - 1 - k < FADE_SAMPLES)
                avg = avg * (n - 1 - k) / FADE_SAMPLES;
            put_sample(sound, k, (int)avg);
        }
    }
    // With bit 0 of keep set, the buffers stay readable until the next generation's first slice
    // frees them.
    if (!(keep & 1))
        free_node_buffers(s);
}

void vemo_synth_generate_slice(vemo_synth *s, vemo_sound *sound, int keep)
{
    // Slices do nothing once generating has been cleared.
    if (!s || !s->generating)
        return;
    // Reseeding every slice ties the noise to the synth's seed alone. Restoring afterwards hands
    // other users back their own sequence.
    vemo_random_save();
    vemo_srand((uint32_t)s->seed);
    // The first slice forgets the previous output and buffers, so the whole graph is rebuilt.
    if (s->next_node == 0) {
        s->output_node = -1;
        free_node_buffers(s);
    }
    // One index per slice. Unused nodes, and nodes already built as an earlier node's input, pass
    // without becoming the output.
    if (s->next_node < VEMO_SYNTH_NODES) {
        int i = s->next_node++;
        if (s->nodes[i].kind != VEMO_SYNTH_UNUSED && !s->nodes[i].buffer) {
            s->output_node = i;
            evaluate(s, i);
        }
    }
    // After the last index the generation ends, and the output goes into the sound.
    if (s->next_node >= VEMO_SYNTH_NODES) {
        s->generating = 0;
        finish(s, sound, keep);
    }
    vemo_random_restore();
}

void vemo_synth_generate(vemo_synth *s, vemo_sound *sound, int keep)
{
    if (!s)
        return;
    s->generating = 1;
    // Restarting at zero discards any sliced generation that was partway through. The loop then
    // runs every remaining slice at once.
    s->next_node = 0;
    while (s->generating)
        vemo_synth_generate_slice(s, sound, keep);
}

// ---- POD chunks ----------------------------------------------------------

#define WRITTEN_NODES 16 // nodes a chunk holds when none beyond them is in use

vemo_synth *vemo_synth_from_chunk(const vemo_synth_chunk *c)
{
    // buffer_bytes is copied raw after creation, so the chunk's exact byte count is kept.
    vemo_synth *s = vemo_create_synth(c->buffer_bytes / 4);
    if (!s)
        return nullptr;
    s->buffer_bytes = c->buffer_bytes;
    s->seed = c->seed;
    bool ok = true;
    for (int i = 0; i < c->node_count; i++) {
        const vemo_synth_chunk_node *cn = &c->nodes[i];
        vemo_synth_node *n = &s->nodes[i];
        n->kind = cn->fields[0];
        n->type = cn->fields[1];
        n->voices = cn->fields[2];
        n->input2 = cn->fields[3];
        // Generators allow types up to playback and filters up to mix. input2 must be a valid
        // index even where it goes unused.
        int types =
            n->kind == VEMO_SYNTH_GENERATOR ? (int)VEMO_SYNTH_PLAYBACK : (int)VEMO_SYNTH_MIX;
        if (n->kind < VEMO_SYNTH_UNUSED || n->kind > VEMO_SYNTH_FILTER ||
            (n->kind != VEMO_SYNTH_UNUSED && (n->type < 1 || n->type > types)) || n->voices < 0 ||
            n->voices > VEMO_SYNTH_VOICES || !valid_node(n->input2))
            ok = false;
        // With no table data the default length of 64 stays.
        if (cn->data_length > 0) {
            n->table_length = cn->data_length;
            memcpy(n->table, cn->data, (size_t)cn->data_length);
        }
        for (int k = 0; k < cn->link_count; k++) {
            vemo_synth_param *p = &n->params[k];
            p->base = cn->links[k][0];
            p->input = cn->links[k][1];
            p->mode = cn->links[k][2];
            // Any bad kind, type, voice count, index or mode anywhere makes the whole chunk fail,
            // and the half-built synth is destroyed.
            if (!valid_node(p->input) || p->mode < VEMO_SYNTH_MOD_NONE ||
                p->mode > VEMO_SYNTH_MOD_MUL)
                ok = false;
        }
    }
    if (!ok) {
        vemo_destroy_synth(s);
        return nullptr;
    }
    return s;
}

void vemo_synth_to_chunk(const vemo_synth *s, vemo_synth_chunk *c)
{
    // Zeroing first leaves unwritten nodes and links zero.
    memset(c, 0, sizeof *c);
    c->buffer_bytes = s->buffer_bytes;
    c->seed = s->seed;
    // Sixteen nodes as a rule, but never fewer than are in use.
    c->node_count = WRITTEN_NODES;
    for (int i = WRITTEN_NODES; i < VEMO_SYNTH_NODES; i++)
        if (s->nodes[i].kind != VEMO_SYNTH_UNUSED)
            c->node_count = i + 1;
    for (int i = 0; i < c->node_count; i++) {
        const vemo_synth_node *n = &s->nodes[i];
        vemo_synth_chunk_node *cn = &c->nodes[i];
        int32_t fields[VEMO_SYNTH_NODE_FIELDS] = {n->kind, n->type, n->voices, n->input2};
        memcpy(cn->fields, fields, sizeof fields);
        int len = n->table_length;
        // The length is clamped to what a chunk node can hold.
        cn->data_length = len < 0 ? 0 : len > VEMO_SYNTH_NODE_DATA ? VEMO_SYNTH_NODE_DATA : len;
        memcpy(cn->data, n->table, (size_t)cn->data_length);
        // Every link is written, whatever its mode, so reading back restores every parameter's
        // base and input.
        cn->link_count = VEMO_SYNTH_LINKS;
        for (int k = 0; k < VEMO_SYNTH_LINKS; k++) {
            cn->links[k][0] = n->params[k].base;
            cn->links[k][1] = n->params[k].input;
            cn->links[k][2] = n->params[k].mode;
        }
    }
}

static void *make_item(const vemo_synth_chunk *c)
{
    // Adapts the typed reader to the POD layer's void-pointer callback.
    return vemo_synth_from_chunk(c);
}

static void describe_item(const void *synth, vemo_synth_chunk *c)
{
    vemo_synth_to_chunk((const vemo_synth *)synth, c);
}

void vemo_synth_install()
{
    // Registers both directions at once, so pods can read and write CSYN chunks.
    vemo_set_synth_chunk_funcs(make_item, describe_item);
    vemo_set_item_type_destroy(VEMO_ITEM_SYNTH, destroy_synth_item);
}
