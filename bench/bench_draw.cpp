// Console drawing throughput on the 128x128 draw target: 1000 sprites, a
// full-screen map, a full-screen stretched block, 128 textured lines,
// full-screen rectangle and circle fills with a fill pattern, and 1000
// printed characters. Each is measured in nanoseconds per pixel next to a
// plain per-pixel byte store loop over the same pixels in the same run.
// Prints figures only.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "vemo_bitmap.h"
#include "vemo_fixed.h"
#include "vemo_pod.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_blit.h"
#include "zorbel_draw.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"

namespace
{

const int kTrials = 9;

// A rectangle of pixels the baseline stores into.
struct Area {
    int x, y, w, h;
};

// Seconds one round of work takes.
template <typename F> double round_time(int rounds, F work)
{
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        work(r);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// The baseline: one byte stored per pixel of every area.
void store_bytes(vemo_bitmap *screen, const std::vector<Area> &areas, int v)
{
    for (const Area &a : areas)
        for (int j = 0; j < a.h; j++) {
            uint8_t *d = screen->rows[a.y + j] + a.x;
            for (int i = 0; i < a.w; i++)
                d[i] = (uint8_t)(v + i);
        }
}

// The same for single pixels, for walks along lines.
void store_points(vemo_bitmap *screen, const std::vector<Area> &points, int v)
{
    for (const Area &a : points)
        screen->rows[a.y][a.x] = (uint8_t)(v + a.x);
}

long pixels_of(const std::vector<Area> &areas)
{
    long n = 0;
    for (const Area &a : areas)
        n += (long)a.w * a.h;
    return n;
}

uint32_t checksum(const vemo_bitmap *b)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < b->w * b->h; i++)
        h = (h ^ b->pixels[i]) * 16777619u;
    return h;
}

int worst_ratio_over_bar = 0;

// areas: rectangles, or single pixels (points) when every one is 1x1.
void report(const char *name, int rounds, const std::vector<Area> &areas,
            const std::function<void(int)> &work, bool points = false)
{
    vemo_bitmap *screen = pstate->draw_target;
    auto baseline = [&](int r) {
        if (points)
            store_points(screen, areas, r);
        else
            store_bytes(screen, areas, r);
    };
    // The two take turns, so that a change in the machine's speed while
    // the figures are taken weighs on both alike; the best of each counts.
    double t = 1e30, base = 1e30;
    for (int trial = 0; trial < kTrials; trial++) {
        t = std::min(t, round_time(rounds, work));
        base = std::min(base, round_time(rounds, baseline));
    }
    double n = (double)pixels_of(areas);
    double ratio = t / base;
    printf("%-28s %7.0f pixels  %6.2f ns/pixel  byte stores %5.2f ns/pixel  %5.2fx%s\n", name, n,
           t / n * 1e9, base / n * 1e9, ratio, ratio > 4.0 ? "  over the 4x bar" : "");
    if (ratio > 4.0)
        worst_ratio_over_bar = 1;
}

// A font of 256 glyphs (3x5 below 128, 7x5 from 128) with ink in a
// checkerboard, which stands in for the console font here.
vemo_pod *make_font()
{
    vemo_pod *font = vemo_create_pod(256);
    for (int c = 0; c < 256; c++) {
        vemo_bitmap *g = vemo_create_bitmap(c < 128 ? 3 : 7, 5, 8);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < g->w; x++)
                g->rows[y][x] = (uint8_t)((x + y + c) & 1);
        cpod_add_item(font, VEMO_ITEM_BITMAP, g);
    }
    return font;
}

} // namespace

int main()
{
    zorbel_machine *m = pstate;
    vemo_bitmap *screen = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
    vemo_pod *font = make_font();
    if (!screen || !cart || !font) {
        fprintf(stderr, "bench_draw: cannot set up the machine\n");
        return 1;
    }
    m->draw_target = screen;
    m->live_cart = cart;
    draw_state *d = &m->draw_state;
    d->write_mask = d->read_mask = 0xf;
    for (int c = 0; c < 16; c++)
        d->draw_palette[c] = c == 0 ? 0x10 : c;
    d->clip_x0 = d->clip_y0 = 0;
    d->clip_x1 = d->clip_y1 = 128;
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            cart->gfx->rows[y][x] = (uint8_t)((x * 3 + y * 5) % 16);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++)
            cart->map->rows[y][x] = (uint8_t)(1 + (x + y) % 255);

    // 1000 sprites at scattered places.
    std::vector<Area> sprites;
    uint32_t seed = 12345;
    for (int n = 0; n < 1000; n++) {
        seed = seed * 1103515245u + 12345u;
        int x = (int)((seed >> 8) % 121);
        seed = seed * 1103515245u + 12345u;
        int y = (int)((seed >> 8) % 121);
        sprites.push_back({x, y, 8, 8});
    }
    report("spr x1000", 50, sprites, [&](int r) {
        for (size_t n = 0; n < sprites.size(); n++) {
            int s = (int)(n + r) & 255;
            zorbel_draw_spr(cart->gfx, screen, (s & 15) * 8, (s >> 4) * 8, sprites[n].x,
                            sprites[n].y, 8, 8, n & 1, 0, d->draw_palette);
        }
    });

    const std::vector<Area> full = {{0, 0, 128, 128}};
    report("map full screen", 200, full,
           [&](int r) { zorbel_draw_map(cart, screen, r & 7, 0, 0, 0, 16, 16, 0); });

    report("sspr 32x32 to full screen", 200, full, [&](int r) {
        vemo_bitmap *scratch = zorbel_scratch_bitmap(&tmp_sspr_bmp, 32, 32);
        zorbel_blit(cart->gfx, scratch, r & 63, 8, 0, 0, 32, 32, 0, 0, d->draw_palette);
        zorbel_stretch_blit(scratch, screen, 0, 0, 128, 128);
    });

    // 128 textured lines across the screen, 128 pixels each: level ones as a
    // floor is drawn, and slanted ones; the baseline stores the lines' own
    // pixels.
    std::vector<Area> level, slanted;
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            level.push_back({x, y, 1, 1});
            slanted.push_back({x,
                               (int)(((int64_t)y * VEMO_FIX_ONE + VEMO_FIX_HALF +
                                      x * (((int64_t)(127 - 2 * y) * VEMO_FIX_ONE) / 127)) >>
                                     16),
                               1, 1});
        }
    report(
        "tline x128 level", 200, level,
        [&](int r) {
            for (int y = 0; y < 128; y++)
                draw_tline(screen, 0, y << 16, 127 << 16, y << 16, r << 12, y << 13,
                           0x2000 + y * 16, 0, 0);
        },
        true);
    report(
        "tline x128 slanted", 200, slanted,
        [&](int r) {
            for (int y = 0; y < 128; y++)
                draw_tline(screen, 0, y << 16, 127 << 16, (127 - y) << 16, r << 12, y << 13, 0x2000,
                           0x1000, 0);
        },
        true);

    d->fill_pattern = 0x5a5a;
    report("rectfill full, pattern", 500, full, [&](int r) {
        for (int y = 0; y < 128; y++)
            draw_hline(screen, 0, 127, y, 0x20 | (r & 15), d->fill_pattern);
    });

    // The circle's own spans, found by drawing it once.
    vemo_clear_bitmap(screen);
    d->fill_pattern = 0;
    draw_fillcircle(screen, 64, 64, 63, 1);
    std::vector<Area> spans;
    for (int y = 0; y < 128; y++) {
        int x0 = -1, x1 = -1;
        for (int x = 0; x < 128; x++)
            if (screen->rows[y][x]) {
                x1 = x;
                if (x0 < 0)
                    x0 = x;
            }
        if (x0 >= 0)
            spans.push_back({x0, y, x1 - x0 + 1, 1});
    }
    d->fill_pattern = 0x5a5a | ZORBEL_FILL_TRANSPARENT;
    report("circfill r63, pattern", 500, spans,
           [&](int r) { draw_fillcircle(screen, 64, 64, 63, 0x20 | (r & 15)); });
    d->fill_pattern = 0;

    // 1000 characters: 50 lines of 20, each glyph a 3x5 box.
    std::vector<Area> glyphs;
    char line[21];
    for (int i = 0; i < 20; i++)
        line[i] = (char)('a' + i);
    line[20] = 0;
    for (int l = 0; l < 50; l++)
        for (int i = 0; i < 20; i++)
            glyphs.push_back({(l % 3) * 4 + i * 4, (l * 6) % 120, 3, 5});
    report("print 1000 characters", 200, glyphs, [&](int r) {
        for (int l = 0; l < 50; l++)
            zorbel_draw_text_ex(screen, line, 20, font, (l % 3) * 4, (l * 6) % 120, 0, r & 15);
    });

    printf("(screen checksum %08x)\n", checksum(screen));
    printf(worst_ratio_over_bar ? "some workloads are over the 4x bar\n"
                                : "every workload is within 4x of the byte stores\n");
    vemo_destroy_pod(font);
    vemo_destroy_bitmap(tmp_spr_bmp);
    vemo_destroy_bitmap(tmp_sspr_bmp);
    vemo_destroy_zorbel_cart(cart);
    vemo_destroy_bitmap(screen);
    return 0;
}
