#ifndef VEMO_STATE_H
#define VEMO_STATE_H

#include <cstdint>
#include <cstdio>

#define VEMO_TITLE_SIZE 256
#define VEMO_ARGV0_SIZE 512

// State shared by the framework's video, input, GUI and audio parts. One
// instance, zeroed by vemo_init.
struct vemo_framework_state {
    char application_title[VEMO_TITLE_SIZE];
    char window_title[VEMO_TITLE_SIZE];
    char *window_title_ptr;
    FILE *log_file;
    int32_t wheel_x, wheel_y;
    int32_t wheel_total_x, wheel_total_y;
    int32_t click_button;
    uint32_t click_time;
    int32_t paused;
    int32_t sound_hold;
    int32_t mouse_button_key_1, mouse_button_key_2;
    int32_t window_size_set;
    int32_t recording;
    int32_t music_patterns_played;
    int32_t music_pattern;
    int32_t audio_requested_freq, audio_requested_channels;
    int32_t audio_obtained_freq, audio_obtained_channels;
    int32_t controller_added, controller_removed;
};

extern vemo_framework_state vemo_state;

extern char app_title_pending[VEMO_TITLE_SIZE];
extern char vemo_argv0[VEMO_ARGV0_SIZE];
extern int vemo_argc;
extern char **vemo_argv;
extern int vemo_inited;
extern int vemo_console;
extern int vemo_processing_gui;
extern int vemo_last_mouse_x, vemo_last_mouse_y;
extern int vemo_start_time;
extern int skip_frame;
extern int vemo_quit;
// Live framework objects (bitmaps, pods, palettes, sounds...); logged at exit.
extern int vemo_items_created;
// Set once start-up has begun: the tear-down a fatal error runs.
extern void (*vemo_fatal_teardown)();

#endif
