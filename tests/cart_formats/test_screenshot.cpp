#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "../framework/framework_fixture.h"
#include "../framework/save_faults.h"
#include "vemo_bitmap.h"
#include "vemo_config.h"
#include "vemo_image.h"
#include "vemo_palette.h"
#include "vemo_path.h"
#include "zorbel_cart_app_refs.h"
#include "test_child.h"
#include "zorbel_screenshot.h"

namespace
{

const char *game_title()
{
    return "my game";
}

// Screenshots land in a temporary desktop folder; the current palette and
// the kept screenshot palette are distinct so a mix-up shows.
class Screenshot : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        zorbel_cart_app_refs_reset();
        zorbel_cart_app_ref.screenshot_scale = &scale;
        memcpy(saved_desktop, cconfig.desktop_path, sizeof saved_desktop);
        snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s", dir.path().c_str());
        saved_palette = vemo_palette;
        vemo_palette = &current;
        for (int i = 0; i < 256; i++) {
            current.colour[i] = {(uint8_t)i, 0, 0};
            display.colour[i] = {0, (uint8_t)i, (uint8_t)(255 - i)};
        }
        set_screenshot_palette(&display);
        screen = vemo_create_bitmap(8, 4, 8);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 8; x++)
                screen->rows[y][x] = (uint8_t)(y * 8 + x);
    }
    void TearDown() override
    {
        vemo_destroy_bitmap(screen);
        set_screenshot_palette(nullptr);
        vemo_palette = saved_palette;
        memcpy(cconfig.desktop_path, saved_desktop, sizeof saved_desktop);
        zorbel_cart_app_refs_reset();
    }
    uint32_t display_word(int index, bool opaque = true)
    {
        const vemo_rgb &c = display.colour[index];
        return (opaque ? 0xff000000u : 0) | c.r << 16 | c.g << 8 | c.b;
    }
    TempDir dir;
    int32_t scale = 1;
    vemo_bitmap *screen = nullptr;
    vemo_rgb_palette current{}, display{};

  private:
    char saved_desktop[sizeof cconfig.desktop_path];
    vemo_rgb_palette *saved_palette = nullptr;
};

} // namespace

TEST_F(Screenshot, TakesTheFirstFreeNumber)
{
    EXPECT_EQ(save_png_screenshot(screen), 0);
    EXPECT_EQ(save_png_screenshot(screen), 0);
    EXPECT_TRUE(vemo_file_exists(dir.file("ZORBEL_000.png").c_str()));
    EXPECT_TRUE(vemo_file_exists(dir.file("ZORBEL_001.png").c_str()));
    EXPECT_EQ(save_png_screenshot(screen), 0);
    EXPECT_TRUE(vemo_file_exists(dir.file("ZORBEL_002.png").c_str()));

    remove(dir.file("ZORBEL_000.png").c_str());
    LogCapture log;
    EXPECT_EQ(save_png_screenshot(screen), 0);
    EXPECT_EQ(log.text(), "saving screenshot to: " + dir.file("ZORBEL_000.png") + "\n");
    EXPECT_FALSE(vemo_file_exists(dir.file("ZORBEL_003.png").c_str()));

    // The bundle's title names them when it has one.
    zorbel_cart_app_ref.output_file_name_base = game_title;
    EXPECT_EQ(save_png_screenshot(screen), 0);
    EXPECT_TRUE(vemo_file_exists(dir.file("my game_000.png").c_str()));
}

TEST_F(Screenshot, ScalesByTheClampedScaleInDisplayColours)
{
    const int cases[][2] = {{0, 1}, {-5, 1}, {1, 1}, {3, 3}, {32, 32}, {40, 32}};
    for (auto &c : cases) {
        scale = c[0];
        ASSERT_EQ(save_png_screenshot(screen), 0) << "scale " << c[0];
        std::string path = dir.file("ZORBEL_000.png");
        vemo_bitmap *shot = vemo_load_png(path.c_str());
        ASSERT_NE(shot, nullptr);
        int s = c[1];
        ASSERT_EQ(shot->w, 8 * s) << "scale " << c[0];
        ASSERT_EQ(shot->h, 4 * s) << "scale " << c[0];
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 8; x++) {
                int index = screen->rows[y][x];
                // Colour 0 is written as entry 16, opaque.
                uint32_t want = index == 0 ? display_word(16) : display_word(index);
                uint32_t *row = (uint32_t *)(void *)shot->rows[y * s + s - 1];
                ASSERT_EQ(row[x * s], want) << x << "," << y << " scale " << c[0];
                ASSERT_EQ(row[x * s + s - 1], want) << x << "," << y << " scale " << c[0];
            }
        vemo_destroy_bitmap(shot);
        remove(path.c_str());
    }
}

// At every scale the setting allows, each pixel becomes a block of exactly
// s x s pixels of its colour, across the screen's whole width and down its
// whole height (a strip each, which costs a sixteenth of a whole screen's
// pictures): neighbours differ in colour, so a block one pixel too wide or
// too narrow shows.
TEST_F(Screenshot, EveryScaleMakesEvenBlocks)
{
    const int shapes[][2] = {{128, 4}, {4, 128}};
    uint32_t words[16];
    for (int c = 0; c < 16; c++)
        words[c] = display_word(c ? c : 16);
    std::string path = dir.file("ZORBEL_000.png");
    for (auto &shape : shapes) {
        vemo_bitmap *strip = vemo_create_bitmap(shape[0], shape[1], 8);
        ASSERT_NE(strip, nullptr);
        for (int y = 0; y < strip->h; y++)
            for (int x = 0; x < strip->w; x++)
                strip->rows[y][x] = (uint8_t)((x + 2 * y) & 15);
        for (scale = SCREENSHOT_SCALE_MIN; scale <= SCREENSHOT_SCALE_MAX; scale++) {
            ASSERT_EQ(save_png_screenshot(strip), 0) << "scale " << scale;
            vemo_bitmap *shot = vemo_load_png(path.c_str());
            ASSERT_NE(shot, nullptr) << "scale " << scale;
            ASSERT_EQ(shot->w, strip->w * scale);
            ASSERT_EQ(shot->h, strip->h * scale);
            int wrong = 0, first_x = -1, first_y = -1;
            for (int y = 0; y < shot->h; y++) {
                const uint32_t *row = (const uint32_t *)(const void *)shot->rows[y];
                const uint8_t *source = strip->rows[y / scale];
                for (int x = 0; x < shot->w; x++)
                    if (row[x] != words[source[x / scale]] && wrong++ == 0) {
                        first_x = x;
                        first_y = y;
                    }
            }
            EXPECT_EQ(wrong, 0) << strip->w << "x" << strip->h << " at scale " << scale
                                << ": first at " << first_x << "," << first_y;
            vemo_destroy_bitmap(shot);
            remove(path.c_str());
        }
        vemo_destroy_bitmap(strip);
    }
}

TEST_F(Screenshot, KeepsItsOwnCopyOfThePalette)
{
    // Changes after the copy was taken, to the bundle's palette or the
    // current one, do not reach the screenshot.
    display.colour[5] = {1, 2, 3};
    current.colour[5] = {4, 5, 6};
    ASSERT_EQ(save_png_screenshot(screen), 0);
    vemo_bitmap *shot = vemo_load_png(dir.file("ZORBEL_000.png").c_str());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(((uint32_t *)(void *)shot->rows[0])[5], 0xff0005fau);
    vemo_destroy_bitmap(shot);

    // Without a kept palette the current one serves.
    set_screenshot_palette(nullptr);
    ASSERT_EQ(save_png_screenshot(screen), 0);
    shot = vemo_load_png(dir.file("ZORBEL_001.png").c_str());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(((uint32_t *)(void *)shot->rows[0])[5], 0xff040506u);
    vemo_destroy_bitmap(shot);
}

TEST_F(Screenshot, ReportsAFailedSave)
{
    // The desktop folder cannot be made: a file stands in its way.
    std::string blocked = dir.file("blocked");
    write_file(blocked, "x");
    snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s/desktop", blocked.c_str());
    LogCapture log;
    EXPECT_EQ(save_png_screenshot(screen), 1);
    EXPECT_NE(log.text().find("could not save " + blocked + "/desktop/ZORBEL_000.png: "),
              std::string::npos)
        << log.text();
    EXPECT_EQ(save_png_screenshot(nullptr), 1);
}

// No numbered name is taken by a save that failed, and nothing else is left.
TEST_F(Screenshot, FailedSaveAtAnyStepLeavesNothingAndIsTold)
{
    std::set<std::string> names;
    int result = 0;
    std::set<int> kinds = fail_each_step({
        [&] { result = save_png_screenshot(screen); },
        [&] { names = names_in(dir.path()); },
        [&](const failed_save &f) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(names_in(dir.path()), names);
            char name[32];
            snprintf(name, sizeof name, "ZORBEL_%03d.png", (int)names.size());
            EXPECT_EQ(f.err, save_failure_line(dir.file(name)));
        },
    });
    EXPECT_EQ(kinds, every_kind_of_step());
    EXPECT_EQ(result, 0);
}

// Two players with one desktop, taking pictures at the same moments: each
// name goes to one of them, so every picture is kept and each player's
// successes are true. Large pictures keep each save long enough that the
// two choose their names while the other is still writing.
TEST_F(Screenshot, TwoPlayersAtOnceOverwriteNoPicture)
{
    const int players = 2, shots = 10;
    vemo_destroy_bitmap(screen);
    screen = vemo_create_bitmap(128, 128, 8);
    scale = 8;
    std::vector<int> saved = race_forked(players, [&](int player) {
        int ok = 0;
        for (int i = 0; i < shots; i++) {
            // Who took it, and when, in the first two pixels.
            screen->rows[0][0] = (uint8_t)(1 + player);
            screen->rows[0][1] = (uint8_t)(3 + i);
            ok += save_png_screenshot(screen) == 0;
        }
        return ok;
    });
    EXPECT_EQ(saved, std::vector<int>(players, shots));
    std::set<std::pair<int, int>> kept;
    std::set<std::string> names = names_in(dir.path());
    EXPECT_EQ(names.size(), (size_t)(players * shots));
    for (int n = 0; n < players * shots; n++) {
        char name[32];
        snprintf(name, sizeof name, "ZORBEL_%03d.png", n);
        vemo_bitmap *shot = vemo_load_png(dir.file(name).c_str());
        ASSERT_NE(shot, nullptr) << name;
        const uint32_t *row = (const uint32_t *)(const void *)shot->rows[0];
        int player = -1, i = -1;
        for (int c = 1; c < 16; c++) {
            if (row[0] == display_word(c))
                player = c - 1;
            if (row[scale] == display_word(c))
                i = c - 3;
        }
        kept.insert({player, i});
        vemo_destroy_bitmap(shot);
    }
    EXPECT_EQ(kept.size(), (size_t)(players * shots));
    for (int player = 0; player < players; player++)
        for (int i = 0; i < shots; i++)
            EXPECT_TRUE(kept.count({player, i})) << "player " << player << " picture " << i;
}
