/*
 * Holds the inert default entry for each hook of the shell's two tables, and the live tables that
 * the frame loop and player call through. Both live tables start as copies of the defaults, so
 * every entry can be called before anything is installed. zorbel_shell_hooks_reset copies the
 * defaults back over whatever was installed.
 */
#include "zorbel_shell_hooks.h"

static void nothing() {}

static void no_bitmap(vemo_bitmap *) {}

// Returns 1, the failure result, so save_gif and save_browse_favourites report that nothing was
// written when no shell is installed.
static int not_saved()
{
    return 1;
}

static int no_seconds()
{
    return 0;
}

static int nothing_changed()
{
    return 0;
}

static const char *no_path(const char *)
{
    return "";
}

static void no_export(const char *) {}

static browse_item *no_favourite_added(const char *, const char *)
{
    return nullptr;
}

static int not_favourite(const char *, const char *)
{
    return 0;
}

constexpr zorbel_shell_hooks zorbel_shell_hook_defaults = {
    nothing,         // boot_init
    nothing,         // move_boot
    nothing,         // move_splash
    nothing,         // update_paused_menu
    nothing,         // process_paused_keypresses
    no_bitmap,       // draw_paused_menu
    nothing,         // keyconfig_update
    nothing,         // keyconfig_draw
    nothing,         // keyconfig_close
    no_bitmap,       // record_video_frame
    nothing,         // reset_video
    not_saved,       // save_gif
    no_seconds,      // get_current_gif_len
    nothing_changed, // do_quick_load
};

constexpr zorbel_shell_browser_hooks zorbel_shell_browser_hook_defaults = {
    nothing,            // update_load_download
    no_path,            // forum_cache_path
    no_export,          // do_export
    nothing,            // browse_enter
    nothing,            // browse_update
    nothing,            // browse_draw
    no_favourite_added, // browse_toggle_favourite_ingame
    not_favourite,      // is_favourite
    not_saved,          // save_browse_favourites
    nothing,            // reload_favourites
};

zorbel_shell_hooks zorbel_shell_hook = zorbel_shell_hook_defaults;
zorbel_shell_browser_hooks zorbel_shell_browser_hook = zorbel_shell_browser_hook_defaults;

// Copies both tables whole, so any entry a test replaced with a double goes back to its default.
void zorbel_shell_hooks_reset()
{
    zorbel_shell_hook = zorbel_shell_hook_defaults;
    zorbel_shell_browser_hook = zorbel_shell_browser_hook_defaults;
}
