#ifndef VEMO_BMP_H
#define VEMO_BMP_H

#include "vemo_bitmap.h"

// BMP files: 24 bits a pixel, rows bottom-up without padding. Readers give a
// new bitmap or null (with a log line); nothing they allocated outlives a
// failure.

vemo_bitmap *vemo_load_bmp(const char *path);
// 0, or 1 for a missing bitmap, another depth or a failed write.
int vemo_save_bmp(const char *path, vemo_bitmap *bitmap);

// vemo_load_bmp, and when that fails vemo_load_tga.
vemo_bitmap *vemo_load_image(const char *path);

#endif
