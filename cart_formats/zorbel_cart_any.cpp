/*
 * Loads a cart whatever form its file has and, once every loader refuses it, works out a short
 * reason to show. load_zorbel_cart_any_format tries the PNG loader, the text-cart loader, a raw 32
 * KiB image and then Lua source, in that order. cart_load_problem checks the file system first. It
 * then reads the file's head and loads the file again with logging held, reading the error fields
 * the loaders leave (png_load_error, zorbel_code_refused_length) to name the cause.
 * inject_zb_extention builds the ".zb" file name.
 */
#include "zorbel_cart_any.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "vemo_image.h"
#include "vemo_log.h"
#include "vemo_path.h"
#include "vemo_stream.h"
#include "zorbel_cart_app_refs.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_image.h"
#include "zorbel_cart_lua.h"
#include "zorbel_cart_png.h"
#include "zorbel_machine.h"
#include "zorbel_program.h"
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
    // Any name containing ".lua" anywhere is tried as Lua, so "x.lua.bak" counts as well.
    if (!cart && strstr(path, ".lua"))
        cart = load_zorbel_cart_lua(path);
    return cart;
}

// Returned both when the machine recorded a version refusal and when the PNG loader reports
// PNG_CART_NEWER_VERSION.
static const char *const newer_cart = "a cart of a newer version than this player reads";

// What a second read of the file at path, which begins with the n bytes of
// head, finds wrong with it.
static const char *read_again_for_the_problem(const char *path, char *head, int n)
{
    // A read error (n negative) counts as zero bytes.
    if (vemo_is_png(head, n > 0 ? (size_t)n : 0)) {
        vemo_zorbel_cart *again = load_zorbel_cart_png(path);
        // Only the error code the PNG loader leaves in png_load_error is wanted, so the cart is
        // destroyed at once.
        vemo_destroy_zorbel_cart(again);
        switch (*zorbel_cart_app_ref.png_load_error) {
        case PNG_CART_NEWER_VERSION:
            return newer_cart;
        case PNG_CART_WRONG_SIZE:
            return "a picture of another size than a cart picture";
        default:
            return "a picture that holds no cart";
        }
    }
    // Only the first line goes to is_text_cart_header. head is NUL-terminated because it started
    // zero-filled and was read one byte short of its size.
    char *end = strchr(head, '\n');
    if (end)
        *end = 0;
    int text_cart = is_text_cart_header(head);
    // Reset so a value left by an earlier load is not taken for this file's. The messages below
    // read a negative value as a Lua file over LUA_SOURCE_MAX and a positive one as the code's
    // length over the character limit.
    zorbel_code_refused_length = 0;
    vemo_destroy_zorbel_cart(text_cart              ? vemo_load_zorbel_cart(path)
                             : strstr(path, ".lua") ? load_zorbel_cart_lua(path)
                                                    : nullptr);
    // Static so the returned text outlives the call; the next call overwrites it.
    static char too_long[80];
    if (zorbel_code_refused_length < 0) {
        snprintf(too_long, sizeof too_long, "a Lua file of more than %d bytes", LUA_SOURCE_MAX);
        return too_long;
    }
    if (zorbel_code_refused_length > 0) {
        snprintf(too_long, sizeof too_long, "the code is %d characters; at most %d fit",
                 zorbel_code_refused_length, ZORBEL_CODE_CHAR_LIMIT);
        return too_long;
    }
    if (text_cart)
        return "a damaged text cart";
    return "not a cart (no text cart header, not a cart picture or image)";
}

const char *cart_load_problem(const char *path)
{
    struct stat st;
    // A null path, or stat failing with ENOENT, gives "no such file"; any other stat error gives
    // the system's message for errno.
    if (!path || stat(path, &st) != 0)
        return path && errno != ENOENT ? strerror(errno) : "no such file";
    if (S_ISDIR(st.st_mode))
        return "a folder, not a cart file";
    if (!S_ISREG(st.st_mode))
        return vemo_strerror(VEMO_ENOTREG);
    if (st.st_size == 0)
        return "the file is empty";
    // A refusal the machine recorded during the failed load is reported without reading the file
    // again.
    if (pstate->cart_version_refused)
        return newer_cart;
    char head[256] = {};
    vemo_stream *f = vemo_fopen(path, "rb");
    // When the stream layer fails without setting errno, the message for EACCES is used.
    if (!f)
        return vemo_strerror(errno ? errno : EACCES);
    int n = vemo_fread(head, 1, sizeof head - 1, f);
    vemo_fclose(f);
    // This very file is read again, as other names may have been tried
    // since; its load has logged what went wrong, so this read logs nothing.
    vemo_debug_held++;
    const char *problem = read_again_for_the_problem(path, head, n);
    vemo_debug_held--;
    return problem;
}

int inject_zb_extention(const char *path, char *out, size_t capacity)
{
    int n;
    // Any ".zb" in the path, even inside a folder name, leaves it unchanged.
    if (strstr(path, ".zb")) {
        n = snprintf(out, capacity, "%s", path);
    } else {
        char folder[VEMO_PATH_SIZE], name[VEMO_PATH_SIZE], extension[VEMO_PATH_SIZE];
        // The split buffers hold VEMO_PATH_SIZE bytes each, so longer paths are refused before
        // splitting.
        if (strlen(path) >= VEMO_PATH_SIZE) {
            if (capacity)
                out[0] = 0;
            return 1;
        }
        vemo_split_filename(path, folder, name, extension);
        // "jump.png" becomes "jump.zb.png", keeping .png last; "jump.txt" becomes "jump.txt.zb".
        if (strstr(extension, ".png"))
            n = snprintf(out, capacity, "%s%s.zb%s", folder, name, extension);
        else
            n = snprintf(out, capacity, "%s%s%s.zb", folder, name, extension);
    }
    // snprintf returns the length it needed, so n >= capacity means the name was cut. out is
    // emptied so no cut name is left in it.
    if (n < 0 || (size_t)n >= capacity) {
        if (capacity)
            out[0] = 0;
        return 1;
    }
    return 0;
}
