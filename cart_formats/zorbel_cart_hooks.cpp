/*
 * Fills the runtime's cart hook table, zorbel_hook.cart, with the cart-format functions in one
 * aggregate assignment, so the whole table is replaced at once. The initialiser is positional: its
 * order must match the field order of zorbel_cart_hooks, which the trailing comments name. Two
 * small wrappers adapt functions to their slots: one drops save_cdata's result, the other passes
 * the machine's composed screen to the screenshot saver.
 */
#include "zorbel_cart_hooks.h"

#include "zorbel_cart_data.h"
#include "zorbel_cart_image.h"
#include "zorbel_cstore.h"
#include "zorbel_hooks.h"
#include "zorbel_include.h"
#include "zorbel_machine.h"
#include "zorbel_screenshot.h"
#include "zorbel_working_cart.h"

// save_cdata's 0 or 1 is dropped here; a failed save still keeps cart_data_dirty set and shows its
// own status message.
static void save_running_cart_data()
{
    save_cdata();
}

// pstate is read at each call, so the screenshot is of whichever machine is current when the hook
// runs.
static int save_composed_screen()
{
    return save_png_screenshot(pstate->composed_screen);
}

void zorbel_cart_formats_install()
{
    zorbel_hook.cart = zorbel_cart_hooks{
        save_cart_for_runtime,               // save_cart
        zorbel_flatten_includes,             // flatten_includes
        save_running_cart_data,              // save_cart_data
        hash_cart,                           // cart_hash
        load_cdata,                          // load_cart_data
        load_working_cart,                   // load_working_cart
        load_embedded_working_cart,          // load_embedded_working_cart
        save_working_cart,                   // save_working_cart
        do_quick_save,                       // quick_save
        save_cart_to_clipboard,              // save_cart_to_clipboard
        get_embedded_cart_hash_for_filename, // embedded_cart_hash
        reload_cart_partial,                 // reload_cart_partial
        reload_embedded_cart_partial,        // reload_embedded_cart_partial
        cstore_cart_partial,                 // cstore_cart_partial
        cstore_refused,                      // cstore_refused
        get_sandboxed_cstore_filename,       // sandboxed_cstore_filename
        zorbel_prefix_with_cstore_path,      // cstore_path
        compressed_code_size,                // compressed_code_size
        detect_external_changes,             // external_changes
        save_composed_screen,                // save_screenshot
    };
}
