#include "zorbel_cart_any.h"

#include <cstdio>
#include <cstring>

#include "vemo_path.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_image.h"
#include "zorbel_cart_lua.h"
#include "zorbel_cart_png.h"
#include "zorbel_text_cart.h"

vemo_zorbel_cart *load_zorbel_cart_any_format(const char *path)
{
    if (!path)
        return nullptr;
    vemo_zorbel_cart *cart = load_zorbel_cart_png(path);
    if (!cart)
        cart = vemo_load_zorbel_cart(path);
    if (!cart) {
        cart = load_zorbel_cart_raw(path);
        if (cart)
            cart->version = TEXT_CART_VERSION;
    }
    if (!cart && strstr(path, ".lua"))
        cart = load_zorbel_cart_lua(path);
    return cart;
}

int inject_zb_extention(const char *path, char *out, size_t capacity)
{
    int n;
    if (strstr(path, ".zb")) {
        n = snprintf(out, capacity, "%s", path);
    } else {
        char folder[VEMO_PATH_SIZE], name[VEMO_PATH_SIZE], extension[VEMO_PATH_SIZE];
        if (strlen(path) >= VEMO_PATH_SIZE) {
            if (capacity)
                out[0] = 0;
            return 1;
        }
        vemo_split_filename(path, folder, name, extension);
        if (strstr(extension, ".png"))
            n = snprintf(out, capacity, "%s%s.zb%s", folder, name, extension);
        else
            n = snprintf(out, capacity, "%s%s%s.zb", folder, name, extension);
    }
    if (n < 0 || (size_t)n >= capacity) {
        if (capacity)
            out[0] = 0;
        return 1;
    }
    return 0;
}
