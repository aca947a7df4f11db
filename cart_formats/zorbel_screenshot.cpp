#include "zorbel_screenshot.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "vemo_bitmap.h"
#include "vemo_image.h"
#include "vemo_log.h"
#include "vemo_palette.h"
#include "vemo_path.h"
#include "vemo_save_file.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_hooks.h"

// Past this many screenshots under one name something else is wrong.
#define SCREENSHOT_NUMBERS 1000000

static vemo_rgb_palette screenshot_palette;
static bool screenshot_palette_set;

void set_screenshot_palette(const vemo_rgb_palette *palette)
{
    screenshot_palette_set = palette != nullptr;
    if (palette)
        screenshot_palette = *palette;
}

const char *zorbel_claim_desktop_name(const char *base, const char *extension, int digits,
                                      int tries, char *path)
{
    char name[VEMO_PATH_SIZE + 32];
    for (int n = 0; n < tries; n++) {
        snprintf(name, sizeof name, "%s_%0*d.%s", base, digits, n, extension);
        if (vemo_prefix_with_desktop_path(name, path))
            return VEMO_DESKTOP_PATH_TOO_LONG;
        // Taken at once, not tested first: another player with the same
        // desktop may be choosing its name at this moment.
        int error = vemo_claim_file_name(path);
        if (error == 0)
            return nullptr;
        if (error != EEXIST)
            return vemo_strerror(error);
    }
    return "every numbered name is taken";
}

// The first "<base>_<nnn>.png" in the desktop folder that is free, claimed,
// or the reason there is none.
static const char *free_screenshot_path(char *path)
{
    const char *base = zorbel_cart_app_ref.output_file_name_base();
    if (!base || !base[0])
        base = "ZORBEL";
    return zorbel_claim_desktop_name(base, "png", 3, SCREENSHOT_NUMBERS, path);
}

int save_png_screenshot(vemo_bitmap *bitmap)
{
    if (!bitmap || bitmap->bpp != 8)
        return ZORBEL_HOOK_FAILED;
    int s = *zorbel_cart_app_ref.screenshot_scale;
    s = s < SCREENSHOT_SCALE_MIN   ? SCREENSHOT_SCALE_MIN
        : s > SCREENSHOT_SCALE_MAX ? SCREENSHOT_SCALE_MAX
                                   : s;
    if ((int64_t)bitmap->w * s > 0x7fffffff || (int64_t)bitmap->h * s > 0x7fffffff)
        return ZORBEL_HOOK_FAILED;
    char path[VEMO_PATH_SIZE];
    if (const char *none = free_screenshot_path(path)) {
        vemo_report_save_failure(path, none);
        return ZORBEL_HOOK_FAILED;
    }
    vemo_bitmap *big = vemo_create_bitmap(bitmap->w * s, bitmap->h * s, 8);
    if (!big) {
        unlink(path);
        vemo_report_save_failure(path, "out of memory");
        return ZORBEL_HOOK_FAILED;
    }
    // Whole pixels: the bitmap stretch's truncated 16.16 step makes some
    // blocks a pixel narrower or wider at large scales. Colour 0 is written
    // transparent; entry 16 holds the same colour opaque.
    for (int y = 0; y < big->h; y++) {
        const uint8_t *src = bitmap->rows[y / s];
        uint8_t *dst = big->rows[y];
        for (int x = 0; x < bitmap->w; x++, dst += s)
            memset(dst, src[x] ? src[x] : 16, (size_t)s);
    }
    vemo_debugf("saving screenshot to: %.800s\n", path);
    int error = vemo_save_png_with_palette(path, big,
                                           screenshot_palette_set ? &screenshot_palette : nullptr);
    vemo_destroy_bitmap(big);
    if (error == 0 && vemo_file_exists(path))
        return ZORBEL_HOOK_DONE;
    // The caller shows the status message; the claimed name is free again.
    unlink(path);
    vemo_report_save_failure(path, nullptr);
    return ZORBEL_HOOK_FAILED;
}
