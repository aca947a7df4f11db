/*
 * Builds a 32-byte colour map for an 8-bit label. Bytes 0..15 give the colour drawn in each slot
 * and start out as 0..15. Bytes 16..31 give the slot assigned to each colour 128..143. The label's
 * pixels are counted first. Each high colour that is used then takes its own slot if that slot's
 * colour is unused, or otherwise the least-used free slot.
 */
#include "zorbel_label_palette.h"

#include <cstring>

#include "vemo_bitmap.h"
#include "zorbel_browse_list.h"

// An all-zero map means not yet built; a built one always has palette[1] = 1.
static int palette_made(const uint8_t *palette)
{
    for (int i = 0; i < 32; i++)
        if (palette[i])
            return 1;
    return 0;
}

// The least-used free slot among 0..14, or 15 when that is used less still.
static int least_used_slot(const int *used, const int *taken)
{
    int best = -1;
    for (int c = 0; c < 15; c++)
        if (!taken[c] && (best < 0 || used[c] < used[best]))
            best = c;
    if (!taken[15] && (best < 0 || used[15] < used[best]))
        best = 15;
    return best;
}

void extract_label_palette(browse_item *item)
{
    if (!item->label || item->label->bpp != 8 || palette_made(item->label_palette))
        return;
    int used[256] = {0};
    const vemo_bitmap *label = item->label;
    for (int y = 0; y < label->h; y++)
        for (int x = 0; x < label->w; x++)
            used[label->rows[y][x]]++;
    uint8_t *palette = item->label_palette;
    for (int i = 0; i < 16; i++)
        palette[i] = (uint8_t)i;
    int taken[16] = {0};
    for (int i = 0; i < 16; i++) {
        if (!used[128 + i])
            continue;
        int slot = (!used[i] && !taken[i]) ? i : least_used_slot(used, taken);
        if (slot < 0)
            break;
        palette[slot] = (uint8_t)(128 + i);
        palette[16 + i] = (uint8_t)slot;
        taken[slot] = 1;
    }
}
