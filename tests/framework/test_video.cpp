// Window set-up, scaling decisions and presentation against the fake
// platform, whose window size, driver name and picture the tests control.
#include "framework_fixture.h"
#include "test_video_util.h"

class VideoFake : public FakePlatformTest
{
  protected:
    // A window of ww x wh (full screen: the fake desktop, 1280 x 720) over a
    // page of bw x bh, under the one driver that can change modes.
    void open(int bw, int bh, int ww, int wh, bool windowed = true)
    {
        vemo_fake()->video_driver = "x11";
        cconfig.windowed = windowed;
        vemo_set_window_size(ww, wh);
        ASSERT_EQ(vemo_set_screen(bw, bh, 8, VEMO_SCREEN_FROM_CONFIG), 0);
    }
    void resize(int ww, int wh)
    {
        vemo_fake()->window_w = ww;
        vemo_fake()->window_h = wh;
        vemo_screen_actual.w = ww;
        vemo_screen_actual.h = wh;
    }
};

TEST_F(VideoFake, DestinationRectangle)
{
    struct Case {
        int ww, wh, bw, bh, pixel_perfect;
        vemo_platform_rect want;
    } cases[] = {
        {1280, 720, 128, 128, 1, {320, 40, 640, 640}},
        {1280, 720, 128, 128, 0, {280, 0, 720, 720}},
        {100, 100, 128, 128, 1, {-14, -14, 128, 128}}, // smaller than the page: scale 1
        {300, 100, 128, 128, 0, {100, 0, 100, 100}},   // pillarbox
        {100, 300, 128, 128, 0, {0, 100, 100, 100}},   // letterbox
        {1920, 1080, 144, 136, 1, {456, 64, 1008, 952}},
        {1000, 300, 256, 128, 0, {200, 0, 600, 300}},
        {0, 300, 128, 128, 1, {0, 0, 0, 0}},
    };
    open(128, 128, 640, 540);
    for (const Case &c : cases) {
        if (vemo_back_page->w != c.bw || vemo_back_page->h != c.bh) {
            vemo_destroy_bitmap(vemo_back_page);
            vemo_back_page = vemo_create_bitmap(c.bw, c.bh, 8);
        }
        resize(c.ww, c.wh);
        cconfig.pixel_perfect = c.pixel_perfect;
        vemo_platform_rect r;
        get_dest_rect(&r);
        EXPECT_EQ(r.x, c.want.x) << c.ww << "x" << c.wh << " pp " << c.pixel_perfect;
        EXPECT_EQ(r.y, c.want.y) << c.ww << "x" << c.wh << " pp " << c.pixel_perfect;
        EXPECT_EQ(r.w, c.want.w) << c.ww << "x" << c.wh << " pp " << c.pixel_perfect;
        EXPECT_EQ(r.h, c.want.h) << c.ww << "x" << c.wh << " pp " << c.pixel_perfect;
        if (c.ww > 0) {
            EXPECT_STREQ(vemo_fake()->hint_value, c.pixel_perfect ? "nearest" : "linear");
        }
    }
    // A fixed drawing rectangle wins over everything.
    cconfig.draw_rect[0] = 5, cconfig.draw_rect[1] = 6;
    cconfig.draw_rect[2] = 70, cconfig.draw_rect[3] = 80;
    vemo_platform_rect r;
    get_dest_rect(&r);
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.y, 6);
    EXPECT_EQ(r.w, 70);
    EXPECT_EQ(r.h, 80);
}

TEST_F(VideoFake, AutomaticPixelPerfect)
{
    struct Case {
        bool windowed;
        int ww, wh, bw, bh, want;
    } cases[] = {
        {false, 1920, 1080, 128, 128, 1}, // heights: 1024 >= 972
        {true, 640, 540, 128, 128, 1},    // the page fits the window
        {true, 100, 100, 128, 128, 0},    // no whole multiple fits
        {false, 1000, 1000, 128, 128, 0}, // 896 < 900
        {false, 1000, 1000, 300, 100, 1}, // widths: 900 >= 900
        {false, 1010, 1000, 300, 100, 0}, // 900 < 909
        {false, 1920, 1080, 720, 400, 0}, // wide pages are never integer-scaled
        {true, 0, 540, 128, 128, 0},
    };
    open(128, 128, 640, 540);
    for (const Case &c : cases) {
        vemo_destroy_bitmap(vemo_back_page);
        vemo_back_page = vemo_create_bitmap(c.bw, c.bh, 8);
        vemo_screen_mode = c.windowed ? 0 : 1;
        resize(c.ww, c.wh);
        EXPECT_EQ(vemo_get_pixel_perfect_plat(), c.want)
            << c.ww << "x" << c.wh << " page " << c.bw << "x" << c.bh;
    }
    cconfig.pixel_perfect = 0;
    EXPECT_EQ(vemo_get_pixel_perfect(), 0);
    cconfig.software_blit = 1;
    EXPECT_EQ(vemo_get_pixel_perfect(), 1);
}

TEST_F(VideoFake, PreblitScale)
{
    struct Case {
        int pixel_perfect, preblit, software, sw, sh, want;
    } cases[] = {
        {0, 0, 0, 640, 540, 3},                          // 128 < 213
        {-1, 0, 0, 640, 540, 1},                         // windowed and fits: pixel-perfect
        {0, 0, 0, 300, 300, 2},                          // 128 < 150
        {0, 0, 0, 200, 200, 1},  {0, 0, 0, 200, 600, 3}, // the height decides
        {0, 5, 0, 640, 540, 5},  {0, 12, 0, 640, 540, 8},
        {0, 0, 1, 640, 540, 1},  {1, 4, 0, 640, 540, 1},
    };
    open(128, 128, 640, 540);
    for (const Case &c : cases) {
        cconfig.pixel_perfect = c.pixel_perfect;
        cconfig.preblit_scale = c.preblit;
        cconfig.software_blit = c.software;
        resize(c.sw, c.sh);
        EXPECT_EQ(vemo_get_preblit_scale(), c.want) << c.sw << "x" << c.sh;
    }
}

TEST_F(VideoFake, FrameRateMeasurement)
{
    struct Case {
        uint32_t ms;
        int fps;
    } cases[] = {{0, 1000}, {1, 1000}, {16, 62}, {17, 58}, {500, 2}, {501, 1}, {2000, 1}};
    for (const Case &c : cases) {
        vemo_register_frame_start_for_fps();
        vemo_fake()->ticks += c.ms;
        vemo_register_frame_end_for_fps();
        EXPECT_EQ(vemo_get_fps(), c.fps) << c.ms << " ms";
        EXPECT_EQ(smoothed_fps, c.fps << 16);
    }
}

TEST_F(VideoFake, ScreenSizesAndModes)
{
    // Tiny configured window sizes give way to the default one.
    open(128, 128, 20, 500);
    EXPECT_EQ(cconfig.window_size[0], 640);
    EXPECT_EQ(cconfig.window_size[1], 540);
    EXPECT_EQ(vemo_fake()->window_w, 640);
    EXPECT_EQ(vemo_screen->w, 640);
    EXPECT_EQ(vemo_screen->bpp, 8);
    EXPECT_EQ(vemo_get_windowed(), 1);

    // Without a configured size the page size is the window size; a page of
    // no size at all becomes 384 x 216.
    vemo_state.window_size_set = 0;
    ASSERT_EQ(vemo_set_screen(200, 150, 8, VEMO_SCREEN_WINDOWED), 0);
    EXPECT_EQ(cconfig.window_size[0], 200);
    EXPECT_EQ(vemo_fake()->window_w, 200);
    EXPECT_EQ(vemo_fake()->window_h, 150);
    EXPECT_EQ(vemo_back_page->w, 200);
    desktop_w = desktop_h = 0;
    ASSERT_EQ(vemo_set_screen(0, 0, 8, VEMO_SCREEN_WINDOWED), 0);
    EXPECT_EQ(vemo_back_page->w, 384);
    EXPECT_EQ(vemo_back_page->h, 216);
    EXPECT_EQ(vemo_fake()->window_w, 384);

    // The page is re-created only when its size or depth changes.
    vemo_bitmap *page = vemo_back_page;
    ASSERT_EQ(vemo_set_screen(384, 216, 8, VEMO_SCREEN_WINDOWED), 0);
    EXPECT_EQ(vemo_back_page, page);
    ASSERT_EQ(vemo_set_screen(384, 216, 32, VEMO_SCREEN_FULLSCREEN), 0);
    EXPECT_EQ(vemo_back_page->bpp, 32);
    EXPECT_EQ(vemo_get_windowed(), 0);
}

TEST_F(VideoFake, WindowFlagsByMode)
{
    struct Case {
        bool windowed;
        int frameless, method;
        uint32_t flags;
    } cases[] = {
        {true, 0, 1, VEMO_WINDOW_SHOWN | VEMO_WINDOW_RESIZABLE},
        {true, 1, 1, VEMO_WINDOW_SHOWN | VEMO_WINDOW_RESIZABLE | VEMO_WINDOW_BORDERLESS},
        {false, 0, 1, VEMO_WINDOW_FULLSCREEN_DESKTOP},
        {false, 0, 2, VEMO_WINDOW_FULLSCREEN},
        {false, 0, 0,
         VEMO_WINDOW_SHOWN | VEMO_WINDOW_BORDERLESS | VEMO_WINDOW_MAXIMIZED |
             VEMO_WINDOW_INPUT_GRABBED},
    };
    for (const Case &c : cases) {
        cconfig.frameless = c.frameless;
        cconfig.fullscreen_method = c.method;
        vemo_screen_mode = 1;
        open(128, 128, 300, 200, c.windowed);
        EXPECT_EQ(vemo_fake()->window_flags, c.flags) << c.windowed << c.frameless << c.method;
        EXPECT_EQ(vemo_fake()->window_w, c.windowed ? 300 : 1280);
        EXPECT_EQ(vemo_fake()->window_h, c.windowed ? 200 : 720);
    }
}

TEST_F(VideoFake, DisplayOriginIsAdded)
{
    vemo_fake()->display_bounds = {1920, 100, 1280, 720};
    cconfig.display = 0;
    open(128, 128, 300, 200);
    EXPECT_EQ(vemo_fake()->window_x, 1920);
    EXPECT_EQ(vemo_fake()->window_y, 100);
    cconfig.window_position[0] = 10;
    cconfig.window_position[1] = 20;
    vemo_toggle_fullscreen();
    EXPECT_EQ(vemo_fake()->window_x, 1920);
    EXPECT_EQ(vemo_fake()->window_y, 100);
    vemo_toggle_fullscreen();
    EXPECT_EQ(vemo_fake()->window_x, 1930);
    EXPECT_EQ(vemo_fake()->window_y, 120);
    cconfig.display = 3; // no such display: the position stays as configured
    vemo_toggle_fullscreen();
    vemo_toggle_fullscreen();
    EXPECT_EQ(vemo_fake()->window_x, 10);
}

TEST_F(VideoFake, ToggleRecreatesOnlyUnderX11)
{
    open(128, 128, 300, 200);
    int created = vemo_fake()->windows_created;
    vemo_toggle_fullscreen();
    EXPECT_EQ(vemo_get_windowed(), 0);
    EXPECT_EQ(vemo_fake()->windows_created, created + 1);
    EXPECT_EQ(vemo_fake()->windows_destroyed, created);
    EXPECT_EQ(vemo_fake()->renderers_destroyed, vemo_fake()->renderers_created - 1);
    EXPECT_EQ(vemo_fake()->window_flags, VEMO_WINDOW_FULLSCREEN_DESKTOP);
    vemo_toggle_fullscreen();
    EXPECT_EQ(vemo_get_windowed(), 1);
    EXPECT_EQ(vemo_fake()->window_w, 300);

    // Any other driver keeps its first window, full screen.
    vemo_fake()->video_driver = "kmsdrm";
    created = vemo_fake()->windows_created;
    vemo_toggle_fullscreen();
    vemo_toggle_fullscreen();
    EXPECT_EQ(vemo_fake()->windows_created, created);
    EXPECT_EQ(vemo_get_windowed(), 0);

    cconfig.headless = 1;
    vemo_toggle_fullscreen();
    EXPECT_EQ(vemo_get_windowed(), 0);
}

TEST_F(VideoFake, NoRendererFallsBackToTheSoftwarePath)
{
    LogCapture log;
    vemo_fake()->fail_renderer = 1;
    open(128, 128, 300, 200);
    EXPECT_EQ(cconfig.software_blit, 1);
    EXPECT_EQ(sdl_renderer, nullptr);
    EXPECT_EQ(vemo_fake()->window_open, 1);
    EXPECT_NE(log.text().find(" could not create sdl_renderer! dropping down to software_blit\n"),
              std::string::npos);
    fill_test_page(vemo_back_page);
    vemo_blit_back_page();
    EXPECT_EQ(vemo_fake()->surface_updates, 1);

    // In full screen the window takes the desktop size; the setting keeps
    // the size asked for, and the display bitmap has the window's.
    vemo_state.window_size_set = 0;
    cconfig.software_blit = 0;
    ASSERT_EQ(vemo_set_screen(200, 150, 8, VEMO_SCREEN_FULLSCREEN), 0);
    EXPECT_EQ(cconfig.software_blit, 1);
    EXPECT_EQ(cconfig.window_size[0], 200);
    EXPECT_EQ(cconfig.window_size[1], 150);
    EXPECT_EQ(vemo_fake()->window_w, 1280);
    EXPECT_EQ(vemo_screen->w, 1280);
    EXPECT_EQ(vemo_screen->h, 720);
}

TEST_F(VideoFake, RendererPathUploadsThePageThroughThePalette)
{
    open(128, 128, 640, 540);
    set_test_palette();
    fill_test_page(vemo_back_page);
    vemo_back_page->rows[0][0] = 0; // index 0 is an opaque colour here
    cconfig.pixel_perfect = 1;
    vemo_blit_back_page();
    const vemo_fake_state *f = vemo_fake();
    ASSERT_EQ(f->pixels_w, 128);
    ASSERT_EQ(f->pixels_h, 128);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            ASSERT_EQ(f->pixels[y * 128 + x], palette_word(vemo_back_page->rows[y][x]))
                << x << "," << y;
    EXPECT_TRUE(f->last_copy_has_dst);
    EXPECT_EQ(f->last_copy_dst.x, 64); // scale 4
    EXPECT_EQ(f->last_copy_dst.y, 14);
    EXPECT_EQ(f->last_copy_dst.w, 512);
    EXPECT_EQ(f->presents, 2); // the cleared window at set-up, then the frame

    // Not pixel-perfect in a window over three times the page: enlarged 3x
    // before the upload, each page pixel a 3 x 3 block.
    cconfig.pixel_perfect = 0;
    vemo_blit_back_page();
    ASSERT_EQ(f->pixels_w, 384);
    ASSERT_EQ(f->texture_w, 384);
    for (int y = 0; y < 384; y += 7)
        for (int x = 0; x < 384; x += 5)
            ASSERT_EQ(f->pixels[y * 384 + x], palette_word(vemo_back_page->rows[y / 3][x / 3]))
                << x << "," << y;
    EXPECT_EQ(f->last_copy_dst.x, 50);
    EXPECT_EQ(f->last_copy_dst.w, 540);

    // A copy to the display bitmap that does not start at the origin is not
    // a whole page and shows nothing.
    int presents = f->presents;
    vemo_blit(vemo_back_page, vemo_screen, 0, 0, 1, 0, 10, 10);
    EXPECT_EQ(f->presents, presents);
}

// Without a window nothing is shown, so the page is neither converted nor
// enlarged, whichever path the settings name.
TEST_F(VideoFake, HeadlessPresentsNothing)
{
    for (int software : {0, 1}) {
        cconfig.headless = 1;
        cconfig.software_blit = software;
        cconfig.preblit_scale = 3;
        ASSERT_EQ(vemo_set_screen(128, 128, 8, VEMO_SCREEN_FROM_CONFIG), 0);
        fill_test_page(vemo_back_page);
        vemo_blit_back_page();
        const vemo_fake_state *f = vemo_fake();
        EXPECT_EQ(bmp32, nullptr) << software;
        EXPECT_EQ(fattened_back_page, nullptr) << software;
        EXPECT_EQ(f->windows_created, 0) << software;
        EXPECT_EQ(f->presents + f->surface_updates + f->pixels_w, 0) << software;
    }
}

TEST_F(VideoFake, SoftwarePathScalesIntoTheWindowSurface)
{
    cconfig.software_blit = 1;
    open(128, 128, 300, 400);
    set_test_palette();
    fill_test_page(vemo_back_page);
    const vemo_fake_state *f = vemo_fake();
    memset(vemo_fake()->pixels, 0x5A, 300 * 400 * 4); // stale picture to be cleared
    vemo_blit_back_page();
    EXPECT_EQ(f->surface_updates, 1);
    // Scale 2, centred: (22, 72, 256, 256).
    EXPECT_TRUE(
        same_picture(expected_window(vemo_back_page, 300, 400, vemo_rect_of(22, 72, 256, 256)),
                     f->pixels, 300, 400));
}

TEST_F(VideoFake, IconTitleAndActivity)
{
    vemo_bitmap *icon = vemo_create_bitmap(16, 16, 32);
    vemo_bitmap *icon8 = vemo_create_bitmap(8, 8, 8);
    vemo_set_window_icon(icon8); // only 32-bit icons count
    EXPECT_EQ(window_icon_bmp, nullptr);
    vemo_set_window_icon(icon);
    EXPECT_EQ(vemo_fake()->icon_width, 0); // no window yet
    open(128, 128, 300, 200);
    EXPECT_EQ(vemo_fake()->icon_width, 16); // applied to the new window
    update_sdl_window_title("new title");
    EXPECT_STREQ(vemo_fake()->window_title, "new title");

    vemo_system_active = 0;
    vemo_fake()->window_flags = 0;
    EXPECT_EQ(vemo_is_app_active(), 0);
    vemo_fake()->window_flags = VEMO_WINDOW_INPUT_FOCUS;
    EXPECT_EQ(vemo_is_app_active(), 1);
    vemo_video_exit();
    vemo_destroy_bitmap(icon);
    vemo_destroy_bitmap(icon8);
}

TEST_F(VideoFake, VideoReportNamesFormatsAndFlags)
{
    open(128, 128, 300, 200);
    LogCapture log;
    log_system_info();
    std::string text = log.text();
    for (const char *line :
         {"Built-in video drivers: 0 x11\n", "Current video driver: x11\n",
          "Built-in render drivers:\n", "  renderer fake:\n",
          "   flags: 0x00000006 (Accelerated | PresentVSync)\n",
          "   texture formats (1): ARGB8888\n", "   max texture size: 4096x4096\n", "Displays:\n",
          "[fake display]\n", "  display_mode 0: 1280 x 720 (60) ARGB8888\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;

    vemo_renderer_info odd{};
    odd.name = "odd";
    odd.flags = 0x11;
    odd.num_texture_formats = 3;
    odd.texture_formats[0] = 0;
    odd.texture_formats[1] = 0x16161804u;
    odd.texture_formats[2] = 0x12345678u;
    SDLTest_PrintRenderer(&odd);
    text = log.text();
    EXPECT_NE(text.find("   flags: 0x00000011 (0x00000001 | 0x00000010)\n"), std::string::npos);
    EXPECT_NE(text.find("   texture formats (3): Unknwon, RGB888, 0x12345678\n"),
              std::string::npos);
}

TEST_F(VideoFake, FrameRateOverlayInTheTopLeftCorner)
{
    open(128, 128, 640, 540);
    cconfig.show_fps = 1;
    const vemo_fake_state *f = vemo_fake();
    int copies = f->copies;
    vemo_blit_back_page();
    EXPECT_EQ(f->copies, copies + 2);
    EXPECT_EQ(f->last_copy_dst.x, 0);
    EXPECT_EQ(f->last_copy_dst.y, 0);
    EXPECT_EQ(f->last_copy_dst.w, 128);
    EXPECT_EQ(f->last_copy_dst.h, 8);
    // Not over a picture too small to hold it.
    cconfig.draw_rect[2] = 127;
    cconfig.draw_rect[3] = 100;
    copies = f->copies;
    vemo_blit_back_page();
    EXPECT_EQ(f->copies, copies + 1);
}

TEST_F(VideoFake, DesktopAndWindowSizes)
{
    EXPECT_EQ(vemo_get_desktop_width(), 1280);
    EXPECT_EQ(vemo_get_desktop_height(), 720);
    open(128, 128, 640, 540);
    EXPECT_EQ(vemo_get_window_width(), 640);
    EXPECT_EQ(vemo_get_window_height(), 540);
    // The window as the user left it, not as it was opened.
    vemo_fake()->window_w = 800;
    vemo_fake()->window_h = 450;
    EXPECT_EQ(vemo_get_window_width(), 800);
    EXPECT_EQ(vemo_get_window_height(), 450);
    // Headless: no desktop, no window, the size the display was set up with.
    vemo_video_exit();
    cconfig.headless = 1;
    vemo_video_init();
    vemo_state.window_size_set = 0;
    ASSERT_EQ(vemo_set_screen(200, 150, 8, VEMO_SCREEN_WINDOWED), 0);
    EXPECT_EQ(sdl_window, nullptr);
    EXPECT_EQ(vemo_get_window_width(), 200);
    EXPECT_EQ(vemo_get_window_height(), 150);
    EXPECT_EQ(vemo_get_desktop_width(), 0);
}

TEST_F(VideoFake, DarkenedPaletteTablesAndPagesIntoACallersBuffer)
{
    set_test_palette();
    struct Case {
        int level, num, den; // each channel scaled by num / den
    } cases[] = {
        {VEMO_EMUCOL_FULL, 1, 1},
        {128, 1, 2},
        {64, 1, 4},
        {0, 0, 1},
        {300, 1, 1}, // above full: the palette as it is
        {-5, 0, 1},  // below nothing: black
    };
    for (const Case &c : cases) {
        uint32_t table[256];
        calculate_emucol(table, nullptr, c.level);
        for (int i : {0, 1, 77, 128, 255}) {
            const vemo_rgb &rgb = vemo_palette->colour[i];
            uint32_t want = 0xFF000000u | (uint32_t)(rgb.r * c.num / c.den) << 16 |
                            (uint32_t)(rgb.g * c.num / c.den) << 8 |
                            (uint32_t)(rgb.b * c.num / c.den);
            EXPECT_EQ(table[i], want) << "level " << c.level << " index " << i;
        }
    }

    // Rows land at the caller's pitch; the bytes past a row stay untouched.
    vemo_bitmap *page = vemo_create_bitmap(3, 2, 8);
    fill_test_page(page);
    const int pitch_words = 5;
    std::vector<uint32_t> out(pitch_words * 2, 0xDEADBEEFu);
    ASSERT_EQ(blit_from_8_to_32(page, out.data(), pitch_words * 4, nullptr), 0);
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(out[y * pitch_words + x], palette_word(page->rows[y][x])) << x << "," << y;
        EXPECT_EQ(out[y * pitch_words + 3], 0xDEADBEEFu);
    }
    uint32_t dark[256];
    calculate_emucol(dark, nullptr, 0);
    ASSERT_EQ(blit_from_8_to_32(page, out.data(), pitch_words * 4, dark), 0);
    EXPECT_EQ(out[pitch_words + 2], 0xFF000000u);

    // Nothing is written for a row too short or a page that is not 8-bit.
    std::vector<uint32_t> small(6, 7u);
    EXPECT_EQ(blit_from_8_to_32(page, small.data(), 8, nullptr), -1);
    EXPECT_EQ(small, std::vector<uint32_t>(6, 7u));
    vemo_bitmap *deep = vemo_create_bitmap(3, 2, 32);
    EXPECT_EQ(blit_from_8_to_32(deep, out.data(), pitch_words * 4, nullptr), -1);
    EXPECT_EQ(blit_from_8_to_32(nullptr, out.data(), pitch_words * 4, nullptr), -1);
    vemo_destroy_bitmap(deep);
    vemo_destroy_bitmap(page);
}

// Where the fake made its last window, as text for readable failures.
static std::string window_placed()
{
    const vemo_fake_state *f = vemo_fake();
    return std::to_string(f->window_x) + "," + std::to_string(f->window_y) + " " +
           std::to_string(f->window_w) + "x" + std::to_string(f->window_h);
}

TEST_F(VideoFake, SecondWindowOnADisplayChosenByModeAndName)
{
    vemo_fake_state *f = vemo_fake();
    f->displays = 3;
    f->more_displays[0] = {"LCD panel", {1280, 0, 320, 240}, {}, 2};
    f->more_displays[0].modes[0] = {VEMO_PIXELFORMAT_ARGB8888, 320, 240, 60};
    f->more_displays[0].modes[1] = {VEMO_PIXELFORMAT_ARGB8888, 640, 480, 60};
    f->more_displays[1] = {"HDMI-2", {1600, 0, 1920, 1080}, {}, 1};
    f->more_displays[1].modes[0] = {VEMO_PIXELFORMAT_ARGB8888, 1920, 1080, 60};
    EXPECT_EQ(vemo_num_video_displays(), 3);
    struct Case {
        int w, h;
        const char *name;
        int want;
    } cases[] = {
        {0, 0, nullptr, 0},      {1280, 720, nullptr, 0}, {320, 240, nullptr, 1},
        {640, 480, "LCD", 1},    {1920, 1080, "", 2},     {0, 0, "HDMI", 2},
        {800, 600, nullptr, -1}, // no display lists that mode
        {320, 240, "HDMI", -1},  // the name picks a display without it
        {0, 0, "lcd", -1},       // names compare exactly
    };
    for (const Case &c : cases)
        EXPECT_EQ(vemo_choose_display(c.w, c.h, c.name), c.want)
            << c.w << "x" << c.h << " " << (c.name ? c.name : "(null)");

    // At the display's origin, its size unless one is given, without a frame.
    snprintf(vemo_state.window_title, sizeof vemo_state.window_title, "%s", "zorbel");
    ASSERT_NE(vemo_open_display(1, 0, 0), nullptr);
    EXPECT_EQ(window_placed(), "1280,0 320x240");
    EXPECT_EQ(f->window_flags, VEMO_WINDOW_SHOWN | VEMO_WINDOW_BORDERLESS);
    EXPECT_STREQ(f->window_title, "zorbel");
    // Opening another closes the first; a display that is not there opens
    // nothing; the video exit closes what is open.
    ASSERT_NE(vemo_open_display(2, 640, 360), nullptr);
    EXPECT_EQ(f->windows_destroyed, 1);
    EXPECT_EQ(window_placed(), "1600,0 640x360");
    EXPECT_EQ(vemo_open_display(3, 0, 0), nullptr);
    EXPECT_EQ(vemo_open_display(-1, 0, 0), nullptr);
    EXPECT_EQ(f->windows_destroyed, 2);
    EXPECT_EQ(f->windows_created, 2);
    ASSERT_NE(vemo_open_display(0, 0, 0), nullptr);
    vemo_video_exit();
    EXPECT_EQ(vemo_display_window, nullptr);
    EXPECT_EQ(f->windows_destroyed, 3);
    vemo_video_init();

    // Without displays nothing can be chosen.
    f->displays = 0;
    EXPECT_EQ(vemo_num_video_displays(), 0);
    EXPECT_EQ(vemo_choose_display(0, 0, nullptr), -1);
}
