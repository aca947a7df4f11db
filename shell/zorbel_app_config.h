#ifndef ZORBEL_APP_CONFIG_H
#define ZORBEL_APP_CONFIG_H

// The player's own lines of config.txt, read through the framework's
// config-load hook and appended through its config-save hook.

struct vemo_stream;

#define ZORBEL_VERSION_TEXT "0.1.0"

void zorbel_load_config(const char *line);
void zorbel_save_config(vemo_stream *f);

// A folder setting that is empty, or names a folder with nothing in it, or
// one that leaves no room for the names put in it, becomes default_name
// inside the per-user folder; a folder chosen and not used is said, with
// what the folder is for (what), and kept in chosen (VEMO_PATH_SIZE bytes,
// emptied when the folder is used) for config.txt.
void init_path(char *path, char *chosen, const char *default_name, const char *what);

#endif
