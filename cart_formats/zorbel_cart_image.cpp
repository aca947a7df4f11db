#include "zorbel_cart_image.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "vemo_memory.h"
#include "vemo_sha1.h"
#include "vemo_stream.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_include.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_pxa.h"

#define FLATTEN_BUFFER_SIZE 0x40000
#define CODE_CAPACITY       (VEMO_CART_CODE_SIZE - 1)

// The cart's memory below the code a region at a time: whole blocks where
// the memory map allows them, byte by byte where bytes have effects of their
// own.
static int region_bytes(int a)
{
    int end = zorbel_region_end(a);
    return (end < ZORBEL_CART_MEM_SIZE ? end : ZORBEL_CART_MEM_SIZE) - a;
}

static void read_memory_bytes(const vemo_zorbel_cart *cart, uint8_t *image)
{
    for (int a = 0, n; a < ZORBEL_CART_MEM_SIZE; a += n) {
        n = region_bytes(a);
        if (zorbel_block_readable(nullptr, a)) {
            zorbel_read_block(nullptr, cart, a, n, image + a);
            continue;
        }
        for (int i = a; i < a + n; i++)
            image[i] = (uint8_t)zorbel_peek(nullptr, cart, i);
    }
}

static void write_memory_bytes(vemo_zorbel_cart *cart, const uint8_t *image)
{
    for (int a = 0, n; a < ZORBEL_CART_MEM_SIZE; a += n) {
        n = region_bytes(a);
        if (zorbel_block_writable(nullptr, a)) {
            zorbel_write_block(nullptr, cart, a, n, image + a);
            continue;
        }
        for (int i = a; i < a + n; i++)
            zorbel_poke(nullptr, cart, i, image[i]);
    }
}

static int code_length(const char *code)
{
    if (!code)
        return 0;
    size_t n = strnlen(code, PXA_MAX_TEXT);
    return (int)n;
}

// Compresses code into the image's code area: its compressed length, the
// area left zero when that is over CART_IMAGE_CODE_SIZE; -1 when memory is
// short.
static int put_code(const char *code, uint8_t *image)
{
    // No code compresses to nothing: the area stays as it is.
    int length = code_length(code);
    if (length == 0)
        return 0;
    uint8_t *work = (uint8_t *)vemo_calloc(PXA_WORK_SIZE);
    if (!work)
        return -1;
    int n = compress_mini(code, work, length);
    if (n <= CART_IMAGE_CODE_SIZE)
        memcpy(image + ZORBEL_CART_MEM_SIZE, work, (size_t)n);
    vemo_free(work);
    return n;
}

int save_zorbel_cart_32k_ex(const vemo_zorbel_cart *cart, uint8_t *image, int flatten)
{
    memset(image, 0, CART_IMAGE_SIZE);
    read_memory_bytes(cart, image);
    const char *code = cart->code;
    char *flat = nullptr;
    if (flatten && code) {
        flat = (char *)vemo_calloc(FLATTEN_BUFFER_SIZE);
        if (!flat ||
            zorbel_flatten_includes(code, flat, FLATTEN_BUFFER_SIZE) != ZORBEL_FLATTEN_OK) {
            vemo_free(flat);
            return CART_IMAGE_FLATTEN_FAILED;
        }
        code = flat;
    }
    int n = put_code(code, image);
    vemo_free(flat);
    return n >= 0 && n <= CART_IMAGE_CODE_SIZE ? CART_IMAGE_OK : CART_IMAGE_CODE_TOO_BIG;
}

int save_zorbel_cart_32k(const vemo_zorbel_cart *cart, uint8_t *image)
{
    return save_zorbel_cart_32k_ex(cart, image, 0);
}

int save_zorbel_cart_32k_flattened(const vemo_zorbel_cart *cart, uint8_t *image)
{
    return save_zorbel_cart_32k_ex(cart, image, 1);
}

void load_zorbel_cart_32k(vemo_zorbel_cart *cart, const uint8_t *image)
{
    write_memory_bytes(cart, image);
    if (!cart->code) {
        cart->code = (char *)vemo_calloc(VEMO_CART_CODE_SIZE);
        if (!cart->code)
            return;
    }
    const uint8_t *area = image + ZORBEL_CART_MEM_SIZE;
    if (!is_compressed_format_header(area)) {
        // Plain text, ending at its first NUL or at the end of the area.
        memset(cart->code, 0, VEMO_CART_CODE_SIZE);
        memcpy(cart->code, area, CART_IMAGE_CODE_SIZE);
        return;
    }
    memset(cart->code, 0, VEMO_CART_CODE_SIZE);
    decompress_mini(area, CART_IMAGE_CODE_SIZE, cart->code, CODE_CAPACITY);
}

// The last image hashed and its hash: a cart is often hashed again as it
// was (loaded, then run), and comparing its image costs far less than
// hashing it.
static std::mutex last_lock;
static uint8_t last_image[CART_IMAGE_SIZE];
static char last_hash[CART_HASH_SIZE];

static void hash_image(const uint8_t *image, char *out)
{
    std::lock_guard<std::mutex> hold(last_lock);
    if (last_hash[0] && memcmp(image, last_image, CART_IMAGE_SIZE) == 0) {
        memcpy(out, last_hash, CART_HASH_SIZE);
        return;
    }
    vemo_sha1(image, CART_IMAGE_SIZE, out);
    memcpy(last_image, image, CART_IMAGE_SIZE);
    memcpy(last_hash, out, CART_HASH_SIZE);
}

void hash_cart(const vemo_zorbel_cart *cart, char *out)
{
    memset(out, '0', CART_HASH_SIZE);
    out[CART_HASH_SIZE - 1] = 0;
    uint8_t *image = (uint8_t *)vemo_calloc(CART_IMAGE_SIZE);
    if (!image)
        return;
    read_memory_bytes(cart, image);
    int n = put_code(cart->code, image);
    if (n > CART_IMAGE_CODE_SIZE) {
        // Too big to store: the code counts by its own hash instead.
        char code_hash[CART_HASH_SIZE];
        vemo_sha1(cart->code, code_length(cart->code), code_hash);
        put_code(code_hash, image);
    }
    hash_image(image, out);
    vemo_free(image);
    out[CART_HASH_SIZE - 1] = 0;
}

// The whole file when it is exactly `size` bytes long; false otherwise.
static bool read_exact_file(const char *path, uint8_t *buffer, int size)
{
    vemo_stream *f = vemo_fopen(path, "rb");
    if (!f)
        return false;
    int n = vemo_fread(buffer, 1, size, f);
    uint8_t extra;
    bool longer = vemo_fread(&extra, 1, 1, f) == 1;
    vemo_fclose(f);
    return n == size && !longer;
}

vemo_zorbel_cart *load_zorbel_cart_raw(const char *path)
{
    uint8_t *image = (uint8_t *)vemo_calloc(CART_IMAGE_SIZE);
    if (!image)
        return nullptr;
    vemo_zorbel_cart *cart = nullptr;
    if (read_exact_file(path, image, CART_IMAGE_SIZE) &&
        is_compressed_format_header(image + ZORBEL_CART_MEM_SIZE)) {
        cart = vemo_create_zorbel_cart();
        if (cart)
            load_zorbel_cart_32k(cart, image);
    }
    vemo_free(image);
    return cart;
}

vemo_zorbel_cart *load_zorbel_cart_bin(const char *path)
{
    vemo_stream *f = vemo_fopen(path, "rb");
    if (!f)
        return nullptr;
    uint8_t *bytes = (uint8_t *)vemo_calloc(ZORBEL_CART_MEM_SIZE);
    vemo_zorbel_cart *cart = bytes ? vemo_create_zorbel_cart() : nullptr;
    if (cart) {
        vemo_fread(bytes, 1, ZORBEL_CART_MEM_SIZE, f);
        write_memory_bytes(cart, bytes);
    }
    vemo_fclose(f);
    vemo_free(bytes);
    return cart;
}

vemo_zorbel_cart *load_zorbel_cart_hex(const char *path)
{
    vemo_stream *f = vemo_fopen(path, "r");
    if (!f)
        return nullptr;
    char *text = (char *)vemo_calloc(ZORBEL_CART_MEM_SIZE * 2 + 1);
    uint8_t *bytes = (uint8_t *)vemo_calloc(ZORBEL_CART_MEM_SIZE);
    vemo_zorbel_cart *cart = text && bytes ? vemo_create_zorbel_cart() : nullptr;
    if (cart) {
        vemo_fread(text, 1, ZORBEL_CART_MEM_SIZE * 2, f);
        for (int i = 0; i < ZORBEL_CART_MEM_SIZE; i++) {
            char pair[3] = {text[2 * i], text[2 * i + 1], 0};
            unsigned v = 0;
            if (sscanf(pair, "%2x", &v) != 1)
                v = 0;
            bytes[i] = (uint8_t)v;
        }
        write_memory_bytes(cart, bytes);
    }
    vemo_fclose(f);
    vemo_free(text);
    vemo_free(bytes);
    return cart;
}
