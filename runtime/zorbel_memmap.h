#ifndef ZORBEL_MEMMAP_H
#define ZORBEL_MEMMAP_H

// The console's machine constants: where each region of the 64 KiB address
// space starts, the address of every draw-state and hardware register, the
// screen's size and the colours the console prints in. Everything that names
// a console address takes it from here; the rules that give the addresses
// their meaning live in zorbel_memory.

// ---------------------------------------------------------------------------
// Memory map. Each region runs up to the start of the next.

#define ZORBEL_RAM_SIZE 0x10000 // the whole address space

#define ZORBEL_MEM_GFX        0x0000 // sprite sheet rows 0-63
#define ZORBEL_MEM_GFX_MAP    0x1000 // sprite sheet rows 64-127 = map rows 32-63
#define ZORBEL_MEM_MAP        0x2000 // map rows 0-31
#define ZORBEL_MEM_FLAGS      0x3000 // sprite flags, one byte a sprite
#define ZORBEL_MEM_MUSIC      0x3100 // music patterns
#define ZORBEL_MEM_SFX        0x3200 // sound effects
#define ZORBEL_MEM_USER       0x4300 // general-purpose memory
#define ZORBEL_MEM_CART_DATA  0x5e00 // persistent cart-data words
#define ZORBEL_MEM_DRAW_STATE 0x5f00 // draw state and machine registers
#define ZORBEL_MEM_GPIO       0x5f80 // GPIO pins, one byte a pin
#define ZORBEL_MEM_SCREEN     0x6000 // screen, two pixels a byte
#define ZORBEL_MEM_UPPER      0x8000 // upper memory, up to the end

// A cart's own part of memory: everything below general-purpose memory.
#define ZORBEL_CART_MEM_SIZE ZORBEL_MEM_USER

#define ZORBEL_SFX_SIZE        68 // 32 notes of two bytes, then four settings
#define ZORBEL_CART_DATA_WORDS 64 // four bytes each, lowest byte first
#define ZORBEL_DRAW_STATE_SIZE 0x80
#define ZORBEL_GPIO_PINS       128

// ---------------------------------------------------------------------------
// Registers, 0x5f00-0x5fff. Where a register spans several bytes the name is
// its first; the others are reached as offsets from it.

#define ZORBEL_REG_DRAW_PALETTE      0x5f00 // 16 bytes: draw colour of colours 0-15
#define ZORBEL_REG_DISPLAY_PALETTE   0x5f10 // 16 bytes: screen colour of colours 0-15
#define ZORBEL_REG_CLIP_X0           0x5f20
#define ZORBEL_REG_CLIP_Y0           0x5f21
#define ZORBEL_REG_CLIP_X1           0x5f22
#define ZORBEL_REG_CLIP_Y1           0x5f23
#define ZORBEL_REG_PEN_COLOUR        0x5f25
#define ZORBEL_REG_CURSOR_X          0x5f26
#define ZORBEL_REG_CURSOR_Y          0x5f27
#define ZORBEL_REG_CAMERA_X          0x5f28 // 2 bytes, signed, low byte first
#define ZORBEL_REG_CAMERA_Y          0x5f2a // 2 bytes, signed, low byte first
#define ZORBEL_REG_DRAW_MODE         0x5f2c
#define ZORBEL_REG_DEVKIT            0x5f2d // 1: devkit keyboard and mouse
#define ZORBEL_REG_KEEP              0x5f2e // what a stopping program keeps
#define ZORBEL_REG_PAUSE_SOUND       0x5f2f // sound while the player is paused
#define ZORBEL_REG_MENU_SUPPRESS     0x5f30 // 1: the next pause press is the cart's
#define ZORBEL_REG_FILL_PATTERN      0x5f31 // 3 bytes
#define ZORBEL_REG_COLOUR_PATTERN    0x5f34 // 1: colour arguments carry a pattern
#define ZORBEL_REG_LINE_STATE        0x5f35
#define ZORBEL_REG_MACHINE_FLAGS     0x5f36 // upper memory, more displays
#define ZORBEL_REG_KEPT              0x5f37 // survives the runtime-state reset
#define ZORBEL_REG_TLINE_WRAP_X      0x5f38 // textured-line map wrap, in cells
#define ZORBEL_REG_TLINE_WRAP_Y      0x5f39
#define ZORBEL_REG_TLINE_OFFSET_X    0x5f3a // textured-line map offset, in cells
#define ZORBEL_REG_TLINE_OFFSET_Y    0x5f3b
#define ZORBEL_REG_LINE_X            0x5f3c // 2 bytes, signed, low byte first
#define ZORBEL_REG_LINE_Y            0x5f3e // 2 bytes, signed, low byte first
#define ZORBEL_REG_SOUND             0x5f40 // 4 bytes: the mixer's channel bit masks
#define ZORBEL_REG_RANDOM            0x5f44 // 8 bytes: the generator's two words
#define ZORBEL_REG_BUTTONS           0x5f4c // 8 bytes: held buttons of players 0-7
#define ZORBEL_REG_BUTTONS_BLOCKED   0x5f54 // 8 bytes: blocked buttons of players 0-7
#define ZORBEL_REG_BUTTON_REPEAT     0x5f5c // frames before btnp repeats
#define ZORBEL_REG_BUTTON_INTERVAL   0x5f5d // frames between repeats
#define ZORBEL_REG_MASKS             0x5f5e // low nibble write mask, high read mask
#define ZORBEL_REG_SCREEN_MODE       0x5f5f // screen palette mode
#define ZORBEL_REG_SECONDARY_PALETTE 0x5f60 // 16 bytes: the second display palette
#define ZORBEL_REG_ROW_BITS          0x5f70 // 16 bytes: one bit a screen row

#define ZORBEL_REG_SOUND_SIZE  4
#define ZORBEL_REG_RANDOM_SIZE 8

// Bits of ZORBEL_REG_KEEP: what suspending a program leaves as it was.
#define ZORBEL_KEEP_DISPLAY_PALETTE 1
#define ZORBEL_KEEP_SCREEN_MODE     2
#define ZORBEL_KEEP_SOUND           4
#define ZORBEL_KEEP_MASKS           8

// ---------------------------------------------------------------------------
// The screen.

#define ZORBEL_SCREEN_WIDTH  128
#define ZORBEL_SCREEN_HEIGHT 128

// ---------------------------------------------------------------------------
// Console print colours, by what the line says.

enum zorbel_print_colour {
    ZORBEL_PRINT_TEXT = 6,     // plain console text, and the default pen
    ZORBEL_PRINT_ERROR = 6,    // what went wrong
    ZORBEL_PRINT_DETAIL = 7,   // the source line under an error, short refusals
    ZORBEL_PRINT_ALERT = 8,    // a save or set-up that cannot go on
    ZORBEL_PRINT_WARNING = 9,  // a limit passed, a save that went on anyway
    ZORBEL_PRINT_HINT = 10,    // what to do about a warning
    ZORBEL_PRINT_INFO = 12,    // folders, files written, secondary lines
    ZORBEL_PRINT_NOTE = 13,    // traceback lines, how to go on
    ZORBEL_PRINT_HEADING = 14, // error headings, prompts, titles
    ZORBEL_PRINT_FOLDER = 14,  // folders in a folder listing
    ZORBEL_PRINT_OTHER = 5,    // files in a listing that are not carts
};

#endif
