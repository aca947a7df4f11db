/*
 * Maps every byte of the 64 KiB address space onto the storage that really holds it. Below 0x4300
 * bytes are packed from and unpacked into the cart's sprite sheet, map, flags, patterns and sound
 * effects. 0x5e00-0x5eff holds the cart-data words and 0x5f00-0x5f7f the draw-state fields,
 * through a register table. GPIO bytes go through the gpio calls and the screen through the draw
 * target's pixel pairs. zorbel_poke also mirrors each accepted write into machine->ram, which is
 * where general memory, upper memory and unlisted registers are read from. The block functions
 * copy whole spans, but only outside the regions that is_byte_region marks as needing the per-byte
 * rules.
 */
#include "zorbel_memory.h"

#include <algorithm>
#include <cstring>

#include "lzbmath.h"
#include "vemo_bitmap.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_gpio.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_runtime_error.h"
#include "zorbel_screen.h"

// The rules below walk the map region by region and register block by
// register block; each must end where the next begins.
static_assert(ZORBEL_MEM_FLAGS + VEMO_CART_SPRITE_COUNT == ZORBEL_MEM_MUSIC, "sprite flags");
static_assert(ZORBEL_MEM_MUSIC + 4 * VEMO_CART_PATTERN_COUNT == ZORBEL_MEM_SFX, "patterns");
static_assert(ZORBEL_MEM_SFX + ZORBEL_SFX_SIZE * VEMO_CART_SFX_COUNT == ZORBEL_MEM_USER, "sfx");
static_assert(ZORBEL_MEM_CART_DATA + 4 * ZORBEL_CART_DATA_WORDS == ZORBEL_MEM_DRAW_STATE,
              "cart data");
static_assert(ZORBEL_MEM_DRAW_STATE + ZORBEL_DRAW_STATE_SIZE == ZORBEL_MEM_GPIO, "registers");
static_assert(ZORBEL_MEM_GPIO + ZORBEL_GPIO_PINS == ZORBEL_MEM_SCREEN, "GPIO pins");
static_assert(ZORBEL_MEM_SCREEN + ZORBEL_SCREEN_HEIGHT * ZORBEL_SCREEN_WIDTH / 2 ==
                  ZORBEL_MEM_UPPER,
              "screen");
static_assert(ZORBEL_REG_SOUND + ZORBEL_REG_SOUND_SIZE == ZORBEL_REG_RANDOM &&
                  ZORBEL_REG_RANDOM + ZORBEL_REG_RANDOM_SIZE == ZORBEL_REG_BUTTONS &&
                  ZORBEL_REG_BUTTONS + ZORBEL_PLAYERS == ZORBEL_REG_BUTTONS_BLOCKED,
              "sound, random and button registers");

int zorbel_sound_memory(int address, int n)
{
    // The span [address, address + n) is tested for overlap with music and sound effects
    // (0x3100-0x42ff) or the four sound registers. For example, 0x30ff with n 2 ends at 0x3101 and
    // overlaps.
    int end = address + n;
    return (address < ZORBEL_MEM_USER && end > ZORBEL_MEM_MUSIC) ||
           (address < ZORBEL_REG_SOUND + ZORBEL_REG_SOUND_SIZE && end > ZORBEL_REG_SOUND);
}

int zorbel_upper_memory_enabled(const zorbel_machine *machine)
{
    // Only a high nibble of exactly 1 enables upper memory: 0x10 does, 0x20 does not. The byte is
    // read from ram, where zorbel_poke stores it before running the register rules.
    return machine && (machine->ram[ZORBEL_REG_MACHINE_FLAGS] >> 4) == 1;
}

// Two pixels a byte, the left one in the low nibble.
static int pixel_pair(const vemo_bitmap *b, int row, int k)
{
    // The pixel bytes are not masked here, unlike in screen_pair. For example, pixels 3 and 12
    // give 3 + 192 = 0xc3.
    const uint8_t *p = b->rows[row] + 2 * k;
    return (p[0] + 16 * p[1]) & 0xff;
}

static int screen_pair(const vemo_bitmap *b, int row, int k)
{
    // Each pixel is cut to four bits, so any higher bits a screen pixel holds never show in a
    // read.
    const uint8_t *p = b->rows[row] + 2 * k;
    return (p[0] & 15) | (p[1] & 15) << 4;
}

static void set_pixel_pair(vemo_bitmap *b, int row, int k, int v)
{
    // The left pixel takes the low nibble; v is at most 255, so v >> 4 fits the right one.
    uint8_t *p = b->rows[row] + 2 * k;
    p[0] = (uint8_t)(v & 15);
    p[1] = (uint8_t)(v >> 4);
}

static int sfx_byte(const vemo_sfx *s, int k)
{
    // Bytes 64-67 of a sound effect are its four settings; bytes 0-63 are 32 notes of two bytes
    // each.
    switch (k) {
    case 64:
        return s->mode & 0xff;
    case 65:
        return s->speed & 0xff;
    case 66:
        return s->loop_start & 0xff;
    case 67:
        return s->loop_end & 0xff;
    }
    // An even byte holds pitch in bits 0-5 and waveform bits 0-1 in bits 6-7. An odd byte holds
    // waveform bit 2, volume in bits 1-3, effect in bits 4-6 and custom in bit 7. For example,
    // pitch 24 with waveform 5 gives 24 | 1 << 6 = 88, then an odd byte with bit 0 set.
    const vemo_sfx_note *n = &s->notes[k >> 1];
    if ((k & 1) == 0)
        return (n->pitch & 63) | (n->waveform & 3) << 6;
    return (n->waveform >> 2 & 1) | (n->volume & 7) << 1 | (n->effect & 7) << 4 |
           (n->custom ? 0x80 : 0);
}

static void set_sfx_byte(vemo_sfx *s, int k, int v)
{
    switch (k) {
    case 64:
        s->mode = v;
        return;
    case 65:
        s->speed = v;
        return;
    case 66:
        s->loop_start = v;
        return;
    case 67:
        s->loop_end = v;
        return;
    }
    vemo_sfx_note *n = &s->notes[k >> 1];
    if ((k & 1) == 0) {
        n->pitch = v & 63;
        // Waveform bit 2 is kept from the odd byte, and bits 0-1 come from v's top two bits, which
        // are at most 3.
        n->waveform = (n->waveform & 4) + (v >> 6);
    } else {
        // The two low waveform bits set by the even byte are kept.
        n->waveform = (n->waveform & 3) + 4 * (v & 1);
        n->volume = v >> 1 & 7;
        n->effect = v >> 4 & 7;
        n->custom = v & 0x80;
    }
}

static int cart_peek(const vemo_zorbel_cart *cart, int a)
{
    if (!cart)
        return 0;
    // Each sprite-sheet row is 64 bytes, so 0x1040 reads row 65 at pair 0. Rows 64-127 are read
    // from the sheet, not from the map rows they share.
    if (a < ZORBEL_MEM_MAP)
        return pixel_pair(cart->gfx, a >> 6, a & 63);
    if (a < ZORBEL_MEM_FLAGS)
        return cart->map->rows[(a - ZORBEL_MEM_MAP) >> 7][a & 127];
    if (a < ZORBEL_MEM_MUSIC)
        return cart->sprite_flags[a - ZORBEL_MEM_FLAGS] & 0xff;
    if (a < ZORBEL_MEM_SFX) {
        // A pattern is four bytes. Each byte has the channel in its low seven bits and, in bit 7,
        // flag bit c of the pattern. The & 3 gives the channel because 0x3100 is a multiple of 4.
        int p = (a - ZORBEL_MEM_MUSIC) >> 2, c = a & 3;
        return (cart->patterns[p][c] & 0x7f) | (cart->pattern_flags[p] >> c & 1) << 7;
    }
    // Each sound effect occupies 68 bytes from 0x3200 on.
    return sfx_byte(&cart->sfx[(a - ZORBEL_MEM_SFX) / ZORBEL_SFX_SIZE],
                    (a - ZORBEL_MEM_SFX) % ZORBEL_SFX_SIZE);
}

static void cart_poke(vemo_zorbel_cart *cart, int a, int v)
{
    if (!cart)
        return;
    if (a < ZORBEL_MEM_MAP) {
        set_pixel_pair(cart->gfx, a >> 6, a & 63, v);
        // Writes to 0x1000-0x1fff also go to map rows 32-63, so both views stay equal. For
        // example, 0x1080 lands in map row 33, column 0.
        if (a >= ZORBEL_MEM_GFX_MAP)
            cart->map->rows[32 + ((a - ZORBEL_MEM_GFX_MAP) >> 7)][a & 127] = (uint8_t)v;
    } else if (a < ZORBEL_MEM_FLAGS) {
        cart->map->rows[(a - ZORBEL_MEM_MAP) >> 7][a & 127] = (uint8_t)v;
    } else if (a < ZORBEL_MEM_MUSIC) {
        cart->sprite_flags[a - ZORBEL_MEM_FLAGS] = v;
    } else if (a < ZORBEL_MEM_SFX) {
        int p = (a - ZORBEL_MEM_MUSIC) >> 2, c = a & 3;
        cart->patterns[p][c] = v & 0x7f;
        if (v & 0x80)
            cart->pattern_flags[p] |= 1 << c;
        else
            cart->pattern_flags[p] &= ~(1 << c);
    } else {
        set_sfx_byte(&cart->sfx[(a - ZORBEL_MEM_SFX) / ZORBEL_SFX_SIZE],
                     (a - ZORBEL_MEM_SFX) % ZORBEL_SFX_SIZE, v);
    }
}

static int byte_of(uint32_t word, int n)
{
    return word >> (8 * n) & 0xff;
}

static uint32_t with_byte(uint32_t word, int n, int v)
{
    // For example, with_byte(0x11223344, 1, 0xaa) gives 0x1122aa44.
    return (word & ~(0xffu << (8 * n))) | (uint32_t)v << (8 * n);
}

// The low byte replaced, the rest kept.
static int32_t with_low_byte(int32_t value, int v)
{
    return (int32_t)(((uint32_t)value & ~0xffu) | (uint32_t)v);
}

// The low byte kept, bits 8-31 the byte sign-extended.
static int32_t with_high_byte(int32_t value, int v)
{
    // For example, with a low byte of 0x05, writing 0xff as the high byte gives 0xffffff05, which
    // is -251.
    return (int32_t)(((uint32_t)value & 0xffu) | (uint32_t)(int32_t)(int8_t)v << 8);
}

// The four sound bytes at 0x5f40-0x5f43.
static int32_t *sound_byte(zorbel_machine *m, int n)
{
    // The order slow, echo, distort, lowpass matches 0x5f40-0x5f43. n must be 0-3, and callers
    // check that range.
    int32_t *bytes[4] = {&m->audio_slow_mask, &m->audio_echo_mask, &m->audio_distort_mask,
                         &m->audio_lowpass_mask};
    return bytes[n];
}

static int32_t sound_value(const zorbel_machine *m, int n)
{
    const int32_t bytes[4] = {m->audio_slow_mask, m->audio_echo_mask, m->audio_distort_mask,
                              m->audio_lowpass_mask};
    return bytes[n];
}

static int button_bits(const int32_t (*buttons)[ZORBEL_BUTTONS], int p)
{
    int v = 0;
    for (int b = 0; b < ZORBEL_BUTTONS; b++)
        v |= (buttons[p][b] ? 1 : 0) << b;
    return v;
}

// How a draw-state register byte maps onto its field.
enum register_kind {
    REG_WHOLE,     // the field is the byte; reads give its low byte
    REG_CLIP,      // the same, then the clip rectangle is applied
    REG_MASKS,     // the same, then the two nibble masks follow
    REG_LOW_BYTE,  // bits 0-7 replaced, the rest kept
    REG_HIGH_BYTE, // bits 0-7 kept, bits 8-31 the byte sign-extended; reads give bits 8-15
    REG_BYTE_0,    // byte n of the field replaced and read
    REG_BYTE_1,
    REG_BYTE_2,
};

struct draw_register {
    // A pointer to member, so one switch can say which draw_state field each register byte
    // updates.
    int32_t draw_state::*field; // null: not a draw-state field
    register_kind kind;
};

static draw_register draw_register_at(int a)
{
    switch (a) {
    case ZORBEL_REG_CLIP_X0:
        return {&draw_state::clip_x0, REG_CLIP};
    case ZORBEL_REG_CLIP_Y0:
        return {&draw_state::clip_y0, REG_CLIP};
    case ZORBEL_REG_CLIP_X1:
        return {&draw_state::clip_x1, REG_CLIP};
    case ZORBEL_REG_CLIP_Y1:
        return {&draw_state::clip_y1, REG_CLIP};
    case ZORBEL_REG_PEN_COLOUR:
        return {&draw_state::pen_colour, REG_WHOLE};
    case ZORBEL_REG_CURSOR_X:
        return {&draw_state::cursor_x, REG_WHOLE};
    case ZORBEL_REG_CURSOR_Y:
        return {&draw_state::cursor_y, REG_WHOLE};
    case ZORBEL_REG_CAMERA_X:
        return {&draw_state::camera_x, REG_LOW_BYTE};
    case ZORBEL_REG_CAMERA_X + 1:
        return {&draw_state::camera_x, REG_HIGH_BYTE};
    case ZORBEL_REG_CAMERA_Y:
        return {&draw_state::camera_y, REG_LOW_BYTE};
    case ZORBEL_REG_CAMERA_Y + 1:
        return {&draw_state::camera_y, REG_HIGH_BYTE};
    case ZORBEL_REG_DRAW_MODE:
        return {&draw_state::draw_mode, REG_WHOLE};
    case ZORBEL_REG_FILL_PATTERN:
        return {&draw_state::fill_pattern, REG_BYTE_0};
    case ZORBEL_REG_FILL_PATTERN + 1:
        return {&draw_state::fill_pattern, REG_BYTE_1};
    case ZORBEL_REG_FILL_PATTERN + 2:
        return {&draw_state::fill_pattern, REG_BYTE_2};
    case ZORBEL_REG_LINE_STATE:
        return {&draw_state::line_state, REG_WHOLE};
    case ZORBEL_REG_LINE_X:
        return {&draw_state::line_x, REG_LOW_BYTE};
    case ZORBEL_REG_LINE_X + 1:
        return {&draw_state::line_x, REG_HIGH_BYTE};
    case ZORBEL_REG_LINE_Y:
        return {&draw_state::line_y, REG_LOW_BYTE};
    case ZORBEL_REG_LINE_Y + 1:
        return {&draw_state::line_y, REG_HIGH_BYTE};
    case ZORBEL_REG_MASKS:
        return {&draw_state::mask_byte, REG_MASKS};
    }
    // A null field sends the address on to the sound, random, button and ram rules.
    return {nullptr, REG_WHOLE};
}

static int register_peek(const zorbel_machine *m, int a)
{
    const draw_state *d = &m->draw_state;
    // The palettes are checked first, and each test uses only an upper bound; this holds because
    // callers pass only addresses from 0x5f00 up.
    if (a < ZORBEL_REG_DRAW_PALETTE + 16)
        return d->draw_palette[a - ZORBEL_REG_DRAW_PALETTE] & 0xff;
    if (a < ZORBEL_REG_DISPLAY_PALETTE + 16)
        return d->display_palette[a - ZORBEL_REG_DISPLAY_PALETTE] & 0xff;
    draw_register reg = draw_register_at(a);
    if (reg.field) {
        int32_t value = d->*reg.field;
        switch (reg.kind) {
        case REG_HIGH_BYTE:
            return value >> 8 & 0xff;
        case REG_BYTE_0:
        case REG_BYTE_1:
        case REG_BYTE_2:
            return byte_of((uint32_t)value, reg.kind - REG_BYTE_0);
        default:
            // REG_WHOLE, REG_CLIP, REG_MASKS and REG_LOW_BYTE all read back the field's low byte.
            return value & 0xff;
        }
    }
    if (a >= ZORBEL_REG_SOUND && a < ZORBEL_REG_SOUND + ZORBEL_REG_SOUND_SIZE)
        return sound_value(m, a - ZORBEL_REG_SOUND) & 0xff;
    if (a >= ZORBEL_REG_RANDOM && a < ZORBEL_REG_RANDOM + ZORBEL_REG_RANDOM_SIZE)
        return byte_of(get_rand_seed((a - ZORBEL_REG_RANDOM) >> 2), a & 3);
    if (a >= ZORBEL_REG_BUTTONS && a < ZORBEL_REG_BUTTONS + ZORBEL_PLAYERS)
        return button_bits(m->buttons, a - ZORBEL_REG_BUTTONS);
    if (a >= ZORBEL_REG_BUTTONS_BLOCKED && a < ZORBEL_REG_BUTTONS_BLOCKED + ZORBEL_PLAYERS)
        return button_bits(m->buttons_blocked, a - ZORBEL_REG_BUTTONS_BLOCKED);
    // Any other register reads its ram copy, which zorbel_poke wrote before calling register_poke.
    return m->ram[a];
}

static void register_poke(zorbel_machine *m, int a, int v)
{
    draw_state *d = &m->draw_state;
    if (a < ZORBEL_REG_DRAW_PALETTE + 16) {
        d->draw_palette[a - ZORBEL_REG_DRAW_PALETTE] = v;
        return;
    }
    if (a < ZORBEL_REG_DISPLAY_PALETTE + 16) {
        d->display_palette[a - ZORBEL_REG_DISPLAY_PALETTE] = v;
        // Bit 7 of a display-palette entry calls activate_extpal_glitch.
        if (v & 0x80)
            activate_extpal_glitch();
        return;
    }
    draw_register reg = draw_register_at(a);
    if (reg.field) {
        int32_t &field = d->*reg.field;
        switch (reg.kind) {
        case REG_LOW_BYTE:
            field = with_low_byte(field, v);
            break;
        case REG_HIGH_BYTE:
            field = with_high_byte(field, v);
            break;
        case REG_BYTE_0:
        case REG_BYTE_1:
        case REG_BYTE_2:
            field = (int32_t)with_byte((uint32_t)field, reg.kind - REG_BYTE_0, v);
            break;
        default:
            field = v;
        }
        if (reg.kind == REG_CLIP) {
            // All four clip fields are passed again whenever any one of them changes.
            vemo_set_clip(m->draw_target, d->clip_x0, d->clip_y0, d->clip_x1, d->clip_y1);
        } else if (reg.kind == REG_MASKS) {
            // For example, 0x3c gives write_mask 12 and read_mask 3.
            d->write_mask = v & 15;
            d->read_mask = v >> 4;
        }
        return;
    }
    if (a >= ZORBEL_REG_SOUND && a < ZORBEL_REG_SOUND + ZORBEL_REG_SOUND_SIZE) {
        // The same audio lock that zorbel_poke takes for sound memory is held while a mixer mask
        // changes.
        zorbel_hook.sound.lock_audio();
        *sound_byte(m, a - ZORBEL_REG_SOUND) = v;
        zorbel_hook.sound.unlock_audio();
    } else if (a >= ZORBEL_REG_RANDOM && a < ZORBEL_REG_RANDOM + ZORBEL_REG_RANDOM_SIZE) {
        int word = (a - ZORBEL_REG_RANDOM) >> 2;
        set_rand_seed(word, with_byte(get_rand_seed(word), a & 3, v));
    } else if (a >= ZORBEL_REG_BUTTONS && a < ZORBEL_REG_BUTTONS + ZORBEL_PLAYERS) {
        // buttons 6 and 7 are not the cart's to set
        for (int b = 0; b < 6; b++)
            m->buttons[a - ZORBEL_REG_BUTTONS][b] = v >> b & 1;
    } else if (a >= ZORBEL_REG_BUTTONS_BLOCKED && a < ZORBEL_REG_BUTTONS_BLOCKED + ZORBEL_PLAYERS) {
        // Unlike held buttons, all eight blocked bits can be set.
        for (int b = 0; b < ZORBEL_BUTTONS; b++)
            m->buttons_blocked[a - ZORBEL_REG_BUTTONS_BLOCKED][b] = v >> b & 1;
    }
}

int zorbel_peek(const zorbel_machine *machine, const vemo_zorbel_cart *cart, int32_t address)
{
    // Only the low 16 bits of the address count, so 0x16000 reads 0x6000. With no machine, the
    // cart region still reads from the cart and every other address reads 0.
    int a = address & 0xffff;
    if (a < ZORBEL_MEM_USER)
        return cart_peek(cart, a);
    if (!machine)
        return 0;
    if (a < ZORBEL_MEM_CART_DATA)
        return machine->ram[a];
    if (a < ZORBEL_MEM_DRAW_STATE)
        return byte_of((uint32_t)machine->cart_data[(a - ZORBEL_MEM_CART_DATA) >> 2], a & 3);
    if (a < ZORBEL_MEM_GPIO)
        return register_peek(machine, a);
    if (a < ZORBEL_MEM_SCREEN)
        return gpio_read(a - ZORBEL_MEM_GPIO) & 0xff;
    if (a < ZORBEL_MEM_UPPER) {
        // With no draw target, screen bytes come from the ram copy.
        if (!machine->draw_target)
            return machine->ram[a];
        return screen_pair(machine->draw_target, (a - ZORBEL_MEM_SCREEN) >> 6, a & 63);
    }
    // Upper memory reads 0 while it is disabled.
    return zorbel_upper_memory_enabled(machine) ? machine->ram[a] : 0;
}

void zorbel_poke(zorbel_machine *machine, vemo_zorbel_cart *cart, int32_t address, int32_t value)
{
    int a = address & 0xffff;
    int v = value & 0xff;
    // A write to upper memory while it is disabled raises a runtime error and changes nothing.
    // With no machine this check is skipped.
    if (machine && a >= ZORBEL_MEM_UPPER && !zorbel_upper_memory_enabled(machine)) {
        zorbel_runtime_error("bad memory access");
        return;
    }
    // While reset_glitch_frames is positive, writes to 0x4300-0x5eff are dropped entirely,
    // including the ram copy.
    if (machine && machine->reset_glitch_frames > 0 && a >= ZORBEL_MEM_USER &&
        a < ZORBEL_MEM_DRAW_STATE)
        return;
    // The ram copy is kept for every accepted address, so block reads and unlisted registers see
    // the last byte written.
    if (machine)
        machine->ram[a] = (uint8_t)v;
    // Upper memory lives only in ram.
    if (a >= ZORBEL_MEM_UPPER)
        return;
    if (a < ZORBEL_MEM_MUSIC) {
        cart_poke(cart, a, v);
        return;
    }
    // Music and sound-effect bytes are changed under the audio lock.
    if (a < ZORBEL_MEM_USER) {
        zorbel_hook.sound.lock_audio();
        cart_poke(cart, a, v);
        zorbel_hook.sound.unlock_audio();
        return;
    }
    // 0x4300-0x5dff is general memory, which lives only in ram.
    if (!machine || a < ZORBEL_MEM_CART_DATA)
        return;
    if (a < ZORBEL_MEM_DRAW_STATE) {
        int32_t *word = &machine->cart_data[(a - ZORBEL_MEM_CART_DATA) >> 2];
        int32_t changed = (int32_t)with_byte((uint32_t)*word, a & 3, v);
        // The dirty flag is set only when the word really changes, so rewriting the same byte
        // leaves it clear.
        if (changed != *word) {
            *word = changed;
            machine->cart_data_dirty = 1;
        }
    } else if (a < ZORBEL_MEM_GPIO) {
        register_poke(machine, a, v);
    } else if (a < ZORBEL_MEM_SCREEN) {
        gpio_write(a - ZORBEL_MEM_GPIO, v);
    } else if (machine->draw_target) {
        set_pixel_pair(machine->draw_target, (a - ZORBEL_MEM_SCREEN) >> 6, a & 63, v);
    }
}

static int peek_live(int a)
{
    return zorbel_peek(pstate, pstate->live_cart, a);
}

int32_t zorbel_peek_1(int32_t a)
{
    // a is 16.16 fixed point: the integer part is the address and the fraction is dropped. The
    // byte is returned as the integer part of the result.
    uint32_t address = (uint32_t)a >> 16;
    return (int32_t)((uint32_t)peek_live((int)address) << 16);
}

int32_t zorbel_peek_2(int32_t a)
{
    uint32_t address = (uint32_t)a >> 16;
    // The two bytes form a little-endian value that is shifted into the integer part. For example,
    // bytes 0x00 and 0x80 give 0x80000000, which is -32768.
    uint32_t v = (uint32_t)peek_live((int)address) | (uint32_t)peek_live((int)address + 1) << 8;
    return (int32_t)(v << 16);
}

int32_t zorbel_peek_4(int32_t a)
{
    uint32_t address = (uint32_t)a >> 16;
    uint32_t v = 0;
    // Building from the highest byte down gives a little-endian word, returned unshifted, so bytes
    // a+2 and a+3 form the integer part. Addresses past 0xffff wrap, because zorbel_peek masks
    // them.
    for (int i = 3; i >= 0; i--)
        v = v << 8 | (uint32_t)peek_live((int)address + i);
    return (int32_t)v;
}

// Region starts; 0x3000-0x42ff and 0x5e00-0x5fff are byte regions.
static const int region_starts[] = {0,
                                    ZORBEL_MEM_GFX_MAP,
                                    ZORBEL_MEM_MAP,
                                    ZORBEL_MEM_FLAGS,
                                    ZORBEL_MEM_USER,
                                    ZORBEL_MEM_CART_DATA,
                                    ZORBEL_MEM_SCREEN,
                                    ZORBEL_MEM_UPPER,
                                    ZORBEL_RAM_SIZE};
// There are eight regions; the ninth start, 0x10000, gives the last region its end.
#define REGION_COUNT 8

static int region_of(int a)
{
    int r = 0;
    // For example, 0x5f40 falls in region 5, which runs from 0x5e00 to 0x6000 and includes GPIO.
    while (r + 1 < REGION_COUNT && a >= region_starts[r + 1])
        r++;
    return r;
}

int zorbel_region_start(int address)
{
    return region_starts[region_of(address & 0xffff)];
}

int zorbel_region_end(int address)
{
    return region_starts[region_of(address & 0xffff) + 1];
}

static int is_byte_region(int a)
{
    return (a >= ZORBEL_MEM_FLAGS && a < ZORBEL_MEM_USER) ||
           (a >= ZORBEL_MEM_CART_DATA && a < ZORBEL_MEM_SCREEN);
}

int zorbel_block_readable(const zorbel_machine *machine, int address)
{
    (void)machine;
    // Byte regions hold packed cart data, registers and GPIO, whose bytes come only from the
    // per-byte rules.
    return !is_byte_region(address & 0xffff);
}

int zorbel_block_writable(const zorbel_machine *machine, int address)
{
    int a = address & 0xffff;
    if (is_byte_region(a))
        return 0;
    // Writes are also refused for upper memory while it is disabled.
    return !(machine && a >= ZORBEL_MEM_UPPER && !zorbel_upper_memory_enabled(machine));
}

// A window of 64 bytes a row (sprite sheet or screen) from byte offset on,
// a row segment at a time.
static void read_pairs(const vemo_bitmap *b, int offset, int n, uint8_t *out, int masked)
{
    while (n > 0) {
        // Each pass stops at the end of a 64-byte row. For example, offset 60 with n 10 reads 4
        // bytes from row 0, then 6 from row 1.
        int k = offset & 63, count = std::min(n, 64 - k);
        const uint8_t *p = b->rows[offset >> 6] + 2 * k;
        if (masked) {
            for (int i = 0; i < count; i++)
                out[i] = (uint8_t)((p[2 * i] & 15) | (p[2 * i + 1] & 15) << 4);
        } else {
            for (int i = 0; i < count; i++)
                out[i] = (uint8_t)(p[2 * i] + 16 * p[2 * i + 1]);
        }
        offset += count;
        out += count;
        n -= count;
    }
}

static void write_pairs(vemo_bitmap *b, int offset, int n, const uint8_t *in)
{
    while (n > 0) {
        int k = offset & 63, count = std::min(n, 64 - k);
        uint8_t *p = b->rows[offset >> 6] + 2 * k;
        for (int i = 0; i < count; i++) {
            p[2 * i] = in[i] & 15;
            p[2 * i + 1] = in[i] >> 4;
        }
        offset += count;
        in += count;
        n -= count;
    }
}

void zorbel_read_block(const zorbel_machine *machine, const vemo_zorbel_cart *cart, int address,
                       int n, uint8_t *out)
{
    int a = address & 0xffff;
    if (a < ZORBEL_MEM_MAP) {
        if (cart)
            read_pairs(cart->gfx, a, n, out, 0);
        else
            memset(out, 0, (size_t)n);
    } else if (a < ZORBEL_MEM_FLAGS) {
        if (cart)
            memcpy(out, cart->map->pixels + (a - ZORBEL_MEM_MAP), (size_t)n);
        else
            memset(out, 0, (size_t)n);
    } else if (!machine || (a >= ZORBEL_MEM_UPPER && !zorbel_upper_memory_enabled(machine))) {
        memset(out, 0, (size_t)n);
    } else if (a >= ZORBEL_MEM_SCREEN && a < ZORBEL_MEM_UPPER && machine->draw_target) {
        read_pairs(machine->draw_target, a - ZORBEL_MEM_SCREEN, n, out, 1);
    } else {
        // General memory, upper memory and, with no draw target, the screen are read from the ram
        // copy.
        memcpy(out, machine->ram + a, (size_t)n);
    }
}

void zorbel_write_block(zorbel_machine *machine, vemo_zorbel_cart *cart, int address, int n,
                        const uint8_t *in)
{
    int a = address & 0xffff;
    if (machine) {
        // A block starting in 0x4300-0x5eff is dropped whole while reset_glitch_frames is
        // positive, as zorbel_poke does.
        if (machine->reset_glitch_frames > 0 && a >= ZORBEL_MEM_USER && a < ZORBEL_MEM_DRAW_STATE)
            return;
        memcpy(machine->ram + a, in, (size_t)n);
    }
    if (a < ZORBEL_MEM_MAP) {
        if (!cart)
            return;
        write_pairs(cart->gfx, a, n, in);
        // The part of the block at or above 0x1000 also goes to map rows 32-63. For example,
        // 0x0ff0 with n 0x20 copies the last 0x10 bytes of in to the start of map row 32.
        int shared = a > ZORBEL_MEM_GFX_MAP ? a : ZORBEL_MEM_GFX_MAP;
        if (a + n > shared)
            memcpy(cart->map->pixels + 32 * 128 + (shared - ZORBEL_MEM_GFX_MAP), in + (shared - a),
                   (size_t)(a + n - shared));
    } else if (a < ZORBEL_MEM_FLAGS) {
        if (cart)
            memcpy(cart->map->pixels + (a - ZORBEL_MEM_MAP), in, (size_t)n);
    } else if (machine && a >= ZORBEL_MEM_SCREEN && a < ZORBEL_MEM_UPPER && machine->draw_target) {
        write_pairs(machine->draw_target, a - ZORBEL_MEM_SCREEN, n, in);
    }
}
