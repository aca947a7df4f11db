#ifndef ZORBEL_SCREENSHOT_H
#define ZORBEL_SCREENSHOT_H

struct vemo_bitmap;
struct vemo_rgb_palette;

#define SCREENSHOT_SCALE_MIN 1
#define SCREENSHOT_SCALE_MAX 32

// Saves an 8-bit picture (the composed screen), scaled up by the player's
// screenshot scale, as "<base>_<nnn>.png" in the desktop folder under the
// first free number, never over a file another player saved meanwhile. 0 when the file exists
// afterwards, 1 otherwise (told on standard error and in the log; the caller shows the status
// message).
int save_png_screenshot(vemo_bitmap *bitmap);

// The first "<base>_<n>.<extension>" in the desktop folder that no file
// has, n counting from 0 in at least digits digits, into path
// (VEMO_PATH_SIZE bytes) and claimed there as an empty file, so that no
// other player with the same desktop takes it too (vemo_claim_file_name:
// the save replaces that file, a failed one removes it); null, or the reason
// there is none. Screenshots and recordings name their files so.
const char *zorbel_claim_desktop_name(const char *base, const char *extension, int digits,
                                      int tries, char *path);

// Keeps a copy of the display palette as the bundle gave it. The current
// palette can be changed for the TV frame or a screen mode; screenshots keep
// the console's own colours. Until this is called they use the current one.
void set_screenshot_palette(const vemo_rgb_palette *palette);

#endif
