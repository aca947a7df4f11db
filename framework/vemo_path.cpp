/*
 * Builds and checks file paths in fixed buffers of VEMO_PATH_SIZE bytes: per-user, program,
 * desktop and working-folder prefixes, splitting and normalising names, resolving real paths
 * through links, and listing folders. Joins go through the bounded append, whose cut flag callers
 * report with a 1 return, most of them also giving an empty result. appdata_room sets how much the
 * per-user folder must leave free, and cfp_buffer is the shared result of vemo_fix_path_string
 * when no buffer is given. Folders are made under rights taken for the path and handed to their
 * parent folder's owner.
 */
#include "vemo_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "vemo_config.h"
#include "vemo_log.h"
#include "vemo_rights.h"
#include "vemo_state.h"
#include "vemo_stream.h"

// Shared result of vemo_fix_path_string with a null out: each such call overwrites the last one.
static char cfp_buffer[VEMO_PATH_SIZE];

// Bounded append; the text stays terminated. 1 when it did not fit (out then
// holds what did), 0 otherwise: a cut path names another file.
static int append(char *out, const char *text)
{
    size_t n = strlen(out);
    size_t len = strlen(text);
    // A text that would reach the terminator's byte is cut; with n already at VEMO_PATH_SIZE - 1
    // nothing more is written and out stays as it was.
    if (n + len >= VEMO_PATH_SIZE) {
        if (n < VEMO_PATH_SIZE - 1)
            snprintf(out + n, VEMO_PATH_SIZE - n, "%s", text);
        return 1;
    }
    memcpy(out + n, text, len + 1);
    return 0;
}

static int append_slash(char *out)
{
    size_t n = strlen(out);
    // An empty out becomes "/", the root, so callers that mean the working folder test for empty
    // text first.
    if (n == 0 || out[n - 1] != '/')
        return append(out, "/");
    return 0;
}

static int copy(char *out, const char *text)
{
    out[0] = 0;
    // A null text copies as empty; the result is append's cut flag.
    return append(out, text ? text : "");
}

static size_t appdata_room = VEMO_APPDATA_ROOM;

void vemo_set_appdata_room(size_t room)
{
    // The room can be raised but never set below VEMO_APPDATA_ROOM.
    appdata_room = room > VEMO_APPDATA_ROOM ? room : VEMO_APPDATA_ROOM;
}

size_t vemo_appdata_room()
{
    return appdata_room;
}

int vemo_folder_max(size_t room)
{
    // A folder of this length plus a slash, room bytes and the terminator exactly fills a path,
    // the same limit vemo_folder_has_room tests.
    return (int)(VEMO_PATH_SIZE - 2 - room);
}

int vemo_folder_has_room(const char *folder, size_t room)
{
    size_t n = strlen(folder);
    // A folder already ending in '/' needs no byte for the slash; the strict < keeps one byte for
    // the terminator.
    size_t slash = n > 0 && folder[n - 1] == '/' ? 0 : 1;
    return n + slash + room < VEMO_PATH_SIZE;
}

static bool setting_set(const char *value)
{
    // Empty text, or text starting with a space, counts as unset.
    return value[0] != 0 && value[0] != ' ';
}

// The user's home folder, or null: an empty HOME names no folder (joined to
// a name it would name one at the root of the file system).
static const char *home_folder()
{
    const char *home = getenv("HOME");
    return home && home[0] ? home : nullptr;
}

int vemo_mkdir(const char *path)
{
    vemo_rights rights;
    // Without the rights nothing is made; errno is saved around the put-back so the caller sees
    // mkdir's own error, such as EEXIST for a folder already there.
    if (vemo_take_rights_of(path, &rights) != 0)
        return -1;
    int made = mkdir(path, 0755);
    int error = errno;
    vemo_put_back_rights(&rights);
    errno = error;
    if (made != 0)
        return -1;
    // Only a newly made folder is handed to the parent folder's owner.
    vemo_give_to_folder_owner(-1, path);
    return 0;
}

void vemo_give_to_folder_owner(int fd, const char *path)
{
    if (!path)
        return;
    // the folder path names it in: everything before its last '/' (the one
    // that ends a folder's own name does not count)
    size_t end = strlen(path);
    // Trailing slashes, then the last name, then the slashes before it are skipped: "a/b/" gives
    // "a", "/x" gives "/" as end stops at 1, and "x" gives end 0, the working folder ".".
    while (end > 1 && path[end - 1] == '/')
        end--;
    while (end > 0 && path[end - 1] != '/')
        end--;
    while (end > 1 && path[end - 1] == '/')
        end--;
    char folder[VEMO_PATH_SIZE];
    if (end == 0)
        copy(folder, ".");
    else
        snprintf(folder, sizeof folder, "%.*s", (int)end, path);
    struct stat parent, made;
    // With an open descriptor the file itself is examined; by path, lstat and lchown act on a link
    // itself rather than its target.
    if (stat(folder, &parent) != 0 || (fd >= 0 ? fstat(fd, &made) : lstat(path, &made)) != 0)
        return;
    if (made.st_uid == parent.st_uid && made.st_gid == parent.st_gid)
        return;
    // A failed change leaves the owner as made, and nothing is reported.
    int changed = fd >= 0 ? fchown(fd, parent.st_uid, parent.st_gid)
                          : lchown(path, parent.st_uid, parent.st_gid);
    (void)changed;
}

void vemo_create_appdata_folders(const char *const *names, int count)
{
    for (int i = 0; i < count; i++) {
        char path[VEMO_PATH_SIZE];
        vemo_prefix_with_appdata_path(names[i], path);
        // Failures, folders already there included, are ignored.
        vemo_mkdir(path);
    }
}

// The per-user folder as HOME puts it, "" for the working folder. 1 when
// HOME's leaves no room for the names the player puts in it.
static int default_appdata_folder(char *base)
{
    base[0] = 0;
    const char *home = home_folder();
    if (!home)
        return 0;
    // With HOME "/home/u" and title "Game" this gives "/home/u/.tovandel/Game/"; any cut, or too
    // little room left after it for appdata_room bytes, empties base and returns 1.
    if (copy(base, home) || append(base, "/.tovandel/") ||
        append(base, vemo_state.application_title) || append_slash(base) ||
        !vemo_folder_has_room(base, appdata_room)) {
        base[0] = 0;
        return 1;
    }
    return 0;
}

const char *vemo_appdata_folder_refused()
{
    static char why[VEMO_PATH_SIZE + 128];
    char base[VEMO_PATH_SIZE];
    // A set home setting or a fitting default refuses nothing; past this test HOME is set, as only
    // a set HOME can be refused. The static text is overwritten by each call.
    if (setting_set(cconfig.home) || !default_appdata_folder(base))
        return nullptr;
    snprintf(why, sizeof why,
             "the per-user folder in HOME is refused: the path is too long for the names put "
             "in it; the current folder is used instead (HOME is %.*s%s)",
             vemo_shown_bytes(home_folder(), 300), home_folder(),
             strlen(home_folder()) > 300 ? "..." : "");
    return why;
}

int vemo_prefix_with_appdata_path(const char *name, char *out)
{
    char base[VEMO_PATH_SIZE];
    if (setting_set(cconfig.home)) {
        // The home setting is used as it stands and made if missing; its parents are not made.
        vemo_mkdir(cconfig.home);
        copy(base, cconfig.home);
    } else if (default_appdata_folder(base) == 0 && base[0]) {
        // .tovandel, then the folder named by the title inside it
        char *slash = base + strlen(base) - 1;
        *slash = 0;
        // For "/home/u/.tovandel/Game/" the final slash is cut to end the title's folder, then the
        // slash before the title to end ".tovandel"; mkdir makes no parents, so ".tovandel" is
        // made first, then the title's folder, and both slashes are put back. A slash is always
        // found, as base holds "/.tovandel/".
        char *parent_end = strrchr(base, '/');
        *parent_end = 0;
        vemo_mkdir(base);
        *parent_end = '/';
        vemo_mkdir(base);
        *slash = '/';
    }
    // An empty base, from no HOME or a refused one, leaves the bare name, relative to the working
    // folder.
    int cut = base[0] ? append_slash(base) : 0;
    cut |= append(base, name);
    // On a cut out is empty and 1 is returned.
    copy(out, cut ? "" : base);
    return cut;
}

int vemo_prefix_with_program_path(const char *name, char *out)
{
    char exe[VEMO_PATH_SIZE];
    // readlink does not terminate its text and fills the whole buffer when the path may be longer,
    // so n equal to the buffer size counts as too long.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    char base[VEMO_PATH_SIZE];
    if (n <= 0 || n >= (ssize_t)sizeof exe) {
        vemo_debug("** ERROR: vemo_prefix_with_program_path failed.\n");
        // The program's folder, or its start only, would name another file.
        if (n >= (ssize_t)sizeof exe) {
            out[0] = 0;
            return 1;
        }
        // Any other failure falls back to the working folder.
        copy(base, "./");
    } else {
        exe[n] = 0;
        char *slash = strrchr(exe, '/');
        // The text is kept through the last '/', so the name follows the program's folder.
        if (slash)
            slash[1] = 0;
        copy(base, exe);
    }
    int cut = append(base, name);
    copy(out, cut ? "" : base);
    return cut;
}

// Each folder of path in turn, so that a folder whose parents are missing
// is made too (an existing folder is no error).
static void make_folders(const char *path)
{
    char part[VEMO_PATH_SIZE];
    copy(part, path);
    // Starting past the first byte keeps a leading '/' from making an empty path: "/a/b" makes
    // "/a", then "/a/b"; folders already there just fail.
    for (char *p = part + 1; *p; p++) {
        if (*p != '/')
            continue;
        *p = 0;
        vemo_mkdir(part);
        *p = '/';
    }
    vemo_mkdir(part);
}

// Screenshots and recordings go here: the folder is made when missing, so a
// home without a Desktop folder still gets them.
// The desktop folder as set or as HOME puts it, "" without either. 1 when it
// leaves no room for the names put in it.
static int desktop_folder(char *base)
{
    base[0] = 0;
    int cut;
    // A set desktop path is taken as it stands, otherwise HOME's Desktop folder; without either,
    // base is empty and 0 is returned.
    if (setting_set(cconfig.desktop_path)) {
        cut = copy(base, cconfig.desktop_path);
    } else {
        const char *home = home_folder();
        if (!home)
            return 0;
        cut = copy(base, home) || append(base, "/Desktop");
    }
    // VEMO_NAME_ROOM bytes must stay free for the names put in the folder.
    return cut || !vemo_folder_has_room(base, VEMO_NAME_ROOM);
}

const char *vemo_desktop_folder_refused()
{
    static char why[VEMO_PATH_SIZE + 128];
    char base[VEMO_PATH_SIZE];
    if (!desktop_folder(base))
        return nullptr;
    // The message gives the longest folder that still leaves that room.
    snprintf(why, sizeof why,
             "the desktop folder %.*s%s is refused: the path is too long for the names put in "
             "it (%d bytes at most); no picture is saved",
             vemo_shown_bytes(base, 300), base, strlen(base) > 300 ? "..." : "",
             vemo_folder_max(VEMO_NAME_ROOM));
    return why;
}

// Screenshots and recordings go here: the folder is made when missing, so a
// home without a Desktop folder still gets them.
int vemo_prefix_with_desktop_path(const char *name, char *out)
{
    char base[VEMO_PATH_SIZE];
    // Cut short, the path would name another file (every name the same one).
    if (desktop_folder(base)) {
        // A refused folder comes back in out with 1, not joined to the name.
        copy(out, base);
        return 1;
    }
    // Without a desktop folder the bare name is used, relative to the working folder.
    if (!base[0])
        return copy(out, name);
    // The folder and any missing parents are made before the name is joined.
    make_folders(base);
    int cut = append_slash(base);
    cut |= append(base, name);
    copy(out, base);
    return cut;
}

int vemo_prefix_with_current_path(const char *name, char *out)
{
    char base[VEMO_PATH_SIZE];
    // A working folder too long to name is still where a relative name leads.
    if (!getcwd(base, sizeof base))
        return copy(out, name);
    int cut = append_slash(base);
    cut |= append(base, name);
    copy(out, cut ? "" : base);
    return cut;
}

void vemo_split_filename(const char *path, char *folder, char *name, char *extension)
{
    vemo_split_filename_ex(path, folder, name, extension, 0);
}

void vemo_split_filename_ex(const char *path, char *folder, char *name, char *extension,
                            int double_extension)
{
    if (folder)
        folder[0] = 0;
    if (name)
        name[0] = 0;
    if (extension)
        extension[0] = 0;
    if (!path)
        return;
    // Each output was emptied first, so this return and a null path leave all three empty; outputs
    // must each hold VEMO_PATH_SIZE bytes.
    if (strlen(path) >= VEMO_PATH_SIZE) {
        vemo_debug("vemo_split_filename_ex: file_name too long\n");
        return;
    }
    char s[VEMO_PATH_SIZE];
    strcpy(s, path);
    int len = (int)strlen(s);
    int at = 0;
    // The search stops at whichever of the last '.' or '/' comes later: "dir.v2/file" stops at the
    // slash, so there is no extension, the name is "file" and the folder "dir.v2/".
    for (int i = len - 1; i >= 1; i--)
        if (s[i] == '.' || s[i] == '/') {
            at = i;
            break;
        }
    int name_start;
    if (s[at] == '.') {
        int ext = at;
        // With double_extension, "data/pack.tar.gz" gives extension ".tar.gz" and name "pack";
        // without it, ".gz" and "pack.tar". The backward search stops at a '/', so a dot in a
        // folder name is not taken.
        if (double_extension) {
            for (int i = at - 1; i >= 0; i--) {
                if (s[i] == '/')
                    break;
                if (s[i] == '.') {
                    ext = i;
                    break;
                }
            }
        }
        if (extension)
            strcpy(extension, s + ext);
        s[ext] = 0;
        name_start = 0;
        for (int i = ext - 1; i >= 0; i--)
            if (s[i] == '/') {
                name_start = i + 1;
                break;
            }
    } else if (s[at] == '/') {
        name_start = at + 1;
    } else {
        name_start = 0;
    }
    if (name)
        strcpy(name, s + name_start);
    // The folder keeps its trailing '/'; a path with no '/' leaves it empty.
    if (folder && name_start > 0) {
        memcpy(folder, s, (size_t)name_start);
        folder[name_start] = 0;
    }
}

void vemo_get_filename_extension(const char *path, char *out)
{
    // The text after the last '.' anywhere in path, without the dot, or empty when there is none.
    const char *dot = strrchr(path, '.');
    copy(out, dot ? dot + 1 : "");
}

void vemo_fix_backslashes(char *text)
{
    for (; *text; text++)
        if (*text == '\\')
            *text = '/';
}

char *vemo_fix_path_string(const char *path, char *out)
{
    if (!out)
        out = cfp_buffer;
    size_t n = 0;
    // Leading and trailing spaces and control bytes are dropped, backslashes become '/', runs of
    // '/' collapse and a non-empty result ends in '/': " dir\sub//x " gives "dir/sub/x/".
    while (*path == ' ')
        path++;
    // Stopping two bytes short keeps room for the added '/' and the terminator.
    for (; *path && n < VEMO_PATH_SIZE - 2; path++) {
        unsigned char c = (unsigned char)*path;
        if (c < 32)
            continue;
        if (c == '\\')
            c = '/';
        if (c == '/' && n > 0 && out[n - 1] == '/')
            continue;
        out[n++] = (char)c;
    }
    while (n > 0 && out[n - 1] == ' ')
        n--;
    if (n > 0 && out[n - 1] != '/')
        out[n++] = '/';
    out[n] = 0;
    return out;
}

// Removes the last component of out (which ends with its separator), keeping
// the separator before it, a leading '/' and anything up to a ':'.
static void drop_last_component(char *out)
{
    size_t n = strlen(out);
    // A trailing separator goes first unless it is the whole text: "/a/b/" becomes "/a/", "/a/"
    // becomes "/", "/" stays and "c:x/" becomes "c:".
    if (n > 0 && out[n - 1] == '/' && n > 1)
        out[--n] = 0;
    while (n > 0 && out[n - 1] != '/' && out[n - 1] != ':')
        n--;
    out[n] = 0;
}

void vemo_resolve_filename(const char *path, char *out)
{
    out[0] = 0;
    if (!path)
        return;
    // Works on the text alone, apart from HOME: no link or folder is looked up.
    const char *p = path;
    bool first = true;
    while (true) {
        const char *end = p;
        while (*end && *end != '/' && *end != '\\')
            end++;
        size_t len = (size_t)(end - p);
        bool more = *end != 0;
        char comp[VEMO_PATH_SIZE];
        // A component too long for comp is cut to fit.
        if (len >= sizeof comp)
            len = sizeof comp - 1;
        memcpy(comp, p, len);
        comp[len] = 0;
        if (len == 0) {
            // An empty first component, from a leading separator, makes the result absolute; later
            // empty ones, from doubled or trailing separators, are dropped.
            if (first && more)
                copy(out, "/");
        } else if (strcmp(comp, ".") == 0) {
        } else if (strcmp(comp, "..") == 0 && !first) {
            // A ".." after earlier components removes the last one: "/a/./b/../c" goes "/", "/a/",
            // "/a/b/", "/a/" and ends "/a/c". A ".." that comes first is kept as written by the
            // last branch.
            drop_last_component(out);
        } else if (strcmp(comp, "~") == 0) {
            // A "~" anywhere replaces everything so far with HOME and a slash; without HOME it is
            // dropped.
            const char *home = home_folder();
            if (home) {
                copy(out, home);
                append(out, "/");
            }
        } else {
            append(out, comp);
            if (more)
                append(out, "/");
        }
        first = false;
        if (!more)
            break;
        p = end + 1;
    }
}

// The folder a path names its last component in, and that component.
static void split_last(const char *path, char *folder, const char **name)
{
    const char *slash = strrchr(path, '/');
    *name = slash ? slash + 1 : path;
    // "/x" gives folder "/", "x" gives ".", and "a/b/" gives an empty name, which vemo_real_path
    // refuses.
    if (!slash)
        copy(folder, ".");
    else if (slash == path)
        copy(folder, "/");
    else
        snprintf(folder, VEMO_PATH_SIZE, "%.*s", (int)(slash - path), path);
}

int vemo_real_path(const char *path, char *out)
{
    char at[VEMO_PATH_SIZE], link[VEMO_PATH_SIZE], folder[VEMO_PATH_SIZE], real[PATH_MAX];
    // Returns 0 or an errno value. Links are followed by hand so that a path whose last part does
    // not exist yet still resolves, which realpath alone refuses.
    if (copy(at, path))
        return ENAMETOOLONG;
    // as many links as the system itself follows
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        // lstat sees a link itself; once the path names something that is not a link, realpath
        // resolves links in the folders above it and any "." or ".." parts.
        int there = lstat(at, &st) == 0;
        if (there && !S_ISLNK(st.st_mode)) {
            if (!realpath(at, real))
                return errno;
            return copy(out, real) ? ENAMETOOLONG : 0;
        }
        if (there) {
            ssize_t n = readlink(at, link, sizeof link);
            if (n < 0)
                return errno;
            if (n >= (ssize_t)sizeof link)
                return ENAMETOOLONG;
            link[n] = 0;
            // A relative link leads from the folder the link is in.
            const char *slash = strrchr(at, '/');
            // A relative link replaces the last component, so "/d/l" pointing at "t" becomes
            // "/d/t"; an absolute link, or a relative one from a path with no '/', replaces the
            // whole text.
            at[link[0] != '/' && slash ? (size_t)(slash - at) + 1 : 0] = 0;
            if (append(at, link))
                return ENAMETOOLONG;
            continue;
        }
        // Only a missing entry goes on; any other lstat failure is returned.
        if (errno != ENOENT)
            return errno;
        // Nothing there: where a save would make it, in its folder as that
        // really is.
        const char *name;
        split_last(at, folder, &name);
        // An empty name, "." or ".." names no file a save could make.
        if (!name[0] || !strcmp(name, ".") || !strcmp(name, ".."))
            return ENOENT;
        // The folder must exist: "/tmp/x/new.txt" with "/tmp/x" there gives that folder's real
        // path, a slash and "new.txt".
        if (!realpath(folder, real))
            return errno;
        return copy(out, real) || append_slash(out) || append(out, name) ? ENAMETOOLONG : 0;
    }
    return ELOOP;
}

int vemo_real_path_in_folder(const char *folder, const char *path, char *out)
{
    char root[PATH_MAX];
    if (!realpath(folder, root))
        return errno;
    if (int error = vemo_real_path(path, out))
        return error;
    size_t n = strlen(root);
    if (n == 1)
        n = 0; // the root folder: every path is below it
    // The resolved path must start with root, then '/' and more: with root "/data", "/data/x" is
    // inside, while "/database" and "/data" itself are not. With root "/", every path but "/"
    // passes. out keeps the resolved path even when outside.
    if (strncmp(out, root, n) || out[n] != '/' || !out[n + 1])
        return VEMO_PATH_OUTSIDE;
    return 0;
}

void vemo_unroll_filename(const char *path, char *out)
{
    vemo_resolve_filename(path, out);
    append(out, "/");
}

int vemo_file_exists(const char *path)
{
    // A file counts only if vemo_fopen can open it for reading.
    vemo_stream *f = vemo_fopen(path, "r");
    if (!f)
        return 0;
    vemo_fclose(f);
    return 1;
}

int vemo_file_is_there(const char *path)
{
    vemo_rights rights;
    if (!path || vemo_take_rights_of(path, &rights) != 0)
        return 0;
    struct stat st;
    // stat runs under the rights taken for path and follows links, so a link to nothing gives 0,
    // while a folder counts as there.
    int there = stat(path, &st) == 0;
    vemo_put_back_rights(&rights);
    return there;
}

int vemo_directory_exists(const char *path)
{
    DIR *d = vemo_open_folder(path);
    if (!d)
        return 0;
    int found = 0;
    struct dirent *e;
    // Found when the folder opens and some entry, stat'ed as path/entry, is a folder; "." and ".."
    // count when the listing gives them.
    while (!found && (e = readdir(d)) != nullptr) {
        char full[VEMO_PATH_SIZE * 2];
        snprintf(full, sizeof full, "%s/%s", path, e->d_name);
        struct stat st;
        if (stat(full, &st) == 0 && S_ISDIR(st.st_mode))
            found = 1;
    }
    closedir(d);
    return found;
}

int vemo_find_first(const char *folder, const char *pattern, vemo_find_data *find, int mode_mask)
{
    memset(find, 0, sizeof *find);
    // Only a leading '*' is understood: "*.pcx" keeps ".pcx" as a suffix matched without regard to
    // case, and any other pattern keeps "" and matches every name.
    const char *suffix = pattern && pattern[0] == '*' ? pattern + 1 : "";
    if (strlen(folder) >= sizeof find->folder || strlen(suffix) >= sizeof find->suffix) {
        vemo_debugf("vemo_find_first: the folder or pattern is too long: %.*s\n",
                    vemo_shown_bytes(folder, 300), folder);
        errno = ENAMETOOLONG;
        return 1;
    }
    memcpy(find->folder, folder, strlen(folder) + 1);
    memcpy(find->suffix, suffix, strlen(suffix) + 1);
    find->suffix_length = (int32_t)strlen(find->suffix);
    find->mode_mask = mode_mask;
    // A folder that cannot be opened leaves handle null and the first vemo_find_next returns 1;
    // otherwise the handle stays open until vemo_find_close, whether or not a match is found.
    find->handle = vemo_open_folder(find->folder);
    return vemo_find_next(find);
}

int vemo_find_next(vemo_find_data *find)
{
    if (!find || !find->handle)
        return 1;
    struct dirent *e;
    while ((e = readdir((DIR *)find->handle)) != nullptr) {
        snprintf(find->name, sizeof find->name, "%s", e->d_name);
        // by the open folder: a folder and name together may not fit a path
        struct stat st;
        // A failed stat leaves mode 0, which no mask matches, so that entry is skipped; size and
        // time are kept in 32 bits.
        if (fstatat(dirfd((DIR *)find->handle), find->name, &st, 0) == 0) {
            find->mode = (int32_t)st.st_mode;
            find->size = (int32_t)st.st_size;
            find->time = (int32_t)st.st_mtime;
        } else {
            find->mode = find->size = find->time = 0;
        }
        size_t n = strlen(find->name);
        size_t k = (size_t)find->suffix_length;
        if (n < k || strcasecmp(find->name + n - k, find->suffix) != 0)
            continue;
        // mode_mask is tested against the st_mode bits, so a mask picks entries by kind; 0 is
        // returned with the match in find, 1 when the listing ends.
        if ((find->mode & find->mode_mask) == 0)
            continue;
        return 0;
    }
    return 1;
}

vemo_find_data *vemo_find_close(vemo_find_data *find)
{
    if (find && find->handle) {
        closedir((DIR *)find->handle);
        find->handle = nullptr;
    }
    // Always null; a second call finds no handle and does nothing.
    return nullptr;
}

void vemo_get_datetime(vemo_datetime *record, int local)
{
    time_t now = time(nullptr);
    struct tm t;
    // On a failed conversion record is left as it was.
    if (!(local ? localtime_r(&now, &t) : gmtime_r(&now, &t)))
        return;
    // tm counts years from 1900 and months from 0, so both become full years and months 1 to 12.
    record->year = t.tm_year + 1900;
    record->month = t.tm_mon + 1;
    record->day = t.tm_mday;
    record->hour = t.tm_hour;
    record->minute = t.tm_min;
    record->second = t.tm_sec;
}

int vemo_get_date(int *year, int *month, int *day)
{
    time_t now = time(nullptr);
    struct tm t;
    if (!localtime_r(&now, &t)) {
        vemo_debug("warning: vemo_get_date failed\n");
        return 0;
    }
    if (year)
        *year = t.tm_year + 1900;
    if (month)
        *month = t.tm_mon + 1;
    if (day)
        *day = t.tm_mday;
    // The date as one number with digits for year, month and day, so later dates compare greater;
    // on a failed conversion the outputs are untouched and 0 is returned.
    return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

void vemo_print_date(long when, char *out)
{
    time_t t = (time_t)when;
    struct tm tmv;
    out[0] = 0;
    // out must hold 32 bytes; the text takes 19 plus its terminator, and a failed conversion
    // leaves it empty.
    if (localtime_r(&t, &tmv))
        strftime(out, 32, "%Y-%m-%d %H:%M:%S", &tmv);
}
