#ifndef VEMO_VIDEO_H
#define VEMO_VIDEO_H

#include <cstdint>

#include "platform/vemo_platform.h"

struct vemo_bitmap;
struct vemo_rgb_palette;

// Video output: window, scaling and presentation.
int vemo_video_init();
int vemo_video_exit();
// Shuts the media library down; the last step of the framework's exit.
int vemo_system_exit();
int vemo_get_windowed();
// 1 once this run has chosen its window mode (vemo_set_screen, or a change
// since); before that vemo_get_windowed tells only the start value.
int vemo_window_mode_chosen();
int vemo_blit_back_page();
void vemo_register_frame_start_for_fps();
void vemo_register_frame_end_for_fps();
void update_sdl_window_title(const char *text);
// The full report of the video system, written to the log.
void log_system_info();

// flags for vemo_set_screen: 0x100 takes the mode from the windowed
// setting; otherwise 4 asks for a window and 8 for full screen.
#define VEMO_SCREEN_WINDOWED    0x004
#define VEMO_SCREEN_FULLSCREEN  0x008
#define VEMO_SCREEN_FROM_CONFIG 0x100

// The page the application draws into; presented once per host frame.
extern vemo_bitmap *vemo_back_page;
// 1 full screen, 0 windowed.
extern int vemo_screen_mode;
// Kept between frames: the enlarged page and the 32-bit copy of an 8-bit page.
extern vemo_bitmap *fattened_back_page;
extern vemo_bitmap *bmp32;
extern vemo_window *sdl_window;
extern vemo_renderer *sdl_renderer;
extern vemo_texture *sdl_texture;
extern int sdl_texture_w, sdl_texture_h;
extern vemo_bitmap *fps_bmp;
extern vemo_texture *fps_texture;
extern vemo_bitmap *window_icon_bmp;
extern int desktop_w, desktop_h;
extern int vemo_system_active;

void vemo_set_window_size(int w, int h);
// Sets up the back page, the display bitmap and the window; 0 on success.
int vemo_set_screen(int w, int h, int bpp, int flags);
void vemo_set_palette(const vemo_rgb_palette *palette);
void vemo_toggle_fullscreen();
void vemo_set_windowed(int on);
int vemo_get_preblit_scale();
int vemo_get_pixel_perfect();
int vemo_get_pixel_perfect_plat();
// The window rectangle the page is shown in.
void get_dest_rect(vemo_platform_rect *rect);
int vemo_is_app_active();
// Integer part of the last measured frame rate.
int vemo_get_fps();
extern uint32_t frame_start_t;
extern int32_t smoothed_fps; // 16.16
void vemo_set_window_icon(vemo_bitmap *bitmap);
// One renderer's description to the log; null: the active renderer.
void SDLTest_PrintRenderer(const vemo_renderer_info *info);

// The desktop size read at video start-up (full screen: of the chosen
// display), and the window's size now (without a window, the size the
// display bitmap was set up with).
int vemo_get_desktop_width();
int vemo_get_desktop_height();
int vemo_get_window_width();
int vemo_get_window_height();

// 256 opaque 0xAARRGGBB words of a palette (null: the current one) with
// every channel scaled by level / VEMO_EMUCOL_FULL, so 0 is black and
// VEMO_EMUCOL_FULL the palette as it is; level is clamped to that range.
#define VEMO_EMUCOL_FULL 256
void calculate_emucol(uint32_t *table, const vemo_rgb_palette *palette, int level);
// An 8-bit page into a caller's 32-bit buffer of pitch bytes a row, through
// a table of 256 words (null: the current palette). -1 for a page that is
// not 8-bit or a row too short for it.
int blit_from_8_to_32(const vemo_bitmap *page, uint32_t *dst, int pitch, const uint32_t *table);

// A second window, borderless, on a display of the caller's choosing.
int vemo_num_video_displays();
// The first display whose name holds name (null or "": any) and that lists
// a mode of exactly w x h (w or h 0: any); -1 when none does.
int vemo_choose_display(int w, int h, const char *name);
// Opens the second window at the display's origin, w x h (0: the display's
// size), closing one opened before; null when the display does not exist or
// the window cannot be made. The video exit closes it.
extern vemo_window *vemo_display_window;
vemo_window *vemo_open_display(int display, int w, int h);
void vemo_close_display();

#endif
