#include "zorbel_shell_install.h"

#include "zorbel_app.h"
#include "zorbel_boot.h"
#include "zorbel_frame.h"
#include "zorbel_hooks.h"
#include "zorbel_installers.h"
#include "zorbel_keyconfig.h"
#include "zorbel_main.h"
#include "zorbel_message.h"
#include "zorbel_pause_menu.h"
#include "zorbel_shell_hooks.h"
#include "zorbel_video.h"
#include "zorbel_working_cart.h"

// The runtime asks for a message shown for ms in all.
static int extra_ms(int ms)
{
    return ms > ZORBEL_MESSAGE_BASE ? ms - ZORBEL_MESSAGE_BASE : 0;
}

static void runtime_message(const char *text, int ms)
{
    show_message(text, extra_ms(ms));
}

static void runtime_notice(const char *text, int ms)
{
    show_notice(text, extra_ms(ms));
}

// Video capture goes through the shell's own table, where the frame loop's
// tests put their doubles.
static void restart_recording()
{
    zorbel_shell_hook.reset_video();
}

static int save_video()
{
    return zorbel_shell_hook.save_gif();
}

void zorbel_install_shell_tables()
{
    zorbel_app_ref_fields();
    zorbel_hook.player = zorbel_player_hooks{
        runtime_message,           // show_message
        runtime_notice,            // show_notice
        open_pause_menu_from_cart, // open_pause_menu
        build_paused_menu,         // pause_menu_rows
        update_paused_menu,        // pause_menu_update
        keyconfig_init,            // open_keyconfig
        install_games,             // install_games
        install_demo_carts,        // install_demos
        set_cart_label,            // capture_label
        restart_recording,         // restart_recording
        save_video,                // save_video
        reboot_machine,            // reboot_machine
        update_window_title,       // update_window_title
    };
}

void zorbel_install_shell_screens()
{
    zorbel_shell_hook = zorbel_shell_hooks{
        boot_init,                 // boot_init
        move_boot,                 // move_boot
        move_splash,               // move_splash
        update_paused_menu,        // update_paused_menu
        process_paused_keypresses, // process_paused_keypresses
        draw_paused_menu,          // draw_paused_menu
        keyconfig_update,          // keyconfig_update
        keyconfig_draw_on_screen,  // keyconfig_draw
        keyconfig_close,           // keyconfig_close
        record_video_frame,        // record_video_frame
        reset_video,               // reset_video
        save_gif,                  // save_gif
        get_current_gif_len,       // get_current_gif_len
        do_quick_load,             // do_quick_load
    };
}
