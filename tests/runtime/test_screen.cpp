// Screen presentation: palette modes, draw modes, the glitches and the TV
// frame.
#include <cstring>
#include <functional>
#include <vector>

#include "machine_fixture.h"
#include "platform/vemo_platform.h"
#include "platform/vemo_platform_fake.h"
#include "vemo_math.h"
#include "vemo_palette.h"
#include "vemo_pod.h"
#include "zorbel_app_refs.h"
#include "zorbel_memmap.h"
#include "zorbel_screen.h"

class Screen : public MachineTest
{
  protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        // The real platform is saved before the fake one goes in, and TearDown puts it back after
        // everything else is undone.
        old_platform_ = vemo_platform_get();
        vemo_fake_reset();
        vemo_platform_set(vemo_platform_fake());
        // A nonzero clock to start from; the tests that check glitch end times set their own tick
        // values first.
        vemo_fake()->ticks = 5000;
        // The app references are reset here and again in TearDown, so each test starts and ends
        // with them in their reset state.
        zorbel_app_refs_reset();
        // The composed screen is the target of every blit in these tests; TearDown destroys it, so
        // each test gets a fresh 128x128 8-bit bitmap.
        m->composed_screen = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
        m->mode = ZORBEL_MODE_RUNNING;
        m->cart_runs = 1;
        m->fps = m->target_fps = 30;
        // An identity display palette: page colour i shows as i, so tests that leave the palette
        // alone can read page colours straight off the output.
        for (int i = 0; i < 16; i++)
            m->draw_state.display_palette[i] = i;
    }
    void TearDown() override
    {
        // Nulled after destroying so nothing later in the teardown chain sees the freed bitmap.
        vemo_destroy_bitmap(m->composed_screen);
        m->composed_screen = nullptr;
        zorbel_app_refs_reset();
        vemo_platform_set(old_platform_);
        MachineTest::TearDown();
    }
    // Writes f(x, y) into every pixel of the 128x128 page, truncated to 8 bits; rows are indexed
    // [y][x].
    void fill_page(int page, const std::function<int(int, int)> &f)
    {
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                m->display_pages[page]->rows[y][x] = (uint8_t)f(x, y);
    }
    // Reads the composed screen at column x, row y.
    int out(int x, int y)
    {
        return m->composed_screen->rows[y][x];
    }
    // Row bits are packed eight rows to a byte: row y is bit y & 7 of byte y / 8, so row 9 is bit
    // 1 of byte 1 and row 70 is bit 6 of byte 8; the OR keeps the bits already set.
    void set_row_bit(int y)
    {
        poke(ZORBEL_REG_ROW_BITS + y / 8, peek(ZORBEL_REG_ROW_BITS + y / 8) | 1 << (y & 7));
    }
    const vemo_platform *old_platform_ = nullptr;
};

TEST_F(Screen, PaletteModesChooseTheDisplayOrSecondaryPalette)
{
    // Standard colours in the display palette, extended ones in the
    // secondary palette, so every result tells which palette served.
    for (int i = 0; i < 16; i++) {
        // Reversed display palette: page colour 3 shows as 12, and 0 shows as 15.
        m->draw_state.display_palette[i] = 15 - i;
        // Secondary entry i is 0x80 | i, so colour 3 served from it shows as 0x83.
        poke(ZORBEL_REG_SECONDARY_PALETTE + i, 0x80 | i);
    }
    // Rows 9 and 70 get their bits set, so rows 8 and 71 show what an unset bit gives.
    set_row_bit(9);
    set_row_bit(70);
    struct Case {
        int screen_mode, draw_mode;
        // (x, y, page pixel, screen colour)
        std::vector<std::vector<int>> checks;
        // Whether the case must leave extpal_glitch_end nonzero.
        int glitch;
    } cases[] = {
        // Plain: display palette everywhere; row bits and the secondary
        // palette unused.
        {0, 0, {{0, 0, 3, 12}, {5, 9, 3, 12}, {127, 127, 0, 15}}, 0},
        // Mode 16 needs bit 0x40 of the draw mode.
        {16, 0, {{5, 9, 3, 12}}, 0},
        {16, 0x40, {{5, 9, 3, 0x83}, {5, 8, 3, 12}, {5, 70, 6, 0x86}, {0, 71, 6, 9}}, 1},
        // Mode 32 with draw mode 1: the right half picks the palette of the
        // left half; the stretch then spreads columns 0-63.
        {32, 1, {{0, 0, 4, 0x84}, {2, 0, 0, 15}}, 1},
        {32, 0x41, {{0, 0, 4, 11}}, 0},
        // Modes 48-63: pixels of colour c take secondary[row / 8], or the
        // next entry in rows whose bit is set.
        {48 + 5, 0x40, {{3, 20, 5, 0x82}, {3, 9, 5, 0x82}, {3, 8, 5, 0x81}, {3, 20, 6, 9}}, 1},
        {48 + 5, 0, {{3, 20, 5, 10}}, 0},
        {47, 0x40, {{3, 20, 5, 10}}, 0},
        {64, 0x40, {{3, 20, 5, 10}}, 0},
    };
    // The glitch end is cleared before each case, so the check after the inner loop sees only what
    // this case started.
    for (const Case &c : cases) {
        *zorbel_app_ref.extpal_glitch_end = 0;
        // The screen mode goes in through its register, while the draw mode is set directly in the
        // draw state.
        poke(ZORBEL_REG_SCREEN_MODE, c.screen_mode);
        m->draw_state.draw_mode = c.draw_mode;
        for (const auto &k : c.checks) {
            // The page is refilled for every check, so only the pixel under test (and, in mode 32,
            // its palette column) is nonzero.
            fill_page(0, [&](int x, int y) {
                if (c.screen_mode != 32)
                    return x == k[0] && y == k[1] ? k[2] : 0;
                // The left half holds the picture, stretched over the screen;
                // the right half picks its palette.
                if (x >= 64)
                    return y == k[1] && k[2] == 4 ? 1 : 0;
                // The stretch doubles columns, so screen column k[0] comes from page column k[0] /
                // 2: screen x 2 reads page x 1.
                return x == k[0] / 2 && y == k[1] ? k[2] : 0;
            });
            blit_zorbel_back_page_to_zorbel_screen(0);
            EXPECT_EQ(out(k[0], k[1]), k[3]) << "mode " << c.screen_mode << " draw mode "
                                             << c.draw_mode << " at " << k[0] << "," << k[1];
        }
        // Only zero against nonzero is compared here; the end time itself is tested elsewhere.
        EXPECT_EQ(*zorbel_app_ref.extpal_glitch_end != 0, c.glitch != 0) << c.screen_mode;
    }
}

TEST_F(Screen, ExtendedColourShowsThroughTheDisplayPalette)
{
    m->draw_state.display_palette[7] = 0x83;
    m->draw_state.display_palette[8] = 0xff; // only bits 0-3 and 7 count
    fill_page(0, [](int x, int) { return x < 64 ? 7 : 8; });
    blit_zorbel_back_page_to_zorbel_screen(0);
    // 131 is 0x83: an extended display palette entry passes to the composed screen with bit 7
    // kept.
    EXPECT_EQ(out(0, 0), 131);
    EXPECT_EQ(out(127, 127), 0x8f);
    // The palette mode itself starts no glitch; pokes of extended colours do.
    EXPECT_EQ(*zorbel_app_ref.extpal_glitch_end, 0);
}

TEST_F(Screen, PageAndDrawModeOnlyWhileACartRuns)
{
    // Page 0 is all 1 and page 2 is 2 on the left and 3 on the right, so the output tells which
    // page served and whether it was stretched.
    fill_page(0, [](int, int) { return 1; });
    fill_page(2, [](int x, int) { return x < 64 ? 2 : 3; });
    m->draw_state.draw_mode = 1;
    struct Case {
        int mode, cart_runs, page, left, right;
    } cases[] = {
        {ZORBEL_MODE_RUNNING, 1, 2, 2, 2}, // page 2, stretched
        {ZORBEL_MODE_RUNNING, 0, 2, 1, 1}, // a command: page 0
        {ZORBEL_MODE_STOPPED, 1, 2, 2, 3}, // stopped: page 2, not stretched
        {ZORBEL_MODE_RUNNING, 1, 7, 1, 1}, // no such page
    };
    for (const Case &c : cases) {
        m->mode = c.mode;
        m->cart_runs = c.cart_runs;
        blit_zorbel_back_page_to_zorbel_screen(c.page);
        // Column 10 is in the left half and column 120 in the right; stretched, column 120 comes
        // from page column 60, so page 2 shows 2 on both sides.
        EXPECT_EQ(out(10, 5), c.left) << c.mode << c.cart_runs << c.page;
        EXPECT_EQ(out(120, 5), c.right) << c.mode << c.cart_runs << c.page;
    }
}

// Where each shown pixel comes from, for every draw mode: two bitmaps that
// hold their own x and y go through the same transform.
TEST_F(Screen, DrawModesStretchMirrorFlipAndRotate)
{
    // Maps a screen coordinate to the page coordinate whose pixel it must show.
    typedef std::function<std::pair<int, int>(int, int)> source;
    auto same = [](int x, int y) { return std::make_pair(x, y); };
    auto hstretch = [](int x, int y) { return std::make_pair(x / 2, y); };
    auto vstretch = [](int x, int y) { return std::make_pair(x, y / 2); };
    auto both = [](int x, int y) { return std::make_pair(x / 2, y / 2); };
    // The left half stays and the right half mirrors it: x 64 shows page x 63, and x 127 shows x
    // 0.
    auto hmirror = [](int x, int y) { return std::make_pair(x < 64 ? x : 127 - x, y); };
    auto vmirror = [](int x, int y) { return std::make_pair(x, y < 64 ? y : 127 - y); };
    auto mirror2 = [](int x, int y) {
        return std::make_pair(x < 64 ? x : 127 - x, y < 64 ? y : 127 - y);
    };
    auto hflip = [](int x, int y) { return std::make_pair(127 - x, y); };
    auto vflip = [](int x, int y) { return std::make_pair(x, 127 - y); };
    auto half = [](int x, int y) { return std::make_pair(127 - x, 127 - y); };
    // Screen (x, y) shows page (y, 127 - x), so screen (127, 0) shows page (0, 0), as the corner
    // check below expects.
    auto cw = [](int x, int y) { return std::make_pair(y, 127 - x); };
    auto acw = [](int x, int y) { return std::make_pair(127 - y, x); };
    // Per the table, bit 0x40 never changes the geometry; 4, 0x84, 0x88, 0x100 and -1 leave the
    // picture as it is.
    struct Case {
        int mode;
        source from;
    } cases[] = {
        {0, same},        {0x40, same},  {1, hstretch},   {0x41, hstretch}, {2, vstretch},
        {0x42, vstretch}, {3, both},     {0x43, both},    {4, same},        {5, hmirror},
        {0x45, hmirror},  {6, vmirror},  {0x46, vmirror}, {7, mirror2},     {0x80, same},
        {0x81, hflip},    {0xc1, hflip}, {0x82, vflip},   {0x83, half},     {0x84, same},
        {0x85, cw},       {0x86, half},  {0x87, acw},     {0xc7, acw},      {0x88, same},
        {0x100, same},    {-1, same},
    };
    // Probe bitmaps: each pixel holds its own x (or y), so after the transform the pair read at a
    // screen pixel names its source; 0 to 127 fit in 8 bits.
    vemo_bitmap *xs = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    vemo_bitmap *ys = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    for (const Case &c : cases) {
        // The probes are refilled for each case because apply_draw_mode changes them in place.
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++) {
                xs->rows[y][x] = (uint8_t)x;
                ys->rows[y][x] = (uint8_t)y;
            }
        apply_draw_mode(xs, c.mode);
        apply_draw_mode(ys, c.mode);
        // Mismatches are counted, so a wrong mode fails with one message rather than thousands.
        int wrong = 0;
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                if (std::make_pair((int)xs->rows[y][x], (int)ys->rows[y][x]) != c.from(x, y))
                    wrong++;
        EXPECT_EQ(wrong, 0) << "mode 0x" << std::hex << c.mode;
    }
    // The rotation's corner, as a player sees it: top-left shown top right.
    memset(xs->pixels, 0, 128 * 128);
    xs->rows[0][0] = 9;
    // 0x85 is the clockwise rotation in the table, so page (0, 0) lands at row 0, column 127.
    apply_draw_mode(xs, 0x85);
    EXPECT_EQ(xs->rows[0][127], 9);
    vemo_destroy_bitmap(xs);
    vemo_destroy_bitmap(ys);
}

TEST_F(Screen, ExtendedPaletteGlitchOncePerRunFor150ms)
{
    vemo_fake()->ticks = 7000;
    // Poking a colour with bit 7 into the display palette starts the glitch; at tick 7000 it ends
    // 150 later, at 7150.
    poke(ZORBEL_REG_DISPLAY_PALETTE + 3, 0x85);
    EXPECT_EQ(*zorbel_app_ref.extpal_glitch_end, 7150);
    vemo_fake()->ticks = 9000;
    // At 9000, a second extended poke and a direct activation both leave the end at 7150, because
    // the glitch starts only while the end is zero.
    poke(ZORBEL_REG_DISPLAY_PALETTE + 4, 0x86);
    activate_extpal_glitch();
    EXPECT_EQ(*zorbel_app_ref.extpal_glitch_end, 7150);
    // A new run clears it and the next use starts it again.
    *zorbel_app_ref.extpal_glitch_end = 0;
    activate_extpal_glitch();
    EXPECT_EQ(*zorbel_app_ref.extpal_glitch_end, 9150);
}

TEST_F(Screen, ExtendedPaletteGlitchShiftsEvenRowsAndMarksSome)
{
    // At each of these tick values the glitch must mark at least one pixel.
    for (uint32_t t : {0u, 3999u, 4000u, 123456u}) {
        vemo_fake()->ticks = t;
        vemo_bitmap *b = m->composed_screen;
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                b->rows[y][x] = (uint8_t)((x * 3 + y * 5) % 16 | (y % 3 == 0 ? 0x80 : 0));
        // A copy of the picture as it was, since draw_extpal_glitch works in place.
        std::vector<uint8_t> before(b->pixels, b->pixels + 128 * 128);
        auto old = [&](int x, int y) { return before[y * 128 + x]; };
        draw_extpal_glitch(b);
        int marked = 0;
        for (int y = 0; y < 128; y++) {
            for (int x = 0; x < 128; x++) {
                int now = b->rows[y][x];
                if (y % 2 == 1) {
                    EXPECT_EQ(now, old(x, y)) << "odd row " << y;
                    continue;
                }
                // Even rows shift left by one pixel, and their last pixel takes the first pixel of
                // the next row: (127, 0) takes old (0, 1). y + 1 stays in range because even rows
                // end at 126.
                int taken = x < 127 ? old(x + 1, y) : old(0, y + 1);
                // Only rows where y % 4 is 0, at columns whose x % 8 is 0 or 1 (other than 127),
                // may be marked; every other pixel of an even row is exactly the shifted one.
                if (x == 127 || y % 4 == 2 || (x & 6) != 0) {
                    EXPECT_EQ(now, taken) << t << ": " << x << "," << y;
                } else if (now != taken) {
                    marked++;
                    // A marked pixel with colour bits 0 becomes 1; otherwise bit 7 flips, so 0x85
                    // becomes 0x05 and 0x80 becomes 1.
                    int want = (taken & 15) == 0 ? 1 : taken ^ 0x80;
                    EXPECT_EQ(now, want) << t << ": " << x << "," << y;
                }
            }
        }
        EXPECT_GT(marked, 0) << t;
    }
}

TEST_F(Screen, ExtendedPaletteGlitchSparesColumnsByASignedRemainder)
{
    // At time 0, the candidate columns (x AND 6 = 0) of the first marked rows
    // that stay as taken: the running value is a multiple of 19 there, as a
    // signed 32-bit number.
    struct {
        int y;
        std::vector<int> spared;
    } cases[] = {{0, {48, 105}}, {4, {32, 89}}, {8, {80}}, {12, {64, 121}}, {16, {0, 57}}};
    vemo_fake()->ticks = 0;
    vemo_bitmap *b = m->composed_screen;
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            b->rows[y][x] = (uint8_t)(x % 7 + 1);
    draw_extpal_glitch(b);
    for (const auto &c : cases) {
        std::vector<int> spared;
        // Column 127 is left out because it takes its pixel from the next row.
        for (int x = 0; x < 127; x++)
            if ((x & 6) == 0 && b->rows[c.y][x] == (x + 1) % 7 + 1)
                spared.push_back(x);
        EXPECT_EQ(spared, c.spared) << "row " << c.y;
    }
}

TEST_F(Screen, ResetGlitchRestartsAfterSixFramesOrTwelveAt60)
{
    // 15 fps is expected to take the same six frames as 30.
    for (int fps : {30, 60, 15}) {
        m->fps = fps;
        // The parameter string must reach pending_param_string when the glitch hands over to a new
        // run.
        snprintf(m->param_string, sizeof m->param_string, "level=3");
        m->pending_param_string[0] = 0;
        m->pending_action = ZORBEL_PENDING_NONE;
        // One nonzero frame count starts the glitch.
        m->reset_glitch_frames = 1;
        int frames = 0;
        // The 100-frame cap turns a glitch that never ends into a failed count rather than a hang.
        while (m->pending_action == ZORBEL_PENDING_NONE && frames < 100) {
            update_reset_glitch();
            frames++;
        }
        EXPECT_EQ(frames, fps == 60 ? 12 : 6) << fps;
        EXPECT_EQ(m->pending_action, ZORBEL_PENDING_RUN);
        // The frame count is back at 0 once the run is requested.
        EXPECT_EQ(m->reset_glitch_frames, 0);
        EXPECT_STREQ(m->pending_param_string, "level=3");
        // Nothing more happens once it is over.
        m->pending_action = ZORBEL_PENDING_NONE;
        update_reset_glitch();
        EXPECT_EQ(m->pending_action, ZORBEL_PENDING_NONE);
    }
}

TEST_F(Screen, ResetGlitchScramblesOnceTheSameWayForTheSameSeed)
{
    auto run = [&](uint32_t seed) {
        // The glitch is off while memory is prepared and is started only after seeding.
        m->reset_glitch_frames = 0;
        // Both the RAM array and every address below ZORBEL_MEM_USER are cleared, the latter
        // through poke.
        memset(m->ram, 0, sizeof m->ram);
        for (int a = 0; a < ZORBEL_MEM_USER; a++)
            poke(a, 0);
        // The KEEP register and the byte at 0x4400 hold markers that the scramble must leave as
        // they are.
        poke(ZORBEL_REG_KEEP, 0x0b);
        poke(0x4400, 0x55);
        m->draw_state.draw_mode = 0;
        // Seeding the generator makes the scramble repeatable for the checks below.
        vemo_srand(seed);
        m->reset_glitch_frames = 1;
        std::vector<int> after_first, after_second;
        update_reset_glitch(); // frame 2: the scramble
        for (int a = 0; a < 0x10000; a++)
            after_first.push_back(peek(a));
        // The second frame must leave memory as the first frame left it.
        update_reset_glitch();
        for (int a = 0; a < 0x10000; a++)
            after_second.push_back(peek(a));
        EXPECT_EQ(after_first, after_second) << "scrambled twice";
        EXPECT_EQ(after_first[ZORBEL_REG_KEEP], 0x0b);
        EXPECT_EQ(after_first[0x4400], 0x55) << "upper memory is left alone";
        int changed = 0;
        // Counts the bytes below ZORBEL_MEM_FLAGS that are no longer zero; more than ten must have
        // changed.
        for (int a = 0; a < ZORBEL_MEM_FLAGS; a++)
            changed += after_first[a] != 0;
        EXPECT_GT(changed, 10);
        return after_first;
    };
    // The same seed must give the same memory, and a different seed must give different memory.
    std::vector<int> a = run(11), b = run(11), c = run(12);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// Installs a fresh global palette and a GUI pod whose item 1 is a palette: a gradient with entry 5
// set to (200, 100, 40).
class TvFrame : public Screen
{
  protected:
    void SetUp() override
    {
        Screen::SetUp();
        // The global palette is swapped out here and restored in TearDown after the test's palette
        // is destroyed.
        saved_palette_ = vemo_palette;
        vemo_palette = vemo_create_palette();
        gui = vemo_create_palette();
        // Entry i is (i*7, i*3, 255-i), truncated to 8 bits.
        for (int i = 0; i < 256; i++)
            gui->colour[i] = {(uint8_t)(i * 7), (uint8_t)(i * 3), (uint8_t)(255 - i)};
        gui->colour[5] = {200, 100, 40};
        pod = vemo_create_pod(0);
        m->gui_pod = pod;
        // The pod must be empty, so the palette lands in item 1 after item 0 is claimed.
        ASSERT_EQ(cpod_get_free_item(pod), 0);
        ASSERT_EQ(cpod_add_item(pod, VEMO_ITEM_PALETTE, gui), 1);
    }
    void TearDown() override
    {
        vemo_destroy_pod(pod);
        m->gui_pod = nullptr;
        vemo_destroy_palette(vemo_palette);
        vemo_palette = saved_palette_;
        Screen::TearDown();
    }
    // Each call must return the next free slot, 2 to 248 in turn, so that the 8x64 32-bit frame
    // picture is added at slot 249; columns 0-3 hold left and columns 4-7 hold right.
    void add_frame_bitmap(uint32_t left, uint32_t right)
    {
        for (int s = 2; s < 249; s++)
            ASSERT_EQ(cpod_get_free_item(pod), s);
        vemo_bitmap *frame = vemo_create_bitmap(8, 64, 32);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 8; x++)
                ((uint32_t *)frame->rows[y])[x] = x < 4 ? left : right;
        ASSERT_EQ(cpod_add_item(pod, VEMO_ITEM_BITMAP, frame), 249);
    }
    vemo_rgb_palette *saved_palette_ = nullptr;
    vemo_rgb_palette *gui = nullptr;
    vemo_pod *pod = nullptr;
};

TEST_F(TvFrame, PictureCentredAndFramedInItsEdgeColours)
{
    // The page is 160x144 with the picture in its top-left 128x128; centring moves it by
    // (160-128)/2 = 16 and (144-128)/2 = 8.
    vemo_bitmap *page = vemo_create_bitmap(160, 144, 8);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            page->rows[y][x] = (uint8_t)(x == 64 && y == 64 ? 9 : 5);
    // Colour 9 has the same RGB value as 5, so the picture's edges stay a single colour.
    gui->colour[9] = gui->colour[5]; // a marker that does not change the edges
    vemo_rgb_palette gui_before = *gui;
    draw_tv_frame(page);

    // Picture pixel (64, 64) lands at column 80, row 72.
    EXPECT_EQ(page->rows[8 + 64][16 + 64], 9);
    EXPECT_EQ(page->rows[8][16], 5);
    EXPECT_EQ(page->rows[8 + 127][16 + 127], 5);
    // Rows 7 and 136 and column 10 lie just outside the picture and are 0.
    EXPECT_EQ(page->rows[7][80], 0);
    EXPECT_EQ(page->rows[136][80], 0);
    EXPECT_EQ(page->rows[70][10], 0);
    for (int y = 1; y < 143; y++) {
        for (int x = 0; x < 3; x++) {
            // Three columns on each side use a 64-entry ramp per side chosen by row: at y 72 the
            // left band uses 16 + 64*72/144 = 48 and the right band uses 176.
            EXPECT_EQ(page->rows[y][x], 16 + 64 * y / 144) << x << "," << y;
            EXPECT_EQ(page->rows[y][159 - x], 144 + 64 * y / 144) << x << "," << y;
        }
    }
    // All four corners use entry 255.
    for (auto [x, y] : {std::make_pair(0, 0), {159, 0}, {0, 143}, {159, 143}})
        EXPECT_EQ(page->rows[y][x], 255);

    // A picture of one colour gives edges of exactly that colour; the GUI
    // palette itself is left untouched for screenshots.
    for (int k = 0; k < 64; k++) {
        for (int first : {16, 144}) {
            const vemo_rgb &e = vemo_palette->colour[first + k];
            EXPECT_EQ(e.r, 200) << first + k;
            EXPECT_EQ(e.g, 100) << first + k;
            EXPECT_EQ(e.b, 40) << first + k;
        }
    }
    EXPECT_EQ(vemo_palette->colour[255].r, 73);
    EXPECT_EQ(vemo_palette->colour[255].g, 51);
    EXPECT_EQ(vemo_palette->colour[255].b, 59);
    EXPECT_EQ(memcmp(gui, &gui_before, sizeof gui_before), 0);
    // The first 16 entries, three bytes each, match the GUI palette.
    EXPECT_EQ(memcmp(&vemo_palette->colour[0], &gui->colour[0], 16 * 3), 0);
    vemo_destroy_bitmap(page);
}

TEST_F(TvFrame, EdgesFollowThePictureAndTheFramePicture)
{
    // The frame picture's left half is 0xff102030 and its right half 0xff000001.
    add_frame_bitmap(0xff102030, 0xff000001);
    gui->colour[6] = {250, 0, 0};
    gui->colour[7] = {0, 0, 250};
    vemo_bitmap *page = vemo_create_bitmap(128 + 32, 128 + 32, 8);
    // Left half red, right half blue; top and bottom alike.
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            page->rows[y][x] = (uint8_t)(x < 64 ? 6 : 7);
    draw_tv_frame(page);
    for (int k = 0; k < 64; k++) {
        const vemo_rgb &l = vemo_palette->colour[16 + k];
        const vemo_rgb &r = vemo_palette->colour[144 + k];
        // The left edge is the frame colour plus a fifth of the picture's red: 0x10 + 250/5 = 66,
        // with green and blue left at the frame's 0x20 and 0x30.
        EXPECT_EQ(l.r, (uint8_t)(0x10 + 250 / 5)) << k;
        EXPECT_EQ(l.g, 0x20) << k;
        EXPECT_EQ(l.b, 0x30) << k;
        EXPECT_EQ(r.r, 0) << k;
        EXPECT_EQ(r.g, 0) << k;
        EXPECT_EQ(r.b, 1 + 250 / 5) << k;
    }
    vemo_destroy_bitmap(page);
}

TEST_F(TvFrame, SmoothingBlendsNeighbouringRows)
{
    gui->colour[6] = {240, 240, 240};
    gui->colour[0] = {0, 0, 0};
    // The page is 130x130, only just larger than the picture.
    vemo_bitmap *page = vemo_create_bitmap(130, 130, 8);
    // The top half of the picture is bright: edge entries 0-31 start at 240,
    // 32-63 at 0, and 128 in-place passes per side blur (and, truncating,
    // wear down) the step.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++)
            page->rows[y][x] = 6;
    draw_tv_frame(page);
    static const int smoothed[64] = {
        143, 142, 141, 140, 139, 138, 137, 136, 135, 134, 133, 132, 131, 130, 129, 128,
        127, 126, 125, 124, 123, 122, 121, 120, 119, 118, 117, 111, 99,  87,  75,  63,
        51,  39,  27,  15,  4,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
        0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0};
    // The picture is the same on both sides and grey, so both ramps and all three channels follow
    // the one table.
    for (int k = 0; k < 64; k++) {
        for (int first : {16, 144}) {
            const vemo_rgb &e = vemo_palette->colour[first + k];
            EXPECT_EQ(e.r, smoothed[k]) << first + k;
            EXPECT_EQ(e.g, smoothed[k]) << first + k;
            EXPECT_EQ(e.b, smoothed[k]) << first + k;
        }
    }
    vemo_destroy_bitmap(page);
}

TEST_F(TvFrame, ScreenModeShowsPairsAsTheMeanOfTheirColours)
{
    gui->colour[2] = {10, 21, 255};
    gui->colour[3] = {0, 200, 100};
    vemo_bitmap *b = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    // Each horizontal pair (a, b) becomes index a + 16*b in both pixels: (2, 3) gives 50, (3, 0)
    // gives 3, and an untouched (0, 0) stays 0.
    b->rows[0][0] = 2;
    b->rows[0][1] = 3;
    b->rows[5][126] = 3;
    b->rows[5][127] = 0;
    apply_screen_mode(b);
    EXPECT_EQ(b->rows[0][0], 2 + 16 * 3);
    EXPECT_EQ(b->rows[0][1], 2 + 16 * 3);
    EXPECT_EQ(b->rows[5][126], 3);
    EXPECT_EQ(b->rows[5][127], 3);
    EXPECT_EQ(b->rows[9][9], 0);
    const vemo_rgb &mean = vemo_palette->colour[16 * 2 + 3];
    // The mean truncates: green (21 + 200) / 2 = 110 and blue (255 + 100) / 2 = 177.
    EXPECT_EQ(mean.r, 5);
    EXPECT_EQ(mean.g, 110);
    EXPECT_EQ(mean.b, 177);
    const vemo_rgb &same = vemo_palette->colour[16 * 3 + 3];
    EXPECT_EQ(same.g, 200);
    vemo_destroy_bitmap(b);
}
