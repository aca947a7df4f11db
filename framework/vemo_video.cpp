#include "vemo_video.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_config.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_palette.h"
#include "vemo_state.h"
#include "vemo_text.h"

vemo_bitmap *vemo_back_page;
int vemo_screen_mode = 1;
vemo_bitmap *fattened_back_page;
vemo_bitmap *bmp32;
vemo_window *sdl_window;
vemo_renderer *sdl_renderer;
vemo_texture *sdl_texture;
int sdl_texture_w, sdl_texture_h;
vemo_bitmap *fps_bmp;
vemo_texture *fps_texture;
vemo_bitmap *window_icon_bmp;
int desktop_w, desktop_h;
int vemo_system_active = 1;
// Set once this run has chosen the window mode; until then vemo_screen_mode
// is only its start value.
static int mode_chosen;

#define FPS_W 128
#define FPS_H 8

// The window's size when the settings give none (or one too small to use).
#define DEFAULT_WINDOW_W 640
#define DEFAULT_WINDOW_H 540

static const vemo_platform *plat()
{
    return vemo_platform_get();
}

static void present_page(vemo_bitmap *page, int sx, int sy, int dx, int dy);

int vemo_video_init()
{
    vemo_palette = vemo_create_palette();
    if (vemo_palette)
        for (int i = 0; i < 256; i++)
            vemo_palette->colour[i] = {(uint8_t)i, (uint8_t)i, (uint8_t)i};
    vemo_present_page = present_page;
    mode_chosen = 0;
    desktop_w = desktop_h = 0;
    if (!cconfig.headless) {
        vemo_display_mode mode;
        if (plat()->get_desktop_display_mode(0, &mode) == 0) {
            desktop_w = mode.w;
            desktop_h = mode.h;
        }
    }
    return 0;
}

static void destroy_textures()
{
    const vemo_platform *p = plat();
    if (sdl_texture)
        p->destroy_texture(sdl_texture);
    if (fps_texture)
        p->destroy_texture(fps_texture);
    sdl_texture = fps_texture = nullptr;
    sdl_texture_w = sdl_texture_h = 0;
    vemo_destroy_bitmap(fps_bmp);
    fps_bmp = nullptr;
}

// Textures belong to the renderer and the renderer to the window, so they go
// in that order.
static void destroy_window()
{
    const vemo_platform *p = plat();
    destroy_textures();
    if (sdl_renderer)
        p->destroy_renderer(sdl_renderer);
    sdl_renderer = nullptr;
    if (sdl_window)
        p->destroy_window(sdl_window);
    sdl_window = nullptr;
}

int vemo_video_exit()
{
    vemo_destroy_bitmap(vemo_back_page);
    vemo_back_page = nullptr;
    vemo_destroy_bitmap(fattened_back_page);
    fattened_back_page = nullptr;
    vemo_destroy_bitmap(bmp32);
    bmp32 = nullptr;
    vemo_destroy_bitmap(vemo_mouse_bmp);
    vemo_mouse_bmp = nullptr;
    vemo_destroy_palette(vemo_palette);
    vemo_palette = nullptr;
    vemo_close_display();
    if (!cconfig.headless)
        destroy_window();
    if (vemo_present_page == present_page)
        vemo_present_page = nullptr;
    mode_chosen = 0;
    return 0;
}

int vemo_system_exit()
{
    const vemo_platform *p = vemo_platform_get();
    if (p->was_init(VEMO_INIT_EVERYTHING))
        p->quit();
    return 0;
}

void vemo_set_window_size(int w, int h)
{
    cconfig.window_size[0] = w;
    cconfig.window_size[1] = h;
    vemo_state.window_size_set = 1;
}

void vemo_set_palette(const vemo_rgb_palette *palette)
{
    if (!palette || !vemo_palette || palette == vemo_palette)
        return;
    memcpy(vemo_palette, palette, sizeof *vemo_palette);
}

int vemo_get_windowed()
{
    return vemo_screen_mode == 0 ? 1 : 0;
}

int vemo_window_mode_chosen()
{
    return mode_chosen;
}

static const char *window_title()
{
    return vemo_state.window_title;
}

static void apply_icon()
{
    if (sdl_window && window_icon_bmp)
        plat()->set_window_icon(sdl_window, (const uint32_t *)window_icon_bmp->pixels,
                                window_icon_bmp->w, window_icon_bmp->h);
}

static int valid_display()
{
    return cconfig.display >= 0 && cconfig.display < plat()->num_video_displays();
}

// Window position, and in full screen the window size, for the mode.
static void window_placement(int *x, int *y, int *w, int *h)
{
    const vemo_platform *p = plat();
    *x = cconfig.window_position[0] == -1 ? VEMO_WINDOWPOS_UNDEFINED : cconfig.window_position[0];
    *y = cconfig.window_position[1] == -1 ? VEMO_WINDOWPOS_UNDEFINED : cconfig.window_position[1];
    vemo_platform_rect bounds = {0, 0, 0, 0};
    if (vemo_screen_mode == 0) {
        if (valid_display() && p->get_display_bounds(cconfig.display, &bounds) == 0) {
            if (*x == VEMO_WINDOWPOS_UNDEFINED)
                *x = 0;
            if (*y == VEMO_WINDOWPOS_UNDEFINED)
                *y = 0;
            *x += bounds.x;
            *y += bounds.y;
            vemo_debugf("adding display boundary offset: %d %d (%d %d)\n", bounds.x, bounds.y, *x,
                        *y);
        }
        return;
    }
    *x = *y = 0;
    if (valid_display() && p->get_display_bounds(cconfig.display, &bounds) == 0) {
        *x = bounds.x;
        *y = bounds.y;
        vemo_display_mode mode;
        if (p->get_current_display_mode(cconfig.display, &mode) == 0) {
            desktop_w = mode.w;
            desktop_h = mode.h;
        }
        vemo_debugf("fullscreen; updated desktop of display %d to %d %d\n", cconfig.display,
                    desktop_w, desktop_h);
    }
    // Without a known desktop the asked-for size is the best there is.
    if (desktop_w > 0 && desktop_h > 0) {
        *w = desktop_w;
        *h = desktop_h;
    }
    vemo_debugf("setting fullscreen window size to %d %d\n", *w, *h);
}

static uint32_t window_flags()
{
    if (vemo_screen_mode == 0)
        return VEMO_WINDOW_SHOWN | VEMO_WINDOW_RESIZABLE |
               (cconfig.frameless ? VEMO_WINDOW_BORDERLESS : 0u);
    if (cconfig.fullscreen_method == 2)
        return VEMO_WINDOW_FULLSCREEN;
    if (cconfig.fullscreen_method == 0)
        return VEMO_WINDOW_SHOWN | VEMO_WINDOW_BORDERLESS | VEMO_WINDOW_MAXIMIZED |
               VEMO_WINDOW_INPUT_GRABBED;
    return VEMO_WINDOW_FULLSCREEN_DESKTOP;
}

// w and h become the size the window was made with.
static void open_window(int *w, int *h)
{
    int x, y;
    window_placement(&x, &y, w, h);
    destroy_window();
    sdl_window = plat()->create_window(window_title(), x, y, *w, *h, window_flags());
    if (!sdl_window && vemo_screen_mode == 0 &&
        (*w != DEFAULT_WINDOW_W || *h != DEFAULT_WINDOW_H)) {
        // A size no window can have (config.txt, a switch) would fail every
        // later start once saved: the default size serves this run, and the
        // size that failed is not saved.
        vemo_tell_user("could not create a window of %dx%d; the default size %dx%d is used for "
                       "this run",
                       *w, *h, DEFAULT_WINDOW_W, DEFAULT_WINDOW_H);
        vemo_debugf("could not create a window of %dx%d; using %dx%d\n", *w, *h, DEFAULT_WINDOW_W,
                    DEFAULT_WINDOW_H);
        if (cconfig0.window_size[0] == *w && cconfig0.window_size[1] == *h)
            cconfig0.window_size[0] = cconfig0.window_size[1] = 0;
        *w = cconfig.window_size[0] = DEFAULT_WINDOW_W;
        *h = cconfig.window_size[1] = DEFAULT_WINDOW_H;
        sdl_window = plat()->create_window(window_title(), x, y, *w, *h, window_flags());
    }
    if (!sdl_window)
        vemo_fatal_error("Unable to create window");
}

static int set_screen_software(int *w, int *h)
{
    if (vemo_state.window_size_set) {
        *w = cconfig.window_size[0];
        *h = cconfig.window_size[1];
        vemo_debugf(" vemo_set_screen_software() window size: %d %d\n", *w, *h);
    } else {
        cconfig.window_size[0] = *w;
        cconfig.window_size[1] = *h;
    }
    open_window(w, h);
    apply_icon();
    return 0;
}

static int set_screen_plat(int *w, int *h, int page_w, int page_h)
{
    const vemo_platform *p = plat();
    vemo_system_active = 1;
    const char *driver = p->current_video_driver();
    if (!driver || strcmp(driver, "x11") != 0) {
        // Only the X11 driver can change modes; elsewhere the first window
        // stays, full screen.
        vemo_screen_mode = 1;
        if (sdl_window)
            return 0;
    }
    if (cconfig.software_blit)
        return set_screen_software(w, h);

    int asked_w = *w, asked_h = *h;
    open_window(w, h);
    sdl_renderer = p->create_renderer(sdl_window, -1, VEMO_RENDERER_PRESENTVSYNC);
    if (!sdl_renderer) {
        vemo_debug(" could not create sdl_renderer! dropping down to software_blit\n");
        cconfig.software_blit = 1;
        *w = asked_w;
        *h = asked_h;
        return set_screen_software(w, h);
    }
    int nearest = vemo_get_pixel_perfect();
    vemo_debugf("  setting filter to %s (screen_mode %d  back page width: %d)\n",
                nearest ? "nearest" : "linear", vemo_screen_mode, page_w);
    p->set_hint(VEMO_HINT_RENDER_SCALE_QUALITY, nearest ? "nearest" : "linear");
    p->set_render_draw_color(sdl_renderer, 0, 0, 0, 255);
    p->render_clear(sdl_renderer);
    p->render_present(sdl_renderer);

    destroy_textures();
    sdl_texture = p->create_streaming_texture(sdl_renderer, page_w, page_h);
    if (sdl_texture) {
        sdl_texture_w = page_w;
        sdl_texture_h = page_h;
    }
    fps_texture = p->create_streaming_texture(sdl_renderer, FPS_W, FPS_H);
    fps_bmp = vemo_create_bitmap(FPS_W, FPS_H, 32);
    apply_icon();
    SDLTest_PrintRenderer(nullptr);
    return 0;
}

// The display bitmap stands for the window: its size, no pixels. Scaling
// decisions compare the page with it, so it takes the size the window has.
static void set_display(int w, int h, int bpp)
{
    if (sdl_window)
        plat()->get_window_size(sdl_window, &w, &h);
    vemo_screen_actual.w = w;
    vemo_screen_actual.h = h;
    vemo_screen_actual.bpp = bpp;
    vemo_screen_actual.pixels = nullptr;
    vemo_screen_actual.rows = nullptr;
    vemo_screen_actual.clip_x0 = 0;
    vemo_screen_actual.clip_y0 = 0;
    vemo_screen_actual.clip_x1 = w;
    vemo_screen_actual.clip_y1 = h;
}

int vemo_set_screen(int w, int h, int bpp, int flags)
{
    vemo_debugf("vemo_set_screen %d %d %d %x\n", w, h, bpp, flags);
    if (w == 0 || h == 0) {
        w = desktop_w;
        h = desktop_h;
        vemo_debugf("retrieving desktop resolution: %d %d\n", w, h);
    }
    int missing = w == 0 || h == 0;

    int ww, wh;
    if (vemo_state.window_size_set) {
        if (cconfig.window_size[0] < 32 || cconfig.window_size[1] < 32) {
            cconfig.window_size[0] = DEFAULT_WINDOW_W;
            cconfig.window_size[1] = DEFAULT_WINDOW_H;
        }
        ww = cconfig.window_size[0];
        wh = cconfig.window_size[1];
        vemo_debugf(" window size: %d %d\n", ww, wh);
    } else {
        ww = cconfig.window_size[0] = w;
        wh = cconfig.window_size[1] = h;
    }

    if (flags & VEMO_SCREEN_FROM_CONFIG) {
        if (cconfig.windowed)
            vemo_screen_mode = 0;
    } else {
        if (flags & VEMO_SCREEN_WINDOWED)
            vemo_screen_mode = 0;
        if (flags & VEMO_SCREEN_FULLSCREEN)
            vemo_screen_mode = 1;
    }
    mode_chosen = 1;

    // A page of no size cannot be drawn on; a fixed size stands in for it.
    if (missing) {
        w = 384;
        h = 216;
        if (!vemo_state.window_size_set) {
            ww = cconfig.window_size[0] = w;
            wh = cconfig.window_size[1] = h;
        }
    }
    if (!vemo_back_page || vemo_back_page->w != w || vemo_back_page->h != h ||
        vemo_back_page->bpp != bpp) {
        vemo_destroy_bitmap(vemo_back_page);
        vemo_back_page = vemo_create_bitmap(w, h, bpp);
        if (!vemo_back_page)
            return 1;
    }

    if (!cconfig.framebuffer && !cconfig.headless) {
        int result = set_screen_plat(&ww, &wh, w, h);
        if (result)
            return result;
    }

    set_display(ww, wh, bpp);
    vemo_debugf(" desktop size: %d %d\n", desktop_w, desktop_h);
    return 0;
}

static void recreate_window()
{
    if (cconfig.headless || cconfig.framebuffer || !vemo_back_page)
        return;
    int w = cconfig.window_size[0], h = cconfig.window_size[1];
    set_screen_plat(&w, &h, vemo_back_page->w, vemo_back_page->h);
    set_display(w, h, vemo_screen->bpp);
}

void vemo_toggle_fullscreen()
{
    if (cconfig.headless || cconfig.framebuffer)
        return;
    vemo_screen_mode = vemo_screen_mode ? 0 : 1;
    mode_chosen = 1;
    recreate_window();
}

void vemo_set_windowed(int on)
{
    vemo_screen_mode = on ? 0 : 1;
    mode_chosen = 1;
    recreate_window();
}

static int window_size(int *w, int *h)
{
    *w = *h = 0;
    if (!sdl_window)
        return -1;
    plat()->get_window_size(sdl_window, w, h);
    return 0;
}

int vemo_get_pixel_perfect_plat()
{
    if (!vemo_back_page)
        return 0;
    if (cconfig.pixel_perfect >= 0)
        return cconfig.pixel_perfect;
    int bw = vemo_back_page->w, bh = vemo_back_page->h;
    if (bw >= 720)
        return 0;
    int ww, wh;
    if (window_size(&ww, &wh) != 0 || ww <= 0 || wh <= 0 || bw <= 0 || bh <= 0)
        return 0;
    if (vemo_screen_mode == 0 && ww >= bw && wh >= bh)
        return 1;
    // Integer scaling is worth it while it fills 90% of the limiting side.
    if ((ww * 256) / wh < (bw * 256) / bh)
        return bw * (ww / bw) >= (ww * 9) / 10 ? 1 : 0;
    return bh * (wh / bh) >= (wh * 9) / 10 ? 1 : 0;
}

int vemo_get_pixel_perfect()
{
    return cconfig.software_blit ? 1 : vemo_get_pixel_perfect_plat();
}

int vemo_get_preblit_scale()
{
    if (vemo_get_pixel_perfect() || cconfig.software_blit || cconfig.framebuffer || !vemo_back_page)
        return 1;
    if (cconfig.preblit_scale >= 1)
        return cconfig.preblit_scale > 8 ? 8 : cconfig.preblit_scale;
    int bw = vemo_back_page->w, bh = vemo_back_page->h;
    int sw = vemo_screen->w, sh = vemo_screen->h;
    if (bw < sw / 3 || bh < sh / 3)
        return 3;
    if (bw < sw / 2 || bh < sh / 2)
        return 2;
    return 1;
}

void get_dest_rect(vemo_platform_rect *rect)
{
    if (cconfig.draw_rect[2] > 0 && cconfig.draw_rect[3] > 0) {
        *rect = {cconfig.draw_rect[0], cconfig.draw_rect[1], cconfig.draw_rect[2],
                 cconfig.draw_rect[3]};
        return;
    }
    *rect = {0, 0, 0, 0};
    int ww, wh;
    window_size(&ww, &wh);
    if (ww <= 0 || wh <= 0 || !vemo_back_page || vemo_back_page->w <= 0 || vemo_back_page->h <= 0)
        return;
    int bw = vemo_back_page->w, bh = vemo_back_page->h;
    if (vemo_get_pixel_perfect()) {
        plat()->set_hint(VEMO_HINT_RENDER_SCALE_QUALITY, "nearest");
        int k = ww / bw < wh / bh ? ww / bw : wh / bh;
        if (k < 1)
            k = 1;
        rect->w = k * bw;
        rect->h = k * bh;
        rect->x = (ww - rect->w) / 2;
        rect->y = (wh - rect->h) / 2;
        return;
    }
    plat()->set_hint(VEMO_HINT_RENDER_SCALE_QUALITY, "linear");
    if ((double)bw / bh <= (double)ww / wh) {
        rect->h = wh;
        rect->w = (int)((double)bw * wh / bh);
        rect->x = (ww - rect->w) / 2;
        rect->y = 0;
    } else {
        rect->w = ww;
        rect->h = (int)((double)bh * ww / bw);
        rect->x = 0;
        rect->y = (wh - rect->h) / 2;
    }
}

static vemo_bitmap *ensure_bitmap(vemo_bitmap **bitmap, int w, int h, int bpp)
{
    vemo_bitmap *b = *bitmap;
    if (b && (b->w != w || b->h != h || b->bpp != bpp)) {
        vemo_destroy_bitmap(b);
        b = nullptr;
    }
    if (!b)
        b = vemo_create_bitmap(w, h, bpp);
    *bitmap = b;
    return b;
}

static void present_software(vemo_bitmap *page)
{
    const vemo_platform *p = plat();
    if (cconfig.show_fps) {
        char text[16];
        snprintf(text, sizeof text, "%03d", vemo_get_fps());
        vemo_draw_text_phat(page, text, vemo_font1, 1, 1, 0, 0, 0xFFFFFF);
    }
    void *pixels;
    int pitch, sw, sh;
    uint32_t format;
    if (!sdl_window || p->get_window_surface(sdl_window, &pixels, &pitch, &sw, &sh, &format) != 0)
        return;
    // Words are written as they are: only 4-byte surfaces can take them.
    if ((format & 0xFF) != 4 || sw <= 0 || sh <= 0)
        return;
    for (int j = 0; j < sh; j++)
        memset((uint8_t *)pixels + (size_t)j * pitch, 0, (size_t)sw * 4);
    vemo_platform_rect r;
    get_dest_rect(&r);
    int x = r.x < 0 ? 0 : r.x >= sw ? sw - 1 : r.x;
    int y = r.y < 0 ? 0 : r.y >= sh ? sh - 1 : r.y;
    int dw = sw - x < r.w ? sw - x : r.w;
    int dh = sh - y < r.h ? sh - y : r.h;
    if (dw > 0 && dh > 0) {
        // Columns are picked as rows are, by exact division: a 16.16 step
        // truncates, which makes the blocks of scales 3, 5, 6 and 7 uneven.
        for (int i = 0; i < dh; i++) {
            const uint32_t *src = (const uint32_t *)page->rows[(int64_t)page->h * i / dh];
            uint32_t *dst = (uint32_t *)((uint8_t *)pixels + (size_t)(y + i) * pitch) + x;
            int sx = 0, error = 0;
            for (int j = 0; j < dw; j++) {
                dst[j] = src[sx];
                for (error += page->w; error >= dw; error -= dw)
                    sx++;
            }
        }
    }
    p->update_window_surface(sdl_window);
}

static void present_renderer(vemo_bitmap *page)
{
    const vemo_platform *p = plat();
    if (!sdl_renderer)
        return;
    if (!sdl_texture || sdl_texture_w != page->w || sdl_texture_h != page->h) {
        if (sdl_texture)
            p->destroy_texture(sdl_texture);
        sdl_texture = p->create_streaming_texture(sdl_renderer, page->w, page->h);
        sdl_texture_w = sdl_texture ? page->w : 0;
        sdl_texture_h = sdl_texture ? page->h : 0;
    }
    if (sdl_texture) {
        vemo_platform_rect all = {0, 0, page->w, page->h};
        p->update_texture(sdl_texture, &all, page->pixels, page->w * 4);
    }
    p->render_clear(sdl_renderer);
    vemo_platform_rect r;
    get_dest_rect(&r);
    if (sdl_texture && r.w > 0 && r.h > 0)
        p->render_copy(sdl_renderer, sdl_texture, nullptr, &r);
    if (cconfig.show_fps && r.w >= FPS_W && r.h >= FPS_H && fps_bmp && fps_texture) {
        vemo_clear_bitmap(fps_bmp);
        char text[16];
        snprintf(text, sizeof text, "%03d fps", vemo_get_fps());
        vemo_draw_text(fps_bmp, text, vemo_font2, 1, 1);
        vemo_platform_rect corner = {0, 0, FPS_W, FPS_H};
        p->update_texture(fps_texture, &corner, fps_bmp->pixels, FPS_W * 4);
        p->render_copy(sdl_renderer, fps_texture, nullptr, &corner);
    }
    p->render_present(sdl_renderer);
}

// Reached through vemo_blit and vemo_draw_sprite aimed at the display bitmap.
static void present_page(vemo_bitmap *page, int sx, int sy, int dx, int dy)
{
    // With nothing to show it on (headless, or the frame buffer) the page is
    // not converted at all: screenshots and recordings read the page itself.
    bool shown = cconfig.software_blit ? sdl_window != nullptr : sdl_renderer != nullptr;
    if (!page || !shown)
        return;
    // Only whole pages are shown.
    if (sx || sy || dx || dy)
        return;
    // The colours are looked up before the enlargement, on a ninth of the
    // pixels at scale 3: both pick pixels alone, so the picture is the same.
    if (page->bpp == 8) {
        vemo_bitmap *b = ensure_bitmap(&bmp32, page->w, page->h, 32);
        if (!b)
            return;
        vemo_blit(page, b, 0, 0, 0, 0, page->w, page->h);
        page = b;
    }
    if (page->bpp != 32)
        return;
    int s = vemo_get_preblit_scale();
    if (s >= 2) {
        vemo_bitmap *fat = ensure_bitmap(&fattened_back_page, page->w * s, page->h * s, 32);
        if (!fat)
            return;
        vemo_stretch_blit(page, fat, 0, 0, fat->w, fat->h, 0);
        page = fat;
    }
    if (cconfig.software_blit)
        present_software(page);
    else
        present_renderer(page);
}

int vemo_blit_back_page()
{
    if (!vemo_back_page)
        return 0;
    vemo_blit(vemo_back_page, vemo_screen, 0, 0, 0, 0, vemo_screen->w, vemo_screen->h);
    return 0;
}

int vemo_is_app_active()
{
    if (cconfig.framebuffer || vemo_system_active)
        return 1;
    if (sdl_window && (plat()->get_window_flags(sdl_window) & VEMO_WINDOW_INPUT_FOCUS))
        return 1;
    return 0;
}

void vemo_set_window_icon(vemo_bitmap *bitmap)
{
    if (!bitmap || bitmap->bpp != 32)
        return;
    window_icon_bmp = bitmap;
    apply_icon();
}

void update_sdl_window_title(const char *text)
{
    if (sdl_window && text)
        plat()->set_window_title(sdl_window, text);
}

static const struct {
    uint32_t format;
    const char *name;
} format_names[] = {
    {0x11100100u, "Index1LSB"}, {0x11200100u, "Index1MSB"}, {0x12100400u, "Index4LSB"},
    {0x12200400u, "Index4MSB"}, {0x13000801u, "Index8"},    {0x14110801u, "RGB332"},
    {0x15120c02u, "RGB444"},    {0x15130f02u, "RGB555"},    {0x15151002u, "RGB565"},
    {0x15321002u, "ARGB4444"},  {0x15331002u, "ARGB1555"},  {0x15530f02u, "BGR555"},
    {0x15551002u, "BGR565"},    {0x15721002u, "ABGR4444"},  {0x15731002u, "ABGR1555"},
    {0x16161804u, "RGB888"},    {0x16362004u, "ARGB8888"},  {0x16372004u, "ARGB2101010"},
    {0x16462004u, "RGBA8888"},  {0x16561804u, "BGR888"},    {0x16762004u, "ABGR8888"},
    {0x16862004u, "BGRA8888"},  {0x17101803u, "RGB24"},     {0x17401803u, "BGR24"},
    {0x32315659u, "YV12"},      {0x32595559u, "YUY2"},      {0x55595659u, "YVYU"},
    {0x56555949u, "IYUV"},      {0x59565955u, "UYVY"},
};

// The dumps below write a line in pieces; the log indents every text it is
// given, so the pieces are gathered and written as whole lines.
static char dump_line[VEMO_DEBUG_MAX_LENGTH + 1];

static void dump(const char *format, ...)
{
    size_t used = strlen(dump_line);
    va_list args;
    va_start(args, format);
    vsnprintf(dump_line + used, sizeof dump_line - used, format, args);
    va_end(args);
}

static void dump_end_line()
{
    dump("\n");
    vemo_debug(dump_line);
    dump_line[0] = 0;
}

static void dump_pixel_format(uint32_t format)
{
    if (format == 0) {
        dump("Unknwon");
        return;
    }
    for (const auto &f : format_names)
        if (f.format == format) {
            dump("%s", f.name);
            return;
        }
    dump("0x%8.8x", format);
}

void SDLTest_PrintRenderer(const vemo_renderer_info *info)
{
    if (!vemo_state.log_file)
        return;
    vemo_renderer_info active;
    if (!info) {
        if (!sdl_renderer || plat()->get_renderer_info(sdl_renderer, &active) != 0)
            return;
        info = &active;
    }
    vemo_debugf("  renderer %s:\n", info->name ? info->name : "");
    dump_line[0] = 0;
    dump("   flags: 0x%8.8X (", info->flags);
    int count = 0;
    for (int bit = 0; bit < 32; bit++) {
        uint32_t flag = 1u << bit;
        if (!(info->flags & flag))
            continue;
        if (count++)
            dump(" | ");
        if (flag == VEMO_RENDERER_ACCELERATED)
            dump("Accelerated");
        else if (flag == VEMO_RENDERER_PRESENTVSYNC)
            dump("PresentVSync");
        else
            dump("0x%8.8x", flag);
    }
    dump(")");
    dump_end_line();
    dump("   texture formats (%d): ", info->num_texture_formats);
    for (int i = 0; i < info->num_texture_formats; i++) {
        if (i)
            dump(", ");
        dump_pixel_format(info->texture_formats[i]);
    }
    dump_end_line();
    if (info->max_texture_width || info->max_texture_height)
        vemo_debugf("   max texture size: %dx%d\n", info->max_texture_width,
                    info->max_texture_height);
}

void log_system_info()
{
    const vemo_platform *p = plat();
    dump_line[0] = 0;
    int n = p->num_video_drivers();
    if (n > 0) {
        dump("Built-in video drivers:");
        for (int i = 0; i < n; i++) {
            const char *name = p->video_driver_name(i);
            dump(" %d %s", i, name ? name : "");
        }
        dump_end_line();
    } else {
        vemo_debug("No built-in video drivers\n");
    }
    const char *driver = p->current_video_driver();
    vemo_debugf("Current video driver: %s\n", driver ? driver : "(null)");

    n = p->num_render_drivers();
    if (n > 0) {
        vemo_debug("Built-in render drivers:\n");
        for (int i = 0; i < n; i++) {
            vemo_renderer_info info;
            if (p->get_render_driver_info(i, &info) == 0)
                SDLTest_PrintRenderer(&info);
        }
    } else {
        vemo_debug("No built-in render drivers\n");
    }
    SDLTest_PrintRenderer(nullptr);

    n = p->num_video_displays();
    if (n <= 0) {
        vemo_debug("No displays found\n");
        return;
    }
    vemo_debug("Displays:\n");
    for (int d = 0; d < n; d++) {
        const char *name = p->display_name(d);
        vemo_debugf("[%s]\n ", name ? name : "");
        int modes = p->num_display_modes(d);
        for (int m = 0; m < modes; m++) {
            vemo_display_mode mode;
            if (p->get_display_mode(d, m, &mode) != 0)
                continue;
            dump("  display_mode %d: %d x %d (%d) ", m, mode.w, mode.h, mode.refresh_rate);
            dump_pixel_format(mode.format);
            dump_end_line();
        }
    }
}
