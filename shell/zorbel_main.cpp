// The player's start-up and shut-down, called by the framework's main loop.
#include "zorbel_main.h"

#include <cstring>

#include "vemo_config.h"
#include "vemo_main.h"
#include "vemo_path.h"
#include "vemo_state.h"
#include "zorbel_app.h"
#include "zorbel_app_config.h"
#include "zorbel_arguments.h"
#include "zorbel_machine.h"

static const char *const user_folders[] = {"carts/",  "backup/", "cdata/",     "cstore/",
                                           "plates/", "bbs/",    "bbs/carts/", "bbs/labels/"};

void zorbel_start_settings(int argc, char **argv)
{
    zorbel_app_reset();
    zorbel_app_link_fields();
    vemo_set_application_title("zorbel");
    vemo_set_load_config_func(zorbel_load_config);
    vemo_set_save_config_func(zorbel_save_config);
    memset(pstate, 0, sizeof *pstate);
    vemo_init();
    process_arguments(argc, argv);
}

void zorbel_prepare_folders()
{
    vemo_create_appdata_folders(user_folders, (int)(sizeof user_folders / sizeof user_folders[0]));
    if (cconfig.screen_size[0] < 32 || cconfig.screen_size[1] < 32) {
        cconfig.screen_size[0] = 580;
        cconfig.screen_size[1] = 540;
    }
    init_path(pstate->root_path, "carts/");
    init_path(pstate->cdata_path, "cdata/");
}

int vemo_main_init(int argc, char **argv)
{
    zorbel_start_settings(argc, argv);
    zorbel_prepare_folders();
    app.play_src = 2;
    return 0;
}

int vemo_main_update()
{
    // Without a window there is nothing to show and nothing to quit with.
    if (cconfig.headless)
        vemo_quit = 1;
    return 0;
}

int vemo_main_draw()
{
    return 0;
}

int vemo_main_exit()
{
    vemo_exit();
    return 0;
}
