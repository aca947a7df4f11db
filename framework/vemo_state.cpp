/*
 * Defines the framework's shared globals. All of them start zeroed or null except
 * app_title_pending, which starts as "vemo".
 */
#include "vemo_state.h"

#include "vemo_sound_hooks.h"

vemo_framework_state vemo_state;
char app_title_pending[VEMO_TITLE_SIZE] = "vemo";
char vemo_argv0[VEMO_ARGV0_SIZE];
int vemo_argc;
char **vemo_argv;
int vemo_inited;
int vemo_console;
int vemo_processing_gui;
int vemo_last_mouse_x, vemo_last_mouse_y;
int vemo_start_time;
int skip_frame;
int vemo_quit;
int vemo_items_created;
void (*vemo_fatal_teardown)();
