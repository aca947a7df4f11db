/*
 * Supplies the default shell table: three pointers into a zeroed local struct, a name function
 * returning "" and a message function that does nothing.
 */
#include "zorbel_cart_app_refs.h"

#include <cstring>

static struct {
    int32_t accept_future;
    int32_t png_load_error;
    int32_t screenshot_scale;
} stand_in;

static const char *no_name()
{
    return "";
}

static void no_message(const char *, int) {}

constexpr zorbel_cart_app_refs zorbel_cart_app_ref_defaults = {
    &stand_in.accept_future,    // accept_future
    &stand_in.png_load_error,   // png_load_error
    &stand_in.screenshot_scale, // screenshot_scale
    no_name,                    // output_file_name_base
    no_message,                 // show_message
};

zorbel_cart_app_refs zorbel_cart_app_ref = zorbel_cart_app_ref_defaults;

void zorbel_cart_app_refs_reset()
{
    memset(&stand_in, 0, sizeof stand_in);
    // Copies the defaults back after zeroing the struct, so any table the shell installed is
    // dropped.
    zorbel_cart_app_ref = zorbel_cart_app_ref_defaults;
}
