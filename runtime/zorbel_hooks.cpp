// The inert defaults of the up-call tables: what the runtime does when no
// layer above it has started (its own tests, tools).
#include "zorbel_hooks.h"

#include <cstring>

// Sound: silence.
static void no_cart_song(vemo_zorbel_cart *) {}
static void no_sfx(vemo_sfx *) {}
static void nothing() {}
static int no_play(vemo_sfx *, int, int, vemo_zorbel_cart *, int)
{
    return -1;
}
static void no_channel(int) {}
static void no_song(vemo_zorbel_cart *, int, int) {}
static vemo_sfx *no_channel_sfx(int)
{
    return nullptr;
}
static int no_note(vemo_sfx *)
{
    return -1;
}
static int zero()
{
    return 0;
}

// Cart files: nothing found, nothing saved.
static int no_save_cart(vemo_zorbel_cart *, const char *, int)
{
    return ZORBEL_HOOK_FAILED;
}
static int plain_copy(const char *source, char *out, size_t capacity)
{
    size_t n = strlen(source);
    if (n >= capacity) {
        if (capacity)
            out[0] = 0;
        return ZORBEL_FLATTEN_TOO_LONG;
    }
    memcpy(out, source, n + 1);
    return ZORBEL_FLATTEN_OK;
}
static void no_hash(const vemo_zorbel_cart *, char *out)
{
    out[0] = 0;
}
static int no_file(const char *)
{
    return ZORBEL_HOOK_FAILED;
}
static int no_cart_data(const char *)
{
    return CDATA_ABSENT;
}
static void no_quick_save(int) {}
static int failed()
{
    return ZORBEL_HOOK_FAILED;
}
static const char *no_embedded_cart(const char *, int)
{
    return nullptr;
}
static int no_reload(const char *, int, int, int)
{
    return ZORBEL_HOOK_FAILED;
}
static int no_embedded_reload(const char *, const char *, int, int, int)
{
    return ZORBEL_HOOK_FAILED;
}
static int no_cstore(const char *, int, int, int, int, int)
{
    return CSTORE_SAVE_FAILED;
}
static void no_cstore_refused(const char *, const char *) {}
static const char *no_name(const char *)
{
    return nullptr;
}
static int no_cstore_path(const char *, const char *, char *out)
{
    out[0] = 0;
    return ZORBEL_HOOK_FAILED;
}
static int no_size(const char *)
{
    return 0;
}

// Player: no screens, no messages.
static void no_message(const char *, int) {}

constexpr zorbel_runtime_hooks zorbel_hook_defaults = {
    {
        no_cart_song,   // stop_zorbel_song
        no_sfx,         // stop_sfx
        nothing,        // stop_all_sound
        no_play,        // play_sfx_ex
        no_channel,     // release_looping_channel
        no_song,        // play_song
        no_channel,     // stop_music
        no_channel_sfx, // channel_sfx
        no_note,        // sfx_playing_note
        zero,           // music_is_playing
        zero,           // song_ticks
        nothing,        // lock_audio
        nothing,        // unlock_audio
    },
    {
        no_save_cart,       // save_cart
        plain_copy,         // flatten_includes
        nothing,            // save_cart_data
        no_hash,            // cart_hash
        no_cart_data,       // load_cart_data
        no_file,            // load_working_cart
        no_file,            // load_embedded_working_cart
        no_file,            // save_working_cart
        no_quick_save,      // quick_save
        failed,             // save_cart_to_clipboard
        no_embedded_cart,   // embedded_cart_hash
        no_reload,          // reload_cart_partial
        no_embedded_reload, // reload_embedded_cart_partial
        no_cstore,          // cstore_cart_partial
        no_cstore_refused,  // cstore_refused
        no_name,            // sandboxed_cstore_filename
        no_cstore_path,     // cstore_path
        no_size,            // compressed_code_size
        zero,               // external_changes
        failed,             // save_screenshot
    },
    {
        no_message, // show_message
        no_message, // show_notice
        nothing,    // open_pause_menu
        zero,       // pause_menu_rows
        nothing,    // pause_menu_update
        nothing,    // open_keyconfig
        nothing,    // install_games
        nothing,    // install_demos
        failed,     // capture_label
        nothing,    // restart_recording
        failed,     // save_video
        nothing,    // reboot_machine
        nothing,    // update_window_title
    },
    {
        nothing, // clear_download_state
        nothing, // end_downloads
        nothing, // reset_browser_animation
    },
};

zorbel_runtime_hooks zorbel_hook = zorbel_hook_defaults;

void zorbel_hooks_reset()
{
    zorbel_hook = zorbel_hook_defaults;
}
