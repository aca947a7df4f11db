/*
 * Copies rectangles between bitmaps. vemo_clip trims a copy to the source's size and the
 * destination's clip. vemo_blit then moves rows, turning 8-bit indices into 32-bit words through
 * the palette, while vemo_stretch_blit scales the whole source in 16.16 fixed point. A copy aimed
 * at the display record never writes pixels; vemo_copy_goes_ahead hands the page to
 * vemo_present_page instead. vemo_blend32 mixes two colours, and vemo_convert_bitmap changes depth
 * between bitmaps of equal size, inside the destination's clip.
 */
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_bitmap_internal.h"
#include "vemo_sprite.h"

// Pins a 64-bit result to the int range, so a huge width worked out in vemo_clip comes back as the
// int bound instead of wrapping.
static inline int to_int(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int)v;
}

void vemo_clip(const vemo_bitmap *src, const vemo_bitmap *dst, int *psx, int *psy, int *pdx,
               int *pdy, int *pw, int *ph)
{
    // If any output pointer is missing, nothing is changed. A missing bitmap sets only *ph to 0,
    // which callers read as nothing to copy.
    if (!psx || !psy || !pdx || !pdy || !pw || !ph)
        return;
    if (!src || !dst) {
        *ph = 0;
        return;
    }
    // 64-bit so that far-off positions and huge sizes cannot wrap.
    int64_t sx = *psx, sy = *psy, dx = *pdx, dy = *pdy, w = *pw, h = *ph;
    // A start past the source's far edge, or past the destination clip's far edge, is rejected
    // before any trimming.
    if (sx >= src->w || sy >= src->h || dx >= dst->clip_x1 || dy >= dst->clip_y1) {
        *ph = 0;
        return;
    }
    // A negative source start cuts the same amount off the width and moves the destination along
    // with it. For example, sx = -5, dx = 10, w = 20 becomes sx = 0, dx = 15, w = 15.
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (sx + w > src->w)
        w = src->w - sx;
    if (sy + h > src->h)
        h = src->h - sy;
    // Trimming on the destination's left or top moves the source start forward by the same k, so
    // source and destination pixels stay aligned.
    if (dx < dst->clip_x0) {
        int64_t k = dst->clip_x0 - dx;
        w -= k;
        sx += k;
        dx = dst->clip_x0;
    }
    if (dy < dst->clip_y0) {
        int64_t k = dst->clip_y0 - dy;
        h -= k;
        sy += k;
        dy = dst->clip_y0;
    }
    // w or h can end up negative here, so callers test for <= 0, not for 0.
    if (dx + w > dst->clip_x1)
        w = dst->clip_x1 - dx;
    if (dy + h > dst->clip_y1)
        h = dst->clip_y1 - dy;
    *psx = to_int(sx);
    *psy = to_int(sy);
    *pdx = to_int(dx);
    *pdy = to_int(dy);
    *pw = to_int(w);
    *ph = to_int(h);
}

// Index i of an 8-bit page as an opaque 0xAARRGGBB word (index 0 included,
// unless the caller asks for it to be transparent).
static void palette_words(const vemo_rgb_palette *palette, uint32_t *words, bool zero_clear)
{
    // A null palette gives opaque black for every index.
    for (int i = 0; i < 256; i++) {
        uint32_t rgb = 0;
        if (palette) {
            const vemo_rgb &c = palette->colour[i];
            rgb = ((uint32_t)c.r << 16) | ((uint32_t)c.g << 8) | c.b;
        }
        words[i] = rgb | 0xff000000u;
    }
    // Only the alpha byte of index 0 is cleared; its colour bits stay.
    if (zero_clear)
        words[0] &= 0x00ffffffu;
}

bool vemo_copy_goes_ahead(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w,
                          int h)
{
    // A copy onto the display counts as presenting a frame. The hook gets the page and the clipped
    // positions, and returning false stops the caller from writing pixels.
    if (dst == &vemo_screen_actual) {
        if (vemo_present_page)
            vemo_present_page(src, sx, sy, dx, dy);
        return false;
    }
    return vemo_drawable(src) && vemo_drawable(dst) && vemo_on_bitmap(dst, dx, dy, w, h);
}

void vemo_blit(vemo_bitmap *src, vemo_bitmap *dst, int sx, int sy, int dx, int dy, int w, int h)
{
    // Requiring dst->bpp >= src->bpp rules out 32 to 8 bits here, which is left to
    // vemo_convert_bitmap. The display record cannot be a source.
    if (!src || !dst || dst->bpp < src->bpp || src == &vemo_screen_actual)
        return;
    vemo_clip(src, dst, &sx, &sy, &dx, &dy, &w, &h);
    if (w <= 0 || h <= 0)
        return;
    if (!vemo_copy_goes_ahead(src, dst, sx, sy, dx, dy, w, h))
        return;

    if (src->bpp == dst->bpp) {
        size_t bytes = (size_t)w * (size_t)(src->bpp / 8);
        size_t offset_s = (size_t)sx * (size_t)(src->bpp / 8);
        size_t offset_d = (size_t)dx * (size_t)(dst->bpp / 8);
        // Within one bitmap, walk the rows so that none is overwritten
        // before it is read.
        bool upwards = src == dst && dy > sy;
        for (int j = 0; j < h; j++) {
            int r = upwards ? h - 1 - j : j;
            memmove(dst->rows[dy + r] + offset_d, src->rows[sy + r] + offset_s, bytes);
        }
        return;
    }
    if (src->bpp == 8 && dst->bpp == 32) {
        uint32_t words[256];
        // Index 0 stays opaque here, unlike in vemo_convert_bitmap.
        palette_words(vemo_palette, words, false);
        for (int j = 0; j < h; j++) {
            const uint8_t *s = src->rows[sy + j] + sx;
            uint32_t *d = vemo_row32(dst, dy + j) + dx;
            for (int i = 0; i < w; i++)
                d[i] = words[s[i]];
        }
    }
}

uint32_t vemo_blend32(uint32_t dst, uint32_t src, int alpha)
{
    // The two extremes return one input whole. Every result, these included, has its alpha byte
    // cleared.
    if (alpha <= 0)
        return dst & 0x00ffffffu;
    if (alpha >= 255)
        return src & 0x00ffffffu;
    uint32_t a = (uint32_t)alpha, result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t s = (src >> shift) & 0xff, d = (dst >> shift) & 0xff;
        // Shifts 0, 8 and 16 cover blue, green and red. For example, alpha 128 with s = 255 and d
        // = 0 gives 32640 / 255 = 128.
        result |= ((a * s + (255 - a) * d) / 255) << shift;
    }
    return result;
}

template <typename T, typename Put>
static void stretch_rows(const vemo_bitmap *src, vemo_bitmap *dst, int dx, int dy, int w, int h,
                         int64_t col_start, int64_t row_pos, int64_t sx_step, int64_t sy_step,
                         Put put)
{
    for (int j = 0; j < h; j++, row_pos += sy_step) {
        // row_pos and col are 16.16 source positions, and >> 16 picks the source row and column
        // for each destination pixel.
        const T *s = (const T *)(const void *)src->rows[row_pos >> 16];
        T *d = (T *)(void *)dst->rows[dy + j] + dx;
        int64_t col = col_start;
        for (int i = 0; i < w; i++, col += sx_step)
            put(d[i], s[col >> 16]);
    }
}

void vemo_stretch_blit(vemo_bitmap *src, vemo_bitmap *dst, int dx, int dy, int dw, int dh,
                       int flags)
{
    if (!src || !dst || dw == 0 || dh == 0)
        return;
    // A size equal to the source means no scaling is needed. Sprite drawing handles the
    // transparent case and vemo_blit the plain one, including copies to the display.
    if (dw == src->w && dh == src->h) {
        if (flags & 1)
            vemo_draw_sprite(src, dst, 0, 0, dx, dy, dw, dh);
        else
            vemo_blit(src, dst, 0, 0, dx, dy, dw, dh);
        return;
    }
    // Mirrored (negative) sizes have no use; they draw nothing.
    if (dw < 0 || dh < 0 || src->bpp != dst->bpp || !vemo_drawable(src) || !vemo_drawable(dst))
        return;

    vemo_box c = vemo_clip_box(dst);
    // Each step is the source distance per destination pixel in 16.16, starting half a step in so
    // each pixel samples its centre. For src w = 4 and dw = 8 the step is 32768 and the start
    // 16384, giving columns 0, 0, 1, 1, 2, 2, 3, 3.
    int64_t sx_step = ((int64_t)src->w << 16) / dw;
    int64_t sy_step = ((int64_t)src->h << 16) / dh;
    int64_t x = dx, y = dy, width = dw, height = dh;
    int64_t row_pos = sy_step / 2, col_start = sx_step / 2;
    // Rows and columns cut off above or left of the clip still move the source position on, so the
    // visible part samples the same pixels it would without clipping.
    if (y < c.y0) {
        row_pos += sy_step * (c.y0 - y);
        height -= c.y0 - y;
        y = c.y0;
    }
    if (x < c.x0) {
        col_start += sx_step * (c.x0 - x);
        width -= c.x0 - x;
        x = c.x0;
    }
    if (width > c.x1 - x)
        width = c.x1 - x;
    if (height > c.y1 - y)
        height = c.y1 - y;
    if (width <= 0 || height <= 0)
        return;

    int ix = (int)x, iy = (int)y, iw = (int)width, ih = (int)height;
    bool transparent = flags & 1;
    if (src->bpp == 8) {
        // In 8-bit bitmaps transparency skips index 0; 32-bit bitmaps go through vemo_blend_over
        // instead.
        if (transparent)
            stretch_rows<uint8_t>(src, dst, ix, iy, iw, ih, col_start, row_pos, sx_step, sy_step,
                                  [](uint8_t &d, uint8_t s) { d = s ? s : d; });
        else
            stretch_rows<uint8_t>(src, dst, ix, iy, iw, ih, col_start, row_pos, sx_step, sy_step,
                                  [](uint8_t &d, uint8_t s) { d = s; });
    } else {
        if (transparent)
            stretch_rows<uint32_t>(src, dst, ix, iy, iw, ih, col_start, row_pos, sx_step, sy_step,
                                   [](uint32_t &d, uint32_t s) { d = vemo_blend_over(d, s); });
        else
            stretch_rows<uint32_t>(src, dst, ix, iy, iw, ih, col_start, row_pos, sx_step, sy_step,
                                   [](uint32_t &d, uint32_t s) { d = s; });
    }
}

void vemo_convert_bitmap(vemo_bitmap *src, vemo_bitmap *dst, const vemo_rgb_palette *palette)
{
    // Pixels are converted at the same coordinates in both bitmaps, which is why the sizes must
    // match exactly.
    if (!src || !dst || src->w != dst->w || src->h != dst->h)
        return;
    if (src->bpp == dst->bpp) {
        vemo_blit(src, dst, 0, 0, 0, 0, src->w, src->h);
        return;
    }
    if (!vemo_drawable(src) || !vemo_drawable(dst))
        return;
    if (!palette)
        palette = vemo_palette;
    // Only the destination's clip rectangle is converted, reading the source at the same
    // coordinates.
    vemo_box c = vemo_clip_box(dst);

    if (src->bpp == 8) {
        uint32_t words[256];
        // Here index 0 becomes fully transparent.
        palette_words(palette, words, true);
        for (int y = c.y0; y < c.y1; y++) {
            const uint8_t *s = src->rows[y];
            uint32_t *d = vemo_row32(dst, y);
            for (int x = c.x0; x < c.x1; x++)
                d[x] = words[s[x]];
        }
        return;
    }
    // Neighbouring pixels mostly repeat a colour: remember the last match.
    uint32_t last_rgb = 0;
    // last_rgb starts at 0 with black's entry already worked out, so the cache is correct from the
    // very first pixel.
    int last_index = vemo_nearest_colour(0, 0, 0, palette, 26);
    for (int y = c.y0; y < c.y1; y++) {
        uint8_t *d = dst->rows[y];
        for (int x = c.x0; x < c.x1; x++) {
            // Reading through vemo_getpixel means source pixels outside the source's own clip read
            // as 0 and get black's entry. The alpha byte is masked off and ignored.
            uint32_t rgb = vemo_getpixel(src, x, y) & 0x00ffffffu;
            if (rgb != last_rgb) {
                last_rgb = rgb;
                last_index = vemo_nearest_colour((int)(rgb >> 16), (int)((rgb >> 8) & 0xff),
                                                 (int)(rgb & 0xff), palette, 26);
            }
            d[x] = (uint8_t)last_index;
        }
    }
}
