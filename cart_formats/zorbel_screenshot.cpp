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

static int desktop_name(int n, char *path, void *data)
{
    const auto *series = (const zorbel_desktop_series *)data;
    char name[VEMO_PATH_SIZE + 32];
    snprintf(name, sizeof name, "%s_%0*d.%s", series->base, series->digits, n, series->extension);
    return vemo_prefix_with_desktop_path(name, path) ? ENAMETOOLONG : 0;
}

int zorbel_begin_desktop_save(vemo_save_file *save, const zorbel_desktop_series *series, int tries)
{
    if (vemo_begin_save_new(save, desktop_name, (void *)series, tries) == 0)
        return 0;
    int error = errno;
    char path[VEMO_PATH_SIZE];
    if (desktop_name(0, path, (void *)series))
        vemo_report_save_failure(path, VEMO_DESKTOP_PATH_TOO_LONG);
    else if (error == EEXIST)
        vemo_report_save_failure(save->path, "every numbered name is taken");
    else
        vemo_report_save_failure(save->path, nullptr);
    return 1;
}

// The desktop series "<base>_<nnn>.png" of screenshots.
static zorbel_desktop_series screenshot_series()
{
    const char *base = zorbel_cart_app_ref.output_file_name_base();
    if (!base || !base[0])
        base = "ZORBEL";
    return {base, "png", 3};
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
    zorbel_desktop_series series = screenshot_series();
    vemo_save_file save;
    if (zorbel_begin_desktop_save(&save, &series, SCREENSHOT_NUMBERS))
        return ZORBEL_HOOK_FAILED;
    vemo_bitmap *big = vemo_create_bitmap(bitmap->w * s, bitmap->h * s, 8);
    if (!big) {
        vemo_end_save(&save, 0);
        vemo_report_save_failure(save.path, "out of memory");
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
    int error = vemo_write_png_with_palette(save.stream, big,
                                            screenshot_palette_set ? &screenshot_palette : nullptr);
    vemo_destroy_bitmap(big);
    if (vemo_end_save(&save, error == 0) == 0 && error == 0) {
        // the name it got: another player may have taken the first free one
        // while this was written
        vemo_debugf("saving screenshot to: %.*s\n", vemo_shown_bytes(save.path, 800), save.path);
        return ZORBEL_HOOK_DONE;
    }
    // The caller shows the status message.
    vemo_report_save_failure(save.path, nullptr);
    return ZORBEL_HOOK_FAILED;
}
