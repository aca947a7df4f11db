#ifndef ZORBEL_CSTORE_H
#define ZORBEL_CSTORE_H

// Cart memory copied out of other cart files (reload with a file name) and
// into patch files (cstore). Stores never touch the cart files the player was
// given: they go to text carts in the per-user cstore/ folder whose change
// mask marks the bytes they supply. The bundle's carts are mounted on the
// virtual disk and listed by hash so that they are found by name.

#include <cstdint>

#include "zorbel_hooks.h"

struct vemo_zorbel_cart;

#define EMBEDDED_CART_MAX       64
#define EMBEDDED_CART_NAME_SIZE 256
#define GSCF_BUFFER_SIZE        1024
#define CSTORE_FILE_LIST_MAX    256

struct embedded_cart_entry {
    char hash[41];
    char name[EMBEDDED_CART_NAME_SIZE];
};

extern embedded_cart_entry hash_to_filename[EMBEDDED_CART_MAX];
extern int embedded_carts;

// The last patch file name built.
extern char gscf_buffer[GSCF_BUFFER_SIZE];

// The extra milliseconds a failed cstore's status message shows for.
#define CSTORE_FAILED_MESSAGE_MS 1500

// Copies size bytes from address src of the cart in path (any form, or the
// raw memory bytes of a ".bin" file) to dest of the running machine. 0, or 1
// when the file cannot be read (or its name does not fit).
int reload_cart_partial(const char *path, int32_t dest, int32_t src, int32_t size);
// The same from the bundle's cart listed under name, with the bytes that the
// patch file patch (empty: none) marks on top, as loading that cart sees
// them.
int reload_embedded_cart_partial(const char *name, const char *patch, int32_t dest, int32_t src,
                                 int32_t size);
// Copies the bytes the change mask of the patch file at patch_name marks
// over cart; nothing when there is no such file. 1 when it was applied. It
// logs nothing: its callers log what they are doing.
int apply_cstore_patch(vemo_zorbel_cart *cart, const char *patch_name);
// Copies size bytes from address src of the running machine to dest of the
// cart in path (a new one when there is no file), and with also_working into
// the working cart too; with mark the stored bytes are marked in the change
// mask of the file, whose unmarked bytes a new file leaves out.
int cstore_cart_partial(const char *path, int32_t dest, int32_t src, int32_t size, int also_working,
                        int mark);
// Tells of a cstore into path refused for reason before it began, as a
// failed cstore is told.
void cstore_refused(const char *path, const char *reason);
// Forgets the files written so far (start-up; tests).
void clear_cstore_file_list();

// gscf_buffer holding the cstore folder, "__", name and ".zb"; null (and the
// buffer emptied) when that does not fit.
const char *get_sandboxed_cstore_filename(const char *name);
// The cstore folder (created when missing), prefix and text into out
// (GSCF_BUFFER_SIZE bytes); 0, or 1 (out emptied) when that does not fit.
int zorbel_prefix_with_cstore_path(const char *text, const char *prefix, char *out);

void clear_embedded_carts();
// Lists the cart under name and writes it to the virtual disk as a text cart.
// Nothing once EMBEDDED_CART_MAX are listed, or for a name that does not fit.
void mount_embedded_cart(const vemo_zorbel_cart *cart, const char *name);
// The hash of the first cart listed under name; with try_names also under
// name with ".zb" injected, or that with ".png" added. Null when none.
const char *get_embedded_cart_hash_for_filename(const char *name, int try_names);
// A new cart read from the virtual disk's copy of the bundle's cart found as
// above, whatever the disk holds under that name; *listed (when not null)
// gets the name it is listed under. Null when the bundle has no such cart.
vemo_zorbel_cart *load_embedded_cart(const char *name, int try_names, const char **listed);
const char *get_embedded_cart_filename_for_hash(const char *hash);

#endif
