/*
 * Packs program text into the "\0pxa" form and unpacks it from that form or the older ":c:" form.
 * Both pxa directions keep a move-to-front list of the 256 byte values in step. A literal writes a
 * byte's list index by size class and moves that byte to the front; a back-reference copies
 * earlier output and leaves the list alone. The encoder searches a table of positions bucketed by
 * a hash of three bytes, kept in file-level arrays, so pxa_build_hash_lookup must run on a text
 * before pxa_find_repeatable_block searches it; pxa_compress does this itself. Both bit_reader and
 * bit_writer fill each byte from its lowest bit up.
 */
#include "zorbel_pxa.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#define PXA_BUCKETS           4096
#define PXA_MAX_DISTANCE      0x7fff
#define PXA_MAX_LENGTH_GROUPS 33334
#define LEGACY_MAX_DISTANCE   3120
#define LEGACY_MAX_LENGTH     17

static const char legacy_table[] = "^\n 0123456789abcdefghijklmnopqrstuvwxyz!#%(){}[]<>+=/*:;.,~_";
static const char legacy_shim_1[] = "if(_update60)_update=function()_update60()_update60()end";
static const char legacy_shim_2[] =
    "if(_update60)_update=function()_update60()_update_buttons()_update60()end";

// Looks at the first four bytes only: 1 for ":c:" and a zero byte, 2 for a zero byte and "pxa",
// and 0 otherwise or for null.
int is_compressed_format_header(const uint8_t *p)
{
    if (!p)
        return 0;
    if (p[0] == ':' && p[1] == 'c' && p[2] == ':' && p[3] == 0)
        return 1;
    if (p[0] == 0 && p[1] == 'p' && p[2] == 'x' && p[3] == 'a')
        return 2;
    return 0;
}

static int read_be16(const uint8_t *p)
{
    return p[0] << 8 | p[1];
}

// ---- move-to-front list -------------------------------------------------

struct mtf_list {
    uint8_t order[256];
};

static void mtf_reset(mtf_list *m)
{
    for (int i = 0; i < 256; i++)
        m->order[i] = (uint8_t)i;
}

// order is always a permutation of the 256 byte values, because mtf_take only rotates a prefix, so
// the search finds every byte.
static int mtf_index(const mtf_list *m, uint8_t byte)
{
    for (int i = 0; i < 256; i++)
        if (m->order[i] == byte)
            return i;
    return 0;
}

static uint8_t mtf_take(mtf_list *m, int i)
{
    // Rotates entries 0 to i by one place: with order 5, 9, 2 and i 2, the order becomes 2, 5, 9.
    uint8_t byte = m->order[i];
    memmove(m->order + 1, m->order, (size_t)i);
    m->order[0] = byte;
    return byte;
}

// Size class u of a list index: class u covers 2^(u+4) indices from base(u).
static int literal_class(int index)
{
    int u = 0;
    // Class u starts at 16 * (2^u - 1), giving 0, 16, 48, 112 and 240. The loop stops at 4, whose
    // eight index bits reach past 255. Example: index 20 is at least 16 but below 48, so u is 1,
    // and 20 - 16 = 4 is written in five bits.
    while (u < 4 && index >= 16 * ((2 << u) - 1))
        u++;
    return u;
}

static int class_base(int u)
{
    return 16 * ((1 << u) - 1);
}

// ---- decoding -----------------------------------------------------------

struct bit_reader {
    const uint8_t *data;
    int end_bit; // first bit past the readable stream
    int bit;
};

static int read_bit(bit_reader *r)
{
    // Past end_bit it returns 0 without moving, so a short stream yields zeros rather than reads
    // beyond it.
    if (r->bit >= r->end_bit)
        return 0;
    int b = (r->data[r->bit >> 3] >> (r->bit & 7)) & 1;
    r->bit++;
    return b;
}

static int read_bits(bit_reader *r, int n)
{
    int v = 0;
    // The first bit read is the value's lowest: bits 1, 0, 1 give 5.
    for (int i = 0; i < n; i++)
        v |= read_bit(r) << i;
    return v;
}

// The header holds the text length in bytes 4 and 5 and the stream length (header included) in
// bytes 6 and 7, both big-endian; the stream length is capped at in_size. Returns the count of
// bytes written. Decoding stops early, keeping its output, at an index past the list or at a
// reference that reaches before the start or past capacity.
int pxa_decompress(const uint8_t *in, int in_size, char *out, int capacity)
{
    if (!in || !out || capacity <= 0 || in_size < PXA_HEADER_SIZE)
        return 0;
    int text_length = read_be16(in + 4);
    int stream_length = read_be16(in + 6);
    if (stream_length > in_size)
        stream_length = in_size;
    bit_reader r = {in, stream_length * 8, PXA_HEADER_SIZE * 8};
    mtf_list list;
    mtf_reset(&list);
    int count = 0;
    out[0] = 0;
    while (r.bit < r.end_bit && count < text_length && count < capacity) {
        // A 1 bit starts a literal: u one-bits and a zero give the class, then 4 + u bits give the
        // index within it.
        if (read_bit(&r)) {
            int u = 0;
            while (u <= 4 && read_bit(&r))
                u++;
            if (u > 4)
                break; // no byte lies that far down the list
            int index = class_base(u) + read_bits(&r, 4 + u);
            if (index >= 256)
                break;
            out[count++] = (char)mtf_take(&list, index);
        } else {
            // After a 0 bit, the selector bits 1, 1 mean a 5-bit offset, 1, 0 a 10-bit offset, and
            // a single 0 a 15-bit offset; the stored value is one less than the distance.
            int offset_bits = read_bit(&r) ? (read_bit(&r) ? 5 : 10) : 15;
            int offset = read_bits(&r, offset_bits) + 1;
            int length = 3;
            // The length is 3 plus a run of 3-bit groups, where each 7 asks for another group:
            // groups 7 then 2 give 12.
            for (int groups = 0; groups < PXA_MAX_LENGTH_GROUPS; groups++) {
                int g = read_bits(&r, 3);
                length += g;
                if (g != 7)
                    break;
            }
            if (offset > count || length > capacity - count)
                break;
            // Copying byte by byte lets a reference overlap its own output: offset 1 and length 5
            // after "a" write "aaaaa".
            for (int k = 0; k < length; k++, count++)
                out[count] = out[count - offset];
        }
        if (count < capacity)
            out[count] = 0;
    }
    return count;
}

// Reached only through decompress_mini, which has already checked in and in_size. out is cleared
// first. Returns 1 when capacity is below the header's text length, and otherwise the count of
// text bytes kept.
static int legacy_decompress(const uint8_t *in, int in_size, char *out, int capacity)
{
    memset(out, 0, (size_t)capacity);
    int text_length = read_be16(in + 4);
    if (capacity < text_length)
        return 1;
    int at = PXA_HEADER_SIZE;
    int count = 0;
    while (count < text_length && at < in_size) {
        int c = in[at++];
        // A zero byte takes the next byte as it is, bytes 1 to 59 stand for entries of
        // legacy_table, and bytes of 60 and above begin a two-byte reference.
        if (c == 0) {
            if (at >= in_size)
                break;
            out[count++] = (char)in[at++];
        } else if (c < 60) {
            out[count++] = legacy_table[c];
        } else {
            if (at >= in_size)
                break;
            int b = in[at++];
            // Example: bytes 61 and 0x35 give offset 16 | 5 = 21 and length 3 + 2 = 5.
            int offset = ((c - 60) << 4) | (b & 0xf);
            int length = (b >> 4) + 2;
            if (offset > count || length > capacity - count)
                break;
            for (int k = 0; k < length; k++, count++)
                out[count] = out[count - offset];
        }
    }
    // When the text ends with either shim line, that line is cut off and its bytes are zeroed; at
    // most one line is removed.
    const char *shims[2] = {legacy_shim_1, legacy_shim_2};
    for (const char *shim : shims) {
        int n = (int)strlen(shim);
        if (count >= n && memcmp(out + count - n, shim, (size_t)n) == 0) {
            count -= n;
            memset(out + count, 0, (size_t)n);
            break;
        }
    }
    return count;
}

int decompress_mini(const uint8_t *in, int in_size, char *out, int capacity)
{
    if (!in || !out || capacity <= 0 || in_size < PXA_HEADER_SIZE)
        return 0;
    // The ":c:" form returns what legacy_decompress returns. The pxa form leaves its text in out
    // and returns 0, as an unknown header does.
    switch (is_compressed_format_header(in)) {
    case 1:
        return legacy_decompress(in, in_size, out, capacity);
    case 2:
        pxa_decompress(in, in_size, out, capacity);
        return 0;
    default:
        return 0;
    }
}

// ---- match finder -------------------------------------------------------

// Positions sorted by bucket (a counting sort), so each bucket is one run of
// increasing positions; built once per text without allocation.
static uint16_t hash_positions[PXA_MAX_TEXT];
// bucket_start[b] and bucket_start[b + 1] bound bucket b's run in hash_positions.
static int bucket_start[PXA_BUCKETS + 1];

static int triple_hash(const char *text, int i)
{
    // Reads bytes i to i + 2, so callers keep i + 2 below the text length; masking with 0xfff
    // gives one of PXA_BUCKETS buckets.
    const uint8_t *t = (const uint8_t *)text;
    return (int)((7u * t[i] + 1503u * t[i + 1] - 1531u * t[i + 2]) & 0xfff);
}

void pxa_build_hash_lookup(const char *text, int n)
{
    // Counts go one slot up, are summed into run starts, and positions are then placed in
    // increasing order. Only positions with three bytes left are entered, and text past
    // PXA_MAX_TEXT is not hashed.
    memset(bucket_start, 0, sizeof bucket_start);
    if (n > PXA_MAX_TEXT)
        n = PXA_MAX_TEXT;
    for (int i = 0; i + 2 < n; i++)
        bucket_start[triple_hash(text, i) + 1]++;
    for (int b = 0; b < PXA_BUCKETS; b++)
        bucket_start[b + 1] += bucket_start[b];
    int fill[PXA_BUCKETS];
    memcpy(fill, bucket_start, sizeof fill);
    for (int i = 0; i + 2 < n; i++)
        hash_positions[fill[triple_hash(text, i)]++] = (uint16_t)i;
}

// How far a and b agree, up to limit bytes, many bytes at a time. Reading b
// straight on is the same as repeating its first d bytes, as a reference
// repeats them: while the bytes agree, each byte of b past the first d is
// one of a's that already matched the byte d before it.
static int match_length(const char *a, const char *b, int limit)
{
    int length = 0;
#ifdef __SSE2__
    while (length + 16 <= limit) {
        __m128i x = _mm_loadu_si128((const __m128i *)(a + length));
        __m128i y = _mm_loadu_si128((const __m128i *)(b + length));
        // _mm_cmpeq_epi8 sets a mask bit for each equal byte; inverting the mask marks the
        // differing bytes, and the lowest set bit is the first mismatch.
        unsigned differ = ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) & 0xffff;
        if (differ)
            return length + __builtin_ctz(differ);
        length += 16;
    }
#endif
    while (length + 8 <= limit) {
        uint64_t x, y;
        memcpy(&x, a + length, 8);
        memcpy(&y, b + length, 8);
        // On a little-endian machine, the lowest set bit of the XOR lies in the first differing
        // byte, so its index divided by 8 is that byte; a big-endian machine counts from the top.
        uint64_t diff = x ^ y;
        if (diff) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            return length + __builtin_clzll(diff) / 8;
#else
            return length + __builtin_ctzll(diff) / 8;
#endif
        }
        length += 8;
    }
    while (length < limit && a[length] == b[length])
        length++;
    return length;
}

static int offset_cost(int d)
{
    // Scores are length * 256 / cost, so a 4-byte match 10 back scores 1024 / 10 = 102.
    return d < 32 ? 10 : d < 1024 ? 16 : 21;
}

// Candidates are taken nearest first, so the offset cost only grows: once
// even a match running to the end of the text could not beat the best
// score, no farther position can. Ties go to the earlier position.
int pxa_find_repeatable_block(const char *text, int pos, int n, int *offset, int *score)
{
    *offset = 0;
    *score = -1;
    if (n - pos < 3)
        return 0;
    // The binary search finds this bucket's first entry at or past pos; scanning down from the
    // entry before it visits earlier positions, nearest first.
    int h = triple_hash(text, pos);
    int lo = bucket_start[h], hi = bucket_start[h + 1];
    while (lo < hi) { // first entry at or past pos
        int mid = (lo + hi) / 2;
        if (hash_positions[mid] < pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    int best_length = 0;
    for (int j = lo - 1; j >= bucket_start[h]; j--) {
        int f = hash_positions[j];
        int d = pos - f;
        // Distances past PXA_MAX_DISTANCE do not fit 15 bits, and every later candidate is
        // farther.
        if (d > PXA_MAX_DISTANCE)
            break;
        int cost = offset_cost(d);
        // n - pos is the longest match possible from here.
        if ((n - pos) * 256 / cost < *score)
            break;
        // Entries of a bucket only share a hash, so a candidate may match 0 bytes and score 0; the
        // first candidate is always taken, because score starts at -1.
        int length = match_length(text + pos, text + f, n - pos);
        int s = length * 256 / cost;
        if (s >= *score) {
            *score = s;
            *offset = d;
            best_length = length;
        }
    }
    return best_length;
}

// The older finder, for the ":c:" form's references (an offset of 12 bits,
// a length of 2 to 17): its only candidate is the nearest earlier position
// whose three bytes hash alike, as a table of one last position per hash
// would hold it.
int find_repeatable_block(const char *text, int pos, int n, int *offset)
{
    *offset = 0;
    if (!text || pos < 0 || n - pos < 3)
        return 0;
    int h = triple_hash(text, pos);
    int stop = pos > LEGACY_MAX_DISTANCE ? pos - LEGACY_MAX_DISTANCE : 0;
    // A position whose hash differs is skipped, but the first one that hashes alike ends the
    // search even if its bytes differ; then the length is 0 and *offset still holds its distance.
    // No position more than LEGACY_MAX_DISTANCE back is looked at.
    for (int f = pos - 1; f >= stop; f--) {
        if (triple_hash(text, f) != h)
            continue;
        int length = 0;
        while (length < LEGACY_MAX_LENGTH && pos + length < n &&
               text[pos + length] == text[f + length])
            length++;
        *offset = pos - f;
        return length;
    }
    return 0;
}

// ---- encoding -----------------------------------------------------------

struct bit_writer {
    uint8_t *data;
    int bit;
};

static void write_bits(bit_writer *w, int value, int n)
{
    // Bits past PXA_WORK_SIZE bytes are dropped. Each bit is either set or cleared, so earlier
    // contents of out do not leak into the stream.
    for (int i = 0; i < n; i++, w->bit++) {
        if (w->bit >= PXA_WORK_SIZE * 8)
            return;
        uint8_t mask = (uint8_t)(1 << (w->bit & 7));
        if ((value >> i) & 1)
            w->data[w->bit >> 3] |= mask;
        else
            w->data[w->bit >> 3] &= (uint8_t)~mask;
    }
}

static void write_literal(bit_writer *w, int index)
{
    // Example: index 20 is class 1, so it writes 1, then 1 and 0, then 4 in five bits, eight bits
    // in all. This matches the 6 + 2u cost that pxa_compress gives literals.
    int u = literal_class(index);
    write_bits(w, 1, 1);
    write_bits(w, (1 << u) - 1, u + 1); // u one-bits, then a zero
    write_bits(w, index - class_base(u), 4 + u);
}

static void write_reference(bit_writer *w, int offset, int length)
{
    write_bits(w, 0, 1);
    int o = offset - 1;
    // Offsets up to 32 take the 5-bit form and offsets up to 1024 the 10-bit form. Example: offset
    // 10 with length 12 writes 0, then 1, 1, then 9 in five bits, then 7 and 2 in three bits each;
    // length 10 writes 7 and then 0.
    if (o < 32) {
        write_bits(w, 3, 2);
        write_bits(w, o, 5);
    } else if (o < 1024) {
        write_bits(w, 1, 2);
        write_bits(w, o, 10);
    } else {
        write_bits(w, 0, 1);
        write_bits(w, o, 15);
    }
    int rest = length - 3;
    while (rest >= 7) {
        write_bits(w, 7, 3);
        rest -= 7;
    }
    write_bits(w, rest, 3);
}

// Texts longer than PXA_MAX_TEXT are cut to it. The stream length, header included, is stored
// last. If the stream would be longer than the text, out gets the text as it is and n is returned.
int pxa_compress(const char *text, uint8_t *out, int n)
{
    if (!text || !out || n <= 0)
        return 0;
    if (n > PXA_MAX_TEXT)
        n = PXA_MAX_TEXT;
    pxa_build_hash_lookup(text, n);
    mtf_list list;
    mtf_reset(&list);
    out[0] = 0;
    out[1] = 'p';
    out[2] = 'x';
    out[3] = 'a';
    out[4] = (uint8_t)(n >> 8);
    out[5] = (uint8_t)n;
    bit_writer w = {out, PXA_HEADER_SIZE * 8};
    int pos = 0;
    while (pos < n) {
        int offset = 0, q = 0;
        int length = pxa_find_repeatable_block(text, pos, n, &offset, &q);
        int index = mtf_index(&list, (uint8_t)text[pos]);
        // Scaled like a match score: a class 0 literal scores 256 / 6 = 42, so a 4-byte match 10
        // back, scoring 102, beats it.
        int literal_score = 256 / (6 + 2 * literal_class(index));
        // Lengths start at 3, so a shorter match cannot be written.
        if (length < 3)
            q = 0;
        // The look-ahead runs only for a winning reference that scores below 128. A match at pos +
        // 1 or pos + 2 that scores over 6/5 of q turns this step into a literal.
        if (q < 128 && q > literal_score) {
            // A slightly better match one or two bytes on is worth a literal.
            for (int ahead = 1; ahead <= 2 && q; ahead++) {
                int o, s;
                if (pos + ahead < n && pxa_find_repeatable_block(text, pos + ahead, n, &o, &s) &&
                    s > q * 6 / 5)
                    q = 0;
            }
        }
        if (q > literal_score) {
            write_reference(&w, offset, length);
            pos += length;
        } else {
            write_literal(&w, index);
            // Moving the byte to the front here mirrors the decoder's mtf_take, which keeps the
            // two lists equal.
            mtf_take(&list, index);
            pos++;
        }
    }
    // w.bit started after the header, so this rounds the whole output, header included, up to
    // whole bytes.
    int stream_length = (w.bit + 7) / 8;
    if (stream_length > n) {
        memcpy(out, text, (size_t)n);
        return n;
    }
    out[6] = (uint8_t)(stream_length >> 8);
    out[7] = (uint8_t)stream_length;
    return stream_length;
}

int compress_mini(const char *text, uint8_t *out, int n)
{
    // Always produces the pxa form or raw text, never the ":c:" form.
    return pxa_compress(text, out, n);
}
