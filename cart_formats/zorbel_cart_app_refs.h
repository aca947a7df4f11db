#ifndef ZORBEL_CART_APP_REFS_H
#define ZORBEL_CART_APP_REFS_H

// What PNG carts and screenshots need of the player shell. The application
// record belongs to the shell, which is built on the cart formats, so the
// shell installs the whole table, pointing at its own fields and functions,
// when it starts. Until then (and in tests of the cart formats alone) it
// points at a zeroed stand-in: carts of newer versions refused, screenshots
// at scale 1, the base name "ZORBEL" and no status messages.

#include <cstdint>

struct zorbel_cart_app_refs {
    int32_t *accept_future;
    int32_t *png_load_error;
    int32_t *screenshot_scale;
    // The base name of output files; "": "ZORBEL".
    const char *(*output_file_name_base)();
    // Shows a status message for 400 + extra_ms milliseconds.
    void (*show_message)(const char *text, int extra_ms);
};

extern zorbel_cart_app_refs zorbel_cart_app_ref;
// The stand-in table, for checks that the shell installed its own.
extern const zorbel_cart_app_refs zorbel_cart_app_ref_defaults;

// Points every field back at the stand-in and zeroes it.
void zorbel_cart_app_refs_reset();

#endif
