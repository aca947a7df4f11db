/*
 * Tests of the memory map behind zorbel_poke and zorbel_peek, reached through the fixture's poke
 * and peek helpers and through the fixed-point peek operators. A poke always lands in the flat ram
 * image, and in many regions it also lands in a structure: the cart's sprite sheet, map, flags,
 * music and sound effects, the draw state, buttons, cart data, the random words or the draw
 * target's pixels. A peek of a mirrored region reads back from that structure. A table of
 * RegionCase drives one fresh fixture per address. Later tests cover partial writes, dirty
 * tracking, the upper-memory switch, the reset glitch, calls with a null machine or cart, and the
 * engine's operator hooks.
 */
#include <functional>
#include <string>

#include "lhooks.h"
#include "lnumber.h"
#include "machine_fixture.h"
#include "zorbel_engine_hooks.h"
#include "zorbel_memmap.h"

namespace
{

using Check = std::function<void(zorbel_machine *, vemo_zorbel_cart *)>;

// One poke to check: the byte written, what a peek then returns (it differs when the value is
// wider than a byte), and a lambda that inspects the machine and the live cart afterwards.
struct RegionCase {
    const char *what;
    int address;
    int value;
    int reads_back; // what a peek of the address then gives
    Check mirrored; // the structure behind the address after the poke
};

} // namespace

// Pixel access by row then column, so PIX(b, x, y) is b->rows[y][x].
#define PIX(b, x, y) ((b)->rows[y][x])

// Every region and mirror of the map: poke a byte, see it in the structure
// behind the address, and peek it back.
TEST_F(MachineTest, PokeReachesEveryRegionAndPeekReadsItBack)
{
    // Sprite sheet and screen bytes each hold two pixels, the low nibble on the left. For example,
    // 0x0fff is byte 4095, which is row 4095 / 64 = 63 and pixels 126 and 127, so 0xa5 gives 5 and
    // 10. Map rows 32 to 63 share 0x1000 to 0x1fff with sprite rows 64 to 127. Music bytes keep 7
    // bits and send bit 7 to bit k of the pattern's flags for channel k, so 0xff at channel 2
    // gives 0x7f and flag 4. An odd sound byte 0xbb splits into waveform bit 2 = 4, volume (0xbb
    // >> 1) & 7 = 5, effect (0xbb >> 4) & 7 = 3, and custom 0x80.
    const RegionCase cases[] = {
        {"sprite sheet, first byte", 0x0000, 0x1f, 0x1f,
         [](zorbel_machine *, vemo_zorbel_cart *c) {
             EXPECT_EQ(PIX(c->gfx, 0, 0), 15);
             EXPECT_EQ(PIX(c->gfx, 1, 0), 1);
         }},
        {"sprite sheet, last unshared byte", 0x0fff, 0xa5, 0xa5,
         [](zorbel_machine *, vemo_zorbel_cart *c) {
             EXPECT_EQ(PIX(c->gfx, 126, 63), 5);
             EXPECT_EQ(PIX(c->gfx, 127, 63), 10);
             EXPECT_EQ(PIX(c->map, 127, 31), 0); // not the map
         }},
        {"shared sprite sheet and map", 0x1000, 0x1f, 0x1f,
         [](zorbel_machine *, vemo_zorbel_cart *c) {
             EXPECT_EQ(PIX(c->gfx, 0, 64), 15);
             EXPECT_EQ(PIX(c->gfx, 1, 64), 1);
             EXPECT_EQ(PIX(c->map, 0, 32), 0x1f);
         }},
        {"shared, last byte", 0x1fff, 0x9c, 0x9c,
         [](zorbel_machine *, vemo_zorbel_cart *c) {
             EXPECT_EQ(PIX(c->gfx, 126, 127), 0xc);
             EXPECT_EQ(PIX(c->gfx, 127, 127), 9);
             EXPECT_EQ(PIX(c->map, 127, 63), 0x9c);
         }},
        {"map, first byte", 0x2000, 0xc3, 0xc3,
         [](zorbel_machine *, vemo_zorbel_cart *c) {
             EXPECT_EQ(PIX(c->map, 0, 0), 0xc3);
             EXPECT_EQ(PIX(c->gfx, 0, 0), 0);
         }},
        {"map, last byte", 0x2fff, 0x77, 0x77,
         [](zorbel_machine *, vemo_zorbel_cart *c) { EXPECT_EQ(PIX(c->map, 127, 31), 0x77); }},
        {"sprite flags", 0x30ff, 0xfe, 0xfe,
         [](zorbel_machine *, vemo_zorbel_cart *c) { EXPECT_EQ(c->sprite_flags[255], 0xfe); }},
        {"music byte with its flag bit", ZORBEL_MEM_MUSIC, 0x85, 0x85,
         [](zorbel_machine *, vemo_zorbel_cart *c) {
             EXPECT_EQ(c->patterns[0][0], 5);
             EXPECT_EQ(c->pattern_flags[0], 1);
         }},
        {"music byte, channel 3, flag clear", 0x3107, 0x41, 0x41,
         [](zorbel_machine *, vemo_zorbel_cart *c) {
             EXPECT_EQ(c->patterns[1][3], 0x41);
             EXPECT_EQ(c->pattern_flags[1], 0);
         }},
        {"music byte, last pattern channel 2", 0x31fe, 0xff, 0xff,
         [](zorbel_machine *, vemo_zorbel_cart *c) {
             EXPECT_EQ(c->patterns[63][2], 0x7f);
             EXPECT_EQ(c->pattern_flags[63], 4);
         }},
        {"sfx note, even byte", ZORBEL_MEM_SFX, 0xc5, 0xc5,
         [](zorbel_machine *, vemo_zorbel_cart *c) {
             EXPECT_EQ(c->sfx[0].notes[0].pitch, 5);
             EXPECT_EQ(c->sfx[0].notes[0].waveform, 3);
         }},
        {"sfx note, odd byte", 0x3201, 0xbb, 0xbb,
         [](zorbel_machine *, vemo_zorbel_cart *c) {
             const vemo_sfx_note &n = c->sfx[0].notes[0];
             EXPECT_EQ(n.waveform, 4);
             EXPECT_EQ(n.volume, 5);
             EXPECT_EQ(n.effect, 3);
             EXPECT_EQ(n.custom, 0x80);
         }},
        {"sfx editor mode", 0x3240, 0x12, 0x12,
         [](zorbel_machine *, vemo_zorbel_cart *c) { EXPECT_EQ(c->sfx[0].mode, 0x12); }},
        {"sfx speed", 0x3241, 0xfa, 0xfa,
         [](zorbel_machine *, vemo_zorbel_cart *c) { EXPECT_EQ(c->sfx[0].speed, 0xfa); }},
        {"sfx loop start", 0x3242, 7, 7,
         [](zorbel_machine *, vemo_zorbel_cart *c) { EXPECT_EQ(c->sfx[0].loop_start, 7); }},
        {"sfx 1, first note", 0x3244, 0x3f, 0x3f,
         [](zorbel_machine *, vemo_zorbel_cart *c) { EXPECT_EQ(c->sfx[1].notes[0].pitch, 63); }},
        {"last sfx loop end", 0x42ff, 0x20, 0x20,
         [](zorbel_machine *, vemo_zorbel_cart *c) { EXPECT_EQ(c->sfx[63].loop_end, 0x20); }},
        {"general memory", ZORBEL_MEM_USER, 0x99, 0x99,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->ram[ZORBEL_MEM_USER], 0x99); }},
        {"general memory, end", 0x5dff, 0x42, 0x42,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->ram[0x5dff], 0x42); }},
        {"cart data word 0, low byte", ZORBEL_MEM_CART_DATA, 0xab, 0xab,
         [](zorbel_machine *m, vemo_zorbel_cart *) {
             EXPECT_EQ(m->cart_data[0], 0xab);
             EXPECT_EQ(m->cart_data_dirty, 1);
         }},
        {"cart data word 63, high byte", 0x5eff, 0x80, 0x80,
         [](zorbel_machine *m, vemo_zorbel_cart *) {
             EXPECT_EQ((uint32_t)m->cart_data[63], 0x80000000u);
         }},
        {"draw palette", ZORBEL_REG_DRAW_PALETTE + 3, 0x1c, 0x1c,
         [](zorbel_machine *m, vemo_zorbel_cart *) {
             EXPECT_EQ(m->draw_state.draw_palette[3], 0x1c);
         }},
        {"display palette", ZORBEL_REG_DISPLAY_PALETTE + 15, 0x8e, 0x8e,
         [](zorbel_machine *m, vemo_zorbel_cart *) {
             EXPECT_EQ(m->draw_state.display_palette[15], 0x8e);
         }},
        {"clip right edge applied to the draw target", ZORBEL_REG_CLIP_X1, 60, 60,
         [](zorbel_machine *m, vemo_zorbel_cart *) {
             EXPECT_EQ(m->draw_state.clip_x1, 60);
             EXPECT_EQ(m->draw_target->clip_x1, 60);
         }},
        {"pen colour", ZORBEL_REG_PEN_COLOUR, 0x17, 0x17,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->draw_state.pen_colour, 0x17); }},
        {"cursor y", ZORBEL_REG_CURSOR_Y, 100, 100,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->draw_state.cursor_y, 100); }},
        {"camera y high byte, sign-extended", ZORBEL_REG_CAMERA_Y + 1, 0xfe, 0xfe,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->draw_state.camera_y, -512); }},
        {"draw mode", ZORBEL_REG_DRAW_MODE, 0x81, 0x81,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->draw_state.draw_mode, 0x81); }},
        {"fill pattern, transparency byte", ZORBEL_REG_FILL_PATTERN + 2, 1, 1,
         [](zorbel_machine *m, vemo_zorbel_cart *) {
             EXPECT_EQ(m->draw_state.fill_pattern, 0x10000);
         }},
        {"line state", ZORBEL_REG_LINE_STATE, 3, 3,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->draw_state.line_state, 3); }},
        {"line end x, high byte", ZORBEL_REG_LINE_X + 1, 0x01, 0x01,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->draw_state.line_x, 0x100); }},
        {"sound byte 3", ZORBEL_REG_SOUND + 3, 0x0f, 0x0f,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->audio_lowpass_mask, 0x0f); }},
        {"random state, first word, top byte", ZORBEL_REG_RANDOM + 3, 0xee, 0xee,
         [](zorbel_machine *, vemo_zorbel_cart *) { EXPECT_EQ(zb_m_high, 0xee345678u); }},
        {"random state, second word, low byte", ZORBEL_REG_RANDOM + 4, 0x01, 0x01,
         [](zorbel_machine *, vemo_zorbel_cart *) { EXPECT_EQ(zb_m_low, 0x9abcde01u); }},
        {"buttons of player 7", ZORBEL_REG_BUTTONS + 7, 0x21, 0x21,
         [](zorbel_machine *m, vemo_zorbel_cart *) {
             EXPECT_EQ(m->buttons[7][0], 1);
             EXPECT_EQ(m->buttons[7][5], 1);
             EXPECT_EQ(m->buttons[7][1], 0);
         }},
        {"blocked buttons, all eight", ZORBEL_REG_BUTTONS_BLOCKED, 0xc1, 0xc1,
         [](zorbel_machine *m, vemo_zorbel_cart *) {
             EXPECT_EQ(m->buttons_blocked[0][0], 1);
             EXPECT_EQ(m->buttons_blocked[0][6], 1);
             EXPECT_EQ(m->buttons_blocked[0][7], 1);
         }},
        {"masks", ZORBEL_REG_MASKS, 0x3c, 0x3c,
         [](zorbel_machine *m, vemo_zorbel_cart *) {
             EXPECT_EQ(m->draw_state.mask_byte, 0x3c);
             EXPECT_EQ(m->draw_state.write_mask, 0xc);
             EXPECT_EQ(m->draw_state.read_mask, 3);
         }},
        {"register kept in memory only", ZORBEL_REG_DEVKIT, 1, 1,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->ram[ZORBEL_REG_DEVKIT], 1); }},
        {"secondary palette", ZORBEL_REG_SECONDARY_PALETTE + 15, 0x8a, 0x8a,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->ram[ZORBEL_REG_SECONDARY_PALETTE + 15], 0x8a); }},
        {"GPIO pin 127", ZORBEL_MEM_GPIO + 127, 0x5a, 0x5a,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->ram[ZORBEL_MEM_GPIO + 127], 0x5a); }},
        {"screen, first byte", ZORBEL_MEM_SCREEN, 0x1f, 0x1f,
         [](zorbel_machine *m, vemo_zorbel_cart *) {
             EXPECT_EQ(PIX(m->draw_target, 0, 0), 15);
             EXPECT_EQ(PIX(m->draw_target, 1, 0), 1);
         }},
        {"screen, last byte", 0x7fff, 0x2e, 0x2e,
         [](zorbel_machine *m, vemo_zorbel_cart *) {
             EXPECT_EQ(PIX(m->draw_target, 126, 127), 0xe);
             EXPECT_EQ(PIX(m->draw_target, 127, 127), 2);
         }},
        {"address taken modulo 64 KiB", 0x14300, 0x155, 0x55,
         [](zorbel_machine *m, vemo_zorbel_cart *) { EXPECT_EQ(m->ram[ZORBEL_MEM_USER], 0x55); }},
    };
    // Each case runs on its own fresh fixture; the TearDown and SetUp pair resets the machine and
    // the cart, so an earlier poke cannot show through.
    for (const RegionCase &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        poke(c.address, c.value);
        EXPECT_EQ(peek(c.address), c.reads_back);
        // Even a mirrored region keeps the written byte in the ram image, truncated to 8 bits, at
        // the address wrapped to 16 bits.
        EXPECT_EQ(m->ram[c.address & 0xffff], c.value & 0xff);
        c.mirrored(m, live);
        // A poke to a mapped address must not queue an error or any other pending action.
        EXPECT_EQ(m->pending_action, ZORBEL_PENDING_NONE);
    }
}

// Mirrored regions read from the structures, not from the memory image.
TEST_F(MachineTest, MirroredRegionsReadTheLiveStructures)
{
    PIX(live->gfx, 2, 5) = 7;
    PIX(live->gfx, 3, 5) = 8;
    // Row 5 starts at byte 5 * 64, and pixels 2 and 3 are its second byte, with the right pixel in
    // the high nibble: 7 | 8 << 4 = 0x87.
    EXPECT_EQ(peek(5 * 64 + 1), 0x87);
    PIX(live->map, 4, 40) = 0x33; // shared half: read back from the sprite sheet
    EXPECT_EQ(peek(0x1000 + 8 * 128 + 4), 0);
    live->sprite_flags[9] = 0x1ff;
    // The flag is stored wider than a byte, and the peek returns only its low 8 bits.
    EXPECT_EQ(peek(0x3009), 0xff);
    m->draw_state.camera_x = -3;
    EXPECT_EQ(peek(ZORBEL_REG_CAMERA_X), 0xfd);
    // A camera of -3 reads as the 16-bit little-endian word 0xfffd.
    EXPECT_EQ(peek(ZORBEL_REG_CAMERA_X + 1), 0xff);
    m->buttons[2][6] = 1;
    m->buttons[2][1] = 1;
    // Buttons 1 and 6 of player 2 become bits 1 and 6 of that player's byte: 0x02 | 0x40.
    EXPECT_EQ(peek(ZORBEL_REG_BUTTONS + 2), 0x42);
    // the screen keeps only the low nibble of each pixel
    PIX(m->draw_target, 0, 1) = 0x35;
    PIX(m->draw_target, 1, 1) = 0x2c;
    // Pixel (0,1) gives the low nibble 5 and pixel (1,1) the high nibble c; row 1 of the screen
    // starts 64 bytes in, at 0x6040.
    EXPECT_EQ(peek(0x6040), 0xc5);
    // a sound effect reads back composed from its fields
    vemo_sfx_note &n = live->sfx[2].notes[3];
    n.pitch = 40;
    n.waveform = 6;
    n.volume = 7;
    n.effect = 2;
    n.custom = 128;
    // Byte 6 is the low byte of note 3 (two bytes per note): pitch in bits 0 to 5 and waveform
    // bits 0 and 1 in bits 6 and 7. Byte 7 holds waveform bit 2, volume in bits 1 to 3, effect in
    // bits 4 to 6 and custom in bit 7.
    EXPECT_EQ(peek(ZORBEL_MEM_SFX + 2 * ZORBEL_SFX_SIZE + 6), 40 | 2 << 6);
    EXPECT_EQ(peek(ZORBEL_MEM_SFX + 2 * ZORBEL_SFX_SIZE + 7), 1 | 7 << 1 | 2 << 4 | 0x80);
}

TEST_F(MachineTest, CameraAndLineBytesReplaceTheirPartOfTheValue)
{
    m->draw_state.camera_x = 0x180;
    // Poking the low byte replaces only bits 0 to 7 of the value; 0x180 already has 0x80 there, so
    // it stays as it was.
    poke(ZORBEL_REG_CAMERA_X, 0x80);
    EXPECT_EQ(m->draw_state.camera_x, 0x180);
    // A high-byte write rebuilds the value as a signed 16-bit number from the new high byte and
    // the old low byte: 0xff80 becomes -128.
    poke(ZORBEL_REG_CAMERA_X + 1, 0xff);
    EXPECT_EQ(m->draw_state.camera_x, -128);
    m->draw_state.line_y = -1;
    // The low-byte write keeps bits 8 to 31 of the old -1, giving 0xffffff10 rather than a value
    // sign-extended from 16 bits.
    poke(ZORBEL_REG_LINE_Y, 0x10);
    EXPECT_EQ(m->draw_state.line_y, (int32_t)0xffffff10);
    // The high-byte write then sign-extends from 16 bits: 0x0110 is positive, so the result is
    // 0x110.
    poke(ZORBEL_REG_LINE_Y + 1, 0x01);
    EXPECT_EQ(m->draw_state.line_y, 0x110);
}

TEST_F(MachineTest, ButtonWritesLeaveButtonsSixAndSeven)
{
    m->buttons[0][7] = 1;
    // A poke sets buttons 0 to 5 from bits 0 to 5 and leaves buttons 6 and 7 alone. So button 6
    // stays 0, button 7 stays 1, and the byte reads 0x3f | 0x80 = 0xbf.
    poke(ZORBEL_REG_BUTTONS, 0x3f);
    for (int b = 0; b < 6; b++)
        EXPECT_EQ(m->buttons[0][b], 1) << b;
    EXPECT_EQ(m->buttons[0][6], 0);
    EXPECT_EQ(peek(ZORBEL_REG_BUTTONS), 0xbf);
    // Writing 0xc0 clears buttons 0 to 5 and still cannot touch 6 or 7, so only bit 7 reads back.
    poke(ZORBEL_REG_BUTTONS, 0xc0);
    EXPECT_EQ(peek(ZORBEL_REG_BUTTONS), 0x80);
}

TEST_F(MachineTest, CartDataIsDirtyOnlyWhenAWordChanges)
{
    m->cart_data[1] = 0x1234;
    // Both bytes match the word already stored, so the word does not change and nothing is marked
    // dirty.
    poke(0x5e04, 0x34);
    poke(0x5e05, 0x12);
    EXPECT_EQ(m->cart_data_dirty, 0);
    // Byte 2 of word 1 turns 0x1234 into 0x11234; that change sets the dirty flag.
    poke(0x5e06, 0x01);
    EXPECT_EQ(m->cart_data[1], 0x11234);
    EXPECT_EQ(m->cart_data_dirty, 1);
}

TEST_F(MachineTest, UpperMemoryFollowsTheHighNibbleOf0x5f36)
{
    const struct {
        int flags;
        bool enabled;
    } cases[] = {{0x00, false}, {0x10, true},  {0x1f, true}, {0x20, false},
                 {0x30, false}, {0x01, false}, {0x90, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        TearDown();
        SetUp();
        m->ram[0x9000] = 0x77;
        poke(ZORBEL_REG_MACHINE_FLAGS, c.flags);
        // While the region is closed, a peek reads 0 even though the ram image holds 0x77.
        EXPECT_EQ(peek(0x9000), c.enabled ? 0x77 : 0);
        poke(0x9000, 0x11);
        if (c.enabled) {
            EXPECT_EQ(m->ram[0x9000], 0x11);
            EXPECT_EQ(m->pending_action, ZORBEL_PENDING_NONE);
        } else {
            // A closed-region poke leaves ram unchanged, queues a runtime error with its message,
            // and sets cpu_superyield so the running script is stopped.
            EXPECT_EQ(m->ram[0x9000], 0x77);
            EXPECT_EQ(m->pending_action, ZORBEL_PENDING_RUNTIME_ERROR);
            EXPECT_STREQ(zorbel_error_string, "bad memory access");
            EXPECT_NE(cpu_superyield, 0);
        }
    }
}

TEST_F(MachineTest, ResetGlitchIgnoresWritesToGeneralMemoryAndCartData)
{
    // While reset_glitch_frames is nonzero, pokes to general memory and to cart data are dropped,
    // in the ram image and in the cart data words alike.
    m->reset_glitch_frames = 1;
    const int ignored[] = {ZORBEL_MEM_USER, 0x5dff, ZORBEL_MEM_CART_DATA, 0x5eff};
    for (int a : ignored) {
        poke(a, 0x66);
        EXPECT_EQ(m->ram[a], 0) << a;
    }
    EXPECT_EQ(m->cart_data[0], 0);
    EXPECT_EQ(m->cart_data_dirty, 0);
    poke(0x42ff, 0x66); // the cart's region and the registers still change
    poke(ZORBEL_REG_PEN_COLOUR, 0x66);
    EXPECT_EQ(live->sfx[63].loop_end, 0x66);
    EXPECT_EQ(m->draw_state.pen_colour, 0x66);
    // and a bad access reports nothing while the glitch runs
    poke(0x8000, 1);
    EXPECT_EQ(m->pending_action, ZORBEL_PENDING_NONE);
}

TEST_F(MachineTest, WithoutAMachineOnlyTheCartChanges)
{
    // With no machine, only the cart's region takes the write; ram, registers, screen and upper
    // memory are not touched.
    zorbel_poke(nullptr, live, 0x2005, 0x44);
    EXPECT_EQ(PIX(live->map, 5, 0), 0x44);
    EXPECT_EQ(m->ram[0x2005], 0);
    zorbel_poke(nullptr, live, ZORBEL_MEM_USER, 0x44);
    zorbel_poke(nullptr, live, ZORBEL_REG_PEN_COLOUR, 0x44);
    zorbel_poke(nullptr, live, ZORBEL_MEM_SCREEN, 0x44);
    zorbel_poke(nullptr, live, 0x8000, 0x44);
    EXPECT_EQ(m->ram[ZORBEL_MEM_USER], 0);
    EXPECT_EQ(m->draw_state.pen_colour, 0);
    EXPECT_EQ(PIX(m->draw_target, 0, 0), 0);
    EXPECT_EQ(m->pending_action, ZORBEL_PENDING_NONE);
    m->ram[ZORBEL_MEM_USER] = 9;
    m->ram[ZORBEL_REG_MACHINE_FLAGS] = 0x10;
    m->ram[0x8000] = 9;
    // With no machine, peeks outside the cart's region read 0 even though ram holds 9 and the
    // flags open upper memory.
    EXPECT_EQ(zorbel_peek(nullptr, live, 0x2005), 0x44);
    EXPECT_EQ(zorbel_peek(nullptr, live, ZORBEL_MEM_USER), 0);
    EXPECT_EQ(zorbel_peek(nullptr, live, 0x8000), 0);
    // and no cart: the cart's region reads 0 and takes nothing
    zorbel_poke(m, nullptr, 0x0000, 0x12);
    EXPECT_EQ(m->ram[0], 0x12);
    EXPECT_EQ(zorbel_peek(m, nullptr, 0x0000), 0);
}

TEST_F(MachineTest, PeekOperatorsReadLittleEndianAndWrap)
{
    m->cart_data[0] = 0xffff;
    // Operator addresses and results are 16.16 fixed point. Cart data 0xffff read as a signed
    // 16-bit value is -1, which returns as -65536.
    EXPECT_EQ(zorbel_peek_2(ZORBEL_MEM_CART_DATA << 16), -1 * 65536);
    // The fractional 0xffff of the address is dropped and byte 0x5e00 is read.
    EXPECT_EQ(zorbel_peek_1((ZORBEL_MEM_CART_DATA << 16) | 0xffff), 0xff << 16); // fraction ignored
    m->cart_data[0] = 0x7ffe;
    EXPECT_EQ(zorbel_peek_2(ZORBEL_MEM_CART_DATA << 16), 0x7ffe << 16);
    m->ram[ZORBEL_REG_MACHINE_FLAGS] = 0x10;
    m->ram[0xfffe] = 0x01;
    m->ram[0xffff] = 0x02;
    live->gfx->rows[0][0] = 3;
    live->gfx->rows[0][1] = 0;
    live->gfx->rows[0][2] = 4;
    live->gfx->rows[0][3] = 8;
    // The read starts at 0xfffe (bytes 01, 02) and wraps to 0x0000 and 0x0001. Those are
    // sprite-sheet bytes 3 | 0 << 4 = 0x03 and 4 | 8 << 4 = 0x84, so the bytes combine
    // little-endian into 0x84030201.
    EXPECT_EQ((uint32_t)zorbel_peek_4((int32_t)0xfffe0000u), 0x84030201u);
    EXPECT_EQ(zorbel_peek_2((int32_t)0xffff0000u), (0x0302 << 16));
    // -65536 is -1.0 in 16.16; its integer part -1 wraps to 0xffff, which holds 0x02.
    EXPECT_EQ(zorbel_peek_1(-65536), 0x02 << 16); // address -1 is 0xffff
}

// The engine's @, % and $ operators reach the machine once the hooks are in.
TEST_F(MachineTest, EnginePeekOperatorsReadTheMachine)
{
    zorbel_install_engine_hooks();
    m->ram[ZORBEL_MEM_USER] = 0xfe;
    m->ram[0x4301] = 0xff;
    m->ram[0x4302] = 0x01;
    m->ram[0x4303] = 0x80;
    const int32_t a = ZORBEL_MEM_USER << 16;
    // The three operator codes give a byte (0xfe), a signed 16-bit word (0xfffe = -2), and a
    // 32-bit value built from 0x4300 to 0x4303.
    EXPECT_EQ(luaO_arith(16, a, 0), 0xfe << 16);
    EXPECT_EQ(luaO_arith(17, a, 0), -2 * 65536);
    EXPECT_EQ((uint32_t)luaO_arith(18, a, 0), 0x8001fffeu);
    // Removes the hooks again, so the engine's operators no longer reach this machine after the
    // test.
    zb_hooks_reset();
}
