// The player's start-up and shut-down, called by the framework's main loop.
#include "zorbel_main.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_config.h"
#include "vemo_ctext.h"
#include "vemo_log.h"
#include "vemo_main.h"
#include "vemo_path.h"
#include "vemo_state.h"
#include "vemo_video.h"
#include "vemo_mixer.h"
#include "vemo_serial_mix.h"
#include "vemo_synth.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_app.h"
#include "zorbel_app_config.h"
#include "zorbel_arguments.h"
#include "zorbel_boot.h"
#include "zorbel_bundle.h"
#include "zorbel_cart_data.h"
#include "zorbel_cart_hooks.h"
#include "zorbel_cart_image.h"
#include "zorbel_editor_state.h"
#include "zorbel_engine_hooks.h"
#include "zorbel_gpio.h"
#include "zorbel_hooks.h"
#include "zorbel_listing.h"
#include "zorbel_memmap.h"
#include "zorbel_screenshot.h"
#include "zorbel_shell_hooks.h"
#include "zorbel_shell_install.h"
#include "zorbel_update.h"
#include "zorbel_machine.h"

#define TV_FRAME_W        144
#define TV_FRAME_H        136
#define MAX_DISPLAYS      8
#define CODE_TAB_CAPACITY 65537

static const char *const user_folders[] = {"carts/",  "backup/", "cdata/",     "cstore/",
                                           "plates/", "bbs/",    "bbs/carts/", "bbs/labels/"};

// The command line, for the shell's own switches while vemo_init runs.
static int start_argc;
static char **start_argv;

static void read_shell_switches()
{
    process_arguments(start_argc, start_argv);
    zorbel_hold_music_volume();
}

void zorbel_start_settings(int argc, char **argv)
{
    zorbel_app_reset();
    zorbel_install_shell_tables();
    vemo_set_application_title("zorbel");
    vemo_set_appdata_room(ZORBEL_APPDATA_ROOM);
    vemo_set_load_config_func(zorbel_load_config);
    vemo_set_save_config_func(zorbel_save_config);
    memset(pstate, 0, sizeof *pstate);
    // Read inside vemo_init, before it may end the run for want of a
    // display: that run saves config.txt with the switches' settings too.
    start_argc = argc;
    start_argv = argv;
    vemo_set_app_switches_func(read_shell_switches);
    vemo_init();
    if (vemo_app_switches_pending()) {
        vemo_set_app_switches_func(nullptr);
        read_shell_switches();
    }
}

void zorbel_prepare_folders()
{
    vemo_create_appdata_folders(user_folders, (int)(sizeof user_folders / sizeof user_folders[0]));
    if (cconfig.screen_size[0] < 32 || cconfig.screen_size[1] < 32) {
        cconfig.screen_size[0] = 580;
        cconfig.screen_size[1] = 540;
    }
    vemo_set_window_size(cconfig.window_size[0], cconfig.window_size[1]);
    init_path(pstate->root_path, app.chosen_root_path, "carts/", "carts", ZORBEL_CARTS_ROOM);
    init_path(pstate->cdata_path, app.chosen_cdata_path, "cdata/", "cart data", VEMO_NAME_ROOM);
}

static int display_count(int n)
{
    return n < 1 ? 1 : n > MAX_DISPLAYS ? MAX_DISPLAYS : n;
}

void zorbel_screen_size(int *w, int *h)
{
    if (app.tv_frame) {
        *w = TV_FRAME_W;
        *h = TV_FRAME_H;
        return;
    }
    *w = ZORBEL_SCREEN_WIDTH * display_count(app.displays_x);
    *h = ZORBEL_SCREEN_HEIGHT * display_count(app.displays_y);
}

static vemo_bitmap *screen_bitmap()
{
    return vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
}

void zorbel_create_machine_objects()
{
    zorbel_machine *m = pstate;
    for (int i = 0; i < ZORBEL_DISPLAY_PAGES; i++)
        m->display_pages[i] = screen_bitmap();
    m->draw_target = m->display_pages[0];
    m->composed_screen = screen_bitmap();
    app.video_frame = screen_bitmap();
    m->pixel_bitmap = vemo_create_bitmap(1, 1, 8);
    m->tile_bitmap = vemo_create_bitmap(8, 8, 8);
    zorbel_create_editor_bitmaps();
    pitems = 1;
    memset(&pitem[0], 0, sizeof pitem[0]);
}

void zorbel_create_code_tabs()
{
    zorbel_machine *m = pstate;
    int tab = app.tab_width < 1 ? 1 : app.tab_width > 4 ? 4 : app.tab_width;
    for (int i = 0; i < ZORBEL_CODE_TABS; i++) {
        vemo_ctext *ct = vemo_create_ctext(nullptr, CODE_TAB_CAPACITY);
        if (ct) {
            ct->glyph_width = 4;
            ct->line_height = 6;
            ct->tab_width = 4 * tab;
            ct->lower_case_paste = 1;
        }
        m->code_tabs[i] = ct;
    }
    m->tab_count = ZORBEL_CODE_TABS;
    m->current_tab = m->code_tabs[0];
}

static void destroy_carts_and_tabs()
{
    zorbel_machine *m = pstate;
    vemo_destroy_zorbel_cart(m->live_cart);
    m->live_cart = nullptr;
    vemo_destroy_zorbel_cart(pitem[0].cart);
    pitem[0].cart = nullptr;
    for (vemo_ctext *&ct : m->code_tabs) {
        vemo_destroy_ctext(ct);
        ct = nullptr;
    }
    m->current_tab = nullptr;
}

// A fresh working cart and loaded cart, and new code tabs.
static void create_carts_and_tabs()
{
    zorbel_machine *m = pstate;
    m->live_cart = vemo_create_zorbel_cart();
    pitem[0].cart = vemo_create_zorbel_cart();
    zorbel_create_code_tabs();
}

// No cart path, and the hash of the loaded cart as the boot sequence left it
// (it marks the fresh cart's sprite sheet). The hash is left out when a cart
// loaded at once replaces it and its hash before anything reads them.
static void forget_cart_path(bool replaced_at_once)
{
    zorbel_machine *m = pstate;
    m->cart_path[0] = 0;
    if (pitem[0].cart && !replaced_at_once)
        hash_cart(pitem[0].cart, m->loaded_cart_hash);
}

void reboot_machine()
{
    // The running cart's data must not be lost with the machine's state.
    save_cdata();
    destroy_carts_and_tabs();
    zorbel_machine *m = pstate;
    // Everything from the cart's path on goes: its hashes, cart data, mode,
    // pending action, draw state, buttons, menu labels, the machine memory
    // and the run state after it. The folders before it stay.
    // The mixer reads the sound bytes among them.
    vemo_lock_audio();
    memset((char *)m + offsetof(zorbel_machine, cart_path), 0,
           sizeof *m - offsetof(zorbel_machine, cart_path));
    vemo_unlock_audio();
    init_editor_state();
    m->working_folder[0] = 0;
    create_carts_and_tabs();
    zorbel_shell_hook.boot_init();
    forget_cart_path(false);
    zorbel_hook.player.update_window_title();
}

// The tables through which the layers below reach the player's components,
// each installed whole (the shell's links to the application record come
// first, with the settings); the components built on the shell (the browser,
// the hardware back end) are installed by the program itself. The POD reader
// gets the audio engine's synths here, before the bundle is read.
static void install_hooks()
{
    zorbel_install_engine_hooks();
    zorbel_cart_formats_install();
    zorbel_install_shell_screens();
    vemo_synth_install();
}

// The end of a run that never reaches the frame loop (a switch the player
// refuses, -x or -export with a cart that cannot be loaded, an export done):
// the shut-down's saves, then the process ends.
static void end_process(int status)
{
    vemo_main_exit();
    exit(status);
}

// -x or -export with no cart word: an empty name would only read as a
// missing file. After -export the next word is the export name, so the cart
// must come as another word.
static void no_cart_named()
{
    const char *how = app.export_name[0]
                          ? "the word after -export is the export name; name the cart too "
                            "(zorbel -export NAME CART)"
                          : "name the cart to run (zorbel -x CART)";
    printf("could not load: no cart was given\n");
    fflush(stdout);
    vemo_debugf("could not load: no cart was given: %s\n", how);
    fprintf(stderr, "zorbel: no cart was given: %s\n", how);
}

// The cart as the command line named it, however long.
static const char *cart_name_given()
{
    return app.cart_path_too_long ? app.cart_path_too_long : app.cart_name;
}

// -export: the exporter runs with the root path at the current folder.
static void run_export()
{
    zorbel_machine *m = pstate;
    m->quit_when_stopped = 1;
    char root[sizeof m->root_path];
    memcpy(root, m->root_path, sizeof root);
    snprintf(m->root_path, sizeof m->root_path, "./");
    m->working_folder[0] = 0;
    zorbel_shell_browser_hook.do_export(app.export_name);
    memcpy(m->root_path, root, sizeof root);
}

int vemo_main_init(int argc, char **argv)
{
    zorbel_start_settings(argc, argv);
    if (zorbel_arguments_refused())
        end_process(1);
    install_hooks();
    // Serial audio written by the cart joins the mix.
    vemo_set_post_mix_func(mix_serial_sound_buffer);
    zorbel_prepare_folders();
    init_editor_state();

    char bundle[VEMO_PATH_SIZE];
    // A program folder too long to name is no folder to read the bundle from.
    bool bundle_named = vemo_prefix_with_program_path("data.pod", bundle) == 0;
    if (!bundle_named)
        snprintf(bundle, sizeof bundle, "data.pod: the program's path is too long");
    if (pstate->quit_when_stopped) {
        printf("RUNNING: %s\n", cart_name_given());
        fflush(stdout);
    }
    int failed = bundle_named ? zorbel_open_bundle(bundle) : 1;
    if (failed) {
        if (failed == 1)
            printf("couldn't load %s\n", bundle);
        else
            printf("couldn't load %s: the system cart, GUI pod or font pod is missing or damaged\n",
                   bundle);
        fflush(stdout);
        vemo_exit();
        exit(1);
    }
    zorbel_apply_bundle_look();
    zorbel_update_reset();
    set_screenshot_palette(zorbel_bundle_palette());

    int w, h;
    zorbel_screen_size(&w, &h);
    vemo_set_screen(w, h, 8, 0x100);
    zorbel_create_machine_objects();
    // -x and -export load the command-line cart below, or end the process.
    bool load_at_once = pstate->quit_when_stopped || app.export_name[0];
    create_carts_and_tabs();
    boot_init();
    forget_cart_path(load_at_once);
    int result = vemo_sound_init(22050, 1);
    // The console's four channels from now on: sfx without a channel take
    // 0-3 and silence the music of theirs, and sfx(-1) leaves the music.
    // The device may already be mixing, and the mixer reads this setting.
    vemo_lock_audio();
    cconfig.console_sound = 1;
    vemo_unlock_audio();
    if (load_at_once) {
        if (!app.cart_name[0]) {
            no_cart_named();
            end_process(1);
        }
        if (zorbel_load_command_line_cart() != 0) {
            printf("could not load %s\n", cart_name_given());
            fflush(stdout);
            end_process(1);
        }
        if (app.export_name[0]) {
            run_export();
            end_process(0);
        }
        // -x runs the cart at once, without the boot sequence
        pstate->mode = ZORBEL_MODE_STOPPED;
        pstate->pending_action = ZORBEL_PENDING_RUN;
    }
    app.play_src = 2;
    return result;
}

int vemo_main_exit()
{
    zorbel_hook.browser.end_downloads();
    save_cdata();
    zorbel_close_listing();
    gpio_close();
    vemo_exit();
    return 0;
}

void zorbel_install_app()
{
    vemo_app_hook = vemo_app_hooks{
        vemo_main_init,   // init
        vemo_main_update, // update
        vemo_main_draw,   // draw
        vemo_main_exit,   // exit
    };
}
