#ifndef ZORBEL_VIDEO_H
#define ZORBEL_VIDEO_H

// The video ring: the last few seconds of the picture, 30 frames a second,
// kept as 128x128 frames so that a hot key or extcmd can save them as an
// animated GIF on the desktop. Recording is one copy a frame; encoding is
// paid for when saving.

#include "zorbel_hooks.h"

struct vemo_bitmap;

#define ZORBEL_VIDEO_FPS        30
#define ZORBEL_VIDEO_MAX_FRAMES 3600
// The transparent index of the GIF: pixels unchanged since the last frame.
#define ZORBEL_GIF_TRANSPARENT 17

// save_gif results.
enum {
    ZORBEL_GIF_SAVED = 0,
    ZORBEL_GIF_FAILED = 1,
    ZORBEL_GIF_NOTHING = ZORBEL_VIDEO_NOTHING_RECORDED,
};

extern vemo_bitmap *video_clip[ZORBEL_VIDEO_MAX_FRAMES];
extern int video_clip_index;
extern int video_recorded_inited;

// Frames the ring holds with the current settings, the write slot included.
int zorbel_video_ring_size();
// Records one 128x128 frame (the oldest drops out of a full ring).
void record_video_frame(vemo_bitmap *frame);
// The next GIF starts from now.
void reset_video();
// Writes the ring as "<base>_<n>.gif" on the desktop with the first n whose
// file does not exist yet.
int save_gif();
// Whole seconds recorded.
int get_current_gif_len();
// The base name of screenshots and recordings: the bundle title, or
// "ZORBEL" when it has none.
const char *get_output_file_name_base();
// The composed screen becomes the loaded cart's label: ZORBEL_HOOK_DONE, or
// failed (no cart, or no room for the picture) with the old label kept.
int set_cart_label();

#endif
