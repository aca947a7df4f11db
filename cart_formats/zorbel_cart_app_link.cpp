/*
 * Backs cart_app_link's three int pointers with a zeroed local struct and leaves its two remaining
 * fields null; the reset zeroes the struct and restores this state.
 */
#include "zorbel_cart_app_link.h"

#include <cstring>

static struct {
    int32_t accept_future;
    int32_t png_load_error;
    int32_t screenshot_scale;
} stand_in;

zorbel_cart_app_link cart_app_link = {&stand_in.accept_future, &stand_in.png_load_error,
                                      &stand_in.screenshot_scale, nullptr, nullptr};

void zorbel_cart_app_link_reset()
{
    memset(&stand_in, 0, sizeof stand_in);
    cart_app_link = {&stand_in.accept_future, &stand_in.png_load_error, &stand_in.screenshot_scale,
                     nullptr, nullptr};
}
