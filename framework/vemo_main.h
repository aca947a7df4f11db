#ifndef VEMO_MAIN_H
#define VEMO_MAIN_H

#include <cstdint>

// The application the framework runs. The application installs the whole
// table before vemo_main; until then nothing starts and the first update
// ends the loop.
struct vemo_app_hooks {
    // Sets the title and config hooks, then calls vemo_init.
    int (*init)(int argc, char **argv);
    // Once each pass of the main loop, after the event pump; may call
    // vemo_skip_frame.
    int (*update)();
    // Draws the back page, which the loop then presents.
    int (*draw)();
    // First step of the tear-down, once start-up has finished.
    int (*exit)();
};

extern vemo_app_hooks vemo_app_hook;
extern const vemo_app_hooks vemo_app_hook_defaults;

void vemo_app_hooks_reset();

int vemo_main(int argc, char **argv);
int vemo_init();
int vemo_exit();
int vemo_process_arguments(int argc, char **argv);
// The application's own switches, read by the next vemo_init right after the
// framework's own and config.txt, before the media library starts: a start
// that ends there (no display) then saves what they chose, as any run does.
// The registration holds for that one call; it is cleared once run.
void vemo_set_app_switches_func(void (*func)());
// 1 while a registered function has not been run yet.
int vemo_app_switches_pending();
// Reads a -draw_rect value: the whole numbers x, y, w and h separated by
// commas, each with a sign or none; numbers left out at the end are 0, 0,
// 4096, 4096. A number beyond what a window can be is bounded to it (x and
// y within -VEMO_RECT_LIMIT..VEMO_RECT_LIMIT, w and h within
// 0..VEMO_RECT_LIMIT). rect is left as it was when the text cannot be read.
#define VEMO_RECT_LIMIT 32767
enum { VEMO_RECT_READ, VEMO_RECT_BOUNDED, VEMO_RECT_UNREADABLE };
int vemo_parse_draw_rect(const char *text, int32_t rect[4]);
// A redirection word a launcher left in the argument list (its first
// character is '&', '|' or '>'): it and the words after it are no switches.
bool vemo_ends_argument_scan(const char *word);
void vemo_set_application_title(const char *title);
void vemo_set_window_title(const char *title);
int vemo_handle_messages();
void vemo_skip_frame();
// Both silence the mixer, which reads them on the audio thread: they are
// written under the audio lock.
void vemo_set_paused(int flag);
void vemo_set_sound_hold(int hold);
char *vemo_strcpy(char *dst, const char *src);
int vemo_console_program();
int vemo_restart();
void vemo_set_argv0(const char *path);
int vemo_reset_timer();
int vemo_get_elapsed_time();

#endif
