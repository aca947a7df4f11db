#ifndef ZORBEL_CART_IMAGE_H
#define ZORBEL_CART_IMAGE_H

#include <cstdint>

struct vemo_zorbel_cart;

// The 32 KiB cart image: the cart's memory bytes (ZORBEL_CART_MEM_SIZE of
// them), then its code, compressed (or as plain text when compression would not shrink it),
// zero-filled to the end. The cart hash is the SHA-1 of this image.

#define CART_IMAGE_SIZE      0x8000
#define CART_IMAGE_CODE_SIZE 0x3d00
#define CART_HASH_SIZE       41

enum {
    CART_IMAGE_OK = 0,
    // The compressed code is longer than the code area, which stays zero.
    CART_IMAGE_CODE_TOO_BIG = 1,
    // Flattening the #include lines failed.
    CART_IMAGE_FLATTEN_FAILED = 2,
};

// Fills the CART_IMAGE_SIZE bytes of image from cart.
int save_zorbel_cart_32k(const vemo_zorbel_cart *cart, uint8_t *image);
int save_zorbel_cart_32k_ex(const vemo_zorbel_cart *cart, uint8_t *image, int flatten);
int save_zorbel_cart_32k_flattened(const vemo_zorbel_cart *cart, uint8_t *image);

// Pokes the image's memory bytes into cart (a new one) and reads its code.
void load_zorbel_cart_32k(vemo_zorbel_cart *cart, const uint8_t *image);

// 40 lower-case hex digits and a NUL into out (CART_HASH_SIZE bytes).
void hash_cart(const vemo_zorbel_cart *cart, char *out);

// A new cart from a file of exactly CART_IMAGE_SIZE bytes whose code area
// starts with a compression header; null otherwise.
vemo_zorbel_cart *load_zorbel_cart_raw(const char *path);
// A new cart whose memory bytes are the file's first 0x4300 bytes (missing
// ones 0); null when the file cannot be opened.
vemo_zorbel_cart *load_zorbel_cart_bin(const char *path);
// A new cart from two hex digits a memory byte; null when the file cannot be
// opened.
vemo_zorbel_cart *load_zorbel_cart_hex(const char *path);

#endif
