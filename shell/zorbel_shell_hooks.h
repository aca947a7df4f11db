#ifndef ZORBEL_SHELL_HOOKS_H
#define ZORBEL_SHELL_HOOKS_H

// The frame loop's calls into the shell's screens and recorders (the boot
// sequence, the pause menu, the key configuration screen, the video ring),
// and the shell's calls up into the cart browser, which is built on it. Each
// table is installed whole; until then every entry is an inert default, so
// tests of the frame loop run without the screens or put doubles in their
// place.

struct browse_item;
struct vemo_bitmap;

struct zorbel_shell_hooks {
    // Boot sequence: enter it; one boot frame; one frame of the splash mode.
    void (*boot_init)();
    void (*move_boot)();
    void (*move_splash)();
    // Pause menu: opening it on the pause button (once per slice frame), its
    // input on paused frames, and its picture on the back page.
    void (*update_paused_menu)();
    void (*process_paused_keypresses)();
    void (*draw_paused_menu)(vemo_bitmap *back_page);
    // Key configuration screen.
    void (*keyconfig_update)();
    void (*keyconfig_draw)();
    void (*keyconfig_close)();
    // Video ring: one 128x128 frame; start over; save it as a GIF (0, 1 when
    // the file fails, 9 when nothing is recorded); whole seconds recorded.
    void (*record_video_frame)(vemo_bitmap *frame);
    void (*reset_video)();
    int (*save_gif)();
    int (*get_current_gif_len)();
    // Reloads the working cart from its file when the file changed: 0, or
    // 1 when the file no longer loads (told to the user; the cart stays).
    int (*do_quick_load)();
};

extern zorbel_shell_hooks zorbel_shell_hook;
extern const zorbel_shell_hooks zorbel_shell_hook_defaults;

// Filled by the cart browser and forum client.
struct zorbel_shell_browser_hooks {
    // One frame of a cart load from the forum client.
    void (*update_load_download)();
    // The forum cache file of a cart id; "" (the default) for none.
    const char *(*forum_cache_path)(const char *id);
    // The exporter, which the -export switch runs with its name.
    void (*do_export)(const char *name);
    // The cart browser: entered at the kiosk boot; its frame and its picture
    // while it owns the screen (overlay 2).
    void (*browse_enter)();
    void (*browse_update)();
    void (*browse_draw)();
    // The favourites: the running cart added (the new entry) or taken out
    // (null), saved at once; whether a cart is one; favourites.txt written
    // (0, else 1) and read back, around the games install.
    browse_item *(*browse_toggle_favourite_ingame)(const char *lid, const char *file_name);
    int (*is_favourite)(const char *lid, const char *file_name);
    int (*save_browse_favourites)();
    void (*reload_favourites)();
};

extern zorbel_shell_browser_hooks zorbel_shell_browser_hook;
extern const zorbel_shell_browser_hooks zorbel_shell_browser_hook_defaults;

// Every table of the shell back to its defaults.
void zorbel_shell_hooks_reset();

#endif
