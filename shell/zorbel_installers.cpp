#include "zorbel_installers.h"

#include <cstdio>
#include <cstdlib>

#include "vemo_path.h"
#include "vemo_pod.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"
#include "zorbel_bundle.h"
#include "zorbel_console.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_shell_hooks.h"

// Our own demo and game carts; the bundle carries none of them in these
// slots yet, so the commands install nothing until it does.
const char *const zorbel_demo_cart_names[ZORBEL_DEMO_COUNT + 1] = {
    "bounce.zb", "stars.zb", "tiles.zb", "waves.zb", "sprites.zb", "music.zb", "sfx.zb",
    "input.zb",  "maze.zb",  "clock.zb", "paint.zb", "text.zb",    nullptr};
const char *const zorbel_game_cart_ids[ZORBEL_GAME_COUNT + 1] = {
    "", "10001", "10002", "10003", "10004", "10005", "10006", "10007", nullptr};
const char *const zorbel_game_cart_titles[ZORBEL_GAME_COUNT] = {
    "", "meteor field", "cave run", "block drop", "star hop", "deep well", "fuse", "tank duel"};
const char *const zorbel_game_cart_files[ZORBEL_GAME_COUNT] = {"",
                                                               "meteor_field.zb.png",
                                                               "cave_run.zb.png",
                                                               "block_drop.zb.png",
                                                               "star_hop.zb.png",
                                                               "deep_well.zb.png",
                                                               "fuse.zb.png",
                                                               "tank_duel.zb.png"};

// The pod in a slot of data.pod when it has a file item for each of items
// first..last; null otherwise.
static vemo_pod *installer_pod(int slot, int first, int last)
{
    if (!pstate->data_pod)
        return nullptr;
    vemo_pod *pod = zorbel_read_pod_item(pstate->data_pod, slot);
    if (!pod)
        return nullptr;
    for (int k = first; k <= last; k++) {
        if (!cpod_get_item(pod, k, VEMO_ITEM_STREAM)) {
            vemo_destroy_pod(pod);
            return nullptr;
        }
    }
    return pod;
}

// An item's bytes as the file at path. A file that cannot be written is
// told and skipped; 0, or 1 then.
static int write_item(const vemo_pod *pod, int k, const char *path)
{
    auto *file = (const vemo_stream *)cpod_get_item(pod, k, VEMO_ITEM_STREAM);
    if (!file || !path[0])
        return 0;
    if (vemo_save_whole_file(path, file->data, file->data ? (size_t)file->size : 0) == 0)
        return 0;
    vemo_report_save_failure(path, nullptr);
    return 1;
}

// The name of a cart installed, or that it could not be.
static void print_installed(const char *name, int failed)
{
    if (!failed) {
        zorbel_print_col(name, ZORBEL_PRINT_TEXT);
        return;
    }
    char line[VEMO_PATH_SIZE];
    snprintf(line, sizeof line, "could not write %s", name);
    zorbel_print_col(line, ZORBEL_PRINT_ERROR);
}

static void under_root(const char *folder, const char *name, char *out, size_t size)
{
    snprintf(out, size, "%s%s%s", pstate->root_path, folder, name);
}

void install_demo_carts()
{
    vemo_pod *pod = installer_pod(ZORBEL_DEMO_SLOT, 0, ZORBEL_DEMO_COUNT - 1);
    if (!pod)
        return;
    zorbel_print_col("installing demo carts to /demos/", ZORBEL_PRINT_HEADING);
    char folder[VEMO_PATH_SIZE * 2], path[VEMO_PATH_SIZE * 2];
    under_root("demos/", "", folder, sizeof folder);
    // A folder that cannot be made is told once; none of its carts is written.
    int no_folder = vemo_make_save_folder(folder);
    for (int k = 0; zorbel_demo_cart_names[k]; k++) {
        under_root("demos/", zorbel_demo_cart_names[k], path, sizeof path);
        print_installed(zorbel_demo_cart_names[k], no_folder || write_item(pod, k, path));
    }
    vemo_destroy_pod(pod);
}

// The forum cache file of a cart id, when the browser has not named its own
// (it is built on the shell): carts with a number for an id are kept in a
// folder per ten thousand.
void install_preloaded_bbs_carts()
{
    vemo_pod *pod = installer_pod(ZORBEL_GAMES_SLOT, 1, ZORBEL_GAME_COUNT - 1);
    if (!pod)
        return;
    char folder[VEMO_PATH_SIZE * 2], path[VEMO_PATH_SIZE * 2];
    under_root("games/", "", folder, sizeof folder);
    int no_folder = vemo_make_save_folder(folder);
    for (int i = 1; zorbel_game_cart_ids[i]; i++) {
        int failed =
            write_item(pod, i, zorbel_shell_browser_hook.forum_cache_path(zorbel_game_cart_ids[i]));
        under_root("games/", zorbel_game_cart_files[i], path, sizeof path);
        failed |= no_folder || write_item(pod, i, path);
        print_installed(zorbel_game_cart_titles[i], failed);
    }
    vemo_destroy_pod(pod);
}

void install_games()
{
    zorbel_shell_browser_hook.save_browse_favourites();
    install_preloaded_bbs_carts();
    zorbel_shell_browser_hook.reload_favourites();
}
