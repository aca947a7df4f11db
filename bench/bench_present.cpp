// Presentation of one 128x128 8-bit frame through the media library's dummy
// video driver: the palette conversion, the optional enlargement, the upload
// and the scaled copy (renderer) or the scaled write (window surface).
// Prints microseconds per frame only.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/vemo_platform.h"
#include "vemo_bitmap.h"
#include "vemo_config.h"
#include "vemo_video.h"

namespace
{

const int kFrames = 300;
const int kTrials = 5;

double best_us_per_frame()
{
    double best = 1e30;
    for (int t = 0; t < kTrials; t++) {
        auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; f++) {
            vemo_back_page->rows[f & 127][f & 127] ^= 1; // a changing picture
            vemo_blit_back_page();
        }
        double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count() /
            kFrames;
        if (us < best)
            best = us;
    }
    return best;
}

void run(const char *what, int software, int pixel_perfect)
{
    const vemo_platform *p = vemo_platform_get();
    if (p->init(VEMO_INIT_VIDEO) != 0) {
        printf("%-40s video did not start: %s\n", what, p->get_error());
        return;
    }
    memset(&cconfig, 0, sizeof cconfig);
    cconfig.window_position[0] = cconfig.window_position[1] = -1;
    cconfig.display = -1;
    cconfig.fullscreen_method = 1;
    cconfig.software_blit = software;
    cconfig.pixel_perfect = pixel_perfect;
    vemo_video_init();
    if (vemo_set_screen(128, 128, 8, VEMO_SCREEN_FROM_CONFIG) == 0) {
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                vemo_back_page->rows[y][x] = (uint8_t)(x ^ y);
        printf("%-40s %4dx%-4d scale %d: %8.1f us per frame\n", what, vemo_screen->w,
               vemo_screen->h, vemo_get_preblit_scale(), best_us_per_frame());
    }
    vemo_video_exit();
    p->quit();
}

} // namespace

int main()
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    run("renderer, pixel-perfect", 0, 1);
    run("renderer, letterboxed (enlarged first)", 0, 0);
    run("window surface (software path)", 1, 1);
    return 0;
}
