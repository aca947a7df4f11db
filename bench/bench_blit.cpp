// Blit throughput: 1000 8x8 sprites and a full-screen rectangle fill on the
// 128x128 8-bit screen, next to a plain per-pixel byte store loop over the
// same sprite pixels measured in the same run. Prints figures only.

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "vemo_bitmap.h"
#include "vemo_sprite.h"

namespace
{

const int kSprites = 1000;
const int kTrials = 15;

struct Position {
    int x, y;
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of several trials of `rounds` repetitions, in seconds per repetition.
template <typename F> double best_time(int rounds, F work)
{
    double best = 1e30;
    for (int t = 0; t < kTrials; t++) {
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; r++)
            work(r);
        double s = seconds_since(start) / rounds;
        if (s < best)
            best = s;
    }
    return best;
}

// The baseline: every pixel of every sprite stored as one byte, no clipping,
// no transparency test.
void store_bytes(vemo_bitmap *screen, const vemo_bitmap *sprite, const Position *at)
{
    for (int n = 0; n < kSprites; n++)
        for (int j = 0; j < 8; j++) {
            const uint8_t *s = sprite->rows[j];
            uint8_t *d = screen->rows[at[n].y + j] + at[n].x;
            for (int i = 0; i < 8; i++)
                d[i] = s[i];
        }
}

uint32_t checksum(const vemo_bitmap *b)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < b->w * b->h; i++)
        h = (h ^ b->pixels[i]) * 16777619u;
    return h;
}

} // namespace

int main()
{
    vemo_bitmap *screen = vemo_create_bitmap(128, 128, 8);
    vemo_bitmap *sprite = vemo_create_bitmap(8, 8, 8);
    if (!screen || !sprite) {
        fprintf(stderr, "bench_blit: cannot create bitmaps\n");
        return 1;
    }
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            sprite->rows[y][x] = (uint8_t)((x + y) % 4 == 0 ? 0 : 1 + (x ^ y));

    static Position at[kSprites];
    uint32_t seed = 12345;
    for (Position &p : at) {
        seed = seed * 1103515245u + 12345u;
        p.x = (int)((seed >> 8) % 121);
        seed = seed * 1103515245u + 12345u;
        p.y = (int)((seed >> 8) % 121);
    }

    const int rounds = 200;
    const double sprite_pixels = kSprites * 64.0;
    double t_sprite = best_time(rounds, [&](int) {
        for (const Position &p : at)
            vemo_draw_sprite(sprite, screen, 0, 0, p.x, p.y, 8, 8);
    });
    double t_store = best_time(rounds, [&](int) { store_bytes(screen, sprite, at); });
    double t_fill =
        best_time(rounds * 10, [&](int r) { vemo_rectfill(screen, 0, 0, 127, 127, r & 15); });
    const double fill_pixels = 128.0 * 128.0;

    printf("sprite blits   : %8.1f Mpixel/s  (%6.1f us per %d 8x8 sprites)\n",
           sprite_pixels / t_sprite / 1e6, t_sprite * 1e6, kSprites);
    printf("byte stores    : %8.1f Mpixel/s  (%6.1f us for the same pixels)\n",
           sprite_pixels / t_store / 1e6, t_store * 1e6);
    printf("rectangle fill : %8.1f Mpixel/s  (%6.2f us per 128x128 fill)\n",
           fill_pixels / t_fill / 1e6, t_fill * 1e6);
    printf("sprite blits cost %.2fx the plain byte stores (bar: 4x)\n", t_sprite / t_store);
    printf("(screen checksum %08x)\n", checksum(screen));

    vemo_destroy_bitmap(sprite);
    vemo_destroy_bitmap(screen);
    return 0;
}
