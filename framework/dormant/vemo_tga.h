#ifndef VEMO_TGA_H
#define VEMO_TGA_H

#include "vemo_bitmap.h"
#include "vemo_palette.h"

// TGA files: uncompressed colour-mapped 8-bit or true-colour 32-bit. Readers
// give a new bitmap or null (with a log line); nothing they allocated
// outlives a failure.

vemo_bitmap *vemo_load_tga(const char *path);
// 0, or 1 for a missing bitmap, another depth or a failed write.
int vemo_save_tga(const char *path, vemo_bitmap *bitmap);
// The colour map of the last colour-mapped TGA read.
const vemo_rgb_palette *get_tga_palette();

#endif
