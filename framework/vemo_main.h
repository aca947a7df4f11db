#ifndef VEMO_MAIN_H
#define VEMO_MAIN_H

// The application's callbacks, called by the framework under these names
// (unmangled, so the programs can ask the linker for them by name).
extern "C" {
int vemo_main_init(int argc, char **argv);
int vemo_main_update();
int vemo_main_draw();
int vemo_main_exit();
}

int vemo_main(int argc, char **argv);
int vemo_init();
int vemo_exit();
int vemo_process_arguments(int argc, char **argv);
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
