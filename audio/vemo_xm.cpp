/*
 * Loads and saves XM tracker modules as a vemo_xm, a set of patterns of unpacked cells and
 * instruments that each keep one 16-bit sample. Loading goes through xm_reader, which counts the
 * stream bytes left and latches the first error. So reads can run in sequence, with one check of
 * bad afterwards. Any error destroys the partly built module and returns null. vemo_xm_set_counts
 * makes the arrays: instrument 0 is a silent sample, and loaded instruments fill 1..count. Saving
 * reverses this, packing each pattern and delta-encoding each sample at its stored width, with
 * write failures latched in xm_writer.
 */
#include "vemo_xm.h"

#include <cstring>

#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"

#define XM_ID_TEXT          "Extended Module: "
#define XM_ID_SIZE          17
#define XM_NAME_SIZE        20
#define XM_TRACKER_NAME     "zorbel"
#define XM_VERSION          0x0104
#define XM_HEADER_SIZE      (20 + VEMO_XM_ORDERS)
#define XM_PATTERN_HEADER   9
#define XM_MAX_ROWS         256
#define XM_INSTRUMENT_NAME  22
#define XM_INSTRUMENT_HEAD  29  // size, name, type, sample count
#define XM_INSTRUMENT_FULL  241 // ... sample header size, map, envelopes, settings
#define XM_INSTRUMENT_SIZE  263 // as trackers write it, with reserved bytes
#define XM_SAMPLE_MAP       96
#define XM_SAMPLE_HEAD      40
#define XM_MAX_SAMPLES      16
#define XM_SAMPLE_16BIT     0x10
#define XM_MAX_SAMPLE_BYTES 0x10000000

// ---- Records -------------------------------------------------------------

static void free_sample(vemo_xm_sample *s)
{
    vemo_free(s->data);
    // Nulling the pointer lets the sample be reallocated or freed again without touching freed
    // memory.
    s->data = nullptr;
}

int vemo_xm_alloc_sample(vemo_xm_sample *s, int length)
{
    // One extra value is allocated past the end, which read_sample_data sets to the first value.
    // The old block is freed only once the new one exists, so on failure the sample is unchanged.
    if (length < 0 || length > XM_MAX_SAMPLE_BYTES)
        return 1;
    int16_t *data = (int16_t *)vemo_calloc(((size_t)length + 1) * sizeof(int16_t));
    if (!data)
        return 1;
    free_sample(s);
    s->data = data;
    s->length = length;
    return 0;
}

static void free_instruments(vemo_xm *m)
{
    if (!m->instruments)
        return;
    // The loop is inclusive because slot 0, the silent sample, precedes instruments 1..count.
    for (int i = 0; i <= m->instrument_count; i++)
        free_sample(&m->instruments[i].sample);
    vemo_free(m->instruments);
    m->instruments = nullptr;
}

int vemo_xm_set_counts(vemo_xm *m, int patterns, int instruments)
{
    if (patterns < 0 || patterns > VEMO_XM_MAX_PATTERNS || instruments < 0 ||
        instruments > VEMO_XM_MAX_INSTRUMENTS)
        return 1;
    // At least one pattern is allocated, so the pointer is non-null even with zero patterns.
    // Instruments get count + 1 slots for the silent slot 0.
    vemo_xm_pattern *p =
        (vemo_xm_pattern *)vemo_calloc(sizeof(vemo_xm_pattern) * (size_t)(patterns ? patterns : 1));
    vemo_xm_instrument *ins =
        (vemo_xm_instrument *)vemo_calloc(sizeof(vemo_xm_instrument) * (size_t)(instruments + 1));
    // Everything new is made before the old arrays are freed, so a failure leaves the module as it
    // was.
    if (!p || !ins || vemo_xm_alloc_sample(&ins[0].sample, VEMO_XM_SILENT_LENGTH)) {
        vemo_free(p);
        if (ins)
            free_sample(&ins[0].sample);
        vemo_free(ins);
        return 1;
    }
    ins[0].sample.type = XM_SAMPLE_16BIT;
    // New patterns take the default row count. Their cells are zero from calloc.
    for (int i = 0; i < patterns; i++)
        p[i].rows = VEMO_XM_ROWS;
    free_instruments(m);
    vemo_free(m->patterns);
    m->patterns = p;
    m->pattern_count = patterns;
    m->instruments = ins;
    m->instrument_count = instruments;
    return 0;
}

vemo_xm *vemo_create_xm()
{
    vemo_xm *m = (vemo_xm *)vemo_calloc(sizeof(vemo_xm));
    if (m && vemo_xm_set_counts(m, 0, 0)) {
        vemo_free(m);
        return nullptr;
    }
    return m;
}

void vemo_destroy_xm(vemo_xm *m)
{
    if (!m)
        return;
    free_instruments(m);
    vemo_free(m->patterns);
    vemo_free(m);
}

// ---- Reading -------------------------------------------------------------

// Every count and length is checked against the bytes left before it is
// used; the first failure is logged and makes the whole module null.
struct xm_reader {
    vemo_stream *f;
    int64_t left;
    bool bad;
};

static bool xm_damaged(xm_reader *r, const char *why)
{
    // Only the first failure is logged. Returning false lets callers return the call directly.
    if (!r->bad)
        vemo_debugf("vemo_load_xm: %s\n", why);
    r->bad = true;
    return false;
}

static bool xm_read(xm_reader *r, void *dst, int64_t n)
{
    if (r->bad)
        return false;
    // A length beyond the bytes left fails before any read, so a corrupt count cannot start a huge
    // read.
    if (n < 0 || n > r->left || n > INT32_MAX)
        return xm_damaged(r, "data cut short");
    r->left -= n;
    if (n > 0 && vemo_fread(dst, 1, (int)n, r->f) != (int)n)
        return xm_damaged(r, "data cut short");
    return true;
}

static bool xm_skip(xm_reader *r, int64_t n)
{
    if (r->bad)
        return false;
    if (n < 0 || n > r->left || n > INT32_MAX)
        return xm_damaged(r, "data cut short");
    r->left -= n;
    if (n > 0)
        vemo_fseek(r->f, (int)n, SEEK_CUR);
    return true;
}

static uint32_t xm_u8(xm_reader *r)
{
    uint8_t b = 0;
    // After a failure the buffer stays zero, so every later field reads as 0 until the caller
    // checks bad.
    xm_read(r, &b, 1);
    return b;
}

static uint32_t xm_u16(xm_reader *r)
{
    uint8_t b[2] = {};
    xm_read(r, b, 2);
    return (uint32_t)b[0] | (uint32_t)b[1] << 8;
}

static uint32_t xm_u32(xm_reader *r)
{
    uint8_t b[4] = {};
    xm_read(r, b, 4);
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

static void xm_text(xm_reader *r, char *dst, int n)
{
    xm_read(r, dst, n);
    // dst needs n + 1 bytes. The terminator is written even when the read failed.
    dst[n] = 0;
}

// Packed cells: a byte with bit 7 set says which of the five fields follow;
// any other byte is the note with all four others behind it. Rows and
// channels beyond what a pattern keeps are decoded and dropped.
static void unpack_pattern(vemo_xm_pattern *p, const uint8_t *data, int size, int rows,
                           int channels)
{
    int pos = 0;
    for (int row = 0; row < rows; row++) {
        for (int ch = 0; ch < channels; ch++) {
            uint8_t cell[VEMO_XM_CELL] = {};
            if (pos >= size)
                return;
            // A plain byte leaves pos unmoved and uses mask 0x1f, so it is read again as the note.
            // With first = 0x83, the note and instrument follow and the other fields stay zero.
            // Data that ends early stops the pattern, and the remaining cells stay zero.
            uint8_t first = data[pos];
            uint8_t mask = 0x1f;
            if (first & 0x80) {
                mask = first;
                pos++;
            }
            for (int k = 0; k < VEMO_XM_CELL; k++)
                if (mask & (1 << k))
                    cell[k] = pos < size ? data[pos++] : 0;
            // Cells outside the kept grid are still decoded so pos stays in step, but they are not
            // stored.
            if (row < VEMO_XM_ROWS && ch < VEMO_XM_CHANNELS)
                memcpy(p->cells[row][ch], cell, VEMO_XM_CELL);
        }
    }
}

static bool read_pattern(xm_reader *r, vemo_xm_pattern *p, int channels)
{
    uint32_t header = xm_u32(r);
    xm_u8(r); // packing type
    uint32_t rows = xm_u16(r);
    uint32_t size = xm_u16(r);
    if (r->bad)
        return false;
    // A wrong header length only logs a warning, and reading goes on.
    if ((header & 0xff) != XM_PATTERN_HEADER)
        vemo_debug("** vemo_load_xm warning: pattern reader failure!\n");
    if (rows > XM_MAX_ROWS)
        return xm_damaged(r, "too many rows");
    // size is checked against the bytes left before the allocation, so a corrupt size cannot
    // request a large block.
    if (size > r->left)
        return xm_damaged(r, "pattern data cut short");
    p->rows = rows < VEMO_XM_ROWS ? (int32_t)rows : VEMO_XM_ROWS;
    if (size == 0)
        return true;
    uint8_t *data = (uint8_t *)vemo_malloc(size);
    if (!data)
        return xm_damaged(r, "out of memory");
    bool ok = xm_read(r, data, size);
    if (ok)
        unpack_pattern(p, data, (int)size, (int)rows, channels);
    vemo_free(data);
    return ok;
}

static void read_envelope(xm_reader *r, int16_t env[VEMO_XM_ENV_POINTS][2])
{
    for (int i = 0; i < VEMO_XM_ENV_POINTS; i++) {
        env[i][0] = (int16_t)xm_u16(r);
        env[i][1] = (int16_t)xm_u16(r);
    }
}

// Holds each sample's byte count and header fields until all headers are read, because every
// sample's data comes after the headers.
struct sample_head {
    uint32_t bytes;
    vemo_xm_sample s;
};

static void read_sample_head(xm_reader *r, sample_head *h, uint32_t head_size)
{
    h->bytes = xm_u32(r);
    h->s.loop_start = (int32_t)xm_u32(r);
    h->s.loop_length = (int32_t)xm_u32(r);
    h->s.volume = (int32_t)xm_u8(r);
    h->s.finetune = (int8_t)xm_u8(r);
    h->s.type = (int32_t)xm_u8(r);
    h->s.panning = (int32_t)xm_u8(r);
    h->s.relative_note = (int8_t)xm_u8(r);
    xm_u8(r); // reserved
    xm_text(r, h->s.name, XM_INSTRUMENT_NAME);
    if (head_size > XM_SAMPLE_HEAD)
        xm_skip(r, head_size - XM_SAMPLE_HEAD);
}

// Deltas of 8- or 16-bit values become 16-bit samples; loop points are kept
// inside the sample.
static bool read_sample_data(xm_reader *r, vemo_xm_sample *s, const sample_head *h)
{
    bool wide = (h->s.type & XM_SAMPLE_16BIT) != 0;
    int unit = wide ? 2 : 1;
    if (h->bytes > XM_MAX_SAMPLE_BYTES || h->bytes > r->left)
        return xm_damaged(r, "sample data cut short");
    // For a 16-bit sample with an odd byte count, the last byte is read but not used.
    int length = (int)h->bytes / unit;
    // Header fields overwrite the sample, but the old data pointer is put back so
    // vemo_xm_alloc_sample can free it.
    int16_t *keep = s->data;
    *s = h->s;
    s->data = keep;
    if (vemo_xm_alloc_sample(s, length))
        return xm_damaged(r, "out of memory");
    uint8_t *raw = (uint8_t *)vemo_malloc(h->bytes ? h->bytes : 1);
    if (!raw)
        return xm_damaged(r, "out of memory");
    bool ok = xm_read(r, raw, h->bytes);
    if (ok) {
        int v = 0;
        // Each value adds its delta to a running total, wrapping at the sample's width. 8-bit
        // deltas 10, 20, -5 give 10, 30, 25, stored as 2560, 7680, 6400.
        for (int i = 0; i < length; i++) {
            if (wide) {
                v = (int16_t)(v + (int16_t)(raw[2 * i] | raw[2 * i + 1] << 8));
                s->data[i] = (int16_t)v;
            } else {
                v = (int8_t)(v + (int8_t)raw[i]);
                s->data[i] = (int16_t)(v * 256);
            }
        }
        s->data[length] = length > 0 ? s->data[0] : 0;
    }
    vemo_free(raw);
    // Loop points go from bytes to values and are clamped into the sample. With length 100, start
    // 90 and loop 30, the loop becomes 10.
    int64_t start = (uint32_t)s->loop_start / unit, loop = (uint32_t)s->loop_length / unit;
    if (start > length)
        start = length;
    if (loop > length - start)
        loop = length - start;
    s->loop_start = (int32_t)start;
    s->loop_length = (int32_t)loop;
    return ok;
}

static bool read_instrument(xm_reader *r, vemo_xm_instrument *ins)
{
    uint32_t size = xm_u32(r);
    xm_text(r, ins->name, XM_INSTRUMENT_NAME);
    ins->type = (int32_t)xm_u8(r);
    uint32_t samples = xm_u16(r);
    if (r->bad)
        return false;
    // An instrument with no samples skips the rest of its declared size. A size below 29 is
    // accepted with nothing skipped.
    if (samples == 0)
        return size < XM_INSTRUMENT_HEAD || xm_skip(r, size - XM_INSTRUMENT_HEAD);
    if (samples > XM_MAX_SAMPLES)
        return xm_damaged(r, "too many samples");
    uint32_t head_size = xm_u32(r);
    // The sample map goes unread, because only one sample is kept.
    xm_skip(r, XM_SAMPLE_MAP);
    read_envelope(r, ins->volume_env);
    read_envelope(r, ins->panning_env);
    // Fourteen one-byte settings, in file order.
    uint8_t *settings[] = {&ins->volume_points,      &ins->panning_points,   &ins->volume_sustain,
                           &ins->volume_loop_start,  &ins->volume_loop_end,  &ins->panning_sustain,
                           &ins->panning_loop_start, &ins->panning_loop_end, &ins->volume_type,
                           &ins->panning_type,       &ins->vibrato_type,     &ins->vibrato_sweep,
                           &ins->vibrato_depth,      &ins->vibrato_rate};
    for (uint8_t *v : settings)
        *v = (uint8_t)xm_u8(r);
    ins->fadeout = (int32_t)xm_u16(r);
    // Sizes above 241 mean extra bytes, which are skipped so the sample headers come next.
    if (size > XM_INSTRUMENT_FULL)
        xm_skip(r, size - XM_INSTRUMENT_FULL);
    if (head_size > 0xffff)
        return xm_damaged(r, "bad sample header size");
    sample_head heads[XM_MAX_SAMPLES] = {};
    for (uint32_t i = 0; i < samples; i++)
        read_sample_head(r, &heads[i], head_size);
    if (r->bad)
        return false;
    // Only the first sample is kept; the data of the others is stepped over.
    if (!read_sample_data(r, &ins->sample, &heads[0]))
        return false;
    for (uint32_t i = 1; i < samples; i++)
        if (heads[i].bytes > r->left || !xm_skip(r, heads[i].bytes))
            return xm_damaged(r, "sample data cut short");
    return true;
}

vemo_xm *vemo_load_xm_from_file(vemo_stream *f)
{
    if (!f)
        return nullptr;
    long left = vemo_stream_remaining(f);
    // An unknown remaining length counts as unlimited, so only the stream's reads bound it.
    xm_reader r = {f, left >= 0 ? (int64_t)left : INT64_MAX, false};
    char name[XM_NAME_SIZE + 1];
    xm_skip(&r, XM_ID_SIZE);
    xm_text(&r, name, XM_NAME_SIZE);
    xm_skip(&r, 1 + XM_NAME_SIZE + 2 + 4); // 0x1a, tracker name, version, header size
    // Eight 16-bit fields. The restart position (field 1) and flags (field 5) are stored without
    // checks.
    uint32_t fields[8];
    for (uint32_t &v : fields)
        v = xm_u16(&r);
    if (r.bad)
        return nullptr;
    uint32_t song_length = fields[0], channels = fields[2], patterns = fields[3];
    uint32_t instruments = fields[4], tempo = fields[6], bpm = fields[7];
    // Too many channels is logged and refused directly, without the reader being marked bad.
    if (channels > VEMO_XM_CHANNELS) {
        vemo_debugf("vemo_load_xm: %u channels, at most %d\n", channels, VEMO_XM_CHANNELS);
        return nullptr;
    }
    if (song_length > VEMO_XM_ORDERS || patterns > VEMO_XM_MAX_PATTERNS ||
        instruments > VEMO_XM_MAX_INSTRUMENTS || tempo == 0 || tempo > 255 || bpm == 0 ||
        bpm > 1000) {
        xm_damaged(&r, "bad header");
        return nullptr;
    }
    vemo_xm *m = vemo_create_xm();
    if (!m || vemo_xm_set_counts(m, (int)patterns, (int)instruments)) {
        vemo_destroy_xm(m);
        vemo_debug("vemo_load_xm: out of memory\n");
        return nullptr;
    }
    memcpy(m->name, name, sizeof m->name);
    m->song_length = (int32_t)song_length;
    m->restart = (int32_t)fields[1];
    m->channels = (int32_t)channels;
    m->flags = (int32_t)fields[5];
    m->tempo = (int32_t)tempo;
    m->bpm = (int32_t)bpm;
    // The whole order table is read, whatever song_length says.
    xm_read(&r, m->order, VEMO_XM_ORDERS);
    for (uint32_t i = 0; i < patterns && !r.bad; i++)
        read_pattern(&r, &m->patterns[i], (int)channels);
    // Instruments fill slots from 1, leaving slot 0's silent sample in place.
    for (uint32_t i = 1; i <= instruments && !r.bad; i++)
        read_instrument(&r, &m->instruments[i]);
    if (r.bad) {
        vemo_destroy_xm(m);
        return nullptr;
    }
    return m;
}

vemo_xm *vemo_load_xm(const char *path)
{
    // A null path is reported the same way as a file that cannot be opened.
    vemo_stream *f = path ? vemo_fopen(path, "rb") : nullptr;
    if (!f) {
        vemo_debug("could not open\n");
        return nullptr;
    }
    vemo_xm *m = vemo_load_xm_from_file(f);
    vemo_fclose(f);
    return m;
}

// ---- Writing -------------------------------------------------------------

struct xm_writer {
    vemo_stream *f;
    bool ok;
};

static void put(xm_writer *w, const void *data, int n)
{
    // After the first failed write, later puts do nothing, and the caller sees one result at the
    // end.
    if (w->ok && n > 0 && vemo_fwrite(data, 1, n, w->f) != n)
        w->ok = false;
}

static void put_u8(xm_writer *w, uint32_t v)
{
    uint8_t b = (uint8_t)v;
    put(w, &b, 1);
}

static void put_u16(xm_writer *w, uint32_t v)
{
    uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    put(w, b, 2);
}

static void put_u32(xm_writer *w, uint32_t v)
{
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    put(w, b, 4);
}

// A fixed-width text field, padded with zeros.
static void put_text(xm_writer *w, const char *text, int n)
{
    // Shorter text is zero-padded to n. Longer text is cut to n bytes and has no terminator. The
    // 32-byte field covers both the 20- and 22-byte widths used here.
    char field[32] = {};
    memcpy(field, text, strnlen(text, (size_t)n));
    put(w, field, n);
}

static int pack_pattern(const vemo_xm *m, const vemo_xm_pattern *p, uint8_t *out)
{
    int pos = 0;
    for (int row = 0; row < p->rows; row++) {
        for (int ch = 0; ch < m->channels; ch++) {
            const uint8_t *cell = p->cells[row][ch];
            // Bit 7 is always set, so an empty cell still takes one byte (0x80). A full cell takes
            // six bytes, which the packed buffer allows for.
            uint8_t mask = 0x80;
            for (int k = 0; k < VEMO_XM_CELL; k++)
                if (cell[k])
                    mask |= (uint8_t)(1 << k);
            out[pos++] = mask;
            for (int k = 0; k < VEMO_XM_CELL; k++)
                if (cell[k])
                    out[pos++] = cell[k];
        }
    }
    return pos;
}

static void write_envelope(xm_writer *w, const int16_t env[VEMO_XM_ENV_POINTS][2])
{
    for (int i = 0; i < VEMO_XM_ENV_POINTS; i++) {
        put_u16(w, (uint16_t)env[i][0]);
        put_u16(w, (uint16_t)env[i][1]);
    }
}

static void write_instrument(xm_writer *w, const vemo_xm_instrument *ins)
{
    static const uint8_t zeros[XM_INSTRUMENT_SIZE] = {};
    // Every instrument is written with one sample, a 263-byte size and a 40-byte sample header.
    // The zeros fill the sample map and the reserved tail.
    put_u32(w, XM_INSTRUMENT_SIZE);
    put_text(w, ins->name, XM_INSTRUMENT_NAME);
    put_u8(w, (uint32_t)ins->type);
    put_u16(w, 1);
    put_u32(w, XM_SAMPLE_HEAD);
    put(w, zeros, XM_SAMPLE_MAP);
    write_envelope(w, ins->volume_env);
    write_envelope(w, ins->panning_env);
    const uint8_t settings[] = {
        ins->volume_points,   ins->panning_points,  ins->volume_sustain,     ins->volume_loop_start,
        ins->volume_loop_end, ins->panning_sustain, ins->panning_loop_start, ins->panning_loop_end,
        ins->volume_type,     ins->panning_type,    ins->vibrato_type,       ins->vibrato_sweep,
        ins->vibrato_depth,   ins->vibrato_rate};
    put(w, settings, (int)sizeof settings);
    put_u16(w, (uint32_t)ins->fadeout);
    put(w, zeros, XM_INSTRUMENT_SIZE - XM_INSTRUMENT_FULL);

    // The sample goes back at the width its type names: 8-bit samples were
    // widened by 8 bits when read.
    const vemo_xm_sample *s = &ins->sample;
    int unit = (s->type & XM_SAMPLE_16BIT) ? 2 : 1;
    // A sample with no data is written as empty, with zero length.
    int length = s->data ? s->length : 0;
    put_u32(w, (uint32_t)(length * unit));
    // Loop points are turned back into bytes, reversing the division done on load.
    put_u32(w, (uint32_t)(s->loop_start * unit));
    put_u32(w, (uint32_t)(s->loop_length * unit));
    put_u8(w, (uint32_t)s->volume);
    put_u8(w, (uint32_t)s->finetune);
    put_u8(w, (uint32_t)s->type);
    put_u8(w, (uint32_t)s->panning);
    put_u8(w, (uint32_t)s->relative_note);
    put_u8(w, 0);
    put_text(w, s->name, XM_INSTRUMENT_NAME);
    int prev = 0;
    for (int i = 0; i < length; i++) {
        // Inverse of the load's decoding: stored 2560, 7680, 6400 become 10, 30, 25 and are
        // written as deltas 10, 20, -5.
        int v = unit == 2 ? s->data[i] : s->data[i] >> 8;
        if (unit == 2)
            put_u16(w, (uint16_t)(v - prev));
        else
            put_u8(w, (uint8_t)(v - prev));
        prev = v;
    }
}

int vemo_save_xm_to_file(vemo_xm *m, vemo_stream *f)
{
    if (!m || !f)
        return 1;
    xm_writer w = {f, true};
    put(&w, XM_ID_TEXT, XM_ID_SIZE);
    put_text(&w, m->name, XM_NAME_SIZE);
    put_u8(&w, 0x1a);
    put_text(&w, XM_TRACKER_NAME, XM_NAME_SIZE);
    put_u16(&w, XM_VERSION);
    put_u32(&w, XM_HEADER_SIZE);
    // Written in the order the loader reads them, so a saved module loads back with the same
    // header.
    const int32_t fields[] = {m->song_length,      m->restart, m->channels, m->pattern_count,
                              m->instrument_count, m->flags,   m->tempo,    m->bpm};
    for (int32_t v : fields)
        put_u16(&w, (uint32_t)v);
    put(&w, m->order, VEMO_XM_ORDERS);
    uint8_t packed[VEMO_XM_ROWS * VEMO_XM_CHANNELS * (VEMO_XM_CELL + 1)];
    for (int i = 0; i < m->pattern_count; i++) {
        int size = pack_pattern(m, &m->patterns[i], packed);
        put_u32(&w, XM_PATTERN_HEADER);
        put_u8(&w, 0);
        put_u16(&w, (uint32_t)m->patterns[i].rows);
        put_u16(&w, (uint32_t)size);
        put(&w, packed, size);
    }
    // Slot 0's silent sample is not written, matching the loader, which starts at 1.
    for (int i = 1; i <= m->instrument_count; i++)
        write_instrument(&w, &m->instruments[i]);
    return w.ok ? 0 : 1;
}

int vemo_save_xm(vemo_xm *m, const char *path)
{
    vemo_save_file save;
    if (!m || !path || vemo_begin_save(&save, path)) {
        vemo_debug("vemo_save_xm: could not create the file\n");
        return 1;
    }
    int result = vemo_save_xm_to_file(m, save.stream);
    // vemo_end_save is told whether the write succeeded, and its own failure is reported as an
    // error.
    if (vemo_end_save(&save, result == 0)) {
        vemo_debugf("vemo_save_xm: could not write %s\n", path);
        return 1;
    }
    return 0;
}
