/*
 * Memory streams that own a zero-filled block, which grows on demand through
 * vemo_allocate_buffer_size. The add and get helpers share the stream's position, so a read starts
 * where the last write stopped.
 */
#include "vemo_buffer.h"

#include <cstring>

#include "vemo_memory.h"

vemo_stream *vemo_create_buffer(int n)
{
    vemo_stream *b = (vemo_stream *)vemo_calloc(sizeof(vemo_stream));
    if (!b)
        return nullptr;
    // There are at least four bytes: n = 0 gives 4, and n = 100 gives 100.
    int cap = n < 4 ? 4 : n;
    b->kind = VEMO_STREAM_MEMORY;
    b->data = (uint8_t *)vemo_calloc((size_t)cap);
    if (!b->data) {
        vemo_free(b);
        return nullptr;
    }
    b->capacity = cap;
    return b;
}

int vemo_allocate_buffer_size(vemo_stream *b, int64_t n)
{
    if (!b || b->kind != VEMO_STREAM_MEMORY || b->capacity <= 0)
        return -1;
    if (b->capacity >= n)
        return 0;
    // Doubling past the largest block falls back to exactly what is asked.
    int64_t want = 2 * n;
    if (want > (int64_t)VEMO_BLOCK_LIMIT)
        want = n;
    if (want > (int64_t)VEMO_BLOCK_LIMIT || want > INT32_MAX)
        return -1;
    uint8_t *data = b->data ? (uint8_t *)vemo_realloc(b->data, (size_t)want)
                            : (uint8_t *)vemo_malloc((size_t)want);
    if (!data)
        return -1;
    // Zeroing from the old capacity keeps unwritten bytes at zero. Capacity is known to be
    // positive from the check above.
    memset(data + b->capacity, 0, (size_t)(want - b->capacity));
    b->data = data;
    b->capacity = (int32_t)want;
    return 0;
}

void vemo_destroy_buffer(vemo_stream *b)
{
    vemo_fclose(b);
}

vemo_stream *vemo_clear_buffer(vemo_stream *b)
{
    if (b) {
        b->size = 0;
        b->position = 0;
        b->error = 0;
    }
    return b;
}

void cbuffer_add_uint8(vemo_stream *b, uint8_t byte)
{
    // Grows only when the position reaches capacity. If growth fails, the byte is dropped and the
    // caller is not told.
    if (b->capacity < b->position + 1 && vemo_allocate_buffer_size(b, (int64_t)b->position + 1))
        return;
    b->data[b->position++] = byte;
    if (b->size < b->position)
        b->size = b->position;
}

void *cbuffer_add_data(vemo_stream *b, const void *src, int n)
{
    int32_t at = b->position;
    if (vemo_fwrite(src, 1, n, b) != n)
        return nullptr;
    return b->data + at;
}

void *cbuffer_add_string(vemo_stream *b, const char *text)
{
    return cbuffer_add_data(b, text, (int)strlen(text) + 1);
}

uint8_t cbuffer_get_uint8(vemo_stream *b)
{
    // Past the written size it yields 0 and the position stays where it is.
    if (b->position < 0 || b->position >= b->size)
        return 0;
    return b->data[b->position++];
}
