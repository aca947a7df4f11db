#ifndef VEMO_PALETTE_H
#define VEMO_PALETTE_H

#include <cstdint>

struct vemo_rgb {
    uint8_t r, g, b;
};

// 256 RGB triplets, 768 bytes.
struct vemo_rgb_palette {
    vemo_rgb colour[256];
};
static_assert(sizeof(vemo_rgb_palette) == 768, "palettes are stored as 768 bytes");

// The current palette: every 8-to-32-bit conversion without a palette
// argument uses it. The video output creates it.
extern vemo_rgb_palette *vemo_palette;

vemo_rgb_palette *vemo_create_palette();
void vemo_destroy_palette(vemo_rgb_palette *palette);

// First entry of least squared RGB distance; an entry at distance 0 ends the
// search at once. A null palette stands for the current one.
int vemo_find_colour(int r, int g, int b, const vemo_rgb_palette *palette);
// As vemo_find_colour, but the first entry within good_enough (squared
// distance) is taken at once.
int vemo_nearest_colour(int r, int g, int b, const vemo_rgb_palette *palette, int good_enough);
// Writes the mix of a and b at t / 256 (t clamped to 0..256) into the current
// palette.
void vemo_fade_palette_moment(const vemo_rgb_palette *a, const vemo_rgb_palette *b, int t);

#endif
