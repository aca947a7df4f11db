#ifndef ZORBEL_APP_CONFIG_H
#define ZORBEL_APP_CONFIG_H

// The player's own lines of config.txt, read through the framework's
// config-load hook and appended through its config-save hook.

#include <cstddef>

#include "vemo_path.h"
#include "zorbel_machine.h"

struct vemo_stream;

// What a carts folder leaves room for, as a path's room: the paths of its
// carts are kept whole in the machine's cart path, which is shorter than a
// path, and still fit a name the player makes.
#define ZORBEL_CARTS_ROOM (VEMO_PATH_SIZE - sizeof zorbel_machine::cart_path + VEMO_NAME_ROOM)
// What the per-user folder leaves room for: its carts folder and what that
// leaves room for.
#define ZORBEL_APPDATA_ROOM (sizeof "carts/" - 1 + ZORBEL_CARTS_ROOM)

#define ZORBEL_VERSION_TEXT "0.1.0"

void zorbel_load_config(const char *line);
void zorbel_save_config(vemo_stream *f);

// A folder setting that is empty, or names a folder with nothing in it, or
// one that leaves no room for the names put in it (room, as
// vemo_folder_has_room takes it), becomes default_name inside the per-user
// folder; a folder chosen and not used is said, with what the folder is for
// (what), and kept in chosen (VEMO_PATH_SIZE bytes, emptied when the folder
// is used) for config.txt.
void init_path(char *path, char *chosen, const char *default_name, const char *what, size_t room);

#endif
