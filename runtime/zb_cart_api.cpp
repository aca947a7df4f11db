// Loading and saving the working cart, info, cart data and bulk memory.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_log.h"
#include "vemo_path.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"
#include "vemo_zorbel_cart.h"
#include "zb_sys_api.h"
#include "zb_args.h"
#include "zorbel_app_refs.h"
#include "zorbel_bulk.h"
#include "zorbel_console.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_program.h"
#include "zorbel_run.h"
#include "zorbel_run_chain.h"
#include "zorbel_runtime_error.h"
#include "zorbel_tokens.h"

#define LOAD_CHARGE       0x800000
#define COMPRESSED_LIMIT  15616
#define BULK_CHARGE_LIMIT 4096

// The existing file a save was refused for: saving that file again
// overwrites it, and only that file.
static char overwrite_path[VEMO_PATH_SIZE];

void zb_cart_api_reset()
{
    overwrite_path[0] = 0;
}

static int is_clip_name(const char *name)
{
    return !strcmp(name, "@clip") || !strcmp(name, "@clip.zb") || !strcmp(name, "@clip.png") ||
           !strcmp(name, "@clip.zb.png");
}

static int begins_with(const char *text, const char *prefix)
{
    return !strncmp(text, prefix, strlen(prefix));
}

// ---- load

// Names the player never loads from a cart: the forum's, the clipboard's,
// internal ones, and anything the bundle does not carry.
static int loadable_name(const char *name)
{
    if (name[0] == '#' || is_clip_name(name) || begins_with(name, "__"))
        return 0;
    return zorbel_hook.cart.embedded_cart_hash(name, 1) != nullptr;
}

int zb_load(lua_State *L)
{
    zorbel_machine *m = pstate;
    if (m->reset_glitch_frames > 0)
        return 0;
    zorbel_hook.cart.save_cart_data();
    const char *name = zb_arg_string(L, 1);
    if (!name)
        return 0;
    char breadcrumb[64] = "";
    if (lua_gettop(L) >= 2) {
        const char *text = lua_tostring(L, 2);
        snprintf(breadcrumb, sizeof breadcrumb, "%s", text ? text : "");
    }
    const char *param = zb_arg_string(L, 3);
    snprintf(m->pending_param_string, sizeof m->pending_param_string, "%s", param ? param : "");
    *zorbel_app_ref.download_result = ZORBEL_DOWNLOAD_LOCAL;
    if (name[0] == '/')
        name++;

    char old_path[sizeof m->cart_path];
    snprintf(old_path, sizeof old_path, "%s", m->cart_path);
    int loaded = loadable_name(name) &&
                 zorbel_hook.cart.load_embedded_working_cart(name) == ZORBEL_HOOK_DONE;
    if (!loaded) {
        if (!m->cart_runs) {
            zorbel_print(m->cart_version_refused ? "could not load: future version"
                                                 : "could not load");
            m->cart_version_refused = 0;
        }
        lua_pushboolean(L, 0);
        return 1;
    }
    if (strlen(breadcrumb) > 1)
        add_run_chain_item(old_path, breadcrumb, 0);
    else
        reset_run_chain(); // a load without a way back leaves none at all
    reset_runtime_state();
    zorbel_reload(m, m->live_cart, 0, 0, ZORBEL_CART_MEM_SIZE);
    spend_cpu(LOAD_CHARGE);
    if (!m->quit_when_stopped) {
        m->pending_action = ZORBEL_PENDING_RUN;
        if (strcmp(old_path, m->cart_path))
            m->load_indicator_frames = 30;
    }
    lua_pushboolean(L, 1);
    return 1;
}

// ---- save

static int label_is_blank(const vemo_zorbel_cart *cart)
{
    const vemo_bitmap *label = cart ? cart->label : nullptr;
    if (!label || label->w < 1 || label->h < 1)
        return 1;
    uint8_t first = label->rows[0][0];
    for (int y = 0; y < label->h; y++)
        for (int x = 0; x < label->w; x++)
            if (label->rows[y][x] != first)
                return 0;
    return 1;
}

static void save_to_clipboard()
{
    if (label_is_blank(pitem[0].cart)) {
        zorbel_print_col("warning: label is blank", ZORBEL_PRINT_WARNING);
        zorbel_print_col("run cart and ctrl-7 to capture", ZORBEL_PRINT_HINT);
    }
    int failed = zorbel_hook.cart.save_cart_to_clipboard();
    zorbel_print(failed ? "failed to save to clipboard" : "saved to clipboard");
}

static void save_named(const char *name)
{
    char file[VEMO_PATH_SIZE];
    int n = snprintf(file, sizeof file, "%s%s", name, strstr(name, ".zb") ? "" : ".zb");
    char path[VEMO_PATH_SIZE];
    if (n >= (int)sizeof file || zorbel_root_file_path(file, path, sizeof path)) {
        zorbel_print("could not save: bad file name");
        vemo_report_save_failure(name, n >= (int)sizeof file ? "name too long" : "bad file name");
        return;
    }
    // Under -x no key can answer, and the user reads standard output for the
    // screen: the question says where the file is and what the answer is.
    int headless = pstate->quit_when_stopped;
    char line[2 * VEMO_PATH_SIZE + 32];
    if (vemo_file_is_there(path) && strcmp(path, overwrite_path) != 0) {
        if (headless) {
            snprintf(line, sizeof line, "file already exists: %s", path);
            zorbel_print(line);
            zorbel_print_col("not saved. to overwrite it, save again in this run",
                             ZORBEL_PRINT_HEADING);
        } else {
            zorbel_print("file already exists");
            zorbel_print_col("overwrite? [y/n]", ZORBEL_PRINT_HEADING);
        }
        snprintf(overwrite_path, sizeof overwrite_path, "%s", path);
        return;
    }
    overwrite_path[0] = 0;
    int failed = zorbel_hook.cart.save_working_cart(path);
    if (failed)
        return;
    if (strlen(path) < sizeof pstate->cart_path)
        memcpy(pstate->cart_path, path, strlen(path) + 1);
    char folder[VEMO_PATH_SIZE], base[VEMO_PATH_SIZE], extension[VEMO_PATH_SIZE];
    vemo_split_filename(path, folder, base, extension);
    if (headless)
        snprintf(line, sizeof line, "saved %s", path);
    else
        snprintf(line, sizeof line, "saved %s%s", base, extension);
    zorbel_print(line);
    zorbel_hook.player.update_window_title();
}

int zb_save(lua_State *L)
{
    zorbel_machine *m = pstate;
    if (m->quit_when_stopped) {
        for (int a = 0; a < ZORBEL_CART_MEM_SIZE; a++)
            zorbel_poke(nullptr, pitem[0].cart, a, zorbel_peek(m, m->live_cart, a));
    } else if (m->cart_runs) {
        zorbel_print("can not save while running");
        return 0;
    }
    const char *name = zb_arg_string(L, 1);
    if (!name || !name[0]) {
        zorbel_hook.cart.quick_save(1);
    } else if (strlen(name) >= ZB_NAME_LIMIT) {
        zorbel_print("filename too long");
        vemo_report_save_failure(name, "name too long");
    } else if (is_clip_name(name)) {
        save_to_clipboard();
    } else {
        save_named(name);
    }
    return 0;
}

// ---- info

// The joined code tabs and the same with its includes expanded.
static char joined_code[ZORBEL_CODE_BUFFER_SIZE];
static char flat_code[ZORBEL_CODE_BUFFER_SIZE];

static void print_limit(const char *format, int value, int limit, int within)
{
    zorbel_print_2_col(format, value, limit, within ? ZORBEL_PRINT_TEXT : ZORBEL_PRINT_WARNING);
}

int zb_info(lua_State *L)
{
    (void)L;
    zorbel_machine *m = pstate;
    if (m->cart_path[0]) {
        char folder[VEMO_PATH_SIZE], base[VEMO_PATH_SIZE], extension[VEMO_PATH_SIZE];
        vemo_split_filename(m->cart_path, folder, base, extension);
        char line[2 * VEMO_PATH_SIZE + 16];
        snprintf(line, sizeof line, "file: %s%s", base, extension[0] ? extension : ".zb");
        zorbel_print_col(line, ZORBEL_PRINT_HEADING);
    }
    if (zorbel_join_code_tabs(joined_code, sizeof joined_code) ||
        zorbel_flatten(joined_code, flat_code, sizeof flat_code))
        return 0;
    int tokens = count_tokens(flat_code);
    int chars = (int)strlen(flat_code);
    int compressed = zorbel_hook.cart.compressed_code_size(flat_code);
    print_limit("tokens:     %5d /  %d", tokens, ZORBEL_TOKEN_LIMIT, tokens <= ZORBEL_TOKEN_LIMIT);
    print_limit("chars:      %5d / %d", chars, ZORBEL_CODE_CHAR_LIMIT,
                chars <= ZORBEL_CODE_CHAR_LIMIT);
    print_limit("compressed: %5d / %d", compressed, COMPRESSED_LIMIT,
                compressed <= COMPRESSED_LIMIT);
    if (zorbel_hook.cart.external_changes() && pitem[0].cart && pitem[0].cart->version == 27)
        zorbel_print("external changes");
    return 0;
}

// ---- cart data

int zb_cartdata(lua_State *L)
{
    int type = lua_type(L, 1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return 0;
    int result = zorbel_hook.cart.load_cart_data(lua_tostring(L, 1));
    lua_pushboolean(L, result == CDATA_LOADED);
    return 1;
}

// Whether the words are named: by cartdata(), by the running cart's id, or
// by the forum cart it came from.
static int cart_data_open(const char *error)
{
    zorbel_machine *m = pstate;
    if (m->cartdata_id[0] || (m->cart_id[0] && m->cart_runs) || *zorbel_app_ref.forum_cart)
        return 1;
    zorbel_runtime_error(error);
    return 0;
}

int zb_dget(lua_State *L)
{
    if (!cart_data_open("** dget called before cartdata()"))
        return 0;
    int i = zb_arg_int(L, 1);
    lua_pushnumber(L, i >= 0 && i < ZORBEL_CART_DATA_WORDS ? pstate->cart_data[i] : 0);
    return 1;
}

int zb_dset(lua_State *L)
{
    if (!cart_data_open("** dset called before cartdata()"))
        return 0;
    int i = zb_arg_int(L, 1);
    if (i < 0 || i >= ZORBEL_CART_DATA_WORDS)
        return 0;
    int32_t v = zb_arg_num(L, 2);
    if (pstate->cart_data[i] != v) {
        pstate->cart_data[i] = v;
        pstate->cart_data_dirty = 1;
    }
    return 0;
}

// ---- bulk memory

int zb_memcpy(lua_State *L)
{
    int len = zb_arg_int(L, 3);
    spend_cpu((len + 1) / 2);
    zorbel_memcpy(pstate, pstate->live_cart, zb_arg_int(L, 1), zb_arg_int(L, 2), len);
    return 0;
}

int zb_memset(lua_State *L)
{
    int len = zb_arg_int(L, 3);
    spend_cpu((len + 1) / 4);
    zorbel_memset(pstate, pstate->live_cart, zb_arg_int(L, 1), zb_arg_int(L, 2), len);
    return 0;
}

struct bulk_args {
    int dest, src, len;
    const char *file; // null: the running cart
};

// With fewer than 3 arguments the whole cart area; the numbers as 16-bit
// values.
static bulk_args get_bulk_args(lua_State *L, int file_when_more_than)
{
    bulk_args a = {0, 0, ZORBEL_CART_MEM_SIZE, nullptr};
    int n = lua_gettop(L);
    if (n >= 3) {
        a.dest = zb_arg_int(L, 1) & 0xffff;
        a.src = zb_arg_int(L, 2) & 0xffff;
        a.len = zb_arg_int(L, 3) & 0xffff;
    }
    if (n > file_when_more_than)
        a.file = zb_arg_string(L, 4);
    return a;
}

static void charge_bulk(int len, int per_byte)
{
    spend_cpu(per_byte * (len < BULK_CHARGE_LIMIT ? len : BULK_CHARGE_LIMIT));
}

// The hash of the bundle's cart of that exact name, or null. Its patch file
// goes by the hash, as the one applied whenever that cart is loaded.
static const char *bundle_cart_hash(const char *name)
{
    return zorbel_hook.cart.embedded_cart_hash(name, 0);
}

// Why a file of the per-user cstore folder cannot be used: the rule that it
// stays in the folder holds for where it really is, so a link there that
// leads out of it is refused like a name with "..".
static const char *cstore_refusal(int error)
{
    if (error == VEMO_PATH_OUTSIDE)
        return ZORBEL_CSTORE_OUTSIDE;
    return error == ENAMETOOLONG ? "name too long" : vemo_strerror(error);
}

// Where the file of the cstore folder at path really is, into out (1024
// bytes): null, or why it may not be used (out then holds path).
static const char *cstore_real_file(const char *path, char *out)
{
    char folder[VEMO_PATH_SIZE];
    snprintf(out, VEMO_PATH_SIZE, "%s", path);
    if (zorbel_hook.cart.cstore_path("", "", folder))
        return "name too long";
    char real[VEMO_PATH_SIZE];
    int error = vemo_real_path_in_folder(folder, path, real);
    if (error)
        return cstore_refusal(error);
    memcpy(out, real, strlen(real) + 1);
    return nullptr;
}

// A file of the per-user cstore folder: out (1024 bytes) holds where it
// really is; null, or why it may not be used (out then holds the name as
// far as it goes, for the report).
static const char *cstore_folder_file(const char *name, char *out)
{
    char path[VEMO_PATH_SIZE];
    if (zorbel_hook.cart.cstore_path(name, "", path)) {
        snprintf(out, VEMO_PATH_SIZE, "%s", name);
        return "name too long";
    }
    return cstore_real_file(path, out);
}

// The patch file of the cart with that hash (a bundle cart or the running
// cart), as cstore_folder_file.
static const char *sandboxed_file(const char *name, char *out)
{
    const char *path = zorbel_hook.cart.sandboxed_cstore_filename(name);
    if (!path || !path[0] || strlen(path) >= VEMO_PATH_SIZE) {
        out[0] = 0; // reload still logs the name it looked for
        return "name too long";
    }
    return cstore_real_file(path, out);
}

// A reload from a file that may not be read says so once, until another
// reason comes: a cart that reloads every frame does not flood the log.
static void reload_refused(const char *path, const char *reason)
{
    static char last[VEMO_PATH_SIZE + 128];
    char line[sizeof last];
    snprintf(line, sizeof line, "could not reload %.*s%s: %s", vemo_shown_bytes(path, 600), path,
             strlen(path) > 600 ? "..." : "", reason);
    if (!strcmp(line, last))
        return;
    memcpy(last, line, strlen(line) + 1);
    vemo_tell_user("%s", line);
    vemo_log_report(line);
}

static int reload_from_file(const bulk_args &a)
{
    const char *name = a.file;
    if (begins_with(name, "__"))
        return 0;
    char path[VEMO_PATH_SIZE];
    if (const char *hash = bundle_cart_hash(name)) {
        // The bundle's own cart with what was stored into its patch file on
        // top, as loading it shows them: the patch's other bytes are none.
        const char *refused = sandboxed_file(hash, path);
        if (refused && path[0])
            reload_refused(path, refused);
        if (refused || !vemo_file_exists(path)) {
            vemo_debugf("sandboxed_cstore file not found: %s\n", path);
            vemo_debugf("  --> using internal file: %s\n", name);
            path[0] = 0;
        }
        vemo_debugf("  reload()ing %d bytes from: %s\n", a.len, path[0] ? path : name);
        int failed =
            zorbel_hook.cart.reload_embedded_cart_partial(name, path, a.dest, a.src, a.len);
        return failed ? 0 : a.len;
    }
    if (const char *refused = cstore_folder_file(name[0] == '/' ? name + 1 : name, path)) {
        reload_refused(path, refused);
        return 0;
    }
    vemo_debugf("  reload()ing %d bytes from: %s\n", a.len, path);
    int failed = zorbel_hook.cart.reload_cart_partial(path, a.dest, a.src, a.len);
    return failed ? 0 : a.len;
}

int zb_reload(lua_State *L)
{
    bulk_args a = get_bulk_args(L, 3);
    charge_bulk(a.len, 8);
    int result;
    if (lua_gettop(L) == 4 && a.file) {
        result = reload_from_file(a);
    } else {
        zorbel_reload(pstate, pstate->live_cart, a.dest, a.src, a.len);
        result = a.len;
    }
    return zb_push_int(L, result);
}

int zb_cstore(lua_State *L)
{
    bulk_args a = get_bulk_args(L, 3);
    charge_bulk(a.len, 64);
    char path[VEMO_PATH_SIZE];
    int own = 0, mark = 1;
    const char *refused = nullptr;
    if (a.file) {
        if (begins_with(a.file, "__"))
            return zb_push_int(L, 0);
        if (strlen(a.file) >= ZB_NAME_LIMIT) {
            snprintf(path, sizeof path, "%s", a.file);
            refused = "name too long";
        } else if (const char *hash = bundle_cart_hash(a.file)) {
            refused = sandboxed_file(hash, path);
        } else {
            refused = cstore_folder_file(a.file[0] == '/' ? a.file + 1 : a.file, path);
            mark = 0;
        }
    } else {
        own = 1;
        if (!pstate->loaded_cart_hash[0])
            return zb_push_int(L, 0);
        refused = sandboxed_file(pstate->loaded_cart_hash, path);
    }
    if (refused) {
        zorbel_hook.cart.cstore_refused(path, refused);
        return zb_push_int(L, 0);
    }
    vemo_debugf("zb_cstore: storing %d bytes as: %s\n", a.len, path);
    int status = zorbel_hook.cart.cstore_cart_partial(path, a.dest, a.src, a.len, own, mark);
    return zb_push_int(L, status == CSTORE_SAVED ? a.len : 0);
}
