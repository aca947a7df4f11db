#ifndef ZORBEL_HOOKS_H
#define ZORBEL_HOOKS_H

// Calls from the runtime up into the layers built on it. Each of those layers
// owns one table here and installs it whole when it starts, written as a
// positional initializer so that an entry left out is a compiler warning.
// Until then every entry is an inert default (nothing to do, nothing saved,
// nothing found), which is what tests of the runtime alone see; call sites
// never test for null.

#include <cstddef>

struct vemo_zorbel_cart;
struct vemo_sfx;

// Filled by the audio engine.
struct zorbel_sound_hooks {
    // Stop every music channel playing this cart's song.
    void (*stop_zorbel_song)(vemo_zorbel_cart *cart);
    // Stop every channel playing this sfx, music channels included.
    void (*stop_sfx)(vemo_sfx *sfx);
    // Silence every sound channel and stop the music at once.
    void (*stop_all_sound)();
    // Plays notes notes of sfx from start_note on channel (-1: the engine
    // picks one); a null sfx stops channel (-1: every channel).
    int (*play_sfx_ex)(vemo_sfx *sfx, int start_note, int notes, vemo_zorbel_cart *cart,
                       int channel);
    // Lets the sfx on a channel play past its loop end.
    void (*release_looping_channel)(int channel);
    // Plays the cart's song from pattern n, fading in over fade_ms.
    void (*play_song)(vemo_zorbel_cart *cart, int n, int fade_ms);
    // Fades the music out over fade_ms (0: at once).
    void (*stop_music)(int fade_ms);
    // What plays on a mix channel: its sfx (null when none) and, for an sfx,
    // the note the first channel playing it is on (-1 when none).
    vemo_sfx *(*channel_sfx)(int channel);
    int (*sfx_playing_note)(vemo_sfx *sfx);
    int (*music_is_playing)();
    int (*song_ticks)();
    // The audio thread's lock, held while the main thread changes what the
    // mixer reads (the serial audio queue).
    void (*lock_audio)();
    void (*unlock_audio)();
};

// What the entries that load or save return, where no other results are
// listed: done, or any other value for a failure.
enum {
    ZORBEL_HOOK_DONE = 0,
    ZORBEL_HOOK_FAILED = 1,
};

// Results of flatten_includes.
enum {
    ZORBEL_FLATTEN_OK = 0,
    // A line begins with "#include "; "can not #include" was printed.
    ZORBEL_FLATTEN_INCLUDE = 1,
    // The copy would not fit in out (capacity bytes, terminator included).
    ZORBEL_FLATTEN_TOO_LONG = 2,
};

// Results of load_cart_data.
enum {
    CDATA_LOADED = 0,
    // No file yet (the words are 0), or no cart is running.
    CDATA_ABSENT = 1,
    // Refused with a runtime error: a second call, a bad id, or a file that
    // exists but cannot be read.
    CDATA_REFUSED = 2,
    CDATA_NO_ID = 3,
};

// Why a cstore or reload is refused a file of the cstore folder that a link
// leads out of.
#define ZORBEL_CSTORE_OUTSIDE "the file there leads outside the cstore folder"

// Results of cstore_cart_partial.
enum {
    CSTORE_SAVED = 0,
    // The target exists but could not be read as a cart, the path does not
    // fit, or the file could not be written; an existing file is left alone.
    CSTORE_SAVE_FAILED = 2,
    // CSTORE_FILE_LIST_MAX distinct files were already written this run.
    CSTORE_LIST_FULL = 3,
};

// Filled by the cart formats.
struct zorbel_cart_hooks {
    // Write a cart to a file, as a PNG cart when png is nonzero;
    // ZORBEL_HOOK_DONE, else a small error number.
    int (*save_cart)(vemo_zorbel_cart *cart, const char *path, int png);
    // Copy a program's code into out (capacity bytes), refusing #include
    // lines with their message (ZORBEL_FLATTEN_OK...). The default is a plain
    // copy.
    int (*flatten_includes)(const char *source, char *out, size_t capacity);
    // Save the running cart's data now, when it has any.
    void (*save_cart_data)();
    // The cart's hash: 40 lower-case hex digits and a terminator into out
    // (the default: an empty text).
    void (*cart_hash)(const vemo_zorbel_cart *cart, char *out);
    // cartdata(id): CDATA_LOADED...
    int (*load_cart_data)(const char *id);
    // The working cart from a file in any form: ZORBEL_HOOK_DONE, or failed.
    int (*load_working_cart)(const char *path);
    // The working cart from the bundle's cart mounted under name (names as
    // embedded_cart_hash tries them), never from a file on disk:
    // ZORBEL_HOOK_DONE, or failed.
    int (*load_embedded_working_cart)(const char *name);
    // ZORBEL_HOOK_DONE, else failed; reports on the console itself.
    int (*save_working_cart)(const char *path);
    void (*quick_save)(int to_console);
    // The working cart as a PNG cart in hex on the clipboard: ZORBEL_HOOK_DONE,
    // else failed.
    int (*save_cart_to_clipboard)();
    // The hash of the bundle's cart mounted under name (with try_names also
    // the name with ".zb" or ".zb.png" added); null when none.
    const char *(*embedded_cart_hash)(const char *name, int try_names);
    // ZORBEL_HOOK_DONE, or failed when path cannot be read as a cart.
    int (*reload_cart_partial)(const char *path, int dest, int src, int size);
    // The same from the bundle's cart mounted under exactly name, with the
    // bytes its patch file (patch; empty: none) marks on top.
    int (*reload_embedded_cart_partial)(const char *name, const char *patch, int dest, int src,
                                        int size);
    // CSTORE_SAVED...
    int (*cstore_cart_partial)(const char *path, int dest, int src, int size, int also_working,
                               int mark);
    // A cstore refused before it began (its file is not one it may write):
    // tells the user, as a failed cstore is told.
    void (*cstore_refused)(const char *path, const char *reason);
    // The patch file of a bundle cart's name; null when it does not fit.
    const char *(*sandboxed_cstore_filename)(const char *name);
    // The per-user cstore folder, prefix and text into out (1024 bytes):
    // ZORBEL_HOOK_DONE, or failed when it does not fit.
    int (*cstore_path)(const char *text, const char *prefix, char *out);
    // The compressed size of a program's code, for info().
    int (*compressed_code_size)(const char *code);
    // 1 when the working cart's file was changed by another program.
    int (*external_changes)();
    // The composed screen as a PNG screenshot: ZORBEL_HOOK_DONE, else failed.
    int (*save_screenshot)();
};

// A result of save_video besides ZORBEL_HOOK_DONE and a failure.
#define ZORBEL_VIDEO_NOTHING_RECORDED 9

// Filled by the player shell.
struct zorbel_player_hooks {
    // A status message at the bottom of the screen for ms milliseconds
    // (under -x on standard output, a reply to what the cart asked).
    void (*show_message)(const char *text, int ms);
    // The same for the player's own notices (hardware, devkit): under -x on
    // standard error and in the log, away from the cart's lines.
    void (*show_notice)(const char *text, int ms);
    // Opens the pause menu at its first row.
    void (*open_pause_menu)();
    // The pause menu's rows rebuilt; their count.
    int (*pause_menu_rows)();
    // The pause menu's update, run by flip() before the buttons are read
    // (carts with their own frame loop still open and drive the menu).
    void (*pause_menu_update)();
    // The key configuration screen's set-up (the runtime then blocks the
    // buttons and switches to its mode).
    void (*open_keyconfig)();
    void (*install_games)();
    void (*install_demos)();
    // Video capture: the screen composed into the label (ZORBEL_HOOK_DONE, or
    // failed with the old label kept), the recording restarted, the
    // recording saved as a GIF (ZORBEL_HOOK_DONE,
    // ZORBEL_VIDEO_NOTHING_RECORDED, else a failed save).
    int (*capture_label)();
    void (*restart_recording)();
    int (*save_video)();
    // The machine rebuilt from the cart's path on, then the boot sequence;
    // asked for by the reboot actions.
    void (*reboot_machine)();
    // The window's title brought up to date after a cart was loaded or saved
    // (the player keeps the bundle's title: nothing changes).
    void (*update_window_title)();
};

// Filled by the cart browser and forum client.
struct zorbel_browser_hooks {
    // Forget the forum client's download state and result.
    void (*clear_download_state)();
    // The end of the run: the download is given up and its worker waited
    // for, so that none still runs while the program's objects go.
    void (*end_downloads)();
    // Start the cart browser's animation over.
    void (*reset_browser_animation)();
};

struct zorbel_runtime_hooks {
    zorbel_sound_hooks sound;
    zorbel_cart_hooks cart;
    zorbel_player_hooks player;
    zorbel_browser_hooks browser;
};

extern zorbel_runtime_hooks zorbel_hook;

// The defaults, for a reset of one table and for checks that a layer
// installed its own.
extern const zorbel_runtime_hooks zorbel_hook_defaults;

// Every table back to its defaults.
void zorbel_hooks_reset();

#endif
