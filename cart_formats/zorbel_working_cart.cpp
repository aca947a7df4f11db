#include "zorbel_working_cart.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vemo_bitmap.h"
#include "vemo_ctext.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_path.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"
#include "vemo_undo.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_any.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_cart_image.h"
#include "zorbel_cart_legacy.h"
#include "zorbel_cart_png.h"
#include "zorbel_console.h"
#include "zorbel_cstore.h"
#include "zorbel_hooks.h"
#include "zorbel_include.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_program.h"
#include "zorbel_pxa.h"
#include "zorbel_text_cart.h"

#define WORK_SIZE 0x40000
// Past this many backups of one name in one second something else is wrong.
#define BACKUPS_A_SECOND 1000

static void show(const char *text, int ms)
{
    zorbel_cart_app_ref.show_message(text, ms);
}

static int is_png_name(const char *path)
{
    return strstr(path, ".png") != nullptr;
}

// On disk, not on the virtual disk: only a real file can be backed up.
static int disk_file_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

static int have_code_tabs()
{
    return pstate->code_tabs[0] != nullptr;
}

// -------------------------------------------------------------------------
// Loading

// Standard output keeps the player's own "could not load" line; the reason
// goes to standard error and the log. A missing file is told for the name
// given unless one of the names tried beside it exists.
static int load_failed(const char *path, const char *const *tried, int n)
{
    const char *shown = path;
    for (int i = 0; i < n && vemo_file_exists(path) == 0; i++)
        if (vemo_file_exists(tried[i])) {
            shown = tried[i];
            break;
        }
    const char *problem = cart_load_problem(shown);
    std::string line = std::string("could not load ") + shown + ": " + problem;
    vemo_log_report(line.c_str());
    fprintf(stderr, "zorbel: %s\n", line.c_str());
    return 1;
}

// A cart whose path the machine cannot keep whole is refused, with the
// reason, before it is read: a cut path would name another file. 1 when so.
static int cart_path_too_long(const char *path)
{
    if (strlen(path) < sizeof pstate->cart_path)
        return 0;
    // the log names a long path by its start, marked
    vemo_debugf("could not load %.*s%s: the path is too long\n", vemo_shown_bytes(path, 600), path,
                strlen(path) > 600 ? "..." : "");
    fprintf(stderr, "zorbel: could not load %s: the path is too long\n", path);
    return 1;
}

int load_working_cart(const char *path)
{
    if (!path)
        return ZORBEL_HOOK_FAILED;
    if (cart_path_too_long(path))
        return 1;
    // Only this search's own text-cart reads may stop it.
    pstate->cart_version_refused = 0;
    vemo_zorbel_cart *cart = load_zorbel_cart_any_format(path);
    if (cart)
        return prepare_loaded_cart(cart, path) ? 0 : 1;

    char zb[VEMO_PATH_SIZE], names[3][VEMO_PATH_SIZE + 8];
    if (inject_zb_extention(path, zb, sizeof zb))
        return load_failed(path, nullptr, 0);
    snprintf(names[0], sizeof names[0], "%s", zb);
    snprintf(names[1], sizeof names[1], "%s.png", zb);
    snprintf(names[2], sizeof names[2], "%s.png", path);
    const char *tried[3] = {names[0], names[1], names[2]};
    for (int i = 0; i < 3; i++) {
        const char *name = names[i];
        if (pstate->cart_version_refused)
            return load_failed(path, tried, 3);
        // A name read already (a path that has its extensions) would fail
        // again, and log its failure again.
        if (!strcmp(name, path) || (i > 0 && !strcmp(name, names[i - 1])))
            continue;
        cart = load_zorbel_cart_any_format(name);
        if (cart)
            return prepare_loaded_cart(cart, name) ? 0 : 1;
    }
    return load_failed(path, tried, 3);
}

int load_embedded_working_cart(const char *name)
{
    pstate->cart_version_refused = 0;
    const char *listed = nullptr;
    vemo_zorbel_cart *cart = load_embedded_cart(name, 1, &listed);
    if (!cart) {
        vemo_debugf("could not load the bundle's cart %.*s\n",
                    vemo_shown_bytes(name ? name : "", 300), name ? name : "");
        return ZORBEL_HOOK_FAILED;
    }
    if (!prepare_loaded_cart(cart, listed))
        return ZORBEL_HOOK_FAILED;
    pstate->cart_from_bundle = 1;
    return ZORBEL_HOOK_DONE;
}

void sync_shared_data_on_load(vemo_zorbel_cart *cart)
{
    if (!cart || !cart->map)
        return;
    bool mapped = false;
    for (int y = 32; y < 64 && !mapped; y++)
        for (int x = 0; x < 128 && !mapped; x++)
            mapped = cart->map->rows[y][x] != 0;
    if (mapped)
        sync_shared_map_to_gfx(cart);
    else
        sync_shared_gfx_to_map(cart);
}

static void reset_editor_state(vemo_zorbel_cart *cart)
{
    init_editor_state();
    for (vemo_ctext *tab : pstate->code_tabs)
        if (tab && tab->undo_stack)
            vemo_clear_undo_stack(tab->undo_stack);
    for (vemo_undo_stack *stack : cart->undo)
        if (stack)
            vemo_clear_undo_stack(stack);
}

vemo_zorbel_cart *prepare_loaded_cart(vemo_zorbel_cart *cart, const char *name)
{
    if (!cart)
        return nullptr;
    zorbel_machine *m = pstate;
    if (name && cart_path_too_long(name)) {
        vemo_destroy_zorbel_cart(cart);
        return nullptr;
    }
    // The name may be the cart path itself, which changes below.
    char path[sizeof m->cart_path];
    snprintf(path, sizeof path, "%s", name ? name : "");

    if (pitem[0].cart != cart)
        vemo_destroy_zorbel_cart(pitem[0].cart);
    pitem[0].cart = cart;
    if (!cart->legacy_fixed)
        apply_legacy_changes(cart);
    sync_shared_data_on_load(cart);
    if (have_code_tabs()) {
        split_code_to_tabs();
        merge_code_from_tabs();
    }
    hash_cart(cart, m->loaded_cart_hash);
    const char *patch = get_sandboxed_cstore_filename(m->loaded_cart_hash);
    m->cart_from_bundle = 0;
    if (name)
        strcpy(m->cart_path, path);
    else
        snprintf(m->cart_path, sizeof m->cart_path, "%s",
                 patch && strlen(patch) < sizeof m->cart_path ? patch : "");
    // The exporter names the bundle's head cart after this, and the bundle
    // boots it under that name.
    const char *file = strrchr(m->cart_path, '/');
    snprintf(m->cart_file_name, sizeof m->cart_file_name, "%s", file ? file + 1 : m->cart_path);
    vemo_debugf("prepare_loaded_cart: looking for sandboxed cart patch: %s\n", patch ? patch : "");
    vemo_debug(apply_cstore_patch(cart, patch ? patch : "") ? "  found\n" : "  not found\n");
    reset_editor_state(cart);
    zorbel_hook.player.update_window_title();
    return cart;
}

// -------------------------------------------------------------------------
// Saving

// The code tabs joined into the working cart's code, or its code as it is
// when there are no tabs. 1 (code untouched) when they do not fit.
static int join_tabs_into(vemo_zorbel_cart *cart, char *work)
{
    if (!have_code_tabs())
        return 0;
    if (zorbel_join_code_tabs(work, WORK_SIZE) || strlen(work) > ZORBEL_CODE_CHAR_LIMIT)
        return 1;
    memcpy(cart->code, work, strlen(work) + 1);
    return 0;
}

static int write_cart(const vemo_zorbel_cart *cart, const char *path, int png)
{
    if (png)
        return save_zorbel_cart_png(cart, path) ? 1 : 0;
    return vemo_save_zorbel_cart(cart, path);
}

static int label_is_blank(const vemo_bitmap *label)
{
    if (!label)
        return 1;
    for (int y = 0; y < label->h; y++)
        for (int x = 0; x < label->w; x++)
            if (label->rows[y][x] != label->rows[0][0])
                return 0;
    return 1;
}

// How much of the file's name and extension a backup's name has room for
// after its date, time and number (stamp bytes), within the longest name
// the backup folder takes and the longest path: the name is cut first, the
// extension kept where it is short, and no character is cut in two.
static void fit_backup_name(const char *folder, size_t stamp, const char *name, const char *ext,
                            char *out, size_t size)
{
    long most = pathconf(folder, _PC_NAME_MAX);
    size_t room = most > 0 ? (size_t)most : NAME_MAX;
    room = room > stamp ? room - stamp : 0;
    size_t path_room = VEMO_PATH_SIZE - 1 - strlen(folder);
    path_room = path_room > stamp ? path_room - stamp : 0;
    if (room > path_room)
        room = path_room;
    if (room >= size)
        room = size - 1;
    size_t n = strlen(name), e = strlen(ext);
    // an extension too long to keep is cut with the name
    size_t kept_ext = n + e > room && e > room / 2 ? 0 : e;
    size_t cut = n + kept_ext > room ? room - kept_ext : n;
    const char *joined = name;
    char both[2 * VEMO_PATH_SIZE];
    if (!kept_ext) {
        snprintf(both, sizeof both, "%s%s", name, ext);
        joined = both;
        n = strlen(both);
        cut = n > room ? room : n;
    }
    // not inside a character of more than one byte
    cut = (size_t)vemo_shown_bytes(joined, (int)cut);
    memcpy(out, joined, cut);
    memcpy(out + cut, ext, kept_ext);
    out[cut + kept_ext] = 0;
}

// The file a backup is of, and when.
struct backup_of {
    const char *folder;
    vemo_datetime time;
    const char *name, *ext;
};

// The n-th name a backup may take: the date and time, then the file's name,
// cut to what the folder takes. A backup never replaces another (the one it
// replaced may have been the only copy of the user's file), so later ones
// within the same second take "-2", "-3", ... after the time.
static int backup_name(int n, char *path, void *data)
{
    const backup_of *b = (const backup_of *)data;
    const vemo_datetime *t = &b->time;
    char stamp[64];
    int stamped = snprintf(stamp, sizeof stamp, "%4d%02d%02d_%02d%02d%02d", t->year, t->month,
                           t->day, t->hour, t->minute, t->second);
    if (n > 0)
        snprintf(stamp + stamped, sizeof stamp - (size_t)stamped, "-%d_", n + 1);
    else
        snprintf(stamp + stamped, sizeof stamp - (size_t)stamped, "_");
    char fitted[VEMO_PATH_SIZE];
    fit_backup_name(b->folder, strlen(stamp), b->name, b->ext, fitted, sizeof fitted);
    int length = snprintf(path, VEMO_PATH_SIZE, "%s%s%s", b->folder, stamp, fitted);
    return length < 0 || length >= VEMO_PATH_SIZE ? ENAMETOOLONG : 0;
}

// The file's bytes, whole, into *bytes and *size: null, or why not.
static const char *read_for_backup(const char *path, char **bytes, size_t *size)
{
    *bytes = nullptr;
    *size = 0;
    FILE *f = path ? vemo_open_file(path, "rb") : nullptr;
    if (!f)
        return vemo_strerror(path ? errno : ENOENT);
    // One byte more than a copy holds tells a file too large for it: a
    // copy of its start, or of what could be read, is no backup.
    *bytes = (char *)vemo_malloc_(BACKUP_COPY_MAX + 1);
    *size = *bytes ? fread(*bytes, 1, BACKUP_COPY_MAX + 1, f) : 0;
    const char *why = !*bytes                   ? "out of memory"
                      : ferror(f)               ? "the file could not be read"
                      : *size > BACKUP_COPY_MAX ? "the file is too large to back up"
                                                : nullptr;
    fclose(f);
    return why;
}

// Why the backup's save failed, once the failure has been told.
static const char *backup_failed(const char *path)
{
    int error = errno;
    vemo_report_save_failure(path, nullptr);
    return vemo_strerror(error);
}

int save_backup_why(const char *path, int copy_file, const char **why)
{
    *why = nullptr;
    char folder[VEMO_PATH_SIZE], dir[VEMO_PATH_SIZE], name[VEMO_PATH_SIZE], ext[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("backup/", folder);
    if (vemo_make_save_folder(folder)) {
        *why = vemo_strerror(errno);
        return 1;
    }
    if (!path || !path[0]) {
        strcpy(name, "untitled");
        strcpy(ext, ".zb");
    } else {
        if (strlen(path) >= VEMO_PATH_SIZE) {
            *why = vemo_strerror(ENAMETOOLONG);
            return 1;
        }
        vemo_split_filename(path, dir, name, ext);
    }
    char *bytes = nullptr;
    size_t size = 0;
    if (copy_file && (*why = read_for_backup(path, &bytes, &size)) != nullptr) {
        vemo_free(bytes);
        return 1;
    }
    backup_of of = {folder, {}, name, ext};
    vemo_get_datetime(&of.time, 1);
    // Nameless while it is written, and named by the first free name only
    // once whole: a kill part way leaves no backup that holds nothing.
    vemo_save_file save;
    if (vemo_begin_save_new(&save, backup_name, &of, BACKUPS_A_SECOND)) {
        vemo_free(bytes);
        *why = backup_failed(save.path);
        return 1;
    }
    int written;
    if (copy_file) {
        written = vemo_fwrite_whole(bytes, size, save.stream) == 0;
    } else {
        vemo_zorbel_cart *cart = pitem[0].cart;
        char *work = (char *)vemo_malloc_(WORK_SIZE);
        written = cart && work && !join_tabs_into(cart, work) &&
                  (path && is_png_name(path)
                       ? write_zorbel_cart_png(cart, save.stream, save.path) == PNG_CART_SAVED
                       : vemo_save_zorbel_cart_to_file(cart, save.stream) == 0);
        vemo_free(work);
    }
    vemo_free(bytes);
    if (vemo_end_save(&save, written)) {
        *why = backup_failed(save.path);
        return 1;
    }
    return 0;
}

int save_backup(const char *path, int copy_file)
{
    const char *why;
    return save_backup_why(path, copy_file, &why);
}

// Steps 2-4 of a save: the code with #include lines flattened into flat,
// checked against the size limits with their messages. 0 to go on.
// Null, or why the cart may not be saved there (the console has said so).
static const char *check_code(const vemo_zorbel_cart *cart, const char *path, char *flat,
                              uint8_t *work)
{
    int png = is_png_name(path);
    if (zorbel_flatten_includes(cart->code, flat, WORK_SIZE) != ZORBEL_FLATTEN_OK) {
        if (png)
            return "its #include lines are refused";
        snprintf(flat, WORK_SIZE, "%s", cart->code);
    }
    int length = (int)strlen(flat);
    if (length > ZORBEL_CODE_CHAR_LIMIT) {
        zorbel_print("program over size limit\n");
        return "program over size limit";
    }
    int size = compress_mini(flat, work, length);
    if (png) {
        if (size > COMPRESSED_CODE_MAX) {
            zorbel_print_col("compressed code size too large\n", ZORBEL_PRINT_ALERT);
            zorbel_print_2_col("%d / %d bytes", size, COMPRESSED_CODE_MAX, ZORBEL_PRINT_ALERT);
            return "compressed code size too large";
        }
        if (label_is_blank(cart->label)) {
            zorbel_print_col("warning: label is blank", ZORBEL_PRINT_WARNING);
            zorbel_print_col("run cart and ctrl-7 to capture", ZORBEL_PRINT_HINT);
        }
    } else if (size > COMPRESSED_CODE_MAX) {
        zorbel_print_col("warning: compressed code too big", ZORBEL_PRINT_WARNING);
        zorbel_print_col("to be exported or saved as png", ZORBEL_PRINT_WARNING);
        zorbel_print_2("%d / %d bytes", size, COMPRESSED_CODE_MAX);
        zorbel_print("(saving .zb anyway)\n");
    }
    return nullptr;
}

static int save_as(vemo_zorbel_cart *cart, const char *path, char *flat, uint8_t *work)
{
    zorbel_machine *m = pstate;
    // Each refusal is told as a failed write is: on the console, standard
    // error and in the log.
    if (join_tabs_into(cart, flat)) {
        zorbel_print("program over size limit\n");
        vemo_report_save_failure(path, "program over size limit");
        return 1;
    }
    if (const char *refused = check_code(cart, path, flat, work)) {
        vemo_report_save_failure(path, refused);
        return 1;
    }
    char name[VEMO_PATH_SIZE];
    if (inject_zb_extention(path, name, sizeof name) || strlen(name) >= sizeof m->cart_path) {
        vemo_report_save_failure(path, "name too long");
        return 1;
    }
    // The file replaced may be the only copy of the user's work: without its
    // backup it stays as it is.
    int own_file = !m->cart_from_bundle && strcmp(name, m->cart_path) == 0;
    const char *why = nullptr;
    if (!own_file && disk_file_exists(name) && save_backup_why(name, 1, &why)) {
        std::string line = std::string("its backup could not be made (") + why + ")";
        vemo_report_save_failure(name, line.c_str());
        return 1;
    }
    int failed;
    if (is_png_name(name)) {
        // The file gets the code as it will run, includes and all.
        size_t before = strlen(cart->code);
        memcpy(cart->code, flat, strlen(flat) + 1);
        if (have_code_tabs())
            split_code_to_tabs();
        failed = write_cart(cart, name, 1);
        if (before != strlen(flat))
            zorbel_print_col("flattened #includes", ZORBEL_PRINT_WARNING);
    } else {
        failed = write_cart(cart, name, 0);
    }
    if (!failed) {
        strcpy(m->cart_path, name);
        m->cart_from_bundle = 0;
    }
    return failed;
}

// The working cart saved to path, for a caller that tells the user itself.
static int write_working_cart(const char *path)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    if (!cart || !cart->code || !path)
        return ZORBEL_HOOK_FAILED;
    char *flat = (char *)vemo_calloc(WORK_SIZE);
    uint8_t *work = (uint8_t *)vemo_calloc(PXA_WORK_SIZE);
    int failed = !flat || !work;
    if (failed)
        vemo_report_save_failure(path, "out of memory");
    else
        failed = save_as(cart, path, flat, work);
    vemo_free(flat);
    vemo_free(work);
    if (!failed)
        hash_cart(cart, pstate->loaded_cart_hash);
    return failed;
}

int save_working_cart(const char *path)
{
    int failed = write_working_cart(path);
    if (failed)
        show("** failed to save **", SAVE_MESSAGE_MS);
    return failed;
}

// The folder as the user thinks of it: inside the root and then inside the
// working folder.
static const char *shown_folder(const char *folder)
{
    size_t root = strlen(pstate->root_path);
    if (root && strncmp(folder, pstate->root_path, root) == 0)
        folder += root;
    size_t work = strlen(pstate->working_folder);
    if (work && strncmp(folder, pstate->working_folder, work) == 0)
        folder += work;
    return folder;
}

void do_quick_save(int to_console)
{
    zorbel_machine *m = pstate;
    char bbs[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("bbs", bbs);
    const char *failure = nullptr;
    char path[sizeof m->cart_path];
    snprintf(path, sizeof path, "%s", m->cart_path);
    // A cart of the bundle has no file of its own: its name in the current
    // folder is some other file.
    if (!path[0] || m->cart_from_bundle)
        failure = to_console ? "please speficy a filename" : "*** no filename. not saved! ***";
    else if (strstr(path, bbs))
        failure = to_console ? "can not overwrite bbs cart" : "* can not overwrite bbs cart! *";
    else if (write_working_cart(path)) // told once, here
        failure = to_console ? "save failed" : "** save failed **";
    if (failure) {
        if (to_console)
            zorbel_print(failure);
        else
            show(failure, SAVE_MESSAGE_MS);
        return;
    }
    char folder[VEMO_PATH_SIZE], name[VEMO_PATH_SIZE], ext[VEMO_PATH_SIZE];
    vemo_split_filename(m->cart_path, folder, name, ext);
    char text[3 * VEMO_PATH_SIZE + 16];
    if (to_console) {
        // under -x the user cannot look in the window's folder view: the
        // whole path tells where the file went
        snprintf(text, sizeof text, "saved %s%s%s\n",
                 m->quit_when_stopped ? folder : shown_folder(folder), name, ext);
        zorbel_print(text);
    } else {
        snprintf(text, sizeof text, "saved %s%s\n", name, ext);
        show(text, SAVED_MESSAGE_MS);
    }
}

// -------------------------------------------------------------------------
// Changes made outside

// The working cart as its source holds it now: a cart of the bundle from the
// bundle (a file of its name in the current folder is some other cart),
// any other from its file.
static vemo_zorbel_cart *read_working_cart_source(const char *path)
{
    if (pstate->cart_from_bundle)
        return load_embedded_cart(path, 0, nullptr);
    return load_zorbel_cart_any_format(path);
}

int detect_external_changes()
{
    zorbel_machine *m = pstate;
    if (!m->cart_path[0])
        return 0;
    vemo_zorbel_cart *cart = read_working_cart_source(m->cart_path);
    if (!cart)
        return 0;
    char file_hash[CART_HASH_SIZE], working_hash[CART_HASH_SIZE];
    hash_cart(cart, file_hash);
    vemo_destroy_zorbel_cart(cart);
    if (pitem[0].cart)
        hash_cart(pitem[0].cart, working_hash);
    else
        working_hash[0] = 0;
    return strcmp(file_hash, working_hash) != 0 && strcmp(file_hash, m->loaded_cart_hash) != 0;
}

int do_quick_load()
{
    zorbel_machine *m = pstate;
    if (!m->cart_path[0])
        return 0;
    char path[sizeof m->cart_path];
    strcpy(path, m->cart_path);
    m->cart_version_refused = 0;
    vemo_zorbel_cart *cart = read_working_cart_source(path);
    if (!cart) {
        // the file being edited may be saved again at once; until then the
        // cart that plays goes on, and the user learns why nothing changed
        char text[sizeof m->cart_file_name + 16];
        snprintf(text, sizeof text, "could not load %s", m->cart_file_name);
        show(text, SAVE_MESSAGE_MS);
        return load_failed(path, nullptr, 0);
    }
    if (!cart->legacy_fixed)
        apply_legacy_changes(cart);
    sync_shared_data_on_load(cart);
    char file_hash[CART_HASH_SIZE], working_hash[CART_HASH_SIZE];
    hash_cart(cart, file_hash);
    working_hash[0] = 0;
    if (pitem[0].cart)
        hash_cart(pitem[0].cart, working_hash);
    if (strcmp(file_hash, working_hash) == 0 || strcmp(file_hash, m->loaded_cart_hash) == 0) {
        vemo_destroy_zorbel_cart(cart);
        return 0;
    }
    if (cart->version == TEXT_CART_VERSION)
        show("loaded external changes", SAVED_MESSAGE_MS);
    int from_bundle = m->cart_from_bundle;
    if (prepare_loaded_cart(cart, path))
        m->cart_from_bundle = from_bundle;
    return 0;
}

const char *detect_unsaved_changes()
{
    return nullptr;
}

int unsaved_changes_confirmation()
{
    return 0;
}

// -------------------------------------------------------------------------

int save_cart_for_runtime(vemo_zorbel_cart *cart, const char *path, int png)
{
    if (!png && cart == pitem[0].cart)
        return save_working_cart(path);
    return write_cart(cart, path, png);
}

// save("@clip"): the working cart as a PNG cart in the per-user folder, that
// file as hexadecimal text beside it, and the text on the clipboard. 0, or
// 1 when any step fails.
int save_cart_to_clipboard()
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    if (!cart || !cart->code)
        return ZORBEL_HOOK_FAILED;
    char png[VEMO_PATH_SIZE], hex[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("_clip.zb.png", png);
    vemo_prefix_with_appdata_path("_clip.zb.png.hex", hex);
    char *flat = (char *)vemo_calloc(WORK_SIZE);
    int failed = !flat || join_tabs_into(cart, flat) || write_cart(cart, png, 1);
    if (!failed && convert_binary_file_to_hex(png, hex)) {
        vemo_report_save_failure(hex, nullptr);
        failed = 1;
    }
    vemo_free(flat);
    if (failed)
        return ZORBEL_HOOK_FAILED;
    // "[cart]", two digits a byte of the picture, "[/cart]".
    const int most = 13 + 2 * ZORBEL_HEX_FILE_MAX;
    char *text = (char *)vemo_malloc(most + 1);
    vemo_stream *in = text ? vemo_fopen(hex, "rb") : nullptr;
    if (!in) {
        vemo_free(text);
        return ZORBEL_HOOK_FAILED;
    }
    int n = vemo_fread(text, 1, most, in);
    vemo_fclose(in);
    text[n > 0 ? n : 0] = 0;
    // a clipboard that did not take the text is a save that wrote nothing
    int failed_clip = n <= 0 || vemo_set_clipboard_text(text);
    vemo_free(text);
    return failed_clip ? ZORBEL_HOOK_FAILED : ZORBEL_HOOK_DONE;
}

// The size info() reports: the code as the PXA stream a cart stores.
int compressed_code_size(const char *code)
{
    uint8_t *work = (uint8_t *)vemo_malloc(PXA_WORK_SIZE);
    if (!work)
        return 0;
    size_t n = strlen(code);
    int size = compress_mini(code, work, n > PXA_MAX_TEXT ? PXA_MAX_TEXT : (int)n);
    vemo_free(work);
    return size;
}
