/*
 * Reads and writes uncompressed 24-bit BMP files as 32-bit bitmaps, and falls back to the TGA
 * loader for anything that fails as BMP. The loader checks the 54-byte header and the bytes left
 * before it allocates, then unpacks each B, G, R triple into a word. The saver packs each word
 * back into three bytes and drops the top byte. Both work bottom row first.
 */
#include "vemo_bmp.h"

#include <cstring>

#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"
#include "vemo_tga.h"

#define BMP_HEADER_SIZE 54

// Little-endian 32-bit header field, whatever the host's byte order.
static uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void put_le32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Pixels start right after the header, rows bottom-up, three bytes a pixel
// and no row padding; the pixel count is checked against the bytes left.
static vemo_bitmap *read_bmp(vemo_stream *f)
{
    uint8_t hd[BMP_HEADER_SIZE];
    if (vemo_fread(hd, 1, BMP_HEADER_SIZE, f) != BMP_HEADER_SIZE)
        return nullptr;
    int32_t w = (int32_t)le32(hd + 18), h = (int32_t)le32(hd + 22);
    int bpp = hd[28] | hd[29] << 8;
    // Offsets 30 and 46 must both be zero; a file written by vemo_save_bmp always passes, because
    // its header starts zero-filled.
    if (hd[0] != 'B' || hd[1] != 'M' || bpp != 24 || le32(hd + 30) != 0 || le32(hd + 46) != 0 ||
        w <= 0 || h <= 0)
        return nullptr;
    long left = vemo_stream_remaining(f);
    // Done in 64 bits because 40000 x 40000 x 3 is 4.8e9, which is past any 32-bit count.
    if (left < 0 || (uint64_t)w * (uint64_t)h * 3 > (uint64_t)left)
        return nullptr;
    vemo_bitmap *b = vemo_create_bitmap(w, h, 32);
    uint8_t *row = b ? (uint8_t *)vemo_malloc((size_t)w * 3) : nullptr;
    if (!row) {
        vemo_destroy_bitmap(b);
        return nullptr;
    }
    // The first row in the file is the bottom one, y = h - 1.
    for (int y = h - 1; y >= 0; y--) {
        if (vemo_fread(row, 1, w * 3, f) != w * 3) {
            vemo_destroy_bitmap(b);
            b = nullptr;
            break;
        }
        // Bytes arrive in B, G, R order and land as 0x00RRGGBB, with the top byte zero.
        uint32_t *d = (uint32_t *)b->rows[y];
        for (int x = 0; x < w; x++)
            d[x] = (uint32_t)row[x * 3 + 2] << 16 | (uint32_t)row[x * 3 + 1] << 8 | row[x * 3];
    }
    vemo_free(row);
    return b;
}

vemo_bitmap *vemo_load_bmp(const char *path)
{
    char line[1024];
    int n = snprintf(line, sizeof line, "vemo_load_bmp %.*s ",
                     vemo_shown_bytes(path ? path : "", 800), path ? path : "");
    vemo_stream *f = vemo_fopen(path, "rb");
    vemo_bitmap *b = f ? read_bmp(f) : nullptr;
    vemo_fclose(f);
    snprintf(line + n, sizeof line - n, "%s", b ? "\n" : "failed\n");
    vemo_debug(line);
    return b;
}

int vemo_save_bmp(const char *path, vemo_bitmap *bitmap)
{
    vemo_debugf("vemo_save_bmp %.*s\n", vemo_shown_bytes(path ? path : "", 800), path ? path : "");
    if (!bitmap || bitmap->bpp != 32)
        return 1;
    uint64_t pixel_bytes = (uint64_t)bitmap->w * (uint64_t)bitmap->h * 3;
    // The file size goes into a 32-bit field at offset 2, so larger images are refused.
    if (pixel_bytes + BMP_HEADER_SIZE > 0xffffffffu)
        return 1;
    uint8_t hd[BMP_HEADER_SIZE] = {'B', 'M'};
    put_le32(hd + 2, (uint32_t)(pixel_bytes + BMP_HEADER_SIZE));
    put_le32(hd + 10, BMP_HEADER_SIZE);
    put_le32(hd + 14, 40);
    put_le32(hd + 18, (uint32_t)bitmap->w);
    put_le32(hd + 22, (uint32_t)bitmap->h);
    hd[26] = 1;
    hd[28] = 24;
    put_le32(hd + 34, 48);
    put_le32(hd + 38, 2834);
    put_le32(hd + 42, 2834);

    uint8_t *row = (uint8_t *)vemo_malloc((size_t)bitmap->w * 3);
    vemo_save_file save;
    if (!row || vemo_begin_save(&save, path)) {
        vemo_free(row);
        return 1;
    }
    bool ok = vemo_fwrite(hd, 1, BMP_HEADER_SIZE, save.stream) == BMP_HEADER_SIZE;
    // Stops at the first short write, and vemo_end_save then receives ok as false.
    for (int y = bitmap->h - 1; y >= 0 && ok; y--) {
        const uint32_t *s = (const uint32_t *)bitmap->rows[y];
        for (int x = 0; x < bitmap->w; x++) {
            row[x * 3] = (uint8_t)s[x];
            row[x * 3 + 1] = (uint8_t)(s[x] >> 8);
            row[x * 3 + 2] = (uint8_t)(s[x] >> 16);
        }
        ok = vemo_fwrite(row, 1, bitmap->w * 3, save.stream) == bitmap->w * 3;
    }
    vemo_free(row);
    return vemo_end_save(&save, ok);
}

vemo_bitmap *vemo_load_image(const char *path)
{
    vemo_bitmap *b = vemo_load_bmp(path);
    return b ? b : vemo_load_tga(path);
}
