/*
 * Creates and frees 256-entry palettes, finds the entry nearest an RGB colour, and blends two
 * palettes into the current one. vemo_palette is the shared current palette: lookups fall back to
 * it, fades write into it, and freeing it clears the pointer.
 */
#include "vemo_palette.h"

#include <cstring>

#include "vemo_memory.h"
#include "vemo_state.h"

vemo_rgb_palette *vemo_palette;

vemo_rgb_palette *vemo_create_palette()
{
    vemo_rgb_palette *palette = (vemo_rgb_palette *)vemo_calloc(sizeof(vemo_rgb_palette));
    if (palette)
        vemo_items_created++;
    return palette;
}

void vemo_destroy_palette(vemo_rgb_palette *palette)
{
    if (!palette)
        return;
    // Clearing the pointer keeps later lookups and fades off freed memory.
    if (palette == vemo_palette)
        vemo_palette = nullptr;
    vemo_free(palette);
    vemo_items_created--;
}

int vemo_nearest_colour(int r, int g, int b, const vemo_rgb_palette *palette, int good_enough)
{
    if (!palette)
        palette = vemo_palette;
    if (!palette)
        return 0;
    int best = 0;
    int best_distance = 0x7fffffff;
    for (int i = 0; i < 256; i++) {
        const vemo_rgb &c = palette->colour[i];
        int dr = c.r - r, dg = c.g - g, db = c.b - b;
        int distance = dr * dr + dg * dg + db * db;
        // A negative good_enough never matches, so every entry is checked; on a tie the earlier
        // entry stays, as only a strictly smaller distance replaces best.
        if (distance <= good_enough)
            return i;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

int vemo_find_colour(int r, int g, int b, const vemo_rgb_palette *palette)
{
    return vemo_nearest_colour(r, g, b, palette, 0);
}

void vemo_fade_palette_moment(const vemo_rgb_palette *a, const vemo_rgb_palette *b, int t)
{
    if (!a || !b || !vemo_palette)
        return;
    if (t < 0)
        t = 0;
    if (t > 256)
        t = 256;
    const uint8_t *pa = &a->colour[0].r;
    const uint8_t *pb = &b->colour[0].r;
    uint8_t mix[sizeof(vemo_rgb_palette)];
    // Each byte is weighted on its own: t = 128 with 200 in a and 100 in b gives 100 + 50 = 150.
    for (size_t i = 0; i < sizeof(mix); i++)
        mix[i] = (uint8_t)((((256 - t) * pa[i]) >> 8) + ((t * pb[i]) >> 8));
    // a or b may be the current palette itself, so mix fully before writing
    memcpy(vemo_palette, mix, sizeof(mix));
}
