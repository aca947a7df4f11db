/*
 * Fills the two hook tables through which the runtime and the shell call into the browser, forum
 * client and exporter without linking to them; it has to run before any of those hooks is called.
 */
#include "zorbel_browser_install.h"

#include "zorbel_browse_list.h"
#include "zorbel_browser.h"
#include "zorbel_export.h"
#include "zorbel_forum.h"
#include "zorbel_hooks.h"
#include "zorbel_shell_hooks.h"

void zorbel_browser_install()
{
    // Braced initialisation fills the table's members in declaration order; the trailing comment
    // on each line names the member it fills.
    zorbel_hook.browser = zorbel_browser_hooks{
        clear_download_state,   // clear_download_state
        forum_end_downloads,    // end_downloads
        reset_browse_animation, // reset_browser_animation
    };
    zorbel_shell_browser_hook = zorbel_shell_browser_hooks{
        update_load_download,           // update_load_download
        get_bbs_cart_filename,          // forum_cache_path
        do_export,                      // do_export
        browse_enter,                   // browse_enter
        browse_update,                  // browse_update
        browse_draw,                    // browse_draw
        browse_toggle_favourite_ingame, // browse_toggle_favourite_ingame
        is_favourite,                   // is_favourite
        save_browse_favourites,         // save_browse_favourites
        reload_favourites,              // reload_favourites
    };
}
