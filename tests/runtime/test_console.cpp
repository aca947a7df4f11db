/*
 * Covers console output and the run state around it. Printing wraps long text, clears the lines it
 * takes and scrolls at the bottom. Stopping a program keeps or resets the palette and sound
 * according to the keep register, moves the cursor and camera, and continuing restores the camera.
 * Also covered are the lid taken from a file name and the copy between the shared map rows and the
 * sprite sheet.
 */
#include <string>

#include "machine_fixture.h"
#include "zorbel_console.h"
#include "zorbel_memmap.h"
#include "zorbel_run.h"

namespace
{

class ConsoleTest : public MachineTest
{
};

TEST_F(ConsoleTest, LongMessageTakesLinesAndClearsThem)
{
    struct {
        // 32 characters fit on one 6-pixel line: 0 and 32 take one line, 33 take two (12), and 70
        // take three (18).
        int length, cursor_after;
    } cases[] = {{0, 6}, {32, 6}, {33, 12}, {70, 18}};
    for (const auto &c : cases) {
        m->draw_state.cursor_y = 0;
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                m->draw_target->rows[y][x] = 9;
        zorbel_print_col(std::string(c.length, 'a').c_str(), ZORBEL_PRINT_TEXT);
        EXPECT_EQ(m->draw_state.cursor_y, c.cursor_after) << c.length;
        // the lines the text takes are cleared, nothing below them
        EXPECT_EQ(screen(127, c.cursor_after - 1), 0) << c.length;
        EXPECT_EQ(screen(127, c.cursor_after), 9) << c.length;
    }
}

TEST_F(ConsoleTest, ScrollsAtTheBottom)
{
    // At cursor_y 120 the text scrolls everything up 6 rows: the pixel at row 10 moves to row 4,
    // the cursor stays at 120 and the bottom row is cleared.
    m->draw_state.cursor_y = 120;
    m->draw_target->rows[10][5] = 7;
    zorbel_print_col("x", ZORBEL_PRINT_TEXT);
    EXPECT_EQ(m->draw_state.cursor_y, 120);
    EXPECT_EQ(screen(5, 4), 7);
    EXPECT_EQ(screen(5, 127), 0);
}

TEST_F(ConsoleTest, StopKeepsWhatTheKeepFlagsName)
{
    struct {
        int keep;
        int palette_kept, sound_kept;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {4, 0, 1}, {5, 1, 1}};
    for (const auto &c : cases) {
        m->cart_runs = 1;
        m->mode = ZORBEL_MODE_RUNNING;
        poke(ZORBEL_REG_DISPLAY_PALETTE + 3, 12);
        poke(ZORBEL_REG_SOUND + 1, 9);
        poke(ZORBEL_REG_KEEP, c.keep);
        m->draw_state.cursor_x = 40;
        m->draw_state.cursor_y = 200;
        m->draw_state.camera_x = 17;
        suspend_program();
        EXPECT_EQ(m->mode, ZORBEL_MODE_STOPPED);
        EXPECT_EQ(peek(ZORBEL_REG_DISPLAY_PALETTE + 3), c.palette_kept ? 12 : 3) << c.keep;
        EXPECT_EQ(peek(ZORBEL_REG_SOUND + 1), c.sound_kept ? 9 : 0) << c.keep;
        EXPECT_EQ(m->draw_state.cursor_x, 0);
        EXPECT_EQ(m->draw_state.cursor_y, 120);
        EXPECT_EQ(m->draw_state.camera_x, 0);
        // The camera reads 0 while stopped, and continuing restores 17.
        continue_program();
        EXPECT_EQ(m->mode, ZORBEL_MODE_RUNNING);
        EXPECT_EQ(m->draw_state.camera_x, 17);
    }
}

TEST_F(ConsoleTest, LidFromFilename)
{
    // The directory and ".zb" are stripped. A .png name, or one with nothing before its extension,
    // gives "".
    EXPECT_STREQ(get_lid_from_filename("/a/b/jump-2.zb"), "jump-2");
    EXPECT_STREQ(get_lid_from_filename("/a/b/jump.png"), "");
    EXPECT_STREQ(get_lid_from_filename(".zb.png"), "");
}

TEST_F(ConsoleTest, SharedHalfRoundTrip)
{
    for (int col = 0; col < 128; col++)
        live->map->rows[40][col] = (uint8_t)(col * 7 + 3);
    sync_shared_map_to_gfx(live);
    // row 40, column 70: sprite row 81, pixels 12 and 13
    EXPECT_EQ(live->gfx->rows[81][12], (70 * 7 + 3) & 15);
    EXPECT_EQ(live->gfx->rows[81][13], ((70 * 7 + 3) >> 4) & 15);
    for (int col = 0; col < 128; col++)
        live->map->rows[40][col] = 0;
    // The map row is cleared first, so restoring it shows that the copy comes back from the sprite
    // sheet.
    sync_shared_gfx_to_map(live);
    for (int col = 0; col < 128; col++)
        EXPECT_EQ(live->map->rows[40][col], (uint8_t)(col * 7 + 3)) << col;
}

} // namespace
