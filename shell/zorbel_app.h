#ifndef ZORBEL_APP_H
#define ZORBEL_APP_H

// The player's record: settings from config.txt and the switches, pause-menu
// and status-message state, the capture state and the forum client's
// download state. One static instance, app.
//
// Fields the runtime reads or writes are shared with it: the key bindings,
// pause-menu state, glitch-test counter, joystick index and extended-palette
// glitch time live here and are reached by the runtime through zorbel_app_ref, and
// the PNG-cart and screenshot settings through zorbel_cart_app_ref
// (zorbel_app_ref_fields); the run loop's fields (frame accumulator, draw
// time, resource history, host_framerate_control, stop_at_flip, error_line,
// ...) live in the runtime's zorbel_run_state and are not repeated here.

#include <atomic>
#include <cstdint>

#include "vemo_path.h"
#include "zorbel_app_refs.h"

struct vemo_bitmap;
struct vemo_thread_handle;

#define ZORBEL_APP_PATH_SIZE 1024
#define ZORBEL_MESSAGE_SIZE  256
#define ZORBEL_PARAM_WORDS   33
#define ZORBEL_MENU_ROWS     16
#define ZORBEL_MENU_LABEL    68

// The limits of volume, gif_len and gif_scale (ZORBEL_VOLUME_MAX...) are in
// zorbel_app_refs.h, shared with the runtime's config command.

// The states of the forum client's download (download_state.state).
enum {
    DOWNLOAD_CHECKING = -1, // the update check
    DOWNLOAD_IDLE = 0,
    DOWNLOAD_RUNNING = 1,
    DOWNLOAD_RECEIVED = 2,
    DOWNLOAD_FAILED = 3,
};

// What an information file that download_file fetches is for: the cart to
// load, or the update check of the running cart.
enum {
    DOWNLOAD_CART_INFO = 0,
    DOWNLOAD_UPDATE_INFO = 1,
};

// The forum client's current download. The state word is written by the
// worker thread and polled by the main thread.
struct download_state {
    vemo_thread_handle *thread;
    std::atomic<int32_t> state; // DOWNLOAD_IDLE...
    int32_t start_time;
    int32_t kind; // DOWNLOAD_CART_INFO... of an information file
    int32_t result;
    char url[ZORBEL_APP_PATH_SIZE];
    char target[ZORBEL_APP_PATH_SIZE];
    char keep_copy[ZORBEL_APP_PATH_SIZE];
};

struct paused_menu_entry {
    char label[ZORBEL_MENU_LABEL];
    int32_t action;
};

struct zorbel_app {
    char cart_name[ZORBEL_APP_PATH_SIZE];
    // The cart word given when cart_name holds only its start (a word of
    // the command line, which lives as long as the process), else null.
    const char *cart_path_too_long;
    int32_t cart_loaded;
    int32_t run_requested;
    int32_t browse_at_boot;
    int32_t kiosk;
    int32_t ls_cart_folder;
    int32_t forum_cart;
    int32_t accept_future;
    int32_t joystick_index;
    int32_t png_load_error;
    int32_t allow_function_keys;
    int32_t record_activity_log;
    int32_t check_for_cart_updates;
    int32_t button_keys[ZORBEL_BUTTON_KEYS];
    int32_t button_keys_backup[ZORBEL_BUTTON_KEYS];
    int32_t live_notes;
    int32_t tab_width;
    int32_t draw_tabs;
    int32_t screenshot_scale;
    int32_t gif_scale;
    int32_t cursor_snap;
    int32_t gif_len;
    int32_t gif_reset_mode;
    int32_t gui_theme;
    int32_t gpio_base;
    int32_t enable_gpio;
    int32_t shift_glyphs;
    int32_t content_filter;
    int32_t play_src;
    int32_t record_full_length;
    ::download_state download;
    int32_t paused_menu_state;
    int32_t paused_menu_count;
    int32_t paused_menu_selection;
    int32_t update_offered;
    char *clipboard_text;
    int32_t glitch_test;
    int32_t glitch_shots;
    int32_t show_backup_messages;
    char message[ZORBEL_MESSAGE_SIZE];
    int32_t message_start;
    int32_t message_end;
    int32_t message_colour;
    char hover_text[ZORBEL_MESSAGE_SIZE];
    vemo_bitmap *video_frame;
    int32_t last_quick_load;
    int32_t volume;
    // The carts and cart-data folders config.txt names when the chosen one
    // is not used for this run (missing, empty, too long): the next start
    // tries it again. Empty when the folder used is the one chosen.
    char chosen_root_path[VEMO_PATH_SIZE];
    char chosen_cdata_path[VEMO_PATH_SIZE];
    // The framework's switch pass runs headless for an export name that fits.
    char export_name[VEMO_PATH_SIZE];
    int32_t bios_running;
    int32_t bios_pos;
    int32_t tv_frame;
    int32_t extpal_glitch_end;
    int32_t displays_x;
    int32_t displays_y;
    int32_t resource_overlay;
    int32_t in_slice;
};

// The extra plain words of the command line after the cart's name.
struct zorbel_param_list {
    int32_t count;
    char words[ZORBEL_PARAM_WORDS][ZORBEL_APP_PATH_SIZE];
};

extern zorbel_app app;
extern paused_menu_entry paused_menu_item[ZORBEL_MENU_ROWS];
extern zorbel_param_list param_list1;

// Zeroes the record (and the runtime's run fields) and sets the defaults.
void zorbel_app_reset();
// The defaults alone, over whatever the record holds.
void set_default_app_config();
// Points the runtime's and the cart formats' links at this record's fields.
void zorbel_app_ref_fields();

// Setters for the values of config.txt and the switches, each kept within
// its limits. A volume other than 0 also becomes the framework's sound
// volume unless sound is switched off; a gif_len of 0 records nothing.
void zorbel_app_set_volume(int32_t volume);
void zorbel_app_set_gif_len(int32_t seconds);
void zorbel_app_set_gif_scale(int32_t scale);

// Copies text into a field of `size` bytes; returns 0, or -1 (and leaves the
// field as it was) when the text does not fit.
int zorbel_copy_fitting(char *field, const char *text, int size);
// Cleans a folder path as every folder setting is and stores it in a field of
// `size` bytes; returns 0, or -1 (field unchanged) when it does not fit.
int zorbel_set_folder(char *field, const char *path, int size);

#endif
