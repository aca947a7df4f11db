#ifndef TEST_VIDEO_UTIL_H
#define TEST_VIDEO_UTIL_H

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vemo_platform.h"
#include "platform/vemo_platform_fake.h"
#include "test_env.h"
#include "vemo_bitmap.h"
#include "vemo_config.h"
#include "vemo_controller.h"
#include "vemo_input.h"
#include "vemo_palette.h"
#include "vemo_state.h"
#include "vemo_video.h"

// The settings the video and input code read, at their shipped defaults.
inline void video_test_defaults()
{
    memset(&cconfig, 0, sizeof cconfig);
    cconfig.foreground_sleep_ms = 1;
    cconfig.background_sleep_ms = 10;
    cconfig.window_position[0] = cconfig.window_position[1] = -1;
    cconfig.display = -1;
    cconfig.fullscreen_method = 1;
    cconfig.pixel_perfect = -1;
    memset(&vemo_state, 0, sizeof vemo_state);
    vemo_screen_mode = 1;
    vemo_system_active = 1;
    vemo_quit = 0;
    vemokey_buffer_pos = 0;
    next_press_t = last_ctrl_keypress_t = last_inactive_time = 0;
    vemo_keys_init();
}

// Tests on the fake platform: started, settings at their defaults, the
// platform in use put back afterwards.
class FakePlatformTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        old_ = vemo_platform_get();
        vemo_fake_reset();
        vemo_platform_set(vemo_platform_fake());
        vemo_platform_fake()->init(VEMO_INIT_EVERYTHING);
        video_test_defaults();
        vemo_video_init();
    }
    void TearDown() override
    {
        // A test that turns headless on with a window open still leaves no
        // window behind for the next test to draw into.
        cconfig.headless = 0;
        vemo_video_exit();
        window_icon_bmp = nullptr;
        vemo_platform_set(old_);
    }
    const vemo_platform *old_ = nullptr;
};

// A page whose neighbouring pixels all differ, and a palette without black
// so that the letterbox bars stand out.
inline void fill_test_page(vemo_bitmap *page)
{
    for (int y = 0; y < page->h; y++)
        for (int x = 0; x < page->w; x++)
            page->rows[y][x] = (uint8_t)((x * 3 + y * 7) & 255);
}

inline void set_test_palette()
{
    for (int i = 0; i < 256; i++)
        vemo_palette->colour[i] = {(uint8_t)(i | 1), (uint8_t)(255 - i), (uint8_t)(i * 7)};
}

inline uint32_t palette_word(int index)
{
    const vemo_rgb &c = vemo_palette->colour[index];
    return 0xFF000000u | (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
}

inline vemo_platform_rect vemo_rect_of(int x, int y, int w, int h)
{
    vemo_platform_rect r = {x, y, w, h};
    return r;
}

// What a window of ww x wh should show with the page drawn at rect by
// nearest-pixel integer scaling, black elsewhere (alpha ignored).
inline std::vector<uint32_t> expected_window(const vemo_bitmap *page, int ww, int wh,
                                             const vemo_platform_rect &r)
{
    std::vector<uint32_t> out((size_t)ww * wh, 0);
    for (int y = 0; y < wh; y++)
        for (int x = 0; x < ww; x++)
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
                int px = (x - r.x) * page->w / r.w, py = (y - r.y) * page->h / r.h;
                out[(size_t)y * ww + x] = palette_word(page->rows[py][px]) & 0xFFFFFF;
            }
    return out;
}

// Compares a window picture with the expected one; reports the first
// mismatches only.
inline ::testing::AssertionResult same_picture(const std::vector<uint32_t> &want,
                                               const uint32_t *got, int ww, int wh)
{
    int bad = 0;
    std::string where;
    for (int y = 0; y < wh; y++)
        for (int x = 0; x < ww; x++) {
            uint32_t g = got[(size_t)y * ww + x] & 0xFFFFFF, w = want[(size_t)y * ww + x];
            if (g != w && bad++ < 4) {
                char text[96];
                snprintf(text, sizeof text, " (%d,%d) got %06x want %06x;", x, y, g, w);
                where += text;
            }
        }
    if (!bad)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " pixels differ:" << where;
}

#endif
