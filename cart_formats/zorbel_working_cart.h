#ifndef ZORBEL_WORKING_CART_H
#define ZORBEL_WORKING_CART_H

// The working cart: the cart in pitem entry 0, whose file is the machine's
// cart_path and whose hash is its loaded_cart_hash. Loading it from a file
// of any form, preparing it (legacy fixes, shared sprite/map area, code
// tabs, hash, its cstore patch), saving it with backups, and taking in
// changes made to its file outside.

struct vemo_zorbel_cart;

#define SAVE_MESSAGE_MS     1500
#define SAVED_MESSAGE_MS    1000
#define BACKUP_COPY_MAX     0x100000
#define COMPRESSED_CODE_MAX 0x3d00

// 0 when a cart was loaded and prepared, 1 otherwise (nothing printed). A
// name without an extension also finds the file with ".zb", ".zb.png" or
// ".png" added; a text cart of a newer version stops the search.
int load_working_cart(const char *path);
// The same for the bundle's cart listed under name (or name with ".zb" or
// ".zb.png" added): always the bundle's own, never a file of that name on
// disk. The working cart takes the name it is listed under.
int load_embedded_working_cart(const char *name);

// Makes cart the working cart under name (null: under its patch file's
// name), which becomes cart_path, and its file part cart_file_name; returns
// the cart. A name that does not fit cart_path is refused: the
// cart is destroyed, the working cart stays, and null is returned.
vemo_zorbel_cart *prepare_loaded_cart(vemo_zorbel_cart *cart, const char *name);

// Map rows 32-63 and the lower half of the sprite sheet are the same bytes:
// whichever side holds something is copied over the other.
void sync_shared_data_on_load(vemo_zorbel_cart *cart);

// 0 when saved, 1 on failure (reported on the console or in the status
// line; the old file stays whole).
int save_working_cart(const char *path);
// A copy of the file at path (of at most BACKUP_COPY_MAX bytes), or with
// copy_file 0 the working cart, in the per-user backup/ folder under the
// date and time and the file's name ("-2", "-3", ... after the time when a
// backup has that name: none is ever replaced). 0, or 1 when it could not
// be written whole (a file that could not be read, or a larger one, has no
// backup). The backup is written with no name and takes the first free one
// only once whole, so a kill part way leaves none.
int save_backup(const char *path, int copy_file);
// The same, with why it failed (for the save it was made for to tell).
int save_backup_why(const char *path, int copy_file, const char **why);

// Saves the working cart under cart_path, reporting on the console when
// to_console is set, else in the status line. A cart of the bundle has no
// file to save to.
void do_quick_save(int to_console);
// Takes in the file at cart_path when it changed outside: 0, or 1 when the
// file no longer loads (the working cart stays; the reason is told in the
// status line, on standard error and in the log). A cart of the bundle is
// read from the bundle, never from a file of its name.
int do_quick_load();
// 1 when the file at cart_path (the bundle's cart for a cart of the bundle)
// reads as a cart whose hash differs from both the working cart's and
// loaded_cart_hash.
int detect_external_changes();
// The player keeps no record of unsaved edits.
const char *detect_unsaved_changes();
int unsaved_changes_confirmation();

// What the runtime's save, save("@clip") and info() reach: a cart written as
// a text or PNG cart file (the working cart through its saving with
// backups), the clipboard save, and the code's compressed size.
int save_cart_for_runtime(vemo_zorbel_cart *cart, const char *path, int png);
int save_cart_to_clipboard();
int compressed_code_size(const char *code);

#endif
