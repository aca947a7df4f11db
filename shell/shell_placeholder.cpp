// The application until the player shell lands: an empty screen that quits on
// ctrl+q or when the window is closed (the framework then writes config.txt).
// The player shell replaces this file.
#include "vemo_config.h"
#include "vemo_main.h"
#include "vemo_path.h"
#include "vemo_state.h"

static const char *const user_folders[] = {"carts/",  "backup/", "cdata/",     "cstore/",
                                           "plates/", "bbs/",    "bbs/carts/", "bbs/labels/"};

int vemo_main_init(int, char **)
{
    vemo_set_application_title("zorbel");
    vemo_init();
    vemo_create_appdata_folders(user_folders, (int)(sizeof user_folders / sizeof user_folders[0]));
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
