#ifndef VEMO_BUFFER_H
#define VEMO_BUFFER_H

#include <cstdint>

#include "vemo_stream.h"

// A growable memory stream that owns its block. Growth doubles the request
// and zeroes the new part, so unwritten bytes read as zero.
vemo_stream *vemo_create_buffer(int n);
// Makes the block hold at least n bytes; 0 on success, -1 when it cannot.
int vemo_allocate_buffer_size(vemo_stream *b, int64_t n);
void vemo_destroy_buffer(vemo_stream *b);
vemo_stream *vemo_clear_buffer(vemo_stream *b);
void cbuffer_add_uint8(vemo_stream *b, uint8_t byte);
void *cbuffer_add_data(vemo_stream *b, const void *src, int n);
void *cbuffer_add_string(vemo_stream *b, const char *text);
uint8_t cbuffer_get_uint8(vemo_stream *b);

#endif
