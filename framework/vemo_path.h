#ifndef VEMO_PATH_H
#define VEMO_PATH_H

#include <cstddef>
#include <cstdint>

#define VEMO_PATH_SIZE 1024

// Why nothing is saved in a desktop folder whose path leaves no room for a
// file name.
#define VEMO_DESKTOP_PATH_TOO_LONG "the desktop path is too long"

// The longest name the player makes in a folder: a save's temporary name
// (".~", 64 characters of the name, "-XXXXXX"). The names it chooses itself
// are shorter: a cart data file (an id of 64 characters and ".zbd.txt"), a
// cstore patch, a picture. Names the user gives are checked where used.
#define VEMO_NAME_ROOM 73
// The longest path the player puts under the per-user folder: such a name in
// its deepest folder, "bbs/labels/".
#define VEMO_APPDATA_ROOM (11 + VEMO_NAME_ROOM)

// The room the per-user folder leaves (VEMO_APPDATA_ROOM unless the program
// sets more, before the switches are read): a program whose own limits are
// shorter than a path's refuses a folder that leaves no room within them.
void vemo_set_appdata_room(size_t room);
size_t vemo_appdata_room();
// 1 when a path of folder, a '/' and room more characters fits a path.
int vemo_folder_has_room(const char *folder, size_t room);
// The longest folder (with no '/' at its end) that leaves room characters.
int vemo_folder_max(size_t room);
// Why the per-user folder that HOME puts or the desktop folder cannot be
// used (start-up says so once), or null when it can.
const char *vemo_appdata_folder_refused();
const char *vemo_desktop_folder_refused();

// Each returns 1 when the path does not fit (out is then empty, or for the
// desktop holds the folder as far as it fits, for the report: the caller
// refuses it), 0 otherwise. Outputs hold at least VEMO_PATH_SIZE chars.
int vemo_prefix_with_appdata_path(const char *name, char *out);
int vemo_prefix_with_program_path(const char *name, char *out);
int vemo_prefix_with_desktop_path(const char *name, char *out);
int vemo_prefix_with_current_path(const char *name, char *out);
// Makes the folder (0755); a folder made new is given to its parent's owner
// as vemo_give_to_folder_owner does. 0, or -1 with errno.
int vemo_mkdir(const char *path);
// What the program has just made new at path (a file, open as fd when fd is
// 0 or more, or a folder) takes the owner and group of the folder it is in,
// when they differ: a run as root (for the GPIO) in a user's folder must not
// leave there files and folders that user's own runs may no longer write.
// Where the owner may not be changed (a run as that user) nothing changes.
void vemo_give_to_folder_owner(int fd, const char *path);
// Creates each named folder inside the per-user folder, in order (parents
// before their children); existing folders are fine.
void vemo_create_appdata_folders(const char *const *names, int count);

void vemo_split_filename(const char *path, char *folder, char *name, char *extension);
void vemo_split_filename_ex(const char *path, char *folder, char *name, char *extension,
                            int double_extension);
void vemo_get_filename_extension(const char *path, char *out);
void vemo_fix_backslashes(char *text);
char *vemo_fix_path_string(const char *path, char *out);
void vemo_resolve_filename(const char *path, char *out);
void vemo_unroll_filename(const char *path, char *out);
// Where the file at path really is, into out (VEMO_PATH_SIZE bytes): every
// link followed, a link that leads to nothing included (to the file a save
// through it would make), with no "." or ".." left. 0, or the errno
// (ENAMETOOLONG when it does not fit).
int vemo_real_path(const char *path, char *out);
// vemo_real_path, and 0 only when that lies below folder (as folder really
// is); VEMO_PATH_OUTSIDE when it lies elsewhere, else the errno.
#define VEMO_PATH_OUTSIDE (-1)
int vemo_real_path_in_folder(const char *folder, const char *path, char *out);

// 1 when path can be opened for reading (the virtual disk's files too).
int vemo_file_exists(const char *path);
// 1 when a file is at path on disk, whether or not it may be read: what a
// save to path would replace.
int vemo_file_is_there(const char *path);
int vemo_directory_exists(const char *path);

struct vemo_find_data {
    // as long as any path: the per-user folder may be, and a folder cut
    // short would be another one
    char folder[VEMO_PATH_SIZE];
    char name[256];
    int32_t mode;
    int32_t size;
    int32_t time;
    char suffix[256];
    int32_t suffix_length;
    int32_t mode_mask;
    void *handle;
};

// 0 with the first entry, or 1 when there is none: the folder cannot be
// opened, or it or the pattern is too long to keep (errno ENAMETOOLONG).
int vemo_find_first(const char *folder, const char *pattern, vemo_find_data *find, int mode_mask);
int vemo_find_next(vemo_find_data *find);
vemo_find_data *vemo_find_close(vemo_find_data *find);

struct vemo_datetime {
    int32_t unused;
    int32_t year, month, day, hour, minute, second;
};

void vemo_get_datetime(vemo_datetime *record, int local);
int vemo_get_date(int *year, int *month, int *day);
void vemo_print_date(long time, char *out);

#endif
