/*
 * Draws text with bitmap fonts held in pods, one glyph item per character code, grouped into sets
 * of 96 items (codes 32 to 127) or 256 items (codes 0 to 255). Width and drawing share one glyph
 * lookup, so a code that has no glyph neither draws nor advances, and the drawer picks the set to
 * use from the target's bits per pixel. Two built-in fonts are made from vemo_font1_dat. A
 * keyboard entry loop draws its buffer with the same functions until Enter is pressed or a quit is
 * asked for.
 */
#include "vemo_text.h"

#include <cstdlib>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_main.h"
#include "vemo_input.h"
#include "vemo_pod.h"
#include "vemo_sprite.h"
#include "vemo_state.h"
#include "vemo_video.h"

vemo_pod *vemo_font1;
vemo_pod *vemo_font2;
int vemo_font_spacing = 1;

// One set of a font: where it starts among the items and which codes it has.
struct text_set {
    int first; // slot of the set's first item
    int lo;    // lowest code in the set
    int hi;    // highest code
};

static int set_size(const vemo_pod *font)
{
    // A count that is a multiple of 256 means 256-item sets: 512 gives 256; 288 or 192 give 96.
    return (font->count & 0xff) ? 96 : 256;
}

// A last set that is short of glyphs still counts.
static int set_count(const vemo_pod *font)
{
    // Rounds up: 200 items in sets of 96 make 3 sets, and the last holds 8.
    return (font->count + set_size(font) - 1) / set_size(font);
}

static text_set set_at(const vemo_pod *font, int k)
{
    int n = set_size(font);
    text_set s;
    s.first = k * n;
    // In a 96-item set, code 65 of set k is item k * 96 + 33.
    s.lo = n == 96 ? 32 : 0;
    s.hi = n == 96 ? 127 : 255;
    return s;
}

// The glyph of code c in the set, or null when the set has no such code or
// the font leaves the slot empty (then the code neither draws nor advances).
static vemo_bitmap *set_glyph(const vemo_pod *font, const text_set &s, int c)
{
    if (c < s.lo || c > s.hi)
        return nullptr;
    return (vemo_bitmap *)cpod_get_item(font, s.first + c - s.lo, VEMO_ITEM_BITMAP);
}

static int set_text_width(const vemo_pod *font, const text_set &s, const char *text)
{
    int w = 0;
    // Read as unsigned so that codes above 127 do not come out negative.
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        vemo_bitmap *g = set_glyph(font, s, *p);
        if (g)
            w += g->w + vemo_font_spacing;
    }
    return w;
}

int vemo_get_text_width(const char *text, vemo_pod *font)
{
    if (!text || !font || set_count(font) < 1)
        return -vemo_font_spacing;
    // Each glyph adds its width plus the spacing, and one spacing is taken off the end: two 5-wide
    // glyphs with spacing 1 give 6 + 6 - 1 = 11. Empty text gives -spacing.
    return set_text_width(font, set_at(font, 0), text) - vemo_font_spacing;
}

void vemo_set_text_spacing(int n)
{
    vemo_font_spacing = n < 0 ? 0 : n;
}

int vemo_get_text_spacing()
{
    return vemo_font_spacing;
}

void vemo_draw_text_ex(vemo_bitmap *bitmap, const char *text, vemo_pod *font, int x, int y,
                       int flags, int32_t colour)
{
    if (!bitmap || !text || !font)
        return;
    int sets = set_count(font);
    if (sets < 1)
        return;
    int one_colour = 1;
    text_set s = set_at(font, 0);
    // Unless one colour is asked for, the first set whose first item has the target's bits per
    // pixel is drawn as it is; when none matches, the last set is drawn in colour. With one
    // colour, set 0 is drawn in colour.
    if (!(flags & VEMO_TEXT_ONE_COLOUR)) {
        s = set_at(font, sets - 1);
        for (int k = 0; k < sets; k++) {
            vemo_bitmap *first =
                (vemo_bitmap *)cpod_get_item(font, set_at(font, k).first, VEMO_ITEM_BITMAP);
            if (first && first->bpp == bitmap->bpp) {
                s = set_at(font, k);
                one_colour = 0;
                break;
            }
        }
    }
    int spacing = vemo_font_spacing;
    int width = set_text_width(font, s, text);
    int start_x = x;
    int tail_fit = 0;
    int saved_clip_x0 = bitmap->clip_x0;
    // Text wider than the room from x to clip_x1 is moved left so that its end meets clip_x1, and
    // its start is clipped 15 pixels in to leave room for "..". With clip_x1 300, x 200, width 151
    // and spacing 1: 150 > 100, so x becomes 150.
    if ((flags & VEMO_TEXT_TAIL_FIT) && width - spacing > bitmap->clip_x1 - x) {
        tail_fit = 1;
        bitmap->clip_x0 += 15;
        x = bitmap->clip_x1 + spacing - width;
    }
    if (flags & VEMO_TEXT_CENTRE)
        x -= (width - spacing) / 2;
    if (flags & VEMO_TEXT_RIGHT)
        x -= width - spacing;
    int line_h = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        int advance = 0;
        vemo_bitmap *g = set_glyph(font, s, *p);
        if (g) {
            if (one_colour)
                vemo_draw_sprite_col(g, bitmap, 0, 0, x, y, g->w, g->h, colour, 0);
            else
                vemo_draw_sprite(g, bitmap, 0, 0, x, y, g->w, g->h);
            if (g->h > line_h)
                line_h = g->h;
            advance = g->w + spacing;
            x += advance;
        }
        // A wrap happens when the next glyph of the same width would pass clip_x1. A new line
        // returns to the x given by the caller and moves down by the tallest glyph drawn on the
        // line plus the spacing.
        if (*p == '\n' || ((flags & VEMO_TEXT_WRAP) && x > bitmap->clip_x1 - advance)) {
            x = start_x;
            y += line_h + spacing;
            line_h = 0;
        }
    }
    if (tail_fit) {
        bitmap->clip_x0 = saved_clip_x0;
        // Drawn with flags 0, so this call cannot fit a tail again.
        vemo_draw_text_ex(bitmap, "..", vemo_font1, saved_clip_x0, y, 0, 0);
    }
}

void vemo_draw_text(vemo_bitmap *bitmap, const char *text, vemo_pod *font, int x, int y)
{
    vemo_draw_text_ex(bitmap, text, font, x, y, 0, 0);
}

void vemo_draw_text_c(vemo_bitmap *bitmap, const char *text, vemo_pod *font, int x, int y)
{
    vemo_draw_text_ex(bitmap, text, font, x, y, VEMO_TEXT_CENTRE, 0);
}

void vemo_draw_text_phat(vemo_bitmap *bitmap, const char *text, vemo_pod *font, int x, int y,
                         int flags, int32_t outline_colour, int32_t colour)
{
    // The outline colour is drawn at all nine offsets, the centre included, and then the text in
    // colour on top. One colour is forced so that set 0 is tinted.
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++)
            vemo_draw_text_ex(bitmap, text, font, x + i, y + j, flags | VEMO_TEXT_ONE_COLOUR,
                              outline_colour);
    vemo_draw_text_ex(bitmap, text, font, x, y, flags | VEMO_TEXT_ONE_COLOUR, colour);
}

// One glyph of a built-in font: code c of the table, or a blank one when
// rows is null; fat doubles every set pixel into its right neighbour.
static void add_builtin_glyph(vemo_pod *font, int bpp, const uint8_t *rows, int fat, uint32_t ink)
{
    // Bit 0x10 of each row is the leftmost column. A fat glyph is 6 wide so that the copy one
    // pixel to the right of column 4 still fits.
    int w = fat ? 6 : 5;
    vemo_bitmap *g = vemo_create_bitmap(w, 5, bpp);
    if (!g)
        return;
    vemo_clear_bitmap(g);
    for (int j = 0; rows && j < 5; j++)
        for (int i = 0; i < 5; i++) {
            if (!(rows[j] & (0x10 >> i)))
                continue;
            vemo_put_pixel(g, i, j, (int32_t)ink);
            if (fat)
                vemo_put_pixel(g, i + 1, j, (int32_t)ink);
        }
    cpod_add_item(font, VEMO_ITEM_BITMAP, g);
}

static void add_builtin_set(vemo_pod *font, int bpp, int fat, uint32_t ink)
{
    // 32 blank glyphs, 96 from the table for codes 32 to 127, then 128 blanks: 256 items, one full
    // set.
    for (int c = 0; c < 32; c++)
        add_builtin_glyph(font, bpp, nullptr, fat, ink);
    for (int c = 0; c < 96; c++)
        add_builtin_glyph(font, bpp, vemo_font1_dat + 5 * c, fat, ink);
    for (int c = 0; c < 128; c++)
        add_builtin_glyph(font, bpp, nullptr, fat, ink);
}

int vemo_text_init()
{
    // Releases any fonts made by an earlier call before new ones are made.
    vemo_text_exit();
    vemo_font1 = vemo_create_pod(512);
    vemo_font2 = vemo_create_pod(512);
    if (!vemo_font1 || !vemo_font2)
        return 1;
    // Each font gets an 8-bit set and then a 32-bit set of 256 items each. The count of 512 makes
    // two 256-item sets, so the drawer picks the one that matches the target.
    add_builtin_set(vemo_font1, 8, 0, 255);
    add_builtin_set(vemo_font2, 8, 1, 255);
    add_builtin_set(vemo_font1, 32, 0, 0xFFC0C0C0u);
    add_builtin_set(vemo_font2, 32, 1, 0xFFFFFFFFu);
    return 0;
}

int vemo_text_exit()
{
    vemo_font1 = vemo_destroy_pod(vemo_font1);
    vemo_font2 = vemo_destroy_pod(vemo_font2);
    return 0;
}

int vemo_get_keyboard_string(char *buffer, int x, int y, vemo_pod *font, int max_len)
{
    return vemo_get_keyboard_string_ex(buffer, x, y, font, max_len, vemo_screen->w);
}

int vemo_get_keyboard_string_ex(char *buffer, int x, int y, vemo_pod *font, int max_len,
                                int field_w)
{
    if (!buffer || max_len <= 0 || !font)
        return 0;
    // Item 45's height sizes the strip, which is 2 rows taller; item 95's width is kept free at
    // the end of the field.
    vemo_bitmap *g45 = (vemo_bitmap *)cpod_get_item(font, 45, VEMO_ITEM_BITMAP);
    vemo_bitmap *g95 = (vemo_bitmap *)cpod_get_item(font, 95, VEMO_ITEM_BITMAP);
    int bpp = vemo_back_page ? vemo_back_page->bpp : 8;
    vemo_bitmap *strip = vemo_create_bitmap(field_w, (g45 ? g45->h : 0) + 2, bpp);
    // The buffer with the cursor bar after it.
    char *shown = (char *)malloc((size_t)max_len + 2);
    if (!strip || !shown) {
        vemo_destroy_bitmap(strip);
        free(shown);
        return 0;
    }
    int done = 0;
    // A quit request ends the entry too: the key reader then has no more keys.
    while (!done && !vemo_quit) {
        // The strip is refilled from the back page on each pass, so the previous text and cursor
        // are wiped.
        if (vemo_back_page)
            vemo_blit(vemo_back_page, strip, x, y, 0, 0, strip->w, strip->h);
        else
            vemo_clear_bitmap(strip);
        size_t len = strlen(buffer);
        memcpy(shown, buffer, len);
        // Code 127 is drawn as the cursor after the text.
        shown[len] = 127;
        shown[len + 1] = 0;
        vemo_draw_text(strip, shown, font, 0, 0);
        vemo_blit(strip, vemo_screen, 0, 0, x, y, strip->w, strip->h);
        vemo_blit_back_page();
        vemo_handle_messages();
        int code = vemo_readkey();
        len = strlen(buffer);
        // 13 (Enter) ends the entry; 8 (backspace) or 0 removes the last character.
        if (code == 13) {
            done = 1;
        } else if (code == 8 || code == 0) {
            if (len > 0)
                buffer[len - 1] = 0;
        } else if ((int)len < max_len - 1) {
            buffer[len] = (char)code;
            buffer[len + 1] = 0;
            // A character is taken back when the text, with it added, would reach the field's
            // width less item 95's width.
            if (vemo_get_text_width(buffer, font) >= field_w - (g95 ? g95->w : 0))
                buffer[len] = 0;
        }
    }
    vemo_destroy_bitmap(strip);
    free(shown);
    // 1 when Enter ended the entry, 0 when a quit request did.
    return done;
}
