/*
 * Every read or skip first charges its length to left through vemo_reader_take, so nothing is read
 * past the bound. The first failure is kept in why, and once it is set every take fails, so later
 * fields come back as zero. The peek reads four bytes, then seeks back and returns them to the
 * bound.
 */
#include "vemo_reader.h"

#include <cstdio>
#include <cstring>

#include "vemo_stream.h"

void vemo_reader_init(vemo_reader *r, vemo_stream *f, int64_t left)
{
    r->f = f;
    r->left = left;
    r->why = nullptr;
}

bool vemo_reader_fail(vemo_reader *r, const char *why)
{
    if (!r->why)
        r->why = why;
    return false;
}

bool vemo_reader_take(vemo_reader *r, int64_t n)
{
    if (r->why)
        return false;
    // The stream reads and seeks in int counts.
    if (n < 0 || n > r->left || n > INT32_MAX)
        return vemo_reader_fail(r, "runs past the end of the data");
    r->left -= n;
    return true;
}

bool vemo_reader_bytes(vemo_reader *r, void *dst, int64_t n)
{
    if (!vemo_reader_take(r, n))
        return false;
    // The bytes were already charged to the bound, so a short read leaves left behind the position
    // and marks the reader failed.
    if (n > 0 && vemo_fread(dst, 1, (int)n, r->f) != (int)n)
        return vemo_reader_fail(r, "short read");
    return true;
}

bool vemo_reader_skip(vemo_reader *r, int64_t n)
{
    if (!vemo_reader_take(r, n))
        return false;
    if (n > 0)
        vemo_fseek(r->f, (int)n, SEEK_CUR);
    return true;
}

int32_t vemo_reader_int32(vemo_reader *r)
{
    uint8_t b[4];
    return vemo_reader_bytes(r, b, 4) ? (int32_t)vemo_reader_le32(b) : 0;
}

int16_t vemo_reader_int16(vemo_reader *r)
{
    uint8_t b[2];
    return vemo_reader_bytes(r, b, 2) ? (int16_t)(b[0] | b[1] << 8) : 0;
}

float vemo_reader_float(vemo_reader *r)
{
    int32_t bits = vemo_reader_int32(r);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

int32_t vemo_reader_peek_int32(vemo_reader *r)
{
    int32_t v = vemo_reader_int32(r);
    // Only a read that succeeded moved the stream by four bytes, so only then are the position and
    // bound put back.
    if (!r->why) {
        vemo_fseek(r->f, -4, SEEK_CUR);
        r->left += 4;
    }
    return v;
}
