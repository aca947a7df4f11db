#ifndef VEMO_IMAGE_H
#define VEMO_IMAGE_H

#include <cstdint>

#include "vemo_bitmap.h"
#include "vemo_stream.h"

// PNG files through LodePNG. Readers give a new bitmap or null (with a log
// line); nothing they allocated outlives a failure.

// LodePNG-style error numbers of our own, beside the library's.
#define VEMO_PNG_NO_STREAM  100 // no stream to read
#define VEMO_PNG_OPEN_READ  78  // the file cannot be opened or read
#define VEMO_PNG_OPEN_WRITE 79  // the file cannot be written
#define VEMO_PNG_NO_BLOCK   80  // no memory block for the file's bytes
#define VEMO_PNG_TOO_BIG    333 // the file is over VEMO_PNG_MAX_FILE bytes
#define VEMO_PNG_NO_BITMAP  1   // nothing to save
#define VEMO_PNG_REFUSED    334 // the header declares more than the caller's use can have

#define VEMO_PNG_MAX_FILE 0x10000000
#define VEMO_PNG_MAX_SIDE 16384

// A 32-bit bitmap (0xAARRGGBB) from a PNG file, falling back to the virtual
// disk by name.
vemo_bitmap *vemo_load_png(const char *path);
// The same from the whole of a stream (a memory stream is left at 0).
vemo_bitmap *vemo_load_png_from_file(vemo_stream *f);
// Whether the n bytes at bytes, or a stream's first bytes, begin with the
// PNG signature; the stream is left at its start.
int vemo_is_png(const void *bytes, size_t n);
int vemo_stream_is_png(vemo_stream *f);

// A file from outside can declare a picture of any size in a few bytes and
// have it inflate to gigabytes. Callers that know the size their use needs
// read the header first and refuse the rest before anything is decoded.

// The size a PNG's header declares (the signature, then an IHDR chunk whose
// length, fields and check value are sound), from its first 33 bytes alone:
// 0, or the decoder's error number with *w and *h 0. The stream is left at
// its start.
unsigned vemo_png_size(vemo_stream *f, unsigned *w, unsigned *h);
// As vemo_load_png and vemo_load_png_from_file, but a picture declared wider
// than max_w or taller than max_h is refused (null, with a log line) before
// the file is read in whole or decoded.
vemo_bitmap *vemo_load_png_within(const char *path, int max_w, int max_h);
vemo_bitmap *vemo_load_png_from_file_within(vemo_stream *f, int max_w, int max_h);
// RGBA, 8 bits a channel, from a file on disk, with the same refusal
// (VEMO_PNG_REFUSED, *w and *h the declared size). Only the C library's
// allocator and no log line: any thread may call it. Release *out with free().
unsigned vemo_png_decode32_within(uint8_t **out, unsigned *w, unsigned *h, const char *path,
                                  unsigned max_w, unsigned max_h);
// Writes an RGBA PNG: a 32-bit bitmap as it is, an 8-bit one through the
// current palette with index 0 transparent. 0, or the encoder's error, or
// VEMO_PNG_OPEN_WRITE when the file could not be written (the old file at
// path is then left as it was).
int vemo_save_png(const char *path, vemo_bitmap *bitmap);
// As vemo_save_png, 8-bit bitmaps through `palette` (null: the current one).
int vemo_save_png_with_palette(const char *path, vemo_bitmap *bitmap,
                               const vemo_rgb_palette *palette);

// As vemo_save_png_with_palette, into a stream open for writing (a save's
// new file): 0, the encoder's error, or VEMO_PNG_OPEN_WRITE when a write
// fell short.
int vemo_write_png_with_palette(vemo_stream *f, vemo_bitmap *bitmap,
                                const vemo_rgb_palette *palette);

// Decode the whole of a stream or file with LodePNG; 0 or an error number.
// The pixel data is never inflated past what the declared size needs.
// *out is the library's block: release it with free(), not vemo_free().
unsigned LodePNG_decode32_vemo_file(uint8_t **out, unsigned *w, unsigned *h, vemo_stream *f);
unsigned LodePNG_decode_vemo_file(uint8_t **out, unsigned *w, unsigned *h, vemo_stream *f,
                                  int colour_type, unsigned bit_depth);
unsigned LodePNG_decode32_file(uint8_t **out, unsigned *w, unsigned *h, const char *path);
unsigned LodePNG_decode_file(uint8_t **out, unsigned *w, unsigned *h, const char *path,
                             int colour_type, unsigned bit_depth);
// The whole file in a framework block (release with vemo_free).
unsigned LodePNG_loadFile(uint8_t **out, size_t *size, const char *path);

#endif
