/*
 * Turns the machine's display pages into what the host shows, and runs the two glitch effects and
 * the TV frame. A display page is copied into the composed screen, mapped through the display
 * palette (or through the secondary palette in the screen-palette modes), and then stretched,
 * mirrored, flipped or rotated by the draw mode. Any use of those palette modes starts the
 * extended-palette glitch, which draw_extpal_glitch draws until its end time. The reset glitch
 * advances once per cart frame, scrambles machine memory once, and then asks for the cart to run
 * again. The static scratch picture is shared: the rotations and draw_tv_frame fill it before
 * reading it, and edge_colours depends on draw_tv_frame having filled it first.
 */
#include "zorbel_screen.h"

#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_input.h"
#include "vemo_math.h"
#include "vemo_palette.h"
#include "vemo_pod.h"
#include "vemo_video.h"
#include "zorbel_app_refs.h"
#include "zorbel_bulk.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"

// Keeps the low four bits and the top bit of a palette entry and drops the rest before the entry
// reaches the screen.
#define COLOUR_BITS      0x8f
// Added to the host time to give the extended-palette glitch's end time.
#define EXTPAL_GLITCH_MS 150

// Item slots of the GUI pod. draw_tv_frame and apply_screen_mode fetch them and quietly do less
// when an item is missing.
#define GUI_PALETTE_SLOT 1
#define TV_FRAME_SLOT    249

// The rotations index the saved picture as scratch[x][y], and every transform uses a single size
// for both axes, so a non-square screen would read outside the rows.
static_assert(ZORBEL_SCREEN_WIDTH == ZORBEL_SCREEN_HEIGHT, "draw modes turn the screen");

typedef uint8_t screen_rows[ZORBEL_SCREEN_HEIGHT][ZORBEL_SCREEN_WIDTH];

// Scratch for the transforms that need the picture as it was.
static screen_rows scratch;

// Rejects a null bitmap and anything other than an exactly screen-sized 8-bit bitmap. Every loop
// below indexes rows by the screen size.
static int is_screen_bitmap(const vemo_bitmap *b)
{
    return b && b->w == ZORBEL_SCREEN_WIDTH && b->h == ZORBEL_SCREEN_HEIGHT && b->bpp == 8;
}

// The rotations overwrite pixels they still need to read, so the whole picture is copied out
// first.
static void save_picture(const vemo_bitmap *b)
{
    for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y++)
        memcpy(scratch[y], b->rows[y], ZORBEL_SCREEN_WIDTH);
}

// An end time of 0 means no glitch is running. A call made while one is running does not extend
// it.
void activate_extpal_glitch()
{
    if (*zorbel_app_ref.extpal_glitch_end == 0)
        *zorbel_app_ref.extpal_glitch_end = vemo_get_time() + EXTPAL_GLITCH_MS;
}

static int memory_byte(int address)
{
    return zorbel_peek(pstate, pstate->live_cart, address);
}

// Each byte holds the flags for eight screen rows, lowest bit first. For example, row 10 reads bit
// 2 of the byte at ZORBEL_REG_ROW_BITS + 1.
static int row_bit(int y)
{
    return memory_byte(ZORBEL_REG_ROW_BITS + y / 8) >> (y & 7) & 1;
}

void blit_zorbel_back_page_to_zorbel_screen(int page)
{
    zorbel_machine *m = pstate;
    // When no cart runs, or the page number is out of range, page 0 is composed instead.
    if (!m->cart_runs || page < 0 || page >= ZORBEL_DISPLAY_PAGES)
        page = 0;
    vemo_bitmap *src = m->display_pages[page];
    vemo_bitmap *out = m->composed_screen;
    // If either bitmap is not screen-sized, the composed screen keeps its previous picture.
    if (!is_screen_bitmap(src) || !is_screen_bitmap(out))
        return;
    for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y++)
        memcpy(out->rows[y], src->rows[y], ZORBEL_SCREEN_WIDTH);

    int display[16], secondary[16];
    for (int i = 0; i < 16; i++) {
        display[i] = m->draw_state.display_palette[i] & COLOUR_BITS;
        secondary[i] = memory_byte(ZORBEL_REG_SECONDARY_PALETTE + i) & COLOUR_BITS;
    }
    int mode = memory_byte(ZORBEL_REG_SCREEN_MODE);
    int draw_mode = m->draw_state.draw_mode;

    // Mode 16, with bit 0x40 of the draw mode set, chooses the palette row by row. A row whose
    // flag bit is set maps through the secondary palette.
    if (mode == 16 && (draw_mode & 0x40)) {
        for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y++) {
            const int *pal = row_bit(y) ? secondary : display;
            uint8_t *row = out->rows[y];
            for (int x = 0; x < ZORBEL_SCREEN_WIDTH; x++)
                row[x] = (uint8_t)pal[row[x] & 15];
        }
        activate_extpal_glitch();
    } else if (mode == 32 && draw_mode == 1) {
        for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y++) {
            uint8_t *row = out->rows[y];
            for (int x = 0; x < ZORBEL_SCREEN_WIDTH / 2; x++) {
                const int *pal = row[x + ZORBEL_SCREEN_WIDTH / 2] ? secondary : display;
                row[x] = (uint8_t)pal[row[x] & 15];
            }
        }
        activate_extpal_glitch();
    } else if (mode >= 48 && mode <= 63 && (draw_mode & 0x40)) {
        int c = mode - 48;
        for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y++) {
            // The band is advanced by one when the row bit is set; for the last band, 15, the & 15
            // makes it wrap to 0.
            int b = row_bit(y) ? (y / 8 + 1) & 15 : y / 8;
            uint8_t *row = out->rows[y];
            for (int x = 0; x < ZORBEL_SCREEN_WIDTH; x++)
                row[x] = (uint8_t)(row[x] == c ? secondary[b] : display[row[x] & 15]);
        }
        activate_extpal_glitch();
    } else {
        for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y++) {
            uint8_t *row = out->rows[y];
            for (int x = 0; x < ZORBEL_SCREEN_WIDTH; x++)
                row[x] = (uint8_t)display[row[x] & 15];
        }
    }
    // The draw mode is applied only while a cart is actually running. In the editor and the other
    // modes the page is shown as it is.
    if (m->mode == ZORBEL_MODE_RUNNING && m->cart_runs)
        apply_draw_mode(out, draw_mode);
}

static void swap_rows(vemo_bitmap *b, int y0, int y1)
{
    uint8_t tmp[ZORBEL_SCREEN_WIDTH];
    memcpy(tmp, b->rows[y0], ZORBEL_SCREEN_WIDTH);
    memcpy(b->rows[y0], b->rows[y1], ZORBEL_SCREEN_WIDTH);
    memcpy(b->rows[y1], tmp, ZORBEL_SCREEN_WIDTH);
}

// The steps below are not exclusive; each one that matches runs in turn. a ignores bit 0x40, and b
// also ignores bit 0x02. So mode 3 (or 0x43) has b == 1 and a == 3, and is stretched both
// horizontally and vertically.
void apply_draw_mode(vemo_bitmap *bitmap, int mode)
{
    if (!is_screen_bitmap(bitmap))
        return;
    const int n = ZORBEL_SCREEN_WIDTH;
    uint8_t **rows = bitmap->rows;
    int a = mode & ~0x40;
    int b = mode & ~0x42;
    // The horizontal stretch runs from the right, so each source pixel x / 2 is read before it can
    // be overwritten.
    if (b == 1)
        for (int y = 0; y < n; y++)
            for (int x = n - 1; x >= 0; x--)
                rows[y][x] = rows[y][x / 2];
    // The vertical stretch runs bottom-up for the same reason: row y / 2 is never above row y.
    if (a == 2 || a == 3)
        for (int y = n - 1; y >= 0; y--)
            memcpy(rows[y], rows[y / 2], n);
    if (b == 5)
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n / 2; x++)
                rows[y][n - 1 - x] = rows[y][x];
    if (a == 6 || a == 7)
        for (int y = 0; y < n / 2; y++)
            memcpy(rows[n - 1 - y], rows[y], n);
    // 0x83 and 0x86 match both this vertical flip and the horizontal flip below, which together
    // turn the picture half a turn.
    if (a == 0x82 || a == 0x83 || a == 0x86)
        for (int y = 0; y < n / 2; y++)
            swap_rows(bitmap, y, n - 1 - y);
    if (a == 0x81 || a == 0x83 || a == 0x86)
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n / 2; x++) {
                uint8_t t = rows[y][x];
                rows[y][x] = rows[y][n - 1 - x];
                rows[y][n - 1 - x] = t;
            }
    // For 0x85, rows[0][0] comes from scratch[n-1][0], so the bottom-left corner moves to the
    // top-left and the picture turns a quarter turn clockwise. For 0x87 the top-right corner moves
    // to the top-left, a quarter turn the other way.
    if (a == 0x85 || a == 0x87) {
        save_picture(bitmap);
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++)
                rows[y][x] = a == 0x85 ? scratch[n - 1 - x][y] : scratch[x][n - 1 - y];
    }
}

void draw_extpal_glitch(vemo_bitmap *bitmap)
{
    // A back page larger than the screen (TV frame, several displays) holds
    // the picture in its top-left corner until the frame or the other
    // displays are drawn.
    if (!bitmap || bitmap->bpp != 8 || bitmap->w < ZORBEL_SCREEN_WIDTH ||
        bitmap->h < ZORBEL_SCREEN_HEIGHT)
        return;
    uint32_t t = (uint32_t)vemo_get_time();
    // a changes only when t / 4000 does, so the distortion holds still between steps. b and c are
    // derived from a in wrapping 32-bit arithmetic.
    uint32_t a = 101u * (t / 4000) + 10201u;
    uint32_t b = 1001u * a;
    uint32_t c = 1104103u * a;
    // Only even rows change. Each is shifted one pixel left, and the first pixel of the row below
    // fills its last place. Because y + 1 is at most 127, that row always exists.
    for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y += 2) {
        uint8_t *row = bitmap->rows[y];
        uint8_t e = bitmap->rows[y + 1][0];
        // Rows with y % 4 == 2 are only shifted.
        if ((y & 3) == 2) {
            memmove(row, row + 1, ZORBEL_SCREEN_WIDTH - 1);
            row[ZORBEL_SCREEN_WIDTH - 1] = e;
        } else {
            uint32_t f = c;
            for (int x = 0; x < ZORBEL_SCREEN_WIDTH - 1; x++) {
                uint8_t v = row[x + 1];
                // On the other rows, among pixels with x % 8 of 0 or 1, those where f is not a
                // multiple of 19 are altered: colour 0 (low four bits clear) becomes 1, and any
                // other colour has its top bit flipped.
                if ((int32_t)f % 19 != 0 && (x & 6) == 0)
                    v = (v & 15) == 0 ? 1 : v ^ 0x80;
                row[x] = v;
                f += b;
            }
            row[ZORBEL_SCREEN_WIDTH - 1] = e;
        }
        // b and c advance for every processed row, so no two rows share a pattern.
        b += 2 * a;
        c += 2206 * a;
    }
}

// The scramble of the reset glitch, drawn from the framework's generator in
// a fixed order so a seeded run scrambles the same way every time.
static void scramble_machine()
{
    zorbel_machine *m = pstate;
    vemo_zorbel_cart *cart = m->live_cart;
    // A nonzero glitch_test count scales the scramble. A count of 3 gives 60 pokes and 3 copy and
    // fill rounds; 0 gives 40 pokes and 2 rounds.
    int n = *zorbel_app_ref.glitch_test;
    int pokes = n ? 20 * n : 40;
    int loops = n ? n : 2;

    // The keep register is read here and written back at the end, so none of the random writes
    // below can change it.
    int kept = memory_byte(ZORBEL_REG_KEEP);
    if (vemo_random(8) == 0)
        m->draw_state.draw_mode = vemo_random(4);
    for (int i = 0; i < 4; i++)
        zorbel_poke(m, cart, ZORBEL_REG_SOUND, vemo_random(256));
    if (vemo_random(4) == 0)
        zorbel_poke(m, cart, ZORBEL_REG_MASKS, vemo_random(16) | 0xf0);
    // These draws are discarded, but they still take their turn in the sequence, so later draws
    // stay in step with a seeded run.
    vemo_random(3);
    vemo_random(10);
    for (int i = 0; i < pokes; i++) {
        int address = vemo_random(ZORBEL_MEM_FLAGS);
        zorbel_poke(m, cart, address, vemo_random(256));
    }
    for (int i = 0; i < 2; i++) {
        // One of 32 draw-palette registers gets a value below 140.
        int address = ZORBEL_REG_DRAW_PALETTE + vemo_random(32);
        zorbel_poke(m, cart, address, vemo_random(140));
    }
    if (vemo_random(4) == 0)
        for (int address = ZORBEL_REG_FILL_PATTERN; address < ZORBEL_REG_FILL_PATTERN + 3;
             address++)
            zorbel_poke(m, cart, address, vemo_random(256));
    for (int i = 0; i < loops; i++) {
        // The destination lies in 0x400 to 0x2bff, and the source within 0x800 of it on either
        // side. The second copy picks both ends freely below 0x2c00. Each length is below 0x400.
        int dest = vemo_random(0x2800) + 0x400;
        int added = vemo_random(0x800);
        int src = dest + added - vemo_random(0x800);
        zorbel_memcpy(m, cart, dest, src, vemo_random(0x400));
        dest = vemo_random(0x2c00);
        src = vemo_random(0x2c00);
        zorbel_memcpy(m, cart, dest, src, vemo_random(0x400));
    }
    for (int i = 0; i < loops; i++) {
        int dest = vemo_random(0x2e00);
        int value = vemo_random(256);
        zorbel_memset(m, cart, dest, value, vemo_random(0x200));
    }
    zorbel_poke(m, cart, ZORBEL_REG_KEEP, kept);
}

void update_reset_glitch()
{
    zorbel_machine *m = pstate;
    if (m->reset_glitch_frames <= 0)
        return;
    m->reset_glitch_frames++;
    // The glitch lasts twice as many frames at 60 fps as at any other rate.
    int limit = m->fps == 60 ? 12 : 6;
    // Clearing the counter ends the glitch, and also lets zorbel_runtime_error report errors
    // again.
    if (m->reset_glitch_frames > limit) {
        m->reset_glitch_frames = 0;
        m->pending_action = ZORBEL_PENDING_RUN;
        // The copy is cut to the pending buffer's size and always terminated.
        size_t n = strnlen(m->param_string, sizeof m->pending_param_string - 1);
        memcpy(m->pending_param_string, m->param_string, n);
        m->pending_param_string[n] = 0;
        return;
    }
    // Only the call that brings the counter to 2 scrambles, so the machine is scrambled once per
    // glitch.
    if (m->reset_glitch_frames == 2)
        scramble_machine();
}

static int channel_sum(const vemo_rgb &c)
{
    return c.r + c.g + c.b;
}

// Entry first + k is the weighted mean colour of one edge of picture rows 2k
// and 2k + 1; the weights favour bright pixels near the edge.
static void edge_colours(vemo_rgb_palette *pal, int first, int left)
{
    // Each k covers two picture rows, so 64 entries span all 128 rows. The pixels come from
    // scratch, which draw_tv_frame must have filled.
    for (int k = 0; k < 64; k++) {
        int sum[3] = {0, 0, 0}, weights = 0;
        for (int y = 2 * k; y <= 2 * k + 1; y++) {
            for (int i = 0; i < 64; i++) {
                int x = left ? i : ZORBEL_SCREEN_WIDTH - 1 - i;
                const vemo_rgb &c = pal->colour[scratch[y][x]];
                // The weight falls from channel sum + 80 at the outer column to channel sum + 17
                // at column 63 from the edge. Every weight is at least 17, so the divisor is never
                // 0. The largest channel sum stays near 28 million, within int.
                int w = left ? channel_sum(c) - (x + 1) + 81 : channel_sum(c) + (x + 1) - 48;
                sum[0] += w * c.r;
                sum[1] += w * c.g;
                sum[2] += w * c.b;
                weights += w;
            }
        }
        vemo_rgb &e = pal->colour[first + k];
        // A weighted mean never exceeds the largest channel value, so it fits a byte.
        e.r = (uint8_t)(sum[0] / weights);
        e.g = (uint8_t)(sum[1] / weights);
        e.b = (uint8_t)(sum[2] / weights);
    }
}

// A 1-6-1 blur over 64 entries, done in place, so the left neighbour is already blurred. The end
// entries use themselves as their missing neighbour. For example, 0, 80, 0 gives a middle value of
// 60.
static void smooth_edge(vemo_rgb_palette *pal, int first)
{
    vemo_rgb *e = &pal->colour[first];
    for (int j = 0; j < 64; j++) {
        const vemo_rgb &prev = e[j > 0 ? j - 1 : j];
        const vemo_rgb &next = e[j < 63 ? j + 1 : j];
        e[j].r = (uint8_t)((prev.r + 6 * e[j].r + next.r) / 8);
        e[j].g = (uint8_t)((prev.g + 6 * e[j].g + next.g) / 8);
        e[j].b = (uint8_t)((prev.b + 6 * e[j].b + next.b) / 8);
    }
}

static void tint_edge(vemo_rgb_palette *pal, int first, const vemo_bitmap *frame, int column)
{
    for (int k = 0; k < 64; k++) {
        // Samples 64 heights of one frame column. With h = 200, k = 63 reads row 196. The pixel's
        // low 24 bits are taken as red, green and blue.
        uint32_t s = vemo_getpixel(frame, column, k * frame->h / 64);
        vemo_rgb &e = pal->colour[first + k];
        e.r = (uint8_t)(((s >> 16) & 0xff) + e.r / 5);
        e.g = (uint8_t)(((s >> 8) & 0xff) + e.g / 5);
        e.b = (uint8_t)((s & 0xff) + e.b / 5);
    }
}

// The frame's colours go into a copy of the GUI palette: the GUI palette
// itself stays as it is for screenshots and recordings, whose colour 0 is
// shown through entry 16.
static vemo_rgb_palette tv_palette;

void draw_tv_frame(vemo_bitmap *back_page)
{
    if (!back_page || back_page->bpp != 8 || back_page->w < ZORBEL_SCREEN_WIDTH ||
        back_page->h < ZORBEL_SCREEN_HEIGHT)
        return;
    const int w = back_page->w, h = back_page->h;
    // The picture is saved before the page is cleared. The centred copy would otherwise overlap
    // its own source.
    for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y++)
        memcpy(scratch[y], back_page->rows[y], ZORBEL_SCREEN_WIDTH);
    for (int y = 0; y < h; y++)
        memset(back_page->rows[y], 0, (size_t)w);
    // Centres the picture. For example, a 160x144 page gives offsets 16 and 8.
    const int ox = (w - ZORBEL_SCREEN_WIDTH) / 2, oy = (h - ZORBEL_SCREEN_HEIGHT) / 2;
    for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y++)
        memcpy(back_page->rows[oy + y] + ox, scratch[y], ZORBEL_SCREEN_WIDTH);

    const vemo_rgb_palette *gui = (const vemo_rgb_palette *)cpod_get_item(
        pstate->gui_pod, GUI_PALETTE_SLOT, VEMO_ITEM_PALETTE);
    // Without the GUI palette, the picture stays centred on black with no frame colours.
    if (!gui)
        return;
    tv_palette = *gui;
    // Entry 255 colours the four corner pixels drawn at the end. Entries 16 to 79 take the left
    // edge's colours and 144 to 207 the right edge's.
    tv_palette.colour[255] = {73, 51, 59};
    edge_colours(&tv_palette, 16, 1);
    edge_colours(&tv_palette, 144, 0);
    // The passes alternate between edges, so each edge is blurred 128 times.
    for (int pass = 0; pass < 256; pass++)
        smooth_edge(&tv_palette, pass % 2 == 0 ? 16 : 144);
    const vemo_bitmap *frame =
        (const vemo_bitmap *)cpod_get_item(pstate->gui_pod, TV_FRAME_SLOT, VEMO_ITEM_BITMAP);
    // The columns sampled are 1 and w - 2, so the frame must be at least 3 pixels wide.
    if (frame && frame->bpp == 32 && frame->w >= 3 && frame->h > 0) {
        tint_edge(&tv_palette, 16, frame, 1);
        tint_edge(&tv_palette, 144, frame, frame->w - 2);
    }
    vemo_set_palette(&tv_palette);

    for (int y = 0; y < h; y++) {
        // The strip's colour index follows the height: y = 72 on a 144-row page uses entry 16 +
        // 32.
        vemo_hline(back_page, 0, 2, y, 16 + 64 * y / h);
        vemo_hline(back_page, w - 3, w - 1, y, 144 + 64 * y / h);
    }
    vemo_putpixel(back_page, 0, 0, 255);
    vemo_putpixel(back_page, w - 1, 0, 255);
    vemo_putpixel(back_page, 0, h - 1, 255);
    vemo_putpixel(back_page, w - 1, h - 1, 255);
}

void apply_screen_mode(vemo_bitmap *bitmap)
{
    const vemo_rgb_palette *gui = (const vemo_rgb_palette *)cpod_get_item(
        pstate->gui_pod, GUI_PALETTE_SLOT, VEMO_ITEM_PALETTE);
    // Fills all 256 entries so that entry 16 * i + j is the mean of GUI colours i and j. Since the
    // mean is symmetric, either order of a pair gives the same colour.
    if (gui && vemo_palette) {
        for (int i = 0; i < 16; i++)
            for (int j = 0; j < 16; j++) {
                const vemo_rgb &ci = gui->colour[i], &cj = gui->colour[j];
                vemo_palette->colour[16 * i + j] = {(uint8_t)((ci.r + cj.r) / 2),
                                                    (uint8_t)((ci.g + cj.g) / 2),
                                                    (uint8_t)((ci.b + cj.b) / 2)};
            }
    }
    if (!is_screen_bitmap(bitmap))
        return;
    for (int y = 0; y < ZORBEL_SCREEN_HEIGHT; y++) {
        uint8_t *row = bitmap->rows[y];
        for (int x = 0; x < ZORBEL_SCREEN_WIDTH; x += 2)
            row[x] = row[x + 1] = (uint8_t)(row[x] + 16 * row[x + 1]);
    }
}
