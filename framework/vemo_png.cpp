#include <cstdlib>
#include <cstring>

#include <lodepng.h>

#include "vemo_image.h"
#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"

// The bytes of a whole stream: a memory stream's own data, or a disk file
// read into a framework block (*block, which the caller frees).
static unsigned stream_bytes(vemo_stream *f, const uint8_t **data, size_t *size, uint8_t **block)
{
    *block = nullptr;
    if (!f)
        return VEMO_PNG_NO_STREAM;
    if (f->kind == VEMO_STREAM_MEMORY) {
        f->position = 0;
        *data = f->data;
        *size = f->size > 0 ? (size_t)f->size : 0;
        return 0;
    }
    if (f->kind != VEMO_STREAM_DISK || !f->file || fseek(f->file, 0, SEEK_END) != 0)
        return VEMO_PNG_OPEN_READ;
    long end = ftell(f->file);
    if (end < 0)
        return VEMO_PNG_OPEN_READ;
    if (end > VEMO_PNG_MAX_FILE)
        return VEMO_PNG_TOO_BIG;
    *block = (uint8_t *)vemo_malloc((size_t)end);
    if (!*block)
        return VEMO_PNG_NO_BLOCK;
    rewind(f->file);
    if (fread(*block, 1, (size_t)end, f->file) != (size_t)end) {
        vemo_free(*block);
        *block = nullptr;
        return VEMO_PNG_OPEN_READ;
    }
    *data = *block;
    *size = (size_t)end;
    return 0;
}

// The first bytes of a PNG: signature, IHDR chunk and its check value.
#define PNG_HEADER_BYTES 33

int vemo_is_png(const void *bytes, size_t n)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return n >= sizeof signature && memcmp(bytes, signature, sizeof signature) == 0;
}

// The declared size from the first bytes alone; lodepng checks the signature,
// the chunk and its fields the way the decoder will.
static unsigned header_size(const uint8_t *data, size_t size, unsigned *w, unsigned *h,
                            unsigned *bits_per_pixel)
{
    *w = *h = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned error = lodepng_inspect(w, h, &state, data, size);
    if (bits_per_pixel)
        *bits_per_pixel = lodepng_get_bpp(&state.info_png.color);
    lodepng_state_cleanup(&state);
    return error;
}

// Refuses, from the header alone, a picture no bitmap could hold, before the
// library allocates room for all its pixels.
static bool fits_bitmap(const uint8_t *data, size_t size, unsigned *w, unsigned *h)
{
    if (header_size(data, size, w, h, nullptr))
        return true; // the decoder reports it
    return *w >= 1 && *w <= VEMO_PNG_MAX_SIDE && *h >= 1 && *h <= VEMO_PNG_MAX_SIDE &&
           (uint64_t)*w * *h * 4 <= VEMO_BLOCK_LIMIT;
}

// The most bytes the pixel data of a picture of the declared size can inflate
// to, interlaced or not (each row has a filter byte and rounds up to whole
// bytes, the seven interlace passes together have under 2h rows), so data
// that would run on past its picture stops there; 0 (no limit) when the
// header is not read.
static size_t inflate_limit(const uint8_t *data, size_t size)
{
    unsigned w, h, bpp;
    if (header_size(data, size, &w, &h, &bpp))
        return 0;
    uint64_t row = ((uint64_t)w * bpp + 7) / 8 + 4;
    if (h == 0 || row > (UINT64_MAX - 64) / h)
        return 0;
    uint64_t most = row * h + 64;
    return (uint64_t)(size_t)most == most ? (size_t)most : 0;
}

// lodepng_decode_memory, stopping the inflation at what the picture needs.
static unsigned decode_memory(uint8_t **out, unsigned *w, unsigned *h, const uint8_t *data,
                              size_t size, int colour_type, unsigned bit_depth)
{
    LodePNGState state;
    lodepng_state_init(&state);
    state.info_raw.colortype = (LodePNGColorType)colour_type;
    state.info_raw.bitdepth = bit_depth;
    state.decoder.read_text_chunks = 0;
    state.decoder.remember_unknown_chunks = 0;
    state.decoder.zlibsettings.max_output_size = inflate_limit(data, size);
    unsigned error = lodepng_decode(out, w, h, &state, data, size);
    lodepng_state_cleanup(&state);
    return error;
}

static unsigned decode_stream(uint8_t **out, unsigned *w, unsigned *h, vemo_stream *f,
                              int colour_type, unsigned bit_depth, bool bitmap_limits)
{
    *out = nullptr;
    *w = *h = 0;
    const uint8_t *data = nullptr;
    size_t size = 0;
    uint8_t *block;
    unsigned error = stream_bytes(f, &data, &size, &block);
    if (error)
        return error;
    if (bitmap_limits && !fits_bitmap(data, size, w, h)) {
        vemo_free(block);
        return VEMO_PNG_TOO_BIG;
    }
    error = decode_memory(out, w, h, data, size, colour_type, bit_depth);
    vemo_free(block);
    return error;
}

// Up to n of the stream's first bytes, the stream left at its start; -1
// when it cannot be read.
static long stream_head(vemo_stream *f, uint8_t *head, size_t n)
{
    if (f->kind == VEMO_STREAM_MEMORY) {
        f->position = 0;
        size_t size = f->size > 0 ? (size_t)f->size : 0;
        if (n > size)
            n = size;
        if (n)
            memcpy(head, f->data, n);
        return (long)n;
    }
    if (f->kind != VEMO_STREAM_DISK || !f->file)
        return -1;
    rewind(f->file);
    size_t got = fread(head, 1, n, f->file);
    rewind(f->file);
    return (long)got;
}

int vemo_stream_is_png(vemo_stream *f)
{
    uint8_t head[8];
    long n = f ? stream_head(f, head, sizeof head) : -1;
    return n > 0 && vemo_is_png(head, (size_t)n);
}

unsigned vemo_png_size(vemo_stream *f, unsigned *w, unsigned *h)
{
    *w = *h = 0;
    if (!f)
        return VEMO_PNG_NO_STREAM;
    uint8_t head[PNG_HEADER_BYTES];
    long n = stream_head(f, head, sizeof head);
    unsigned error = n < 0 ? VEMO_PNG_OPEN_READ : header_size(head, (size_t)n, w, h, nullptr);
    if (error)
        *w = *h = 0;
    return error;
}

// A disk file's bytes in a block of the C library's, so that any thread may
// read one.
static unsigned file_bytes(FILE *file, uint8_t **data, size_t *size)
{
    *data = nullptr;
    *size = 0;
    if (fseek(file, 0, SEEK_END) != 0)
        return VEMO_PNG_OPEN_READ;
    long end = ftell(file);
    if (end <= 0)
        return VEMO_PNG_OPEN_READ;
    if (end > VEMO_PNG_MAX_FILE)
        return VEMO_PNG_TOO_BIG;
    *data = (uint8_t *)malloc((size_t)end);
    if (!*data)
        return VEMO_PNG_NO_BLOCK;
    rewind(file);
    if (fread(*data, 1, (size_t)end, file) != (size_t)end) {
        free(*data);
        *data = nullptr;
        return VEMO_PNG_OPEN_READ;
    }
    *size = (size_t)end;
    return 0;
}

unsigned vemo_png_decode32_within(uint8_t **out, unsigned *w, unsigned *h, const char *path,
                                  unsigned max_w, unsigned max_h)
{
    *out = nullptr;
    *w = *h = 0;
    FILE *file = path ? vemo_open_file(path, "rb") : nullptr;
    if (!file)
        return VEMO_PNG_OPEN_READ;
    vemo_stream f{};
    f.kind = VEMO_STREAM_DISK;
    f.file = file;
    unsigned error = vemo_png_size(&f, w, h);
    if (!error && (*w > max_w || *h > max_h))
        error = VEMO_PNG_REFUSED;
    uint8_t *data = nullptr;
    size_t size = 0;
    if (!error)
        error = file_bytes(file, &data, &size);
    fclose(file);
    if (!error)
        error = decode_memory(out, w, h, data, size, LCT_RGBA, 8);
    free(data);
    return error;
}

unsigned LodePNG_decode_vemo_file(uint8_t **out, unsigned *w, unsigned *h, vemo_stream *f,
                                  int colour_type, unsigned bit_depth)
{
    return decode_stream(out, w, h, f, colour_type, bit_depth, false);
}

unsigned LodePNG_decode32_vemo_file(uint8_t **out, unsigned *w, unsigned *h, vemo_stream *f)
{
    return decode_stream(out, w, h, f, LCT_RGBA, 8, false);
}

unsigned LodePNG_loadFile(uint8_t **out, size_t *size, const char *path)
{
    *out = nullptr;
    *size = 0;
    FILE *file = path ? vemo_open_file(path, "rb") : nullptr;
    if (!file)
        return VEMO_PNG_OPEN_READ;
    vemo_stream f{};
    f.kind = VEMO_STREAM_DISK;
    f.file = file;
    const uint8_t *data;
    unsigned error = stream_bytes(&f, &data, size, out);
    fclose(file);
    return error;
}

unsigned LodePNG_decode_file(uint8_t **out, unsigned *w, unsigned *h, const char *path,
                             int colour_type, unsigned bit_depth)
{
    *out = nullptr;
    *w = *h = 0;
    uint8_t *block;
    size_t size;
    unsigned error = LodePNG_loadFile(&block, &size, path);
    if (!error)
        error = decode_memory(out, w, h, block, size, colour_type, bit_depth);
    vemo_free(block);
    return error;
}

unsigned LodePNG_decode32_file(uint8_t **out, unsigned *w, unsigned *h, const char *path)
{
    return LodePNG_decode_file(out, w, h, path, LCT_RGBA, 8);
}

// RGBA bytes and 0xAARRGGBB words differ in the order of red and blue.
static void swap_red_blue(uint8_t *p, size_t pixels)
{
    for (size_t i = 0; i < pixels; i++, p += 4) {
        uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

vemo_bitmap *vemo_load_png_from_file(vemo_stream *f)
{
    uint8_t *rgba;
    unsigned w, h;
    unsigned error = decode_stream(&rgba, &w, &h, f, LCT_RGBA, 8, true);
    if (error) {
        if (error == VEMO_PNG_TOO_BIG && w)
            vemo_debugf("png of %u x %u refused\n", w, h);
        else
            vemo_debugf("png not loaded: error %u %s\n", error,
                        error == VEMO_PNG_TOO_BIG ? "file too large" : lodepng_error_text(error));
        free(rgba);
        return nullptr;
    }
    vemo_bitmap *b = vemo_create_bitmap((int)w, (int)h, 32);
    if (b) {
        memcpy(b->pixels, rgba, (size_t)w * h * 4);
        swap_red_blue(b->pixels, (size_t)w * h);
    } else {
        vemo_debugf("png of %u x %u: no room for the bitmap\n", w, h);
    }
    free(rgba);
    return b;
}

vemo_bitmap *vemo_load_png_from_file_within(vemo_stream *f, int max_w, int max_h)
{
    unsigned w, h;
    if (!vemo_png_size(f, &w, &h) && (w > (unsigned)max_w || h > (unsigned)max_h)) {
        vemo_debugf("png of %u x %u refused: larger than %d x %d\n", w, h, max_w, max_h);
        return nullptr;
    }
    // A header that does not read is left to the decoder to report.
    return vemo_load_png_from_file(f);
}

// A PNG file by path; when bounded, one declared larger than max_w x max_h
// is refused from its header before it is read.
static vemo_bitmap *load_png_path(const char *path, bool bounded, int max_w, int max_h)
{
    vemo_stream *f = vemo_fopen(path, "rb");
    if (!f) {
        vemo_debugf("vemo_load_png %.*s not found\n", vemo_shown_bytes(path ? path : "", 800),
                    path ? path : "");
        return nullptr;
    }
    vemo_bitmap *b =
        bounded ? vemo_load_png_from_file_within(f, max_w, max_h) : vemo_load_png_from_file(f);
    vemo_fclose(f);
    return b;
}

vemo_bitmap *vemo_load_png_within(const char *path, int max_w, int max_h)
{
    return load_png_path(path, true, max_w, max_h);
}

vemo_bitmap *vemo_load_png(const char *path)
{
    return load_png_path(path, false, 0, 0);
}

int vemo_write_png_with_palette(vemo_stream *f, vemo_bitmap *bitmap,
                                const vemo_rgb_palette *palette)
{
    if (!bitmap) {
        vemo_debug("vemo_save_png: no bitmap\n");
        return VEMO_PNG_NO_BITMAP;
    }
    vemo_bitmap *copy = vemo_create_bitmap(bitmap->w, bitmap->h, 32);
    if (!copy) {
        vemo_debugf("vemo_save_png: no room for %d x %d\n", bitmap->w, bitmap->h);
        return 83; // LodePNG's number for a failed allocation
    }
    size_t pixels = (size_t)bitmap->w * (size_t)bitmap->h;
    if (bitmap->bpp == 32) {
        for (int y = 0; y < bitmap->h; y++)
            memcpy(copy->rows[y], bitmap->rows[y], (size_t)bitmap->w * 4);
    } else if (bitmap->bpp == 8) {
        vemo_convert_bitmap(bitmap, copy, palette ? palette : vemo_palette);
    }
    swap_red_blue(copy->pixels, pixels);

    // Always RGBA, 8 bits a channel: the library would otherwise pick the
    // smallest colour type that holds the picture.
    LodePNGState state;
    lodepng_state_init(&state);
    state.encoder.auto_convert = 0;
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = LCT_RGBA;
    state.info_png.color.bitdepth = 8;
    uint8_t *png = nullptr;
    size_t size = 0;
    unsigned error =
        lodepng_encode(&png, &size, copy->pixels, (unsigned)copy->w, (unsigned)copy->h, &state);
    lodepng_state_cleanup(&state);
    vemo_destroy_bitmap(copy);
    if (!error && vemo_fwrite_whole(png, size, f) != 0)
        error = VEMO_PNG_OPEN_WRITE;
    // LodePNG is the system's shared library: its blocks come from malloc and
    // cannot be routed through the framework's, so they go back with free().
    free(png);
    if (error)
        vemo_debugf("vemo_save_png: error %u %s\n", error, lodepng_error_text(error));
    return (int)error;
}

int vemo_save_png_with_palette(const char *path, vemo_bitmap *bitmap,
                               const vemo_rgb_palette *palette)
{
    if (!bitmap) {
        vemo_debugf("vemo_save_png %.*s: no bitmap\n", vemo_shown_bytes(path ? path : "", 800),
                    path ? path : "");
        return VEMO_PNG_NO_BITMAP;
    }
    vemo_save_file save;
    if (vemo_begin_save(&save, path))
        return VEMO_PNG_OPEN_WRITE;
    int error = vemo_write_png_with_palette(save.stream, bitmap, palette);
    if (vemo_end_save(&save, error == 0) && !error)
        error = VEMO_PNG_OPEN_WRITE;
    if (error)
        vemo_debugf("vemo_save_png %.*s: error %d\n", vemo_shown_bytes(path ? path : "", 800),
                    path ? path : "", error);
    return error;
}

int vemo_save_png(const char *path, vemo_bitmap *bitmap)
{
    return vemo_save_png_with_palette(path, bitmap, nullptr);
}
