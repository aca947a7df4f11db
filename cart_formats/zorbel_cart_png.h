#ifndef ZORBEL_CART_PNG_H
#define ZORBEL_CART_PNG_H

// The PNG cart: a 160 x 205 picture of a cartridge (template, label, title
// lines, caption) that carries the whole cart in the two low bits of every
// colour channel: the 32 KiB cart image and a 5-byte trailer. Pixel k
// carries byte k: bits 0-1 in blue, 2-3 in green, 4-5 in red, 6-7 in alpha.

#include <cstdint>

struct vemo_bitmap;
struct vemo_stream;
struct vemo_zorbel_cart;

#define PNG_CART_W           160
#define PNG_CART_H           205
#define PNG_CART_DATA_SIZE   0x8005
#define PNG_CART_VERSION     27
#define PNG_CART_PLATFORM    'r'
#define PNG_CART_TEMPLATE    145 // the picture's item in the GUI pod
#define PNG_CART_COMMENT_MAX 31

// Outcomes of the last read, kept in the application record's png_load_error.
enum {
    PNG_CART_LOADED = 0,
    // Not a PNG file, or a picture of the right size that holds no cart.
    PNG_CART_NOT_PNG = 1,
    PNG_CART_NO_FILE = 2,
    PNG_CART_NEWER_VERSION = 3,
    PNG_CART_WRONG_SIZE = 4,
};

// Outcomes of a save.
enum {
    PNG_CART_SAVED = 0,
    // The compressed code does not fit the image; no file is written.
    PNG_CART_CODE_TOO_BIG = 1,
    // The file could not be written (logged); an old file is left as it was.
    PNG_CART_WRITE_FAILED = 2,
};

int save_zorbel_cart_png(const vemo_zorbel_cart *cart, const char *path);
// The same into f, a save of path begun by the caller, who ends it and
// tells a failed write.
int write_zorbel_cart_png(const vemo_zorbel_cart *cart, vemo_stream *f, const char *path);
// A new cart, or null; sets png_load_error either way.
vemo_zorbel_cart *load_zorbel_cart_png_from_file(vemo_stream *f);
// As above from a file, and the cart gets its label from the same picture.
vemo_zorbel_cart *load_zorbel_cart_png(const char *path);

// Draws a code line at (x, y) of a 32-bit picture when it is a comment
// ("--", one blank after it skipped, at most 31 characters of the line).
void draw_cart_comment(vemo_bitmap *bitmap, const char *text, int x, int y);

#endif
