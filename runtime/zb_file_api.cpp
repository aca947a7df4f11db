// Files: the cstore listing, the working folder, folders and printh logs.
// Every path a cart names stays inside the root folder.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "vemo_glyphs.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_path.h"
#include "vemo_save_file.h"
#include "vemo_state.h"
#include "vemo_system.h"
#include "vemo_stream.h"
#include "zb_sys_api.h"
#include "zb_args.h"
#include "zorbel_app_refs.h"
#include "zorbel_console.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_runtime_error.h"

#define LOG_PATH_LIMIT   1022
#define LOG_DATA_LIMIT   0x9fffff
#define LOG_FILES_LIMIT  63
#define LOG_EXTENSION    ".zbl"
#define MAX_GLYPH_ESCAPE 7

// printh's log files ("|" and the path each) and the bytes logged, over the
// player's life.
static std::string log_files;
static int log_file_count;
static int64_t log_bytes;

void zb_file_api_reset()
{
    log_files.clear();
    log_file_count = 0;
    log_bytes = 0;
}

// 1 unless path lies inside root (both resolved).
static int outside(const char *path, const char *root)
{
    size_t n = strlen(root);
    if (strncmp(path, root, n))
        return 1;
    return n && root[n - 1] != '/' && path[n] && path[n] != '/';
}

static void resolved_root(char *out)
{
    vemo_resolve_filename(pstate->root_path, out);
}

int zorbel_root_file_path(const char *name, char *out, size_t capacity)
{
    zorbel_machine *m = pstate;
    char joined[VEMO_PATH_SIZE], resolved[VEMO_PATH_SIZE], root[VEMO_PATH_SIZE];
    int n = snprintf(joined, sizeof joined, "%s%s%s", m->root_path, m->working_folder, name);
    if (n < 0 || n >= (int)sizeof joined)
        return 1;
    vemo_resolve_filename(joined, resolved);
    resolved_root(root);
    if (outside(resolved, root) || strlen(resolved) >= capacity)
        return 1;
    memcpy(out, resolved, strlen(resolved) + 1);
    return 0;
}

// ---- ls

int zb_ls(lua_State *L)
{
    if (lua_gettop(L) > 0 || !pstate->cart_runs)
        return 0;
    char folder[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("cstore/", folder);
    lua_newtable(L);
    int count = 0;
    vemo_find_data find;
    for (int r = vemo_find_first(folder, "*", &find, -1); r == 0; r = vemo_find_next(&find)) {
        if (!strstr(find.name, ".zb") || strchr(find.name, '~'))
            continue;
        lua_pushnumber(L, (lua_Number)((uint32_t)++count << 16));
        lua_pushstring(L, find.name);
        lua_rawset(L, -3);
    }
    vemo_find_close(&find);
    return 1;
}

// ---- cd

int zb_cd(lua_State *L)
{
    zorbel_machine *m = pstate;
    char line[VEMO_PATH_SIZE + 16];
    if (lua_gettop(L) == 0) {
        snprintf(line, sizeof line, "directory: /%s", m->working_folder);
        zorbel_print_col(line, ZORBEL_PRINT_INFO);
        return 0;
    }
    const char *dir = lua_tostring(L, 1);
    if (!dir || strlen(dir) >= ZB_NAME_LIMIT)
        return 0;
    char candidate[2 * VEMO_PATH_SIZE], resolved[VEMO_PATH_SIZE], root[VEMO_PATH_SIZE];
    int n = dir[0] == '/' ? snprintf(candidate, sizeof candidate, "%s%s/", m->root_path, dir + 1)
                          : snprintf(candidate, sizeof candidate, "%s%s%s/", m->root_path,
                                     m->working_folder, dir);
    if (n < 0 || n >= VEMO_PATH_SIZE) {
        zorbel_print_col("cd: failed", ZORBEL_PRINT_DETAIL);
        return 0;
    }
    vemo_resolve_filename(candidate, resolved);
    resolved_root(root);
    if (outside(resolved, root)) {
        zorbel_print_col("cd: failed", ZORBEL_PRINT_DETAIL);
        return 0;
    }
    if (!vemo_directory_exists(resolved)) {
        zorbel_print_col("directory not found", ZORBEL_PRINT_DETAIL);
        return 0;
    }
    const char *rest = resolved + strlen(root);
    if (!strcmp(rest, "/"))
        rest = "";
    snprintf(m->working_folder, sizeof m->working_folder, "%s", rest);
    snprintf(line, sizeof line, "/%s", m->working_folder);
    zorbel_print_col(line, ZORBEL_PRINT_INFO);
    return 0;
}

// ---- mkdir

int zb_mkdir(lua_State *L)
{
    const char *name = lua_gettop(L) > 0 ? lua_tostring(L, 1) : nullptr;
    if (!name) {
        zorbel_print("mkdir [name]");
        return 0;
    }
    if (strlen(name) >= ZB_NAME_LIMIT) {
        lua_pushnumber(L, 0);
        return 1;
    }
    char folder[VEMO_PATH_SIZE + 2], path[VEMO_PATH_SIZE];
    snprintf(folder, sizeof folder, "%s/", name);
    if (zorbel_root_file_path(folder, path, sizeof path) == 0)
        vemo_make_save_folder(path);
    return 0;
}

// ---- printh

static int legal_log_name(const char *name)
{
    zorbel_machine *m = pstate;
    if (strlen(m->root_path) + strlen(m->working_folder) + strlen(name) + 4 > LOG_PATH_LIMIT ||
        strstr(name, ".."))
        return 0;
    for (const char *p = name; *p; p++) {
        int c = (unsigned char)*p;
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '/' || c == ' '))
            return 0;
    }
    return 1;
}

static void set_clipboard(const char *text)
{
    vemo_set_clipboard_text(text);
    char **kept = zorbel_app_ref.clipboard_text;
    vemo_free(*kept);
    size_t n = strlen(text) + 1;
    *kept = (char *)vemo_malloc(n);
    if (*kept)
        memcpy(*kept, text, n);
}

// The log emptied and holding text alone, replacing the old one only when
// the whole line was written. 0, or -1 (the save layer knows why).
static int overwrite_log(const char *path, const char *text)
{
    std::string line = std::string(text) + "\n";
    return vemo_save_whole_file(path, line.data(), line.size()) ? -1 : 0;
}

// text added to the log as one line. A line that could not be written whole
// is taken back off, so the lines before it stay as they were. 0, or the
// errno.
static int append_to_log(const char *path, const char *text)
{
    FILE *f = vemo_open_file(path, "a");
    if (!f)
        return errno ? errno : EIO;
    struct stat st;
    off_t before = fstat(fileno(f), &st) == 0 ? st.st_size : -1;
    int error = 0;
    if (fputs(text, f) < 0 || fputc('\n', f) == EOF || fflush(f) != 0)
        error = errno ? errno : EIO;
    if (error && before >= 0 && ftruncate(fileno(f), before) != 0)
        vemo_debugf("printh: %.*s keeps part of a line\n", vemo_shown_bytes(path, 900), path);
    if (fclose(f) != 0 && !error)
        error = errno;
    return error;
}

static void append_log(const char *name, const char *text, int overwrite)
{
    if (!legal_log_name(name)) {
        zorbel_runtime_error("printh: bad log file name");
        return;
    }
    std::string base = name;
    size_t ext = strlen(LOG_EXTENSION);
    if (base.size() >= ext && base.compare(base.size() - ext, ext, LOG_EXTENSION) == 0)
        base.erase(base.size() - ext);
    base += LOG_EXTENSION;
    char path[VEMO_PATH_SIZE];
    if (zorbel_root_file_path(base.c_str(), path, sizeof path)) {
        zorbel_runtime_error("printh: bad log file name");
        return;
    }
    int64_t len = (int64_t)strlen(text);
    if (log_bytes + len > LOG_DATA_LIMIT) {
        zorbel_runtime_error("printh: too much log data (10mb max)");
        return;
    }
    log_bytes += len;
    std::string entry = std::string("|") + path;
    // an entry is found whole: the next one starts with '|' or the list ends
    size_t at = log_files.find(entry);
    while (at != std::string::npos && at + entry.size() < log_files.size() &&
           log_files[at + entry.size()] != '|')
        at = log_files.find(entry, at + 1);
    if (at == std::string::npos) {
        if (log_file_count > LOG_FILES_LIMIT) {
            zorbel_runtime_error("too many printh files");
            return;
        }
        log_files += entry;
        log_file_count++;
    }
    int failed = overwrite ? overwrite_log(path, text) : append_to_log(path, text);
    if (failed) {
        // The cart stops as for a file it cannot open; the user learns why.
        vemo_report_save_failure(path, failed > 0 ? vemo_strerror(failed) : nullptr);
        zorbel_runtime_error("printh: could not open log file");
    }
}

int zb_printh(lua_State *L)
{
    int n = lua_gettop(L);
    if (n == 0)
        return 0;
    const char *raw = zb_arg_print_text(L, 1);
    std::vector<char> text(strlen(raw) * MAX_GLYPH_ESCAPE + 1);
    convert_glyphs_to_escaped(raw, text.data());
    const char *file = n >= 2 ? lua_tostring(L, 2) : nullptr;
    if (!file) {
        fputs(text.data(), stdout);
        fputc('\n', stdout);
        // A failed write is told once. When the reader of a headless run's
        // output has gone (`zorbel -x cart | head -1`), nobody will read the
        // rest: the run ends as an INT would, with its saves, instead of
        // running on unseen while the pipeline waits for it.
        static bool told;
        if (fflush(stdout) != 0) {
            int err = errno;
            if (!told) {
                told = true;
                const char *why = strerror(err);
                vemo_debugf("printh: could not write to standard output: %s\n", why);
                fprintf(stderr, "%s: printh: could not write to standard output: %s\n",
                        vemo_state.application_title, why);
            }
            if (err == EPIPE && pstate->quit_when_stopped)
                vemo_signal_quit();
        }
    } else if (!strcmp(file, "@clip")) {
        set_clipboard(text.data());
    } else {
        append_log(file, text.data(), lua_toboolean(L, 3));
    }
    return 0;
}
