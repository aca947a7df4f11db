#ifndef VEMO_TEXT_H
#define VEMO_TEXT_H

// Fonts and text drawing. A font is a pod of glyph bitmaps in consecutive
// sets: 96 glyphs (codes 32-127) a set when the item count is not a multiple
// of 256, otherwise 256 (codes 0-255). Each set holds glyphs of one depth.

#include <cstdint>

struct vemo_bitmap;
struct vemo_pod;

// Flags of vemo_draw_text_ex.
enum {
    VEMO_TEXT_ONE_COLOUR = 1,
    VEMO_TEXT_CENTRE = 2,
    VEMO_TEXT_RIGHT = 4,
    VEMO_TEXT_TAIL_FIT = 8,
    VEMO_TEXT_WRAP = 0x10,
};

extern const uint8_t vemo_font1_dat[480];
// 5x5 glyphs (light grey in the 32-bit set) and 6x5 ones (white).
extern vemo_pod *vemo_font1;
extern vemo_pod *vemo_font2;
extern int vemo_font_spacing;

int vemo_text_init();
int vemo_text_exit();

void vemo_draw_text_ex(vemo_bitmap *bitmap, const char *text, vemo_pod *font, int x, int y,
                       int flags, int32_t colour);
void vemo_draw_text(vemo_bitmap *bitmap, const char *text, vemo_pod *font, int x, int y);
void vemo_draw_text_c(vemo_bitmap *bitmap, const char *text, vemo_pod *font, int x, int y);
// The text in colour over a one-pixel outline in outline_colour.
void vemo_draw_text_phat(vemo_bitmap *bitmap, const char *text, vemo_pod *font, int x, int y,
                         int flags, int32_t outline_colour, int32_t colour);
int vemo_get_text_width(const char *text, vemo_pod *font);
void vemo_set_text_spacing(int n);
int vemo_get_text_spacing();

// Blocking one-line text entry drawn at (x, y) of the display; returns 1 when
// ended with return, 0 when there was nothing to edit.
int vemo_get_keyboard_string(char *buffer, int x, int y, vemo_pod *font, int max_len);
int vemo_get_keyboard_string_ex(char *buffer, int x, int y, vemo_pod *font, int max_len,
                                int field_w);

#endif
