#ifndef ZORBEL_SCREEN_H
#define ZORBEL_SCREEN_H

// Screen presentation: a display page becomes the composed screen through
// the display palette (or the secondary palette in the screen-palette
// modes) and the draw mode; the two glitches and the TV frame.

struct vemo_bitmap;

// Starts the short distortion shown when extended colours are first used.
void activate_extpal_glitch();

// Composes pstate's composed_screen from a display page (page 0 unless a
// cart runs).
void blit_zorbel_back_page_to_zorbel_screen(int page);
// Stretches, mirrors, flips or rotates a 128x128 8-bit bitmap in place.
void apply_draw_mode(vemo_bitmap *bitmap, int mode);
// Distorts the picture in the top-left 128x128 of an 8-bit bitmap at least
// that large; shown while the host time is before extpal_glitch_end.
void draw_extpal_glitch(vemo_bitmap *bitmap);
// One cart frame of the reset glitch: scrambles the machine, then asks for
// the cart to run again.
void update_reset_glitch();
// Centres the picture held in the back page's top-left 128x128 and frames it
// in colours taken from its edges.
void draw_tv_frame(vemo_bitmap *back_page);
// Shows each even/odd pixel pair as the mean of its two colours.
void apply_screen_mode(vemo_bitmap *bitmap);

#endif
