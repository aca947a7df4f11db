#ifndef ZORBEL_MACHINE_H
#define ZORBEL_MACHINE_H

// The console: one machine record behind pstate, and the script states the
// runtime compiles into and resumes.

#include <cstdint>

#include "zorbel_memmap.h"

struct lua_State;
struct vemo_bitmap;
struct vemo_ctext;
struct vemo_pod;
struct vemo_pod_item;
struct vemo_zorbel_cart;

extern lua_State *L0_cart;    // the cart's script state; null before the first run
extern lua_State *L0_command; // thread of L0_cart that console commands run in
extern lua_State *L0;         // L0_cart or L0_command: what runs now

// Run modes (mode).
enum {
    ZORBEL_MODE_STOPPED = 0,
    ZORBEL_MODE_RUNNING = 1,
    ZORBEL_MODE_BOOT = 2,
    ZORBEL_MODE_SPLASH = 3,
};

// Pending actions, handled by process_command at the start of the shell's
// next update in this order.
enum {
    ZORBEL_PENDING_NONE = 0,
    ZORBEL_PENDING_RUN = 1,
    ZORBEL_PENDING_STOP = 2,
    ZORBEL_PENDING_REBOOT = 3,
    ZORBEL_PENDING_RUNTIME_ERROR = 4,
    ZORBEL_PENDING_REBOOT_2 = 5,
    ZORBEL_PENDING_NEW_SCRIPT_STATE = 6,
};

#define ZORBEL_DISPLAY_PAGES 4
#define ZORBEL_CODE_TABS     16
#define ZORBEL_PLAYERS       8
#define ZORBEL_BUTTONS       8
#define ZORBEL_MENU_ITEMS    6
// The most characters of a parameter string that reach the next run.
#define ZORBEL_PARAM_CHARS 1024

// A player's buttons, in the order of btn's numbers and the button masks.
enum {
    ZORBEL_BUTTON_LEFT,
    ZORBEL_BUTTON_RIGHT,
    ZORBEL_BUTTON_UP,
    ZORBEL_BUTTON_DOWN,
    ZORBEL_BUTTON_O,
    ZORBEL_BUTTON_X,
    ZORBEL_BUTTON_PAUSE,
    ZORBEL_BUTTON_INJECTED, // only from an injected mask
};

// The drawing state, mirrored at 0x5f00-0x5f7f.
struct draw_state {
    int32_t draw_palette[16];
    int32_t display_palette[16];
    int32_t clip_x0, clip_y0, clip_x1, clip_y1;
    int32_t pen_colour;
    int32_t cursor_x, cursor_y;
    int32_t camera_x, camera_y;
    int32_t draw_mode;
    int32_t mask_byte;
    int32_t write_mask;
    int32_t read_mask;
    int32_t presentation_flag;
    int32_t fill_pattern;
    int32_t line_x, line_y;
    int32_t line_state;
    int32_t mouse_activity;
};

// What the console's editors remember between frames: selections, tools
// and views. The player has no editor and reads none of it.
#define ZORBEL_EDITOR_STATE_SIZE 220
struct editor_state {
    int32_t sprite;     // the selected sprite
    int32_t pen_colour; // the sprite editor's colour
    int32_t brush;      // the sprite editor's brush size
    int32_t octave;     // the sound editor's octave for typed notes
    // The views, which the editors' undo snapshots keep with the data.
    int32_t gfx_zoom;     // the sprite editor's zoom
    int32_t gfx_tab;      // the sprite sheet's tab on show
    int32_t map_x, map_y; // the map editor's view origin, in cells
    int32_t map_zoom;
    int32_t sfx;      // the sound editor's sound effect
    int32_t sfx_mode; // its view: 0 pitch, 1 tracker
    int32_t note;     // the tracker's note cursor
    int32_t pattern;  // the music editor's pattern
    // Sound effects marked to be moved by the next paste; count 0: none.
    int32_t sfx_move_first, sfx_move_count;
    int32_t other[ZORBEL_EDITOR_STATE_SIZE / 4 - 15];
};
static_assert(sizeof(editor_state) == ZORBEL_EDITOR_STATE_SIZE, "the editors' block");

struct zorbel_machine {
    int32_t frame_count;
    int32_t time_ticks;
    int32_t cycles_since_flip;
    int32_t refund_allowed;
    int32_t skipped_frame_cycles;
    vemo_bitmap *draw_target;
    vemo_bitmap *display_pages[ZORBEL_DISPLAY_PAGES];
    vemo_bitmap *composed_screen;
    int32_t holdframe;
    int32_t draw_slice_flag;
    int32_t reset_glitch_frames;
    int32_t quit_when_stopped;
    vemo_pod *data_pod;
    vemo_pod_item *boot_sound_item;
    vemo_pod *gui_pod;
    vemo_pod *font_pod;
    vemo_bitmap *pixel_bitmap;
    vemo_bitmap *tile_bitmap;
    vemo_bitmap *editor_clipboard;
    vemo_ctext *code_tabs[ZORBEL_CODE_TABS];
    vemo_ctext *current_tab;
    int32_t tab_count;
    char root_path[1024];
    char working_folder[1024];
    char cdata_path[1032];
    char cart_path[348];
    char cart_file_name[676];
    char loaded_cart_hash[41];
    char run_cart_hash[47];
    int32_t cart_version_refused;
    // The working cart is the bundle's: cart_path is the name it is listed
    // under, not a file.
    int32_t cart_from_bundle;
    char cartdata_id[1020];
    int32_t cart_data[ZORBEL_CART_DATA_WORDS];
    char cart_id[1024];
    char relative_cart_path[1024];
    char last_reload_file[1024];
    int32_t mode;
    int32_t view;
    int32_t pending_action;
    int32_t cart_runs;
    int32_t load_indicator_frames;
    int32_t reload_count;
    ::draw_state draw_state;
    int32_t script_memory;
    int32_t buttons[ZORBEL_PLAYERS][ZORBEL_BUTTONS];
    int32_t buttons_previous[ZORBEL_PLAYERS][ZORBEL_BUTTONS];
    int32_t buttons_blocked[ZORBEL_PLAYERS][ZORBEL_BUTTONS];
    int32_t buttons_pressed[ZORBEL_PLAYERS][ZORBEL_BUTTONS];
    int32_t mouse_wheel_x, mouse_wheel_y;
    int32_t button_masks[ZORBEL_PLAYERS];
    int32_t buttons_repeat[ZORBEL_PLAYERS][ZORBEL_BUTTONS];
    int32_t mainloop_kind;
    int32_t music_channel_mask;
    int32_t audio_slow_mask, audio_echo_mask, audio_distort_mask, audio_lowpass_mask;
    int32_t slice_count;
    char param_string[ZORBEL_PARAM_CHARS + 1];
    char pending_param_string[ZORBEL_PARAM_CHARS + 1];
    char menu_labels[ZORBEL_MENU_ITEMS][64];
    uint8_t menu_selected[ZORBEL_MENU_ITEMS];
    vemo_zorbel_cart *live_cart;
    uint8_t ram[ZORBEL_RAM_SIZE];
    int32_t compiling;
    int32_t devkit_notice_shown;
    int32_t token_overhead;
    int32_t holdframe_used;
    int32_t frame_rate_level;
    int32_t last_rate_drop_ms;
    int32_t frame_load_previous, frame_load_last;
    int32_t host_fps_history[30];
    int32_t fps;
    int32_t target_fps;
    int32_t cpu_marks[3];
    int32_t time_marks[3];
    int32_t buttons_read_flag;
    int32_t cart_data_dirty;
    int32_t cart_data_saved_ms;
    int32_t escape_slice;
    int32_t alloc_failed;
    ::editor_state editor_state;
    int32_t ui_mode;
    int32_t update_frame_counter;
    char assert_message[256];
    char devkit_keys[256];
    int32_t devkit_key_count;
    int32_t draw_display;
};

// The one machine. Its record is static: zeroed at program start.
extern zorbel_machine *pstate;

lua_State *get_current_L0();
void set_lua_thread(int command);
// A fresh cart state (the old one closed first) with the API registered;
// L0 becomes the cart state. Returns 0, or 1 when the state could not be made.
int reset_lua_machine();
// The drawing state's defaults; keeps the print cursor's y, the random
// generator and the byte at 0x5f37.
void reset_runtime_state();
// The pending action, in the order 1 to 6 and re-read after each step, so an
// action may queue a later one that runs in the same pass; then cleared. The
// reboots are the player's (zorbel_hook.player).
void process_command();
// The editors' block back to its defaults, and the code tabs' caches
// dropped; for start-up, reboot and every cart loaded.
void init_editor_state();

#endif
