/*
 * Tests of the machine's reset entry points, each run on the MachineTest fixture's machine `m`.
 * reset_runtime_state is checked after a cart has left its registers, counters and draw state
 * changed. It must restore the drawing defaults, zero the per-run counters and call the
 * download-clear hook, while the kept register, the random words and cursor_y survive.
 * reset_lua_machine must build a cart state and a command thread that share one global state, and
 * must close the old state first. init_editor_state may touch only the editor block.
 */
#include "lstate.h"
#include "machine_fixture.h"
#include "zorbel_alloc.h"
#include "zorbel_memmap.h"

namespace
{
// Counts the calls made through the browser's clear_download_state hook, so the test can see
// whether a reset called it and how often.
int download_clears = 0;
void count_download_clear()
{
    download_clears++;
}
} // namespace

TEST_F(MachineTest, ResetRuntimeStateRestoresTheDrawingDefaults)
{
    // a machine left in some state by a cart
    for (int a = ZORBEL_MEM_DRAW_STATE; a < ZORBEL_MEM_GPIO; a++)
        poke(a, a * 13 + 5);
    m->draw_state.cursor_x = 40;
    m->draw_state.cursor_y = 77;
    // The kept register and the two random words are set to odd values here, so that a reset which
    // wiped them would show up below.
    m->ram[ZORBEL_REG_KEPT] = 0x5b;
    zb_m_high = 0xdeadbeef;
    zb_m_low = 0x01234567;
    m->devkit_key_count = 3;
    m->slice_count = 9;
    m->time_ticks = 600;
    snprintf(m->assert_message, sizeof m->assert_message, "boom");
    m->holdframe_used = 1;
    m->frame_rate_level = 4;
    m->last_rate_drop_ms = 1234;
    // Installs the counting hook and zeroes the count, so exactly one call is expected from the
    // first reset.
    zorbel_hook.browser.clear_download_state = count_download_clear;
    download_clears = 0;

    reset_runtime_state();

    const draw_state &d = m->draw_state;
    EXPECT_EQ(peek(ZORBEL_REG_DRAW_PALETTE), 16);
    for (int c = 1; c < 16; c++)
        EXPECT_EQ(d.draw_palette[c], c);
    for (int c = 0; c < 16; c++)
        EXPECT_EQ(d.display_palette[c], c);
    EXPECT_EQ(peek(ZORBEL_REG_PEN_COLOUR), 6);
    // The mask byte reads 255 while both nibble masks are 15: the fill writes the byte through its
    // write effect, which splits 0xff into a write mask and a read mask of 0xf each.
    EXPECT_EQ(peek(ZORBEL_REG_MASKS), 255);
    EXPECT_EQ(d.write_mask, 15);
    EXPECT_EQ(d.read_mask, 15);
    EXPECT_EQ(d.cursor_x, 0);
    // Only cursor_x goes back to 0; cursor_y keeps the 77 set above.
    EXPECT_EQ(d.cursor_y, 77);
    EXPECT_EQ(peek(ZORBEL_REG_KEPT), 0x5b);
    EXPECT_EQ(zb_m_high, 0xdeadbeefu);
    EXPECT_EQ(zb_m_low, 0x01234567u);
    EXPECT_EQ(d.camera_x, 0);
    EXPECT_EQ(d.camera_y, 0);
    EXPECT_EQ(d.line_x, 0);
    EXPECT_EQ(d.line_y, 0);
    EXPECT_EQ(d.line_state, 0);
    EXPECT_EQ(d.draw_mode, 0);
    EXPECT_EQ(d.fill_pattern, 0);
    EXPECT_EQ(d.clip_x0, 0);
    EXPECT_EQ(d.clip_y0, 0);
    EXPECT_EQ(d.clip_x1, 128);
    EXPECT_EQ(d.clip_y1, 128);
    EXPECT_EQ(m->draw_target->clip_x1, 128);
    EXPECT_EQ(m->draw_target->clip_y1, 128);
    // registers the fill reached through their write effects
    EXPECT_EQ(m->audio_slow_mask, 0);
    EXPECT_EQ(m->buttons[0][0], 0);
    EXPECT_EQ(m->ram[ZORBEL_REG_MACHINE_FLAGS], 0);
    EXPECT_EQ(m->devkit_key_count, 0);
    EXPECT_EQ(m->slice_count, 0);
    EXPECT_EQ(m->time_ticks, 0);
    EXPECT_EQ(m->assert_message[0], 0);
    EXPECT_EQ(m->holdframe_used, 0);
    EXPECT_EQ(m->frame_rate_level, 0);
    EXPECT_EQ(m->last_rate_drop_ms, 0);
    EXPECT_EQ(download_clears, 1);

    // the cart browser keeps its download
    m->ui_mode = 2;
    // With ui_mode set to 2, the second reset must not call the hook again, so the count stays at
    // 1 from the first reset.
    reset_runtime_state();
    EXPECT_EQ(download_clears, 1);
}

TEST_F(MachineTest, ResetLuaMachineReplacesTheCartState)
{
    // The fixture starts with no cart state, so the first reset builds one from nothing.
    EXPECT_EQ(L0_cart, nullptr);
    ASSERT_EQ(reset_lua_machine(), 0);
    ASSERT_NE(L0_cart, nullptr);
    EXPECT_EQ(L0, L0_cart);
    ASSERT_NE(L0_command, nullptr);
    EXPECT_NE(L0_command, L0_cart);
    // Both pointers lead to one global state, so the command state is a thread of the cart state
    // rather than a separate engine.
    EXPECT_EQ(G(L0_command), G(L0_cart));
    EXPECT_EQ(get_current_L0(), L0_cart);
    set_lua_thread(1);
    EXPECT_EQ(get_current_L0(), L0_command);
    set_lua_thread(0);
    EXPECT_EQ(get_current_L0(), L0_cart);

    // the old state is closed first: every block it held is given back
    int32_t held = m->script_memory;
    EXPECT_GT(held, 0);
    ASSERT_EQ(reset_lua_machine(), 0);
    EXPECT_EQ(m->script_memory, held);
    // Closing the last state by hand must bring both the machine's script count and the host byte
    // count to zero.
    lua_close(L0_cart);
    L0_cart = L0_command = L0 = nullptr;
    EXPECT_EQ(m->script_memory, 0);
    EXPECT_EQ(zorbel_script_host_bytes, 0u);
}

// The editors' block goes back to its defaults; the fields around it stay.
TEST_F(MachineTest, InitEditorStateResetsOnlyTheEditorsBlock)
{
    // Filling the block with 0x5a makes any field that init_editor_state leaves alone show as
    // nonzero in the loop over `other`.
    memset(&m->editor_state, 0x5a, sizeof m->editor_state);
    m->alloc_failed = 3;
    m->ui_mode = 2;
    init_editor_state();
    const editor_state &e = m->editor_state;
    EXPECT_EQ(e.sprite, 1);
    EXPECT_EQ(e.pen_colour, 8);
    EXPECT_EQ(e.brush, 1);
    EXPECT_EQ(e.octave, 2);
    for (int32_t word : e.other)
        ASSERT_EQ(word, 0);
    // Fields next to the block keep their values, and are put back to 0 once checked.
    EXPECT_EQ(m->alloc_failed, 3);
    EXPECT_EQ(m->ui_mode, 2);
    m->alloc_failed = 0;
    m->ui_mode = 0;
}
