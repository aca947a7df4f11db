#include "zorbel_app.h"

#include <cstring>

#include "vemo_config.h"
#include "vemo_mixer.h"
#include "vemo_path.h"
#include "zorbel_bundle.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_message.h"
#include "zorbel_run.h"
#include "zorbel_video.h"

zorbel_app app;
paused_menu_entry paused_menu_item[ZORBEL_MENU_ROWS];
zorbel_param_list param_list1;

static int32_t clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void set_default_app_config()
{
    app.allow_function_keys = 1;
    app.record_activity_log = 1;
    app.check_for_cart_updates = 1;
    app.tab_width = 1;
    app.screenshot_scale = 4;
    app.gif_scale = 3;
    app.gif_len = 8;
    app.gpio_base = -1;
    app.enable_gpio = 1;
    app.shift_glyphs = 1;
    app.show_backup_messages = 1;
    zorbel_run_state.host_framerate_control = 1;
}

void zorbel_app_reset()
{
    // The record holds only plain values, pointers and one atomic word, all
    // of which are valid as zero bytes.
    memset((void *)&app, 0, sizeof app);
    memset(paused_menu_item, 0, sizeof paused_menu_item);
    memset(&param_list1, 0, sizeof param_list1);
    memset(&zorbel_run_state, 0, sizeof zorbel_run_state);
    set_default_app_config();
}

void zorbel_app_ref_fields()
{
    zorbel_app_ref = zorbel_app_refs{
        app.button_keys,        // button_keys
        &app.paused_menu_state, // paused_menu_state
        &app.glitch_test,       // glitch_test
        &app.joystick_index,    // joystick_index
        &app.extpal_glitch_end, // extpal_glitch_end
        app.cart_name,          // cart_name
        app.export_name,        // export_name
        &app.forum_cart,        // forum_cart
        &app.clipboard_text,    // clipboard_text
        &app.download.result,   // download_result
        &app.volume,            // volume
        &app.gif_len,           // gif_len
        &app.gif_reset_mode,    // gif_reset_mode
        &app.gif_scale,         // gif_scale
        &app.screenshot_scale,  // screenshot_scale
        &app.tab_width,         // tab_width
        &app.enable_gpio,       // enable_gpio
        &app.gui_theme,         // gui_theme
        &app.content_filter,    // browse_filter
    };
    zorbel_cart_app_ref = zorbel_cart_app_refs{
        &app.accept_future,        // accept_future
        &app.png_load_error,       // png_load_error
        &app.screenshot_scale,     // screenshot_scale
        get_output_file_name_base, // output_file_name_base
        zorbel_show_message_plain, // show_message
    };
}

void zorbel_app_set_volume(int32_t volume)
{
    app.volume = clamp(volume, 0, ZORBEL_VOLUME_MAX);
    // 0 is what a run that ended before its first frame saves when no
    // volume was ever chosen: the sound volume read with it stays.
    if (app.volume == 0)
        return;
    vemo_lock_audio();
    if (cconfig.sound_volume != 0)
        cconfig.sound_volume = app.volume;
    vemo_unlock_audio();
}

void zorbel_app_set_gif_len(int32_t seconds)
{
    app.gif_len = clamp(seconds, 0, ZORBEL_GIF_LEN_MAX);
}

void zorbel_app_set_gif_scale(int32_t scale)
{
    app.gif_scale = clamp(scale, ZORBEL_GIF_SCALE_MIN, ZORBEL_GIF_SCALE_MAX);
}

int zorbel_copy_fitting(char *field, const char *text, int size)
{
    size_t n = strlen(text);
    if (n >= (size_t)size)
        return -1;
    memcpy(field, text, n + 1);
    return 0;
}

int zorbel_set_folder(char *field, const char *path, int size)
{
    char fixed[VEMO_PATH_SIZE];
    vemo_fix_path_string(path, fixed);
    // The cleaner cuts what does not fit two bytes short of its buffer; a
    // result that reaches that length may have lost its end, and a cut path
    // names some other folder.
    size_t n = strlen(fixed);
    if (n >= VEMO_PATH_SIZE - 2)
        return -1;
    return zorbel_copy_fitting(field, fixed, size);
}
