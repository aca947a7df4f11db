#ifndef ZORBEL_HOOKS_H
#define ZORBEL_HOOKS_H

// Calls from the runtime up into the layers built on it (audio engine, cart
// formats, shell). Those layers fill the entries when they start; a null
// entry means there is nothing to do, which is also what tests of the runtime
// alone see.

#include <cstddef>

struct vemo_zorbel_cart;
struct vemo_sfx;

struct zorbel_runtime_hooks {
    // Stop every music channel playing this cart's song.
    void (*stop_zorbel_song)(vemo_zorbel_cart *cart);
    // Stop every channel playing this sfx, music channels included.
    void (*stop_sfx)(vemo_sfx *sfx);
    // Write a cart to a file, as a PNG cart when png is nonzero; 0 on success,
    // else a small error number.
    int (*save_cart)(vemo_zorbel_cart *cart, const char *path, int png);
    // Forget the forum client's download state and result.
    void (*clear_download_state)();
    // Copy a program's code into out (capacity bytes), refusing #include
    // lines with their message: 0, 1 for an #include, 2 when it does not fit.
    // Null: a plain copy.
    int (*flatten_includes)(const char *source, char *out, size_t capacity);
    // Save the running cart's data now, when it has any.
    void (*save_cart_data)();
    // Start the cart browser's animation over.
    void (*reset_browser_animation)();
    // Silence every sound channel and stop the music at once.
    void (*stop_all_sound)();
    // The cart's hash: 40 lower-case hex digits and a terminator into out.
    void (*cart_hash)(vemo_zorbel_cart *cart, char *out);
};

extern zorbel_runtime_hooks zorbel_hook;

#endif
