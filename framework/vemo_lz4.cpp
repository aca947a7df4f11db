/*
 * Stores blocks compressed with LZ4 HC in a stream as records: a 32-bit length followed by that
 * many compressed bytes. The writer compresses into a scratch block sized by LZ4_compressBound.
 * The reader checks the stored length against the bytes left and against the largest block the
 * destination could come from before allocating. It then decodes with the bounded decoder.
 */
#include <lz4.h>
#include <lz4hc.h>

#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_stream.h"

int vemo_fwrite_lz4(const void *src, int n, vemo_stream *f)
{
    // An input size LZ4 cannot take returns 0 and writes nothing.
    if (n < 0 || n > LZ4_MAX_INPUT_SIZE)
        return 0;
    int bound = LZ4_compressBound(n);
    char *scratch = (char *)vemo_malloc((size_t)bound);
    if (!scratch)
        return 0;
    int packed = LZ4_compress_HC((const char *)src, scratch, n, bound, LZ4HC_CLEVEL_DEFAULT);
    // The length goes first so a reader can size its scratch block before reading the data.
    vemo_fwrite_int32(packed, f);
    vemo_fwrite(scratch, 1, packed, f);
    vemo_free(scratch);
    return packed;
}

int vemo_fread_lz4(void *dst, int capacity, vemo_stream *f)
{
    int32_t packed = vemo_fread_int32(f);
    // A negative remaining count is taken as unknown, and only the bound check then limits the
    // length.
    long left = vemo_stream_remaining(f);
    // The length comes from the file: it must fit in what is left of it and
    // could not come from a block larger than the destination.
    if (packed <= 0 || capacity < 0 || (left >= 0 && packed > left) ||
        packed > LZ4_compressBound(capacity > 0 ? capacity : 1)) {
        snprintf(vemo_debug_string, sizeof vemo_debug_string,
                 "bad lz4 record: %d bytes (%ld left, capacity %d)\n", packed, left, capacity);
        vemo_debug(vemo_debug_string);
        return -1;
    }
    char *scratch = (char *)vemo_malloc((size_t)packed);
    if (!scratch)
        return -1;
    int got = vemo_fread(scratch, 1, packed, f);
    int out = -1;
    if (got == packed)
        out = LZ4_decompress_safe(scratch, (char *)dst, packed, capacity);
    vemo_free(scratch);
    if (out < 0) {
        vemo_debug("damaged lz4 block\n");
        return -1;
    }
    return out;
}
