#include "zorbel_app.h"

#include <cstring>

#include "vemo_config.h"
#include "vemo_path.h"
#include "zorbel_bundle.h"
#include "zorbel_cart_app_link.h"
#include "zorbel_gpio.h"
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
    run_app.host_framerate_control = 1;
}

void zorbel_app_reset()
{
    // The record holds only plain values, pointers and one atomic word, all
    // of which are valid as zero bytes.
    memset((void *)&app, 0, sizeof app);
    memset(paused_menu_item, 0, sizeof paused_menu_item);
    memset(&param_list1, 0, sizeof param_list1);
    memset(&run_app, 0, sizeof run_app);
    set_default_app_config();
}

void zorbel_app_link_fields()
{
    app_link.button_keys = app.button_keys;
    app_link.paused_menu_state = &app.paused_menu_state;
    app_link.glitch_test = &app.glitch_test;
    app_link.joystick_index = &app.joystick_index;
    app_link.extpal_glitch_end = &app.extpal_glitch_end;
    app_link.cart_name = app.cart_name;
    app_link.forum_cart = &app.forum_cart;
    app_link.clipboard_text = &app.clipboard_text;
    app_link.download_result = &app.download.result;
    // The settings the config command changes.
    app_link.volume = &app.volume;
    app_link.gif_len = &app.gif_len;
    app_link.gif_reset_mode = &app.gif_reset_mode;
    app_link.gif_scale = &app.gif_scale;
    app_link.screenshot_scale = &app.screenshot_scale;
    app_link.tab_width = &app.tab_width;
    app_link.enable_gpio = &app.enable_gpio;
    app_link.gui_theme = &app.gui_theme;
    app_link.browse_filter = &app.content_filter;
    cart_app_link.accept_future = &app.accept_future;
    cart_app_link.png_load_error = &app.png_load_error;
    cart_app_link.screenshot_scale = &app.screenshot_scale;
    cart_app_link.output_file_name_base = get_output_file_name_base;
    gpio_enable_setting = &app.enable_gpio;
}

void zorbel_app_set_volume(int32_t volume)
{
    app.volume = clamp(volume, ZORBEL_VOLUME_MIN, ZORBEL_VOLUME_MAX);
    if (cconfig.sound_volume != 0)
        cconfig.sound_volume = app.volume;
}

void zorbel_app_set_gif_len(int32_t seconds)
{
    app.gif_len = clamp(seconds, ZORBEL_GIF_LEN_MIN, ZORBEL_GIF_LEN_MAX);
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
