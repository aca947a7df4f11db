// Mouse through the destination rectangle, clicks, wheel, the cursor bitmap
// and the clipboard.
#include "framework_fixture.h"
#include "test_video_util.h"
#include "vemo_memory.h"
#include "vemo_scancodes.h"

// Runs each test on the fake platform. The helpers only write the fake's pointer, buttons and
// event queue, and the code under test reads them when vemo_get_mouse or a pump pass runs.
class Mouse : public FakePlatformTest
{
  protected:
    // A 128 x 128 page letterboxed in a 400 x 384 window: (8, 0, 384, 384).
    void open_letterboxed()
    {
        vemo_fake()->video_driver = "x11";
        cconfig.windowed = 1;
        cconfig.pixel_perfect = 0;
        vemo_set_window_size(400, 384);
        // The expected positions below follow from the rectangle above: a scale of 384 / 128 = 3,
        // with side bars of (400 - 384) / 2 = 8 pixels.
        ASSERT_EQ(vemo_set_screen(128, 128, 8, VEMO_SCREEN_FROM_CONFIG), 0);
    }
    void mouse_at(int x, int y, uint32_t buttons = 0)
    {
        vemo_fake()->mouse_x = x;
        vemo_fake()->mouse_y = y;
        vemo_fake()->mouse_buttons = buttons;
    }
    // Queues a zeroed event with only its type and button set. It is handled at the next
    // vemo_handle_system_messages pass.
    void button_event(int type, int button)
    {
        vemo_event ev{};
        ev.type = type;
        ev.button = button;
        vemo_fake_push_event(ev);
    }
};

TEST_F(Mouse, PositionThroughTheDestinationRectangle)
{
    open_letterboxed();
    struct Case {
        int mx, my, x, y;
    } cases[] = {
        {8, 0, 0, 0},       {392, 384, 128, 128},               // the rectangle's far edges
        {200, 192, 64, 64}, {11, 2, 1, 0},        {7, 0, 0, 0}, // -1/3 truncates toward zero
        {0, 383, -2, 127},  {399, 100, 130, 33},
    };
    // Each case maps as ((mx - 8) / 3, my / 3) with no clamping. (399, 100) gives (391 / 3, 100 /
    // 3) = (130, 33) and (0, 383) gives (-2, 127), so points on the bars fall outside the page.
    for (const Case &c : cases) {
        mouse_at(c.mx, c.my);
        // Seeded with -99 so a case passes only if the call writes each output.
        int x = -99, y = -99, b = -99;
        vemo_get_mouse(&x, &y, &b);
        EXPECT_EQ(x, c.x) << c.mx << "," << c.my;
        EXPECT_EQ(y, c.y) << c.mx << "," << c.my;
        EXPECT_EQ(b, 0);
    }
    vemo_get_mouse(nullptr, nullptr, nullptr); // every output may be null

    // The pointer is left where it was, and only what the mapping needs is taken away: first the
    // window width, then the back page. Each time the expected position is 0.
    vemo_fake()->window_w = 0;
    int x = -99, y = -99;
    vemo_get_mouse(&x, &y, nullptr);
    EXPECT_EQ(x, 0) << "a window with no size: nothing to point at";
    vemo_destroy_bitmap(vemo_back_page);
    // Cleared after the destroy so the global names no freed bitmap when vemo_get_mouse reads it.
    vemo_back_page = nullptr;
    vemo_get_mouse(&x, &y, nullptr);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(Mouse, ButtonsAndButtonKeys)
{
    open_letterboxed();
    vemo_state.mouse_button_key_1 = VEMO_SCANCODE_Z;
    vemo_state.mouse_button_key_2 = VEMO_SCANCODE_X;
    cconfig.rmb_key = VEMO_SCANCODE_LALT; // left alt turns the left button into the right one
    // The fake's mask bits 4 and 2 swap into 2 and 4, so 7 stays 7. The rmb key turns 1 into 2,
    // and with 5 = 1 | 4 both bits end as 2. A held button key ORs in its button: with no mask 29
    // gives 1 and 27 gives 2, and mask 2 with 29 gives 4 | 1 = 5.
    struct Case {
        uint32_t mask;
        int held; // a scancode held, or 0
        int want;
    } cases[] = {
        {0, 0, 0},   {1, 0, 1},   {4, 0, 2},  {2, 0, 4},  {7, 0, 7},
        {1, 226, 2}, {5, 226, 2}, {0, 29, 1}, {0, 27, 2}, {2, 29, 5},
    };
    uint32_t t = 1000;
    for (const Case &c : cases) {
        // Each case resets the fake keyboard, holds at most its one key and runs a pump pass 100
        // ms later, so the held key is sampled before the mouse is read.
        memset(vemo_fake()->keys, 0, sizeof vemo_fake()->keys);
        if (c.held)
            vemo_fake()->keys[c.held] = 1;
        vemo_fake()->ticks = t += 100;
        vemo_handle_system_messages();
        mouse_at(100, 100, c.mask);
        int b = -1;
        vemo_get_mouse(nullptr, nullptr, &b);
        EXPECT_EQ(b, c.want) << "mask " << c.mask << " held " << c.held;
    }
}

TEST_F(Mouse, PositionSetByTheProgramHoldsUntilThePointerMovesBothWays)
{
    open_letterboxed();
    mouse_at(200, 192);
    vemo_set_mouse(5, 6);
    int x, y;
    // The set position outlives a move of x alone (250) and of y alone (10). It gives way only
    // when both differ from (200, 192) at once: (230, 10) maps to ((230 - 8) / 3, 10 / 3) = (74,
    // 3).
    struct Step {
        int mx, my, x, y;
    } steps[] = {
        {200, 192, 5, 6}, {250, 192, 5, 6}, {200, 10, 5, 6}, {230, 10, 74, 3}, {200, 192, 64, 64},
    };
    for (const Step &s : steps) {
        mouse_at(s.mx, s.my);
        vemo_get_mouse(&x, &y, nullptr);
        EXPECT_EQ(x, s.x) << s.mx << "," << s.my;
        EXPECT_EQ(y, s.y) << s.mx << "," << s.my;
    }
    // Deltas are the current page position minus these. The pointer is back at (64, 64), so 64 -
    // 60 = 4 and 64 - 70 = -6.
    vemo_last_mouse_x = 60;
    vemo_last_mouse_y = 70;
    int dx, dy;
    vemo_get_mouse_deltas(&dx, &dy);
    EXPECT_EQ(dx, 4);
    EXPECT_EQ(dy, -6);
}

TEST_F(Mouse, QuickClickAndWheel)
{
    // Runs without open_letterboxed; the click and wheel fields are checked straight from
    // vemo_state.
    vemo_fake()->ticks = 500;
    button_event(VEMO_EVENT_MOUSE_BUTTON_DOWN, 1);
    button_event(VEMO_EVENT_MOUSE_BUTTON_UP, 1);
    // Both events are handled in one pass, which makes this a quick click and records click_button
    // and click_time.
    vemo_handle_system_messages();
    EXPECT_EQ(vemo_state.click_button, 1);
    EXPECT_EQ(vemo_state.click_time, 501u); // after the pass's 1 ms sleep

    // Down in one frame, up in the next: an ordinary click, not a quick one.
    button_event(VEMO_EVENT_MOUSE_BUTTON_DOWN, 3);
    vemo_handle_system_messages();
    button_event(VEMO_EVENT_MOUSE_BUTTON_UP, 3);
    vemo_handle_system_messages();
    EXPECT_EQ(vemo_state.click_button, 1);

    vemo_event wheel{};
    wheel.type = VEMO_EVENT_MOUSE_WHEEL;
    wheel.y = 2;
    vemo_fake_push_event(wheel);
    wheel.x = -1;
    wheel.y = -5;
    vemo_fake_push_event(wheel);
    // Both wheel events land in one pass, so x = -1 and y = 2 - 5 = -3.
    vemo_handle_system_messages();
    EXPECT_EQ(vemo_state.wheel_total_x, -1);
    EXPECT_EQ(vemo_state.wheel_total_y, -3);
    EXPECT_EQ(vemo_state.wheel_x, -1);
    EXPECT_EQ(vemo_state.wheel_y, -3);

    // Once consumed, each notch brings only its own movement, never the
    // movement taken before it.
    const int notches[] = {1, 1, 1, -1};
    for (int n : notches) {
        // Zeroing wheel_x and wheel_y stands for the program consuming them. In every expected
        // pass, wheel_total_y equals wheel_y afterwards, so the total does not keep the -3 from
        // before.
        vemo_state.wheel_x = vemo_state.wheel_y = 0;
        wheel.x = 0;
        wheel.y = n;
        vemo_fake_push_event(wheel);
        vemo_handle_system_messages();
        EXPECT_EQ(vemo_state.wheel_y, n);
        EXPECT_EQ(vemo_state.wheel_x, 0);
        EXPECT_EQ(vemo_state.wheel_total_y, n);
    }
    // Unconsumed movement keeps adding up.
    wheel.y = 2;
    vemo_fake_push_event(wheel);
    vemo_handle_system_messages();
    EXPECT_EQ(vemo_state.wheel_y, 1);
    EXPECT_EQ(vemo_state.wheel_total_y, 1);
}

TEST_F(Mouse, CursorBitmap)
{
    ASSERT_EQ(vemo_mouse_init(), 0);
    ASSERT_NE(vemo_mouse_bmp, nullptr);
    ASSERT_EQ(vemo_mouse_bmp->w, 33);
    ASSERT_EQ(vemo_mouse_bmp->bpp, 32);
    const uint32_t white = 0xFFFFFFFFu, grey = 0xFFA0A0A0u;
    struct Case {
        int x, y;
        uint32_t want;
    } cases[] = {
        {0, 0, 0},       {16, 8, white},  {16, 24, white}, {15, 9, white}, {16, 9, grey},
        {9, 16, grey},   {23, 16, grey},  {24, 16, white}, {12, 12, 0},    {11, 11, 0},
        {16, 12, white}, {13, 16, white}, {16, 14, 0},     {18, 18, 0},    {16, 16, 0},
        {17, 20, 0},     {32, 32, 0},
    };
    // White and grey pixels lie on column 16 and row 16. The corners, the diagonals and the center
    // (16, 16) are transparent.
    for (const Case &c : cases)
        EXPECT_EQ(vemo_getpixel(vemo_mouse_bmp, c.x, c.y), c.want) << c.x << "," << c.y;

    // Drawn at the pointer minus its hot spot, only while shown.
    open_letterboxed();
    mouse_at(200, 192); // page (64, 64)
    vemo_bitmap *target = vemo_create_bitmap(128, 128, 32);
    vemo_clear_bitmap(target);
    // Still hidden here, so the target stays clear.
    vemo_draw_mouse_cursor(target);
    EXPECT_EQ(vemo_getpixel(target, 64, 56), 0u);
    vemo_show_mouse();
    // With the pointer at page (64, 64), bitmap (16, 8) drawn at (64, 56) means a default hot spot
    // of (16, 16): 64 - 16 + 16 = 64 and 64 - 16 + 8 = 56. Target (64, 64) gets the transparent
    // center and stays 0.
    vemo_draw_mouse_cursor(target);
    EXPECT_EQ(vemo_getpixel(target, 64, 56) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(vemo_getpixel(target, 64, 57) & 0xFFFFFF, 0xA0A0A0u);
    EXPECT_EQ(vemo_getpixel(target, 64, 64), 0u);
    // A new hot spot moves the cursor, not the pointer: the bar's top end
    // now sits under the pointer.
    vemo_set_mouse_focus(16, 8);
    vemo_clear_bitmap(target);
    // With hot spot (16, 8), bitmap (16, 8) lands at 64 - 8 + 8 = 64.
    vemo_draw_mouse_cursor(target);
    EXPECT_EQ(vemo_getpixel(target, 64, 64) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(vemo_getpixel(target, 64, 56), 0u);
    vemo_hide_mouse();
    vemo_destroy_bitmap(target);

    // The video exit frees it.
    vemo_video_exit();
    EXPECT_EQ(vemo_mouse_bmp, nullptr);
}

// Runs against the SDL platform rather than the fake, and puts the previous platform back
// afterwards.
class Clipboard : public ::testing::Test
{
  protected:
    // driver_ is constructed with the fixture, before SetUp, so whatever it sets is already in
    // place when init runs.
    void SetUp() override
    {
        old_ = vemo_platform_get();
        vemo_platform_set(vemo_platform_sdl());
        ASSERT_EQ(vemo_platform_sdl()->init(VEMO_INIT_VIDEO), 0);
        // Set only after init succeeds. A failed ASSERT returns from SetUp first, so TearDown then
        // skips quit.
        started_ = true;
    }
    void TearDown() override
    {
        if (started_)
            vemo_platform_sdl()->quit();
        vemo_platform_set(old_);
    }
    const vemo_platform *old_ = nullptr;
    EnvValue driver_{"SDL_VIDEODRIVER", "dummy"};
    bool started_ = false;
    TempDir dir_;
};

TEST_F(Clipboard, TextAndFiles)
{
    // An empty clipboard counts as no text and saving it fails with 1, yet getting it still
    // returns an allocated empty string.
    vemo_set_clipboard_text("");
    EXPECT_EQ(vemo_has_clipboard_text(), 0);
    EXPECT_EQ(vemo_save_clipboard_to_file(dir_.file("none.txt").c_str()), 1);
    char *text = vemo_get_clipboard_text();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    vemo_free(text);

    vemo_set_clipboard_text("print(\"hi\")\n");
    EXPECT_EQ(vemo_has_clipboard_text(), 1);
    text = vemo_get_clipboard_text();
    // The result carries the framework's block magic, and each result here goes back through
    // vemo_free.
    EXPECT_EQ(vemo_block_magic(text), VEMO_BLOCK_MAGIC) << "a framework block";
    EXPECT_STREQ(text, "print(\"hi\")\n");
    vemo_free(text);
    EXPECT_EQ(vemo_save_clipboard_to_file(dir_.file("out.txt").c_str()), 0);
    EXPECT_EQ(read_file(dir_.file("out.txt")), "print(\"hi\")\n");
    // A path whose folder does not exist fails with 1.
    EXPECT_EQ(vemo_save_clipboard_to_file(dir_.file("no/such/folder.txt").c_str()), 1);

    // Loading takes at most 1 MiB.
    std::string big(VEMO_CLIPBOARD_FILE_MAX + 100, 'x');
    // Marking the first byte shows that the truncated text keeps the start of the file.
    big[0] = 'a';
    write_file(dir_.file("big.txt"), big);
    EXPECT_EQ(vemo_load_clipboard_from_file(dir_.file("big.txt").c_str()), 0);
    text = vemo_get_clipboard_text();
    EXPECT_EQ(strlen(text), (size_t)VEMO_CLIPBOARD_FILE_MAX);
    EXPECT_EQ(text[0], 'a');
    vemo_free(text);
    EXPECT_EQ(vemo_load_clipboard_from_file(dir_.file("missing.txt").c_str()), 1);
    EXPECT_EQ(vemo_set_clipboard_text_preemptive(), 0);
}
