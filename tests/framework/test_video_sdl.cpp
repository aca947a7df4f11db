// The real presentation paths: the media library's dummy driver (read back
// from the renderer and the window surface) and a private X server, whose
// screen Xvfb keeps in a file we read back.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "framework_fixture.h"
#include "test_child.h"
#include "test_video_util.h"

class VideoSdl : public ::testing::Test
{
  protected:
    // Installs the SDL platform and picks the driver through SDL_VIDEODRIVER before initialising
    // it. If init fails, the ASSERT returns from here with started_ still false, so TearDown
    // undoes nothing that was never set up.
    void start(const char *driver)
    {
        old_ = vemo_platform_get();
        vemo_platform_set(vemo_platform_sdl());
        driver_.reset(new EnvValue("SDL_VIDEODRIVER", driver));
        ASSERT_EQ(vemo_platform_sdl()->init(VEMO_INIT_VIDEO), 0)
            << vemo_platform_sdl()->get_error();
        started_ = true;
        video_test_defaults();
        vemo_video_init();
        set_test_palette();
    }
    // Undoes start in reverse order: video exit before platform quit, then the saved platform is
    // restored, and the driver variable is released last.
    void TearDown() override
    {
        if (!started_)
            return;
        vemo_video_exit();
        vemo_platform_sdl()->quit();
        vemo_platform_set(old_);
        driver_.reset();
    }
    // Asks the live window each time, so a size changed by the driver or by a toggle is seen.
    int window_w()
    {
        int w = 0, h = 0;
        vemo_platform_sdl()->get_window_size(sdl_window, &w, &h);
        return w;
    }
    int window_h()
    {
        int w = 0, h = 0;
        vemo_platform_sdl()->get_window_size(sdl_window, &w, &h);
        return h;
    }
    // One 32-bit word per window pixel, with rows packed at window width times 4 bytes. A failed
    // read counts as a test failure, but the buffer is still returned.
    std::vector<uint32_t> read_renderer()
    {
        std::vector<uint32_t> out((size_t)window_w() * window_h());
        EXPECT_EQ(vemo_platform_sdl()->render_read_pixels(sdl_renderer, nullptr, out.data(),
                                                          window_w() * 4),
                  0);
        return out;
    }
    // The platform that was active before start; TearDown puts it back.
    const vemo_platform *old_ = nullptr;
    std::unique_ptr<EnvValue> driver_;
    // Guards TearDown, so a fixture whose start never ran or failed touches nothing.
    bool started_ = false;
};

// Pages made of 8 x 8 blocks, for scalings that blend neighbouring pixels:
// the middle of each block keeps its colour exactly.
static void fill_block_page(vemo_bitmap *page)
{
    // Colour index is (block x * 5 + block y * 11) mod 256. For example, pixel (20, 9) lies in
    // block (2, 1) and gets 21.
    for (int y = 0; y < page->h; y++)
        for (int x = 0; x < page->w; x++)
            page->rows[y][x] = (uint8_t)(((x / 8) * 5 + (y / 8) * 11) & 255);
}

// Checks the middle of every block and that nothing is drawn outside r.
static ::testing::AssertionResult blocks_and_bars(const vemo_bitmap *page, const uint32_t *got,
                                                  int ww, int wh, const vemo_platform_rect &r)
{
    // First pass: every pixel outside r must have black RGB. Alpha is masked off, and pixels
    // inside r are not checked here.
    for (int y = 0; y < wh; y++)
        for (int x = 0; x < ww; x++) {
            bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
            if (!inside && (got[(size_t)y * ww + x] & 0xFFFFFF))
                return ::testing::AssertionFailure() << "bar not black at " << x << "," << y;
        }
    // Second pass: only whole 8 x 8 blocks are checked. Each block's middle (offset 4) is mapped
    // into r. With a 128-wide page and r.x 280, r.w 720, block 0 lands at 280 + 4*720/128 = 302.
    for (int by = 0; by < page->h / 8; by++)
        for (int bx = 0; bx < page->w / 8; bx++) {
            int x = r.x + (bx * 8 + 4) * r.w / page->w, y = r.y + (by * 8 + 4) * r.h / page->h;
            // The block's top-left pixel carries the block's colour, so it gives the expected
            // value.
            uint32_t want = palette_word(page->rows[by * 8][bx * 8]) & 0xFFFFFF;
            uint32_t g = got[(size_t)y * ww + x] & 0xFFFFFF;
            if (g != want)
                return ::testing::AssertionFailure()
                       << "block " << bx << "," << by << " at " << x << "," << y << ": got "
                       << std::hex << g << " want " << want;
        }
    return ::testing::AssertionSuccess();
}

TEST_F(VideoSdl, DummyDriverRendererPath)
{
    start("dummy");
    // Only X11 changes modes: the dummy window is full screen, desktop-sized.
    cconfig.windowed = 1;
    ASSERT_EQ(vemo_set_screen(128, 128, 8, VEMO_SCREEN_FROM_CONFIG), 0);
    ASSERT_NE(sdl_renderer, nullptr);
    // Only X11 changes modes, so the windowed setting is overridden and the dummy window is full
    // screen.
    EXPECT_EQ(vemo_get_windowed(), 0);
    int ww = window_w(), wh = window_h();
    ASSERT_EQ(ww, desktop_w);
    ASSERT_EQ(wh, desktop_h);
    // At least one whole page must fit vertically, so the scale k computed below is at least 1.
    ASSERT_GE(wh, 128);

    fill_test_page(vemo_back_page);
    vemo_blit_back_page();
    // Largest whole multiple that fits both ways. A 1024 x 768 desktop gives k = min(8, 6) = 6 and
    // the rectangle (128, 0, 768, 768).
    int k = (ww / 128 < wh / 128) ? ww / 128 : wh / 128;
    vemo_platform_rect want =
        vemo_rect_of((ww - 128 * k) / 2, (wh - 128 * k) / 2, 128 * k, 128 * k);
    EXPECT_TRUE(same_picture(expected_window(vemo_back_page, ww, wh, want), read_renderer().data(),
                             ww, wh));

    // Letterboxed through the enlarged page and linear filtering.
    cconfig.pixel_perfect = 0;
    // Blocks are used because linear filtering blends pixel edges; block middles keep their exact
    // colour.
    fill_block_page(vemo_back_page);
    vemo_blit_back_page();
    EXPECT_GE(vemo_get_preblit_scale(), 2);
    // Stretched to the full height and centred across, which assumes the desktop is wider than it
    // is tall.
    want = vemo_rect_of((ww - wh) / 2, 0, wh, wh);
    EXPECT_TRUE(blocks_and_bars(vemo_back_page, read_renderer().data(), ww, wh, want));
}

TEST_F(VideoSdl, DummyDriverSoftwarePath)
{
    start("dummy");
    cconfig.software_blit = 1;
    ASSERT_EQ(vemo_set_screen(128, 128, 8, VEMO_SCREEN_FROM_CONFIG), 0);
    EXPECT_EQ(sdl_renderer, nullptr);
    fill_test_page(vemo_back_page);
    vemo_blit_back_page();

    void *pixels = nullptr;
    int pitch = 0, sw = 0, sh = 0;
    uint32_t format = 0;
    ASSERT_EQ(
        vemo_platform_sdl()->get_window_surface(sdl_window, &pixels, &pitch, &sw, &sh, &format), 0);
    std::vector<uint32_t> got((size_t)sw * sh);
    // Copied row by row because the surface pitch can exceed the width times 4 bytes.
    for (int y = 0; y < sh; y++)
        memcpy(&got[(size_t)y * sw], (uint8_t *)pixels + (size_t)y * pitch, (size_t)sw * 4);
    int k = (sw / 128 < sh / 128) ? sw / 128 : sh / 128;
    vemo_platform_rect want =
        vemo_rect_of((sw - 128 * k) / 2, (sh - 128 * k) / 2, 128 * k, 128 * k);
    EXPECT_TRUE(same_picture(expected_window(vemo_back_page, sw, sh, want), got.data(), sw, sh));
}

// A private X server for the tests of this suite, with its screen in a file.
class VideoX11 : public VideoSdl
{
  protected:
    // Runs once for the suite. Any early return leaves display_ empty, so SetUp then fails each
    // test instead of hanging.
    static void SetUpTestSuite()
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        fbdir_ = new TempDir();
        int fds[2];
        // Xvfb writes its display number to the write end, which is named by -displayfd.
        if (pipe(fds) != 0)
            return;
        // Xvfb keeps only the end it writes to.
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        // Xvfb's output is discarded so it does not mix with the test log.
        int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid_ = start_child({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                            "1280x720x24", "-fbdir", fbdir_->path(), "-nolisten", "tcp"},
                           devnull, devnull);
        close(devnull);
        // Closing the parent's copy of the write end means the read below sees end of file if Xvfb
        // exits without writing.
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        // Waits up to 10 seconds for each character. Reading stops at a newline, a timeout, end of
        // file or an error; "99\n" yields ":99".
        struct pollfd p = {fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    // Stops and reaps the server only if one was started; pid_ is then reset to -1.
    static void TearDownTestSuite()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            wait_child(pid_);
        }
        pid_ = -1;
        delete fbdir_;
        fbdir_ = nullptr;
    }
    // A missing binary skips the test, but a binary that did not start fails it.
    void SetUp() override
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        display_env_.reset(new EnvValue("DISPLAY", display_.c_str()));
    }
    // The X11 driver's libraries (libdbus and what it loads) keep data the
    // media library never frees, so each test talks to the X server from a
    // child process that ends without the leak check.
    void in_child(std::function<void()> body)
    {
        // The body runs in a death-test child that must exit with code 0. TearDown is called by
        // hand because _exit skips the fixture's normal teardown. stdout is flushed because _exit
        // does not flush stdio buffers. Any failure in the child turns into exit code 1.
        EXPECT_EXIT(
            {
                start("x11");
                cconfig.window_position[0] = cconfig.window_position[1] = 0;
                // What start-up does under X11.
                cconfig.software_blit = 1;
                cconfig.pixel_perfect = 1;
                if (!HasFatalFailure())
                    body();
                TearDown();
                fflush(stdout);
                _exit(HasFailure() ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "");
    }
    // In the parent, start never ran, so the base TearDown returns at once and only DISPLAY is
    // released.
    void TearDown() override
    {
        VideoSdl::TearDown();
        display_env_.reset();
    }

    // The X screen as 0x00RRGGBB words, from the XWD image Xvfb keeps.
    static bool read_screen(std::vector<uint32_t> &out, int *w, int *h)
    {
        // Reads the header as big-endian 32-bit words: field(i) is the i-th word.
        std::string data = read_file(fbdir_->file("Xvfb_screen0"));
        auto field = [&data](int i) -> uint32_t {
            const uint8_t *b = (const uint8_t *)data.data() + i * 4;
            return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
        };
        // At least 100 bytes keeps every header word read below (up to word 19) in range.
        if (data.size() < 100)
            return false;
        uint32_t header = field(0), bpp = field(11), line = field(12), ncolors = field(19);
        *w = (int)field(4);
        *h = (int)field(5);
        // Pixels follow the header and 12 bytes per colour entry. For example, a 100-byte header
        // with 256 colours puts them at byte 3172.
        size_t start = header + (size_t)ncolors * 12;
        if (bpp != 32 || field(7) != 0 || start + (size_t)line * *h > data.size())
            return false;
        out.resize((size_t)*w * *h);
        // Each row keeps w words and drops any padding beyond them.
        for (int y = 0; y < *h; y++)
            memcpy(&out[(size_t)y * *w], data.data() + start + (size_t)y * line, (size_t)*w * 4);
        return true;
    }

    // Presents until the window's part of the screen passes check (the X
    // server draws asynchronously), at most a few seconds.
    ::testing::AssertionResult
    shows(int ww, int wh, std::function<::testing::AssertionResult(const uint32_t *)> check)
    {
        ::testing::AssertionResult last = ::testing::AssertionFailure() << "no screen image";
        // Up to 150 tries about 20 ms apart. Each try presents again and pumps events so the
        // server receives new frames.
        for (int attempt = 0; attempt < 150; attempt++) {
            vemo_blit_back_page();
            vemo_platform_sdl()->pump_events();
            usleep(20000);
            std::vector<uint32_t> screen;
            int sw, sh;
            // A file not yet written or a screen smaller than the window is retried, and the last
            // failure message is kept.
            if (!read_screen(screen, &sw, &sh) || sw < ww || sh < wh)
                continue;
            std::vector<uint32_t> window((size_t)ww * wh);
            // Takes the screen's top-left corner; in_child places the window at (0, 0).
            for (int y = 0; y < wh; y++)
                memcpy(&window[(size_t)y * ww], &screen[(size_t)y * sw], (size_t)ww * 4);
            last = check(window.data());
            if (last)
                return last;
        }
        return last;
    }
    ::testing::AssertionResult shows_page_at(int ww, int wh, const vemo_platform_rect &r)
    {
        // The expected picture is computed once, since the page does not change between tries.
        std::vector<uint32_t> want = expected_window(vemo_back_page, ww, wh, r);
        return shows(ww, wh, [&](const uint32_t *got) { return same_picture(want, got, ww, wh); });
    }

    static TempDir *fbdir_;
    static pid_t pid_;
    static std::string display_;
    std::unique_ptr<EnvValue> display_env_;
};

TempDir *VideoX11::fbdir_;
// -1 means no server is running, so TearDownTestSuite kills nothing.
pid_t VideoX11::pid_ = -1;
std::string VideoX11::display_;

TEST_F(VideoX11, SoftwarePathWindowedAndFullScreen)
{
    in_child([this] {
        cconfig.windowed = 1;
        vemo_set_window_size(300, 200);
        ASSERT_EQ(vemo_set_screen(128, 128, 8, VEMO_SCREEN_FROM_CONFIG), 0);
        EXPECT_EQ(vemo_get_windowed(), 1);
        fill_test_page(vemo_back_page);
        // The page fits the window only once: (300-128)/2 = 86 and (200-128)/2 = 36.
        EXPECT_TRUE(shows_page_at(300, 200, vemo_rect_of(86, 36, 128, 128)));

        // Full screen on the 1280 x 720 screen: scale 5, centred.
        vemo_toggle_fullscreen();
        EXPECT_EQ(vemo_get_windowed(), 0);
        // k = min(1280/128, 720/128) = 5, giving 640 pixels: (1280-640)/2 = 320 and (720-640)/2 =
        // 40.
        EXPECT_TRUE(shows_page_at(1280, 720, vemo_rect_of(320, 40, 640, 640)));
    });
}

TEST_F(VideoX11, RendererPathPixelPerfect)
{
    in_child([this] {
        cconfig.software_blit = 0;
        cconfig.windowed = 1;
        vemo_set_window_size(700, 500);
        ASSERT_EQ(vemo_set_screen(128, 128, 8, VEMO_SCREEN_FROM_CONFIG), 0);
        ASSERT_NE(sdl_renderer, nullptr);
        fill_test_page(vemo_back_page);
        // k = min(700/128, 500/128) = 3, giving 384 pixels: (700-384)/2 = 158 and (500-384)/2 =
        // 58.
        EXPECT_TRUE(shows_page_at(700, 500, vemo_rect_of(158, 58, 384, 384)));
    });
}

TEST_F(VideoX11, RendererPathLetterboxed)
{
    in_child([this] {
        cconfig.software_blit = 0;
        cconfig.pixel_perfect = 0;
        ASSERT_EQ(vemo_set_screen(128, 128, 8, VEMO_SCREEN_FROM_CONFIG), 0);
        ASSERT_NE(sdl_renderer, nullptr);
        EXPECT_EQ(vemo_get_windowed(), 0);
        fill_block_page(vemo_back_page);
        // Stretched to the 720-pixel screen height: (1280-720)/2 = 280.
        vemo_platform_rect r = vemo_rect_of(280, 0, 720, 720);
        EXPECT_TRUE(shows(1280, 720, [&](const uint32_t *got) {
            return blocks_and_bars(vemo_back_page, got, 1280, 720, r);
        }));
    });
}
