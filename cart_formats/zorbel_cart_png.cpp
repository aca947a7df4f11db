#include "zorbel_cart_png.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_image.h"
#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_pod.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"
#include "vemo_text.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_cart_image.h"
#include "zorbel_console.h"
#include "zorbel_draw.h"
#include "zorbel_machine.h"

#define COMMENT_COLOUR    0xfffff8f0
#define CAPTION_COLOUR    0xffa0a0a0
#define CAPTION           "zorbel cartridge"
#define LABEL_X           16
#define LABEL_Y           24
#define LABEL_SIZE        128
#define FUTURE_MESSAGE_MS 1500

void draw_cart_comment(vemo_bitmap *bitmap, const char *text, int x, int y)
{
    if (!bitmap || !text || text[0] != '-' || text[1] != '-')
        return;
    text += 2;
    if (*text == ' ')
        text++;
    char line[PNG_CART_COMMENT_MAX + 1];
    int n = 0;
    while (n < PNG_CART_COMMENT_MAX && text[n] && text[n] != '\n')
        line[n] = text[n], n++;
    line[n] = 0;
    vemo_draw_text_ex(bitmap, line, pstate->font_pod, x, y, VEMO_TEXT_ONE_COLOUR,
                      (int32_t)COMMENT_COLOUR);
}

// The cartridge as people see it: template, label, title lines, caption.
static void draw_picture(vemo_bitmap *picture, const vemo_zorbel_cart *cart)
{
    auto *templ =
        (vemo_bitmap *)cpod_get_item(pstate->gui_pod, PNG_CART_TEMPLATE, VEMO_ITEM_BITMAP);
    if (templ)
        vemo_blit(templ, picture, 0, 0, 0, 0, PNG_CART_W, PNG_CART_H);
    if (cart->label)
        vemo_blit(cart->label, picture, 0, 0, LABEL_X, LABEL_Y, LABEL_SIZE, LABEL_SIZE);
    const char *code = cart->code ? cart->code : "";
    draw_cart_comment(picture, code, 18, 167);
    const char *second = strchr(code, '\n');
    if (second)
        draw_cart_comment(picture, second + 1, 18, 175);
    vemo_draw_text_ex(picture, CAPTION, pstate->font_pod, 18, 187, VEMO_TEXT_ONE_COLOUR,
                      (int32_t)CAPTION_COLOUR);
}

// The cart's picture with its data in it, or null with *status (an
// allocation that failed is told as a failed save of path).
static vemo_bitmap *cart_picture(const vemo_zorbel_cart *cart, const char *path, int *status)
{
    *status = PNG_CART_WRITE_FAILED;
    uint8_t *data = (uint8_t *)vemo_calloc(PNG_CART_DATA_SIZE);
    if (!data) {
        vemo_report_save_failure(path, "out of memory");
        return nullptr;
    }
    if (save_zorbel_cart_32k(cart, data) == CART_IMAGE_CODE_TOO_BIG) {
        vemo_free(data);
        *status = PNG_CART_CODE_TOO_BIG;
        return nullptr;
    }
    const uint8_t trailer[5] = {PNG_CART_VERSION, 0, 2, 0, PNG_CART_PLATFORM};
    memcpy(data + CART_IMAGE_SIZE, trailer, sizeof trailer);

    vemo_bitmap *picture = vemo_create_bitmap(PNG_CART_W, PNG_CART_H, 32);
    if (!picture) {
        vemo_free(data);
        vemo_report_save_failure(path, "out of memory");
        return nullptr;
    }
    draw_picture(picture, cart);
    // The picture keeps the upper six bits of each channel; the low two of
    // every byte carry the data, lowest bits first.
    uint8_t *p = picture->pixels;
    for (int i = 0; i < PNG_CART_W * PNG_CART_H * 4; i++) {
        p[i] &= 0xfc;
        if (i < PNG_CART_DATA_SIZE * 4)
            p[i] |= (data[i / 4] >> (2 * (i % 4))) & 3;
    }
    vemo_free(data);
    return picture;
}

int save_zorbel_cart_png(const vemo_zorbel_cart *cart, const char *path)
{
    int status;
    vemo_bitmap *picture = cart_picture(cart, path, &status);
    if (!picture)
        return status;
    int error = vemo_save_png(path, picture);
    vemo_destroy_bitmap(picture);
    if (error)
        vemo_report_save_failure(path, nullptr);
    return error ? PNG_CART_WRITE_FAILED : PNG_CART_SAVED;
}

int write_zorbel_cart_png(const vemo_zorbel_cart *cart, vemo_stream *f, const char *path)
{
    int status;
    vemo_bitmap *picture = cart_picture(cart, path, &status);
    if (!picture)
        return status;
    int error = vemo_write_png_with_palette(f, picture, nullptr);
    vemo_destroy_bitmap(picture);
    return error ? PNG_CART_WRITE_FAILED : PNG_CART_SAVED;
}

static void set_load_error(int error)
{
    *zorbel_cart_app_ref.png_load_error = error;
}

// Whether a version byte above ours comes from a cart. A newer writer
// still leaves a trailer of small numbers and its platform letter; any other
// picture of the cart's size (one colour, noise, a photograph) carries bytes
// there that no writer leaves: opaque pixels alone make every byte 0xc0 or
// more.
static int trailer_of_a_cart(const uint8_t *trailer)
{
    for (int i = 1; i < 4; i++)
        if (trailer[i] >= 0x40)
            return 0;
    return isalpha(trailer[4]) != 0;
}

// The cart carried by a decoded picture; null for a version it may not read,
// or a picture that holds no cart.
static vemo_zorbel_cart *cart_from_picture(const vemo_bitmap *picture)
{
    uint8_t *data = (uint8_t *)vemo_calloc(PNG_CART_DATA_SIZE);
    if (!data)
        return nullptr;
    const uint8_t *p = picture->pixels;
    for (int i = 0; i < PNG_CART_DATA_SIZE * 4; i++)
        data[i / 4] |= (uint8_t)((p[i] & 3) << (2 * (i % 4)));

    int version = data[CART_IMAGE_SIZE];
    if (version > PNG_CART_VERSION && !trailer_of_a_cart(data + CART_IMAGE_SIZE)) {
        vemo_debugf("png cart: a picture that holds no cart (version byte %d)\n", version);
        set_load_error(PNG_CART_NOT_PNG);
        vemo_free(data);
        return nullptr;
    }
    if (version > PNG_CART_VERSION) {
        if (!*zorbel_cart_app_ref.accept_future) {
            char text[32];
            snprintf(text, sizeof text, "future_version: %d", version);
            zorbel_print(text);
            set_load_error(PNG_CART_NEWER_VERSION);
            vemo_free(data);
            return nullptr;
        }
        zorbel_cart_app_ref.show_message("loading future cart version", FUTURE_MESSAGE_MS);
    }
    vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
    if (cart) {
        load_zorbel_cart_32k(cart, data);
        cart->version = version;
    } else {
        vemo_debug("png cart: no memory for the cart\n");
    }
    vemo_free(data);
    return cart;
}

// Reads a PNG cart; on success *picture (when asked for) keeps the decoded
// picture for the caller to free.
static vemo_zorbel_cart *read_png_cart(vemo_stream *f, vemo_bitmap **picture_out)
{
    set_load_error(PNG_CART_LOADED);
    if (!f) {
        set_load_error(PNG_CART_NO_FILE);
        return nullptr;
    }
    // Every cart load tries this form first, whatever the file: a file that
    // is no PNG is left to the next form without a word in the log, and the
    // size is judged from the header so that no picture of another size is
    // decoded.
    if (!vemo_stream_is_png(f)) {
        set_load_error(PNG_CART_NOT_PNG);
        return nullptr;
    }
    unsigned w, h;
    if (!vemo_png_size(f, &w, &h) && (w != PNG_CART_W || h != PNG_CART_H)) {
        vemo_debugf("png cart of %u x %u refused\n", w, h);
        set_load_error(PNG_CART_WRONG_SIZE);
        return nullptr;
    }
    vemo_bitmap *picture = vemo_load_png_from_file(f);
    if (!picture) {
        set_load_error(PNG_CART_NOT_PNG);
        return nullptr;
    }
    vemo_zorbel_cart *cart = nullptr;
    if (picture->w != PNG_CART_W || picture->h != PNG_CART_H)
        set_load_error(PNG_CART_WRONG_SIZE);
    else
        cart = cart_from_picture(picture);
    if (cart && picture_out)
        *picture_out = picture;
    else
        vemo_destroy_bitmap(picture);
    return cart;
}

vemo_zorbel_cart *load_zorbel_cart_png_from_file(vemo_stream *f)
{
    return read_png_cart(f, nullptr);
}

// The label as the cart lists make it from a PNG cart: the picture's label
// area brought to the console's colours through the current palette.
static vemo_bitmap *label_from_picture(vemo_bitmap *picture)
{
    if (!vemo_palette)
        return nullptr;
    vemo_bitmap *area = vemo_create_bitmap(LABEL_SIZE, LABEL_SIZE, 32);
    vemo_bitmap *label = vemo_create_bitmap(LABEL_SIZE, LABEL_SIZE, 8);
    if (area && label) {
        vemo_blit(picture, area, LABEL_X, LABEL_Y, 0, 0, LABEL_SIZE, LABEL_SIZE);
        zorbel_convert_bitmap(area, label, vemo_palette);
    } else {
        vemo_destroy_bitmap(label);
        label = nullptr;
    }
    vemo_destroy_bitmap(area);
    return label;
}

vemo_zorbel_cart *load_zorbel_cart_png(const char *path)
{
    vemo_stream *f = vemo_fopen(path, "rb");
    vemo_bitmap *picture = nullptr;
    vemo_zorbel_cart *cart = read_png_cart(f, &picture);
    vemo_fclose(f);
    if (cart) {
        vemo_destroy_bitmap(cart->label);
        cart->label = label_from_picture(picture);
        vemo_destroy_bitmap(picture);
    }
    return cart;
}
