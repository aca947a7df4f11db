// The desktop and window sizes, palette tables for a caller's own 32-bit
// buffers, and a second window on a display of the caller's choosing.
#include "vemo_video.h"

#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_log.h"
#include "vemo_palette.h"
#include "vemo_state.h"

// The second window; null while none is open. vemo_open_display sets it and vemo_close_display
// destroys and clears it.
vemo_window *vemo_display_window;

static const vemo_platform *plat()
{
    return vemo_platform_get();
}

int vemo_get_desktop_width()
{
    return desktop_w;
}

int vemo_get_desktop_height()
{
    return desktop_h;
}

// The window as it is now (the user may have resized it); without one, the
// size the display bitmap was set up with.
static void window_size(int *w, int *h)
{
    *w = vemo_screen ? vemo_screen->w : 0;
    *h = vemo_screen ? vemo_screen->h : 0;
    // When a window exists, its current size replaces the display bitmap's size.
    if (sdl_window)
        plat()->get_window_size(sdl_window, w, h);
}

int vemo_get_window_width()
{
    int w, h;
    window_size(&w, &h);
    return w;
}

int vemo_get_window_height()
{
    int w, h;
    window_size(&w, &h);
    return h;
}

void calculate_emucol(uint32_t *table, const vemo_rgb_palette *palette, int level)
{
    // A null table does nothing. A null palette falls back to the current one, and when that is
    // null too, every entry becomes opaque black.
    if (!table)
        return;
    if (!palette)
        palette = vemo_palette;
    level = level < 0 ? 0 : level > VEMO_EMUCOL_FULL ? VEMO_EMUCOL_FULL : level;
    for (int i = 0; i < 256; i++) {
        uint32_t r = 0, g = 0, b = 0;
        if (palette) {
            const vemo_rgb &c = palette->colour[i];
            // Each channel is multiplied by level and then divided; for example, red 200 at level
            // 128 gives 200 × 128 / 256 = 100.
            r = (uint32_t)(c.r * level / VEMO_EMUCOL_FULL);
            g = (uint32_t)(c.g * level / VEMO_EMUCOL_FULL);
            b = (uint32_t)(c.b * level / VEMO_EMUCOL_FULL);
        }
        table[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

int blit_from_8_to_32(const vemo_bitmap *page, uint32_t *dst, int pitch, const uint32_t *table)
{
    // pitch is in bytes and must hold w 32-bit words; for example, a page 320 wide needs at least
    // 1280.
    if (!page || page->bpp != 8 || !page->rows || !dst || pitch < page->w * 4)
        return -1;
    uint32_t own[256];
    if (!table) {
        // Without a caller's table, the current palette is used at full level.
        calculate_emucol(own, nullptr, VEMO_EMUCOL_FULL);
        table = own;
    }
    for (int y = 0; y < page->h; y++) {
        const uint8_t *s = page->rows[y];
        // Rows are stepped in bytes, because pitch may be wider than w words.
        uint32_t *d = (uint32_t *)(void *)((uint8_t *)dst + (size_t)y * (size_t)pitch);
        for (int x = 0; x < page->w; x++)
            d[x] = table[s[x]];
    }
    return 0;
}

int vemo_num_video_displays()
{
    int n = plat()->num_video_displays();
    // A negative count from the platform is reported as no displays.
    return n > 0 ? n : 0;
}

static int display_has_mode(int display, int w, int h)
{
    // A zero or negative size asks for no particular mode, so any display matches.
    if (w <= 0 || h <= 0)
        return 1;
    int modes = plat()->num_display_modes(display);
    for (int i = 0; i < modes; i++) {
        vemo_display_mode mode;
        // Modes whose query fails are skipped rather than ending the search.
        if (plat()->get_display_mode(display, i, &mode) == 0 && mode.w == w && mode.h == h)
            return 1;
    }
    return 0;
}

int vemo_choose_display(int w, int h, const char *name)
{
    int n = vemo_num_video_displays();
    for (int d = 0; d < n; d++) {
        const char *display_name = plat()->display_name(d);
        // With a name given, the match is by substring, and a display that reports no name is
        // skipped.
        if (name && name[0] && (!display_name || !strstr(display_name, name)))
            continue;
        if (display_has_mode(d, w, h))
            return d;
    }
    return -1;
}

vemo_window *vemo_open_display(int display, int w, int h)
{
    // Any earlier window is closed first, even when this open then fails.
    vemo_close_display();
    vemo_platform_rect bounds;
    if (display < 0 || display >= vemo_num_video_displays() ||
        plat()->get_display_bounds(display, &bounds) != 0)
        return nullptr;
    // With no size given, the window covers the whole display.
    if (w <= 0 || h <= 0) {
        w = bounds.w;
        h = bounds.h;
    }
    vemo_display_window = plat()->create_window(vemo_state.window_title, bounds.x, bounds.y, w, h,
                                                VEMO_WINDOW_SHOWN | VEMO_WINDOW_BORDERLESS);
    vemo_debugf("opened display %d at %d %d size %d %d: %s\n", display, bounds.x, bounds.y, w, h,
                vemo_display_window ? "ok" : plat()->get_error());
    return vemo_display_window;
}

void vemo_close_display()
{
    if (vemo_display_window)
        plat()->destroy_window(vemo_display_window);
    vemo_display_window = nullptr;
}
