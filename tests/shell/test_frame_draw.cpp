// The draw: the composed screen on the back page, the stopped bar, held
// frames, the load spinner, the status message and hover hint, the video
// frame, the extra display pages and the extended-palette glitch.
#include <string>

#include "frame_fixture.h"
#include "zorbel_frame.h"
#include "zorbel_memmap.h"
#include "zorbel_message.h"
#include "zorbel_screen.h"

namespace
{
int keyconfig_draws;

void fill_page(int page, int colour)
{
    vemo_rectfill(pstate->display_pages[page], 0, 0, 127, 127, colour);
}
} // namespace

class FrameDraw : public FrameTest
{
  protected:
    // A machine that runs a cart as far as the draw can tell.
    void as_running()
    {
        pstate->mode = ZORBEL_MODE_RUNNING;
        pstate->cart_runs = 1;
    }
    // The first row (from the top) at column x that holds colour c, or -1.
    int first_row(int x, int c)
    {
        for (int y = 0; y < vemo_back_page->h; y++)
            if (back_pixel(x, y) == c)
                return y;
        return -1;
    }
};

TEST_F(FrameDraw, AStoppedMachineShowsTheBarOnItsScreenAndInTheVideo)
{
    fill_page(0, 12);
    vemo_main_draw();
    EXPECT_EQ(back_pixel(0, 119), 12);
    EXPECT_EQ(back_pixel(0, 120), 0);
    EXPECT_EQ(back_pixel(0, 121), 6);
    EXPECT_EQ(back_pixel(127, 127), 6);
    int text = 0;
    for (int y = 122; y < 127; y++)
        for (int x = 1; x < 127; x++)
            text += back_pixel(x, y) == 1;
    EXPECT_GT(text, 40) << "the text in colour 1";
    EXPECT_EQ(vemo_getpixel(pstate->display_pages[0], 0, 121), 6u) << "drawn on display page 0";
    EXPECT_EQ(vemo_getpixel(app.video_frame, 0, 121), 6u);
    EXPECT_EQ(vemo_getpixel(app.video_frame, 0, 119), 12u);

    // The key configuration overlay takes the bar's place.
    keyconfig_draws = 0;
    zorbel_shell_hook.keyconfig_draw = [] { keyconfig_draws++; };
    pstate->ui_mode = 1;
    fill_page(0, 12);
    vemo_main_draw();
    EXPECT_EQ(keyconfig_draws, 1);
    EXPECT_EQ(back_pixel(0, 121), 12);

    // A running machine has no bar.
    pstate->ui_mode = 0;
    as_running();
    vemo_main_draw();
    EXPECT_EQ(back_pixel(0, 121), 12);
}

TEST_F(FrameDraw, WithAnActionPendingThePreviousPictureStays)
{
    as_running();
    fill_page(0, 5);
    vemo_main_draw();
    ASSERT_EQ(back_pixel(64, 64), 5);
    fill_page(0, 9);
    pstate->pending_action = ZORBEL_PENDING_RUN;
    vemo_main_draw();
    EXPECT_EQ(back_pixel(64, 64), 5);
    pstate->pending_action = ZORBEL_PENDING_NONE;
    vemo_main_draw();
    EXPECT_EQ(back_pixel(64, 64), 9);
}

TEST_F(FrameDraw, HeldFramesAndLoadsKeepTheLastComposedPicture)
{
    as_running();
    struct Case {
        int holdframe, load_frames, menu_open, shows_new;
    };
    const Case cases[] = {
        {0, 0, 0, 1}, {1, 0, 0, 0}, {1, 0, 1, 1}, {0, 4, 0, 0}, {0, 4, 1, 0},
    };
    int colour = 1;
    for (const Case &c : cases) {
        pstate->holdframe = 0;
        pstate->load_indicator_frames = 0;
        app.paused_menu_state = ZORBEL_MENU_CLOSED;
        fill_page(0, colour);
        vemo_main_draw();
        ASSERT_EQ(back_pixel(64, 64), colour);
        pstate->holdframe = c.holdframe;
        pstate->load_indicator_frames = c.load_frames;
        app.paused_menu_state = c.menu_open;
        fill_page(0, colour + 1);
        vemo_main_draw();
        EXPECT_EQ(back_pixel(64, 64), c.shows_new ? colour + 1 : colour)
            << c.holdframe << " " << c.load_frames << " " << c.menu_open;
        colour += 2;
    }
}

TEST_F(FrameDraw, TheLoadSpinnerPicture)
{
    as_running();
    struct Case {
        int load_frames, reload_count, frame_counter, downloading;
        const char *message;
        int item;
    };
    const Case cases[] = {
        {1, 0, 0, 0, "", ZORBEL_GUI_LOAD_SPINNER},
        {1, 0, 25, 0, "", ZORBEL_GUI_LOAD_SPINNER + 0},
        {1, 0, 23, 0, "", ZORBEL_GUI_LOAD_SPINNER + 11},
        {0, 28, 6, 0, "", ZORBEL_GUI_LOAD_SPINNER + 3},
        {0, 27, 6, 0, "", 0},
        {0, 0, 0, 0, "", 0},
        {3, 0, 40, 1, "", ZORBEL_GUI_DOWNLOAD_SPINNER + 4},
        {3, 0, 2, 0, "download failed", ZORBEL_GUI_DOWNLOAD_SPINNER + 1},
    };
    for (const Case &c : cases) {
        pstate->load_indicator_frames = c.load_frames;
        pstate->reload_count = c.reload_count;
        pstate->update_frame_counter = c.frame_counter;
        downloading_bbs_cart = c.downloading;
        snprintf(app.message, sizeof app.message, "%s", c.message);
        EXPECT_EQ(zorbel_load_spinner_item(), c.item)
            << c.load_frames << " " << c.reload_count << " " << c.frame_counter;
    }
    downloading_bbs_cart = 0;

    // Only a running cart shows it, and it is drawn at (3, 3).
    pstate->reload_count = 0;
    pstate->load_indicator_frames = 2;
    pstate->cart_runs = 0;
    EXPECT_EQ(zorbel_load_spinner_item(), 0);
    pstate->cart_runs = 1;
    fill_page(0, 0);
    vemo_main_draw();
    int inked = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++)
            if (back_pixel(x, y)) {
                inked++;
                EXPECT_TRUE(x >= 3 && x < 15 && y >= 3 && y < 15) << x << "," << y;
            }
    EXPECT_GT(inked, 0);
}

TEST_F(FrameDraw, TheStatusMessageSlidesInAndOut)
{
    as_running();
    fill_page(0, 0);
    vemo_fake()->ticks = 5000;
    int end = show_message("hello", 1000);
    ASSERT_EQ(end, 6400);
    struct Case {
        int at, slide;
    };
    const Case cases[] = {{5000, 10}, {5020, 9}, {5100, 5}, {5199, 0}, {5900, 0},
                          {6200, 0},  {6300, 5}, {6399, 9}, {6201, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(status_message_slide(c.at), c.slide) << c.at;

    struct Row {
        int at, top; // first row of the bar, -1 when none shows
    };
    const Row rows[] = {{5000, -1}, {5100, 126}, {5500, 121}, {6300, 126}, {6400, -1}};
    for (const Row &r : rows) {
        vemo_fake()->ticks = (uint32_t)r.at;
        vemo_main_draw();
        EXPECT_EQ(first_row(0, 8), r.top) << r.at;
        EXPECT_EQ(vemo_getpixel(app.video_frame, 0, 127), 0u) << "not in the video";
    }

    // A message that never started (start 0) rests in place.
    app.message_start = 0;
    app.message_end = 7000;
    vemo_fake()->ticks = 6900;
    vemo_main_draw();
    EXPECT_EQ(first_row(0, 8), 121);
}

TEST_F(FrameDraw, DevkitNoticesHaveABoxAndAPicture)
{
    as_running();
    fill_page(0, 0);
    vemo_fake()->ticks = 5000;
    show_message("devkit keyboard enabled", 1600);
    vemo_fake()->ticks = 5500;
    vemo_main_draw();
    EXPECT_EQ(back_pixel(0, 119), 0);
    EXPECT_EQ(back_pixel(1, 120), 6);
    EXPECT_EQ(back_pixel(127, 120), 6);
    EXPECT_EQ(first_row(0, 8), -1) << "not the plain bar";

    show_message("devkit mouse enabled", 1600);
    vemo_fake()->ticks = 6000;
    vemo_main_draw();
    EXPECT_EQ(back_pixel(1, 120), 6);
    EXPECT_EQ(back_pixel(101, 120), 0) << "the outline's right edge";
    EXPECT_EQ(back_pixel(110, 120), 0) << "the box ends at x 101";
}

TEST_F(FrameDraw, AHoverHintShowsOnlyWhenSetThisFrameAndNoMessageShows)
{
    as_running();
    fill_page(0, 0);
    app.paused_menu_state = ZORBEL_MENU_MAIN;
    zorbel_shell_hook.draw_paused_menu = [](vemo_bitmap *) {
        show_message_hover("pick %d of %d", 2, 5);
    };
    vemo_fake()->ticks = 20000;
    vemo_main_draw();
    EXPECT_STREQ(app.hover_text, "pick 2 of 5");
    EXPECT_EQ(first_row(0, 8), 121);
    int hint = 0;
    for (int x = 1; x < 60; x++)
        hint += back_pixel(x, 123) == 2;
    EXPECT_GT(hint, 0);

    // Not set again: gone.
    zorbel_shell_hook.draw_paused_menu = zorbel_shell_hook_defaults.draw_paused_menu;
    vemo_main_draw();
    EXPECT_EQ(first_row(0, 8), -1);

    // A message due for more than another 10 ms keeps the hint out; one
    // about to end lets it in.
    struct Case {
        int ends_in, hint;
    };
    const Case cases[] = {{11, 0}, {10, 1}, {0, 1}, {500, 0}};
    for (const Case &c : cases) {
        app.hover_text[0] = 0;
        app.message_end = (int)vemo_fake()->ticks + c.ends_in;
        show_message_hover("hint", 0, 0);
        EXPECT_EQ(app.hover_text[0] != 0, c.hint != 0) << c.ends_in;
    }
}

TEST_F(FrameDraw, ExtraDisplayPagesFillTheOtherCells)
{
    app.displays_x = 2;
    open_screen(256, 128);
    as_running();
    fill_page(0, 3);
    fill_page(1, 9);
    struct Case {
        const char *cart_id;
        int displays, tv_frame, cell_1;
    };
    // the low nibble of 0x5f36 asks for them; carts with an id never get them
    const Case cases[] = {
        {"", 1, 0, 9}, {"", 0x11, 0, 9}, {"", 0, 0, 0}, {"", 2, 0, 0}, {"game", 1, 0, 0},
    };
    for (const Case &c : cases) {
        snprintf(pstate->cart_id, sizeof pstate->cart_id, "%s", c.cart_id);
        zorbel_poke(pstate, pstate->live_cart, ZORBEL_REG_MACHINE_FLAGS, c.displays);
        fill_page(1, 9);
        vemo_main_draw();
        EXPECT_EQ(back_pixel(64, 64), 3) << c.cart_id << " " << c.displays;
        EXPECT_EQ(back_pixel(130, 5), c.cell_1) << c.cart_id << " " << c.displays;
    }
    // Without them the extra pages are cleared each frame.
    EXPECT_EQ(vemo_getpixel(pstate->display_pages[1], 5, 5), 0u);
}

// With two displays each way the back page goes on right of the screen and
// below it: the bar, whichever form it has, sliding or resting, and the
// hover bar stay on the first display, cut at its right and bottom edges.
TEST_F(FrameDraw, TheStatusBarStaysOnTheFirstDisplay)
{
    app.displays_x = 2;
    app.displays_y = 2;
    open_screen(256, 256);
    as_running();
    fill_page(0, 0);
    auto outside_first_display = [this] {
        int inked = 0;
        for (int y = 0; y < 256; y++)
            for (int x = y < 128 ? 128 : 0; x < 256; x++)
                inked += back_pixel(x, y) != 0;
        return inked;
    };
    const char *const messages[] = {"hello", "devkit mouse enabled", "devkit keyboard enabled"};
    for (const char *text : messages) {
        vemo_fake()->ticks = 5000;
        show_message(text, 1000);
        for (int at : {5000, 5100, 5500, 6300, 6399}) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(at));
            vemo_fake()->ticks = (uint32_t)at;
            vemo_main_draw();
            EXPECT_EQ(outside_first_display(), 0);
            int shown = 0;
            for (int y = 121; y < 128; y++)
                for (int x = 0; x < 128; x++)
                    shown += back_pixel(x, y) != 0;
            if (status_message_slide(at) <= 6) {
                EXPECT_GT(shown, 0) << "the top of the bar shows";
            }
        }
    }

    app.paused_menu_state = ZORBEL_MENU_MAIN;
    zorbel_shell_hook.draw_paused_menu = [](vemo_bitmap *) { show_message_hover("hint", 0, 0); };
    vemo_fake()->ticks = 20000;
    vemo_main_draw();
    ASSERT_EQ(back_pixel(127, 121), 8) << "the hover bar shows";
    EXPECT_EQ(outside_first_display(), 0) << "the hover bar";
    // The page's own clip is back as it was for the draws after it.
    EXPECT_EQ(vemo_back_page->clip_x1, 256);
    EXPECT_EQ(vemo_back_page->clip_y1, 256);
}

TEST_F(FrameDraw, TheExtendedPaletteGlitchDistortsThePictureOnEveryPageShape)
{
    struct Case {
        int w, h, tv_frame;
        int x, y; // where the picture ends up
    };
    const Case cases[] = {
        {128, 128, 0, 0, 0}, {144, 136, 1, 8, 4}, {256, 128, 0, 0, 0},
        {128, 256, 0, 0, 0}, {256, 256, 0, 0, 0}, {384, 128, 0, 0, 0},
    };
    as_running();
    vemo_bitmap *page = pstate->display_pages[0];
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            page->rows[y][x] = (uint8_t)((x * 3 + y * 5) % 16);
    vemo_bitmap *expected = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        app.tv_frame = c.tv_frame;
        open_screen(c.w, c.h);
        // the same moment's distortion of the picture on a page of its own
        app.extpal_glitch_end = (int)vemo_fake()->ticks + 100;
        vemo_main_draw();
        vemo_blit(pstate->composed_screen, expected, 0, 0, 0, 0, 128, 128);
        draw_extpal_glitch(expected);
        int distorted = 0;
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++) {
                int want = (int)vemo_getpixel(expected, x, y);
                distorted += want != page->rows[y][x];
                ASSERT_EQ(back_pixel(c.x + x, c.y + y), want) << x << "," << y;
            }
        EXPECT_GT(distorted, 1000);

        // once the glitch is over the picture shows as it is
        app.extpal_glitch_end = (int)vemo_fake()->ticks;
        vemo_main_draw();
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                ASSERT_EQ(back_pixel(c.x + x, c.y + y), page->rows[y][x]) << x << "," << y;
    }
    app.tv_frame = 0;
    vemo_destroy_bitmap(expected);
}

TEST_F(FrameDraw, ScrollingTheConsoleUpALine)
{
    vemo_bitmap *page = pstate->display_pages[0];
    vemo_clear_bitmap(page);
    vemo_hline(page, 0, 127, 6, 5);
    vemo_hline(page, 0, 127, 127, 9);
    pstate->draw_state.cursor_y = 60;
    scroll_immediate_mode_screen();
    EXPECT_EQ(pstate->draw_state.cursor_y, 54);
    EXPECT_EQ(vemo_getpixel(page, 3, 0), 5u);
    EXPECT_EQ(vemo_getpixel(page, 3, 6), 0u);
    EXPECT_EQ(vemo_getpixel(page, 3, 121), 9u);
    for (int y = 122; y < 128; y++)
        EXPECT_EQ(vemo_getpixel(page, 3, y), 0u) << y;
}
