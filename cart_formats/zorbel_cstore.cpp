#include "zorbel_cstore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "vemo_log.h"
#include "vemo_path.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_any.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_cart_image.h"
#include "zorbel_cart_png.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_text_cart.h"
#include "zorbel_working_cart.h"

#define INDICATOR_MAX  30
#define RECENT_RELOADS 28

embedded_cart_entry hash_to_filename[EMBEDDED_CART_MAX];
int embedded_carts;
char gscf_buffer[GSCF_BUFFER_SIZE];

// The distinct files cstore wrote since start-up, each as "|" + its path.
static char cstore_file_list[CSTORE_FILE_LIST_MAX * (VEMO_PATH_SIZE + 1) + 1];
static int cstore_files;

static int fits(const char *text, size_t size)
{
    return strlen(text) < size;
}

// -------------------------------------------------------------------------
// reload from a file

// A reload from another file than the last one shows the load indicator,
// for less long the more reloads came lately. 0, or 1 when the name does
// not fit.
static int note_reload(const char *path)
{
    zorbel_machine *m = pstate;
    if (!path || !fits(path, sizeof m->last_reload_file))
        return ZORBEL_HOOK_FAILED;
    if (strcmp(path, m->last_reload_file) != 0) {
        strcpy(m->last_reload_file, path);
        m->load_indicator_frames =
            m->reload_count >= INDICATOR_MAX ? 0 : INDICATOR_MAX - m->reload_count;
        if (m->load_indicator_frames > INDICATOR_MAX)
            m->load_indicator_frames = INDICATOR_MAX;
        m->reload_count = RECENT_RELOADS;
    }
    return ZORBEL_HOOK_DONE;
}

// Copies size bytes from src of cart to dest of the running machine and
// destroys cart.
static int reload_from_cart(vemo_zorbel_cart *cart, int32_t dest, int32_t src, int32_t size)
{
    if (!cart)
        return ZORBEL_HOOK_FAILED;
    zorbel_machine *m = pstate;
    for (int32_t i = 0; i < size; i++)
        zorbel_poke(m, m->live_cart, dest + i, zorbel_peek(nullptr, cart, src + i));
    vemo_destroy_zorbel_cart(cart);
    return ZORBEL_HOOK_DONE;
}

int reload_cart_partial(const char *path, int32_t dest, int32_t src, int32_t size)
{
    if (note_reload(path))
        return ZORBEL_HOOK_FAILED;
    vemo_zorbel_cart *cart = load_zorbel_cart_any_format(path);
    if (!cart && strstr(path, ".bin"))
        cart = load_zorbel_cart_bin(path);
    return reload_from_cart(cart, dest, src, size);
}

int reload_embedded_cart_partial(const char *name, const char *patch, int32_t dest, int32_t src,
                                 int32_t size)
{
    if (!patch || note_reload(patch[0] ? patch : name))
        return ZORBEL_HOOK_FAILED;
    vemo_zorbel_cart *cart = load_embedded_cart(name, 0, nullptr);
    if (cart && patch[0])
        apply_cstore_patch(cart, patch);
    return reload_from_cart(cart, dest, src, size);
}

// 1 when the file that path leads to lies in the per-user cstore/ folder,
// where only cstore writes: what is there is a patch of the player's own.
// A link there that leads out of it leads to some other file.
static int in_cstore_folder(const char *path)
{
    char folder[VEMO_PATH_SIZE], real[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("cstore/", folder);
    return vemo_real_path_in_folder(folder, path, real) == 0;
}

int apply_cstore_patch(vemo_zorbel_cart *cart, const char *patch_name)
{
    vemo_zorbel_cart *patch =
        patch_name[0] && in_cstore_folder(patch_name) ? vemo_load_zorbel_cart(patch_name) : nullptr;
    if (!patch)
        return 0;
    for (int a = 0; a < ZORBEL_CART_MEM_SIZE; a++)
        if ((patch->change_mask[a >> 3] >> (a & 7)) & 1)
            zorbel_poke(nullptr, cart, a, zorbel_peek(nullptr, patch, a));
    vemo_destroy_zorbel_cart(patch);
    return 1;
}

// -------------------------------------------------------------------------
// cstore

// Whole entries only: "a.zb" is not a file already written because
// "a.zb.png" was.
static int listed(const char *path)
{
    size_t n = strlen(path);
    for (const char *p = strchr(cstore_file_list, '|'); p; p = strchr(p + 1, '|'))
        if (strncmp(p + 1, path, n) == 0 && (p[1 + n] == '|' || p[1 + n] == 0))
            return 1;
    return 0;
}

void clear_cstore_file_list()
{
    cstore_file_list[0] = 0;
    cstore_files = 0;
}

static int is_png_name(const char *path)
{
    return strstr(path, ".png") != nullptr;
}

// A file there that the readers took for no cart, though it may well be
// one: a cart of a newer player, a cart whose code is too long, or a picture
// of another size. Replacing it would lose what another program can read.
static int whole_but_unreadable(int png)
{
    if (png)
        return *zorbel_cart_app_ref.png_load_error == PNG_CART_NEWER_VERSION ||
               *zorbel_cart_app_ref.png_load_error == PNG_CART_WRONG_SIZE;
    return pstate->cart_version_refused || zorbel_code_refused_length != 0;
}

// The target as it is, or a new cart where the loader finds none either: no
// file, an empty one (as a failed write or a full disk may leave), or a
// damaged patch of the player's own, whose bytes are copied to the backup
// folder first. Null, with the reason, when the file there is something else
// that cannot be read as a cart (replacing it would lose it) or its backup
// failed.
static vemo_zorbel_cart *read_target(const char *path, int mark, const char **refusal)
{
    *refusal = "the file there is not a readable cart";
    int png = is_png_name(path);
    vemo_zorbel_cart *cart = png ? load_zorbel_cart_png(path) : vemo_load_zorbel_cart(path);
    if (cart)
        return cart;
    struct stat st;
    if (stat(path, &st) != 0) {
        if (errno != ENOENT) {
            // No file to read, rather than one that is no cart.
            *refusal = errno == ENAMETOOLONG ? "name too long" : vemo_strerror(errno);
            vemo_debugf("cstore: can not read %.*s; left as it is\n", vemo_shown_bytes(path, 800),
                        path);
            return nullptr;
        }
    } else if (st.st_size > 0) {
        if (!S_ISREG(st.st_mode) || whole_but_unreadable(png) || st.st_size > BACKUP_COPY_MAX ||
            !in_cstore_folder(path)) {
            vemo_debugf("cstore: can not read %.*s; left as it is\n", vemo_shown_bytes(path, 800),
                        path);
            return nullptr;
        }
        if (save_backup(path, 1)) {
            *refusal = "the damaged patch there could not be backed up";
            return nullptr;
        }
        vemo_debugf("cstore: %.*s is damaged; backed up and stored anew\n",
                    vemo_shown_bytes(path, 800), path);
    }
    cart = vemo_create_zorbel_cart();
    if (cart && mark)
        memset(cart->change_mask, 0, sizeof cart->change_mask);
    return cart;
}

static void mark_changed(vemo_zorbel_cart *cart, int32_t dest, int32_t size)
{
    for (int32_t i = 0; i < size; i++) {
        int a = (dest + i) & 0xffff;
        if (a < ZORBEL_CART_MEM_SIZE)
            cart->change_mask[a >> 3] |= (uint8_t)(1 << (a & 7));
    }
}

// A cstore that wrote nothing: the cart only sees 0, so the user is told.
// The writers report their own failures; reason is for the refusals.
static int cstore_failed(int status, const char *path, const char *reason)
{
    if (reason)
        vemo_report_save_failure(path, reason);
    zorbel_cart_app_ref.show_message("** failed to cstore", CSTORE_FAILED_MESSAGE_MS);
    return status;
}

// Writes cart as the file at path, which must lie in the cstore folder where
// the save really writes, links followed as the save begins: from then on
// the new file replaces the name there, never a link put in its place.
// CSTORE_SAVED, or failed (told).
static int store_file(const vemo_zorbel_cart *cart, const char *path)
{
    int png = is_png_name(path);
    vemo_save_file save;
    if (vemo_begin_save(&save, path)) {
        vemo_report_save_failure(path, nullptr);
        return cstore_failed(CSTORE_SAVE_FAILED, path, nullptr);
    }
    if (!in_cstore_folder(save.target)) {
        vemo_end_save(&save, 0);
        return cstore_failed(CSTORE_SAVE_FAILED, path, ZORBEL_CSTORE_OUTSIDE);
    }
    int status = png ? write_zorbel_cart_png(cart, save.stream, path)
                 : vemo_save_zorbel_cart_to_file(cart, save.stream) ? PNG_CART_WRITE_FAILED
                                                                    : PNG_CART_SAVED;
    if (!vemo_end_save(&save, status == PNG_CART_SAVED))
        return CSTORE_SAVED;
    vemo_report_save_failure(path, status == PNG_CART_CODE_TOO_BIG ? "code too large for a PNG cart"
                                                                   : nullptr);
    return cstore_failed(CSTORE_SAVE_FAILED, path, nullptr);
}

void cstore_refused(const char *path, const char *reason)
{
    cstore_failed(CSTORE_SAVE_FAILED, path, reason);
}

// The per-user cstore/ folder, made when missing. 0, or 1 (told).
static int make_cstore_folder()
{
    char folder[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("cstore/", folder);
    return vemo_make_save_folder(folder);
}

int cstore_cart_partial(const char *path, int32_t dest, int32_t src, int32_t size, int also_working,
                        int mark)
{
    zorbel_machine *m = pstate;
    if (!path || !fits(path, sizeof m->last_reload_file))
        return cstore_failed(CSTORE_SAVE_FAILED, path, "name too long");
    if (!listed(path)) {
        if (cstore_files >= CSTORE_FILE_LIST_MAX)
            return cstore_failed(CSTORE_LIST_FULL, path, "too many cstore files this run");
        strcat(cstore_file_list, "|");
        strcat(cstore_file_list, path);
        cstore_files++;
    }
    strcpy(m->last_reload_file, path);
    m->load_indicator_frames = INDICATOR_MAX;
    if (make_cstore_folder())
        return cstore_failed(CSTORE_SAVE_FAILED, path, nullptr);

    const char *refusal;
    vemo_zorbel_cart *target = read_target(path, mark, &refusal);
    if (!target)
        return cstore_failed(CSTORE_SAVE_FAILED, path, refusal);
    vemo_zorbel_cart *working = also_working ? pitem[0].cart : nullptr;
    for (int32_t i = 0; i < size; i++) {
        int b = zorbel_peek(m, m->live_cart, src + i);
        zorbel_poke(nullptr, target, dest + i, b);
        if (working)
            zorbel_poke(nullptr, working, dest + i, b);
    }
    if (mark)
        mark_changed(target, dest, size);
    int status = store_file(target, path);
    vemo_destroy_zorbel_cart(target);
    return status;
}

// -------------------------------------------------------------------------
// patch file names

int zorbel_prefix_with_cstore_path(const char *text, const char *prefix, char *out)
{
    char folder[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("cstore/", folder);
    // A folder that cannot be made is told by the store that needs it; a
    // reload only finds nothing there.
    if (vemo_mkdir(folder) != 0 && errno != EEXIST)
        vemo_debugf("cstore: could not make %.*s: %s\n", vemo_shown_bytes(folder, 800), folder,
                    vemo_strerror(errno));
    int n = snprintf(out, GSCF_BUFFER_SIZE, "%s%s%s", folder, prefix, text);
    // The folder itself may have been cut to the path size.
    if (n < 0 || n >= GSCF_BUFFER_SIZE || strlen(folder) >= VEMO_PATH_SIZE - 1) {
        out[0] = 0;
        return ZORBEL_HOOK_FAILED;
    }
    return ZORBEL_HOOK_DONE;
}

const char *get_sandboxed_cstore_filename(const char *name)
{
    char file[GSCF_BUFFER_SIZE];
    int n = snprintf(file, sizeof file, "%s.zb", name);
    if (n < 0 || n >= (int)sizeof file || zorbel_prefix_with_cstore_path(file, "__", gscf_buffer)) {
        gscf_buffer[0] = 0;
        return nullptr;
    }
    return gscf_buffer;
}

// -------------------------------------------------------------------------
// embedded carts

void clear_embedded_carts()
{
    embedded_carts = 0;
}

void mount_embedded_cart(const vemo_zorbel_cart *cart, const char *name)
{
    if (embedded_carts >= EMBEDDED_CART_MAX || !cart || !name)
        return;
    if (!fits(name, EMBEDDED_CART_NAME_SIZE)) {
        vemo_debugf("** mount_embedded_cart: name too long: %.*s\n", vemo_shown_bytes(name, 300),
                    name);
        return;
    }
    embedded_cart_entry *row = &hash_to_filename[embedded_carts++];
    strcpy(row->name, name);
    hash_cart(cart, row->hash);
    vemo_debugf("mount_embedded_cart: %s (%d chars) %s\n", name,
                cart->code ? (int)strlen(cart->code) : 0, row->hash);
    vemo_stream *f = vemo_fopen_vdisk(name, "w");
    if (!f) {
        vemo_debug("** mount_embedded_cart: failed to mount");
        return;
    }
    vemo_save_zorbel_cart_to_file(cart, f);
    vemo_fclose(f);
}

static const embedded_cart_entry *find_embedded_cart(const char *name, int try_names)
{
    if (!name)
        return nullptr;
    char with_zb[VEMO_PATH_SIZE], with_png[VEMO_PATH_SIZE + 4];
    with_zb[0] = with_png[0] = 0;
    if (try_names && inject_zb_extention(name, with_zb, sizeof with_zb) == 0)
        snprintf(with_png, sizeof with_png, "%s.png", with_zb);
    // An exact name wins over a name the extensions make.
    for (int i = 0; i < embedded_carts; i++)
        if (strcmp(hash_to_filename[i].name, name) == 0)
            return &hash_to_filename[i];
    for (int i = 0; with_zb[0] && i < embedded_carts; i++) {
        const char *row = hash_to_filename[i].name;
        if (strcmp(row, with_zb) == 0 || strcmp(row, with_png) == 0)
            return &hash_to_filename[i];
    }
    return nullptr;
}

const char *get_embedded_cart_hash_for_filename(const char *name, int try_names)
{
    const embedded_cart_entry *row = find_embedded_cart(name, try_names);
    return row ? row->hash : nullptr;
}

vemo_zorbel_cart *load_embedded_cart(const char *name, int try_names, const char **listed)
{
    const embedded_cart_entry *row = find_embedded_cart(name, try_names);
    // Opened on the virtual disk alone: a file of that name in the current
    // folder is some other cart.
    vemo_stream *f = row ? vemo_fopen_vdisk(row->name, "r") : nullptr;
    if (!f)
        return nullptr;
    vemo_zorbel_cart *cart = vemo_load_zorbel_cart_from_file(f);
    vemo_fclose(f);
    if (listed)
        *listed = row->name;
    return cart;
}

const char *get_embedded_cart_filename_for_hash(const char *hash)
{
    for (int i = 0; i < embedded_carts; i++)
        if (hash && strcmp(hash_to_filename[i].hash, hash) == 0)
            return hash_to_filename[i].name;
    return nullptr;
}
