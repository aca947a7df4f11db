#ifndef ZORBEL_SCREENSHOT_H
#define ZORBEL_SCREENSHOT_H

struct vemo_bitmap;
struct vemo_save_file;
struct vemo_rgb_palette;

#define SCREENSHOT_SCALE_MIN 1
#define SCREENSHOT_SCALE_MAX 32

// Saves an 8-bit picture (the composed screen), scaled up by the player's
// screenshot scale, as "<base>_<nnn>.png" in the desktop folder under the
// first free number, never over a file another player saved meanwhile. 0 when the file exists
// afterwards, 1 otherwise (told on standard error and in the log; the caller shows the status
// message).
int save_png_screenshot(vemo_bitmap *bitmap);

// Screenshots and recordings are named "<base>_<n>.<extension>" in the
// desktop folder, n counting from 0 in at least digits digits.
struct zorbel_desktop_series {
    const char *base;
    const char *extension;
    int digits;
};

// Begins the save of a file of the series (which must outlive the save),
// named by the first free number only when vemo_end_save finds it whole,
// never over a file another player saved meanwhile (vemo_begin_save_new).
// 0, or 1 when no save could be begun, which is told on standard error and
// in the log.
int zorbel_begin_desktop_save(vemo_save_file *save, const zorbel_desktop_series *series, int tries);

// Keeps a copy of the display palette as the bundle gave it. The current
// palette can be changed for the TV frame or a screen mode; screenshots keep
// the console's own colours. Until this is called they use the current one.
void set_screenshot_palette(const vemo_rgb_palette *palette);

#endif
