#ifndef VEMO_READER_H
#define VEMO_READER_H

// Reading a stream's fields within a bound (the bytes a file has left): every
// length a file states is taken from the bound before anything is read or
// allocated for it. The first failure is kept in why, and every later read
// gives zero and fails, so a run of fields can be read and tested once.
// Nothing here allocates.

#include <cstdint>

struct vemo_stream;

struct vemo_reader {
    vemo_stream *f;
    int64_t left;    // bytes between the position and the bound
    const char *why; // the first failure; null while all is well
};

void vemo_reader_init(vemo_reader *r, vemo_stream *f, int64_t left);
// Keeps why when it is the first failure; always false.
bool vemo_reader_fail(vemo_reader *r, const char *why);
// Takes n bytes from the bound without reading them.
bool vemo_reader_take(vemo_reader *r, int64_t n);
bool vemo_reader_bytes(vemo_reader *r, void *dst, int64_t n);
bool vemo_reader_skip(vemo_reader *r, int64_t n);
// Little-endian fields; zero once the reader has failed.
int32_t vemo_reader_int32(vemo_reader *r);
int16_t vemo_reader_int16(vemo_reader *r);
float vemo_reader_float(vemo_reader *r);
// The next int32 without moving past it.
int32_t vemo_reader_peek_int32(vemo_reader *r);

inline uint32_t vemo_reader_le32(const uint8_t *b)
{
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

#endif
