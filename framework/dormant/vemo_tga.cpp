/*
 * Reads and writes uncompressed TGA images, colour-mapped at 8 bits or true-colour at 32, and
 * remembers the last 24-bit colour map read. vemo_load_tga reads the 18-byte header and logs its
 * image and map types. read_tga checks every size against the bytes left, skips the ID field, then
 * takes or skips the map and reads rows in the order the descriptor gives. The saver writes
 * bottom-up, with a 256-entry map from vemo_palette for 8-bit bitmaps.
 */
#include "vemo_tga.h"

#include <cstring>

#include "vemo_log.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"

#define TGA_HEADER_SIZE 18

// All zero until the first complete read of a file with a 24-bit colour map.
static vemo_rgb_palette tga_palette;

const vemo_rgb_palette *get_tga_palette()
{
    return &tga_palette;
}

static uint16_t le16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

// Everything after the header; null when the file is damaged. Every count
// taken from the header is checked against the bytes the file still holds.
static vemo_bitmap *read_tga(vemo_stream *f, const uint8_t *hd)
{
    int id_length = hd[0];
    int map_length = le16(hd + 5);
    int map_entry_bits = hd[7];
    int w = le16(hd + 12), h = le16(hd + 14);
    int bpp = hd[16];
    // When descriptor bit 0x20 is set, the first row in the file is the top one.
    bool top_down = hd[17] & 0x20;
    // Only image type 1 (colour-mapped) or type 2 (true-colour) at 8 or 32 bits is accepted;
    // anything else gives null.
    if ((hd[2] != 1 && hd[2] != 2) || (bpp != 8 && bpp != 32))
        return nullptr;

    long left = vemo_stream_remaining(f);
    // Entry bits round up to whole bytes: 24 bits gives 3 bytes a colour, 15 gives 2.
    long map_bytes = (long)map_length * ((map_entry_bits + 7) / 8);
    long pixel_bytes = (long)w * h * (bpp / 8);
    if (left < 0 || id_length + map_bytes + pixel_bytes > left)
        return nullptr;
    vemo_fseek(f, id_length, SEEK_CUR);

    vemo_rgb_palette map{};
    if (map_length > 0 && map_entry_bits == 24) {
        for (int i = 0; i < map_length; i++) {
            uint8_t bgr[3];
            vemo_fread(bgr, 1, 3, f);
            // Entries past 256 are still read to keep the stream in step, then dropped.
            if (i < 256)
                map.colour[i] = {bgr[2], bgr[1], bgr[0]};
        }
    } else {
        // A map of another entry size is not used, but its bytes still stand
        // between the header and the pixels.
        vemo_fseek(f, (int)map_bytes, SEEK_CUR);
    }

    vemo_bitmap *b = vemo_create_bitmap(w, h, bpp);
    if (!b)
        return nullptr;
    int row_bytes = w * (bpp / 8);
    for (int i = 0; i < h; i++) {
        int y = top_down ? i : h - 1 - i;
        if (vemo_fread(b->rows[y], 1, row_bytes, f) != row_bytes) {
            vemo_destroy_bitmap(b);
            return nullptr;
        }
    }
    // Set only after every row has arrived, so a damaged file leaves the previous map in place.
    if (map_length > 0 && map_entry_bits == 24)
        tga_palette = map;
    return b;
}

vemo_bitmap *vemo_load_tga(const char *path)
{
    char line[1024];
    int n = snprintf(line, sizeof line, "vemo_load_tga %.*s ",
                     vemo_shown_bytes(path ? path : "", 800), path ? path : "");
    vemo_stream *f = vemo_fopen(path, "rb");
    if (!f) {
        snprintf(line + n, sizeof line - n, "not found\n");
        vemo_debug(line);
        return nullptr;
    }
    uint8_t hd[TGA_HEADER_SIZE];
    vemo_bitmap *b = nullptr;
    if (vemo_fread(hd, 1, TGA_HEADER_SIZE, f) == TGA_HEADER_SIZE) {
        n += snprintf(line + n, sizeof line - n, "[%d %d]", hd[2], hd[1]);
        b = read_tga(f, hd);
    }
    vemo_fclose(f);
    snprintf(line + n, sizeof line - n, "%s", b ? "\n" : "failed\n");
    vemo_debug(line);
    return b;
}

int vemo_save_tga(const char *path, vemo_bitmap *bitmap)
{
    vemo_debugf("vemo_save_tga %.*s\n", vemo_shown_bytes(path ? path : "", 800), path ? path : "");
    if (!bitmap || (bitmap->bpp != 8 && bitmap->bpp != 32) || bitmap->w > 0xffff ||
        bitmap->h > 0xffff)
        return 1;
    bool mapped = bitmap->bpp == 8;
    uint8_t hd[TGA_HEADER_SIZE] = {0};
    // Byte 1 says whether a colour map follows, and byte 2 gives the image type, 1 or 2, as
    // read_tga accepts.
    hd[1] = mapped ? 1 : 0;
    hd[2] = mapped ? 1 : 2;
    hd[5] = 0;
    hd[6] = mapped ? 1 : 0; // 256 entries
    hd[7] = mapped ? 24 : 0;
    hd[12] = (uint8_t)bitmap->w;
    hd[13] = (uint8_t)(bitmap->w >> 8);
    hd[14] = (uint8_t)bitmap->h;
    hd[15] = (uint8_t)(bitmap->h >> 8);
    hd[16] = (uint8_t)bitmap->bpp;

    vemo_save_file save;
    if (vemo_begin_save(&save, path))
        return 1;
    bool ok = vemo_fwrite(hd, 1, TGA_HEADER_SIZE, save.stream) == TGA_HEADER_SIZE;
    if (mapped) {
        uint8_t map[256 * 3] = {0};
        // With no vemo_palette the map stays all zero but is still written, so the pixels sit at
        // the offset the header implies.
        for (int i = 0; i < 256 && vemo_palette; i++) {
            map[i * 3] = vemo_palette->colour[i].b;
            map[i * 3 + 1] = vemo_palette->colour[i].g;
            map[i * 3 + 2] = vemo_palette->colour[i].r;
        }
        ok = ok && vemo_fwrite(map, 1, (int)sizeof map, save.stream) == (int)sizeof map;
    }
    // 32-bit pixels are little-endian words: B, G, R, A in memory already.
    int row_bytes = bitmap->w * (bitmap->bpp / 8);
    // Descriptor byte 17 stays zero, so rows go bottom-up, which is what read_tga assumes without
    // bit 0x20.
    for (int y = bitmap->h - 1; y >= 0 && ok; y--)
        ok = vemo_fwrite(bitmap->rows[y], 1, row_bytes, save.stream) == row_bytes;
    if (vemo_end_save(&save, ok))
        return 1;
    vemo_debugf("saved %.*s\n", vemo_shown_bytes(path, 800), path);
    return 0;
}
