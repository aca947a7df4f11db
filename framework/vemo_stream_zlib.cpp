// zlib blocks through LodePNG's deflate: compressing into and inflating into
// a caller's buffer.
#include <cstdlib>
#include <cstring>

#include <lodepng.h>

#include "vemo_stream.h"

#define ZLIB_WINDOW_MIN     2
#define ZLIB_WINDOW_MAX     32768
#define ZLIB_WINDOW_DEFAULT 2048

static unsigned zlib_window = ZLIB_WINDOW_DEFAULT;

void vemo_set_zlib_window_size(int n)
{
    // The encoder takes only powers of two up to 32 KiB.
    unsigned w = ZLIB_WINDOW_MIN;
    while (w < ZLIB_WINDOW_MAX && (long)w * 2 <= n)
        w *= 2;
    zlib_window = w;
}

// LodePNG's block into the caller's buffer: its length, or -1 when the coder
// failed or the block does not fit. The library's block is freed either way.
static int hand_over(unsigned error, unsigned char *block, size_t size, void *out, int out_n)
{
    int n = -1;
    if (!error && size <= (size_t)out_n) {
        if (size)
            memcpy(out, block, size);
        n = (int)size;
    }
    // The shared library allocates with the C library's malloc.
    free(block);
    return n;
}

int vemo_compress(const void *data, int n, void *out, int out_n)
{
    if ((!data && n) || n < 0 || (!out && out_n) || out_n < 0)
        return -1;
    LodePNGCompressSettings settings;
    lodepng_compress_settings_init(&settings);
    settings.windowsize = zlib_window;
    unsigned char *block = nullptr;
    size_t size = 0;
    unsigned error =
        lodepng_zlib_compress(&block, &size, (const unsigned char *)data, (size_t)n, &settings);
    return hand_over(error, block, size, out, out_n);
}

int vemo_decompress(const void *data, int n, void *out, int out_n)
{
    if (!data || n <= 0 || (!out && out_n) || out_n < 0)
        return -1;
    LodePNGDecompressSettings settings;
    lodepng_decompress_settings_init(&settings);
    // A small block can claim gigabytes: the inflation stops past the room
    // the caller has.
    settings.max_output_size = (size_t)out_n + 1;
    unsigned char *block = nullptr;
    size_t size = 0;
    unsigned error =
        lodepng_zlib_decompress(&block, &size, (const unsigned char *)data, (size_t)n, &settings);
    return hand_over(error, block, size, out, out_n);
}
