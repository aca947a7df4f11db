#include "vemo_save_file.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vemo_buffer.h"
#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_state.h"

// What a save kept in memory starts with; it grows as it is written.
#define IN_PLACE_START 4096
// What one write of a save made in place writes at most.
#define IN_PLACE_PIECE 4096
// How much of the target's name the new file's name takes.
#define TEMP_NAME_PART 64

// The last save that failed and why, for its report.
// Room for a path longer than the system takes, so that its report still
// finds the reason.
static char failed_path[2 * VEMO_PATH_SIZE];
static int failed_error;
// The last line reported, not repeated until a save succeeds.
static char last_report[VEMO_PATH_SIZE + 256];

static int save_failed(const char *path, int error)
{
    snprintf(failed_path, sizeof failed_path, "%s", path ? path : "");
    failed_error = error;
    errno = error;
    return 1;
}

// The file a save writes: path, or where the symbolic links it names lead,
// so that a link stays a link and the file it leads to gets the bytes. A link
// to nowhere leads to the file it names, which the save creates. 0, or the
// errno.
static int resolve_links(const char *path, char *out, size_t size)
{
    snprintf(out, size, "%s", path);
    char link[VEMO_PATH_SIZE];
    // as many links as the system itself follows
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        ssize_t n = readlink(out, link, sizeof link - 1);
        if (n < 0)
            return errno;
        link[n] = 0;
        // A relative link leads from the folder the link is in.
        const char *slash = strrchr(out, '/');
        size_t folder = link[0] != '/' && slash ? (size_t)(slash - out) + 1 : 0;
        if (folder + (size_t)n >= size)
            return ENAMETOOLONG;
        memmove(out + folder, link, (size_t)n + 1);
    }
    return ELOOP;
}

// The new file's name beside the target. It has one '.', at its start, and
// a '~', so it never looks like a cart (listings take names holding ".zb"
// and no '~'; loaders go by ".zb", ".png", ".lua" and ".bin" in a name).
// Only the start of the target's name is taken: the random end makes it
// unique, and a target whose name is near the file system's limit must
// still have a new file beside it.
static void temp_name(vemo_save_file *save)
{
    const char *slash = strrchr(save->target, '/');
    size_t folder = slash ? (size_t)(slash - save->target) + 1 : 0;
    memcpy(save->temp, save->target, folder);
    char *out = save->temp + folder;
    *out++ = '.';
    *out++ = '~';
    const char *name = save->target + folder;
    for (size_t i = 0; name[i] && i < TEMP_NAME_PART; i++)
        *out++ = name[i] == '.' ? '_' : name[i];
    strcpy(out, "-XXXXXX");
}

// The bytes are kept in memory and written over the target itself at the
// end, as a plain open for writing would: for a target the new file could
// not replace without harm (its owner could not be kept, or its folder may
// not be written though the file may).
static int begin_in_place(vemo_save_file *save)
{
    save->temp[0] = 0;
    save->in_place = 1;
    save->stream = vemo_create_buffer(IN_PLACE_START);
    if (!save->stream)
        return save_failed(save->path, ENOMEM);
    return 0;
}

// Writes size bytes at offset in pieces, each a write the seam can fail
// (so a failure can come part way). 0, or the errno.
static int write_at(int fd, const uint8_t *p, size_t size, off_t offset)
{
    while (size > 0) {
        if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_WRITE))
            return errno;
        ssize_t n = pwrite(fd, p, size < IN_PLACE_PIECE ? size : IN_PLACE_PIECE, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        p += n;
        offset += n;
        size -= (size_t)n;
    }
    return 0;
}

// Room on the disk for the new bytes, set aside before any old byte is
// overwritten, so that a full disk refuses the save with the old file whole.
// Where the file system sets no room aside, the new bytes past the old end
// are written first instead and cut off again when they do not fit (the
// bytes up to the old end have their room already). 0, or the errno.
static int reserve_room(int fd, const uint8_t *data, off_t old_size, off_t new_size)
{
    if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_WRITE))
        return errno;
    if (new_size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, new_size) == 0)
        return 0;
    int error = errno;
    if (error == EOPNOTSUPP || error == ENOSYS)
        error = new_size > old_size
                    ? write_at(fd, data + old_size, (size_t)(new_size - old_size), old_size)
                    : 0;
    // what was set aside or written past the old end goes again
    if (error && ftruncate(fd, old_size) != 0)
        vemo_debug("** a file saved in place could not be cut back to its length\n");
    return error;
}

// The file's bytes, to put back should a write fail part way; null when
// they cannot be read (a file its owner may only write).
static uint8_t *read_old_bytes(int fd, off_t size)
{
    uint8_t *old = (uint8_t *)vemo_malloc_((size_t)size + 1);
    for (off_t got = 0; old && got < size;) {
        ssize_t n = pread(fd, old + got, (size_t)(size - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            vemo_free(old);
            return nullptr;
        }
        got += n;
    }
    return old;
}

// Writes the kept bytes over the target, then cuts it to their length, once
// the disk has room for them. When a write fails part way the old bytes are
// written back (their room is there: it was the old file's, and what the
// new bytes took past it was set aside). 0, or the errno.
static int write_in_place(vemo_save_file *save)
{
    int fd = open(save->target, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = open(save->target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENXIO || errno == ELOOP ? VEMO_ENOTREG : errno;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = VEMO_ENOTREG;
    const uint8_t *data = save->stream->data;
    off_t size = (off_t)save->stream->size;
    uint8_t *old = error ? nullptr : read_old_bytes(fd, st.st_size);
    if (!error)
        error = reserve_room(fd, data, st.st_size, size);
    if (!error) {
        error = write_at(fd, data, (size_t)size, 0);
        if (!error && ftruncate(fd, size) != 0)
            error = errno;
        if (!error && vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_CLOSE))
            error = errno;
        if (error && old &&
            (write_at(fd, old, (size_t)st.st_size, 0) != 0 || ftruncate(fd, st.st_size) != 0))
            vemo_debugf("** could not put back the old bytes of %.*s\n",
                        vemo_shown_bytes(save->target, 900), save->target);
    }
    vemo_free(old);
    if (close(fd) != 0 && !error)
        error = errno;
    return error;
}

int vemo_open_unnamed(const char *target)
{
    if (access("/proc/self/fd", X_OK) != 0)
        return -1;
    char folder[VEMO_PATH_SIZE];
    const char *slash = strrchr(target, '/');
    if (slash)
        snprintf(folder, sizeof folder, "%.*s", (int)(slash - target) + 1, target);
    else
        strcpy(folder, ".");
    return open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// Gives the file with no name open as fd the name path, only when no file
// has it. 0, or the errno (EEXIST).
static int link_unnamed(int fd, const char *path)
{
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, proc, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int vemo_name_unnamed(int fd, char *temp)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    size_t length = strlen(temp);
    if (length < 6)
        return EINVAL;
    char *end = temp + length - 6;
    for (int tries = 0; tries < 100; tries++) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != (ssize_t)sizeof random)
            for (unsigned char &r : random)
                r = (unsigned char)rand();
        for (int i = 0; i < 6; i++)
            end[i] = letters[random[i] % (sizeof letters - 1)];
        int error = link_unnamed(fd, temp);
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// Gives the whole file with no name the hidden name it then replaces the
// target from. 0, or the errno.
static int name_temp(vemo_save_file *save, int fd)
{
    int error = vemo_name_unnamed(fd, save->temp);
    save->temp_named = !error;
    return error;
}

// Makes the new file beside save->target, with the permissions, owner and
// group of old (null: there is no old file).
static int create_new_file(vemo_save_file *save, const struct stat *old)
{
    temp_name(save);
    if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_CREATE))
        return save_failed(save->path, errno);
    int fd = vemo_open_unnamed(save->target);
    save->unnamed = fd >= 0;
    if (fd < 0) {
        fd = mkstemp(save->temp);
        save->temp_named = fd >= 0;
    }
    if (fd < 0 && old && (errno == EACCES || errno == EPERM))
        return begin_in_place(save);
    if (fd < 0)
        return save_failed(save->path, errno);
    if (!old)
        vemo_give_to_folder_owner(fd, save->temp);
    // The new file is its maker's: one saved by another user (root, for
    // the GPIO) would take the file from its owner, whose own saves could
    // then no longer replace it.
    struct stat made;
    if (old && fstat(fd, &made) == 0 &&
        (made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
        fchown(fd, old->st_uid, old->st_gid) != 0) {
        close(fd);
        if (save->temp_named)
            unlink(save->temp);
        save->unnamed = save->temp_named = 0;
        return begin_in_place(save);
    }
    // mkstemp makes the file private; give it the old file's permissions, or
    // what a plain fopen would give a new one.
    mode_t mode;
    if (old) {
        mode = old->st_mode & 0777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    FILE *file = fdopen(fd, "wb");
    int error = errno;
    save->stream = file ? (vemo_stream *)vemo_calloc(sizeof(vemo_stream)) : nullptr;
    if (!save->stream) {
        if (file)
            fclose(file);
        else
            close(fd);
        if (save->temp_named)
            unlink(save->temp);
        return save_failed(save->path, file ? ENOMEM : error);
    }
    save->stream->kind = VEMO_STREAM_DISK;
    save->stream->file = file;
    return 0;
}

// The first name of the save's series, from the n-th on, that no file or
// link has, into save->path: 0, or the errno (EEXIST when every one is).
static int first_free_name(vemo_save_file *save, int n)
{
    for (; n < save->series_tries; n++) {
        if (int error = save->series(n, save->path, save->series_data))
            return error;
        struct stat st;
        if (lstat(save->path, &st) != 0)
            return 0;
    }
    return EEXIST;
}

// Gives the new file the name save->path only when no file has it, in one
// step, whoever else is naming files there at the same moment. A hard link
// where the file system has them, else a rename that replaces nothing, else
// the name claimed empty and the whole file renamed over it at once. 0, or
// the errno.
static int give_free_name(vemo_save_file *save)
{
    if (save->unnamed)
        return link_unnamed(fileno(save->stream->file), save->path);
    if (link(save->temp, save->path) == 0) {
        unlink(save->temp);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    if (renameat2(AT_FDCWD, save->temp, AT_FDCWD, save->path, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (int error = vemo_claim_file_name(save->path))
        return error;
    if (rename(save->temp, save->path) == 0)
        return 0;
    int error = errno;
    unlink(save->path);
    return error;
}

// Names the finished new file by the first free name of its series, moving
// on when another program takes a name first.
static int name_new_file(vemo_save_file *save)
{
    int n = 0;
    while (true) {
        if (int error = first_free_name(save, n))
            return error;
        if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_RENAME))
            return errno;
        int error = give_free_name(save);
        if (error != EEXIST)
            return error;
        n++;
    }
}

// Runs step for the save with the rights of save->rights: 0, or 1 with
// errno.
static int with_rights(vemo_save_file *save, int (*step)(vemo_save_file *save, int ok), int ok)
{
    if (vemo_take_rights(&save->rights) != 0)
        return step(save, -1);
    int failed = step(save, ok);
    int error = errno;
    vemo_put_back_rights(&save->rights);
    errno = error;
    return failed;
}

static int begin_new(vemo_save_file *save, int ok)
{
    if (ok < 0)
        return save_failed(save->path, errno);
    if (int error = first_free_name(save, 0))
        return save_failed(save->path, error);
    strcpy(save->target, save->path);
    return create_new_file(save, nullptr);
}

int vemo_begin_save_new(vemo_save_file *save, vemo_series_name_fn name, void *data, int tries)
{
    memset(save, 0, sizeof *save);
    save->series = name;
    save->series_data = data;
    save->series_tries = tries;
    if (int error = name(0, save->path, data))
        return save_failed(save->path, error);
    vemo_rights_of(save->path, &save->rights);
    return with_rights(save, begin_new, 1);
}

// The save's start at the file path names.
static int begin_at_target(vemo_save_file *save, int ok)
{
    const char *path = save->path;
    if (ok < 0)
        return save_failed(path, errno);
    if (int error = resolve_links(path, save->target, sizeof save->target))
        return save_failed(path, error);
    // A device, a FIFO or a folder is never replaced by a file: every other
    // program that uses it would find the settings there instead.
    struct stat old;
    int exists = stat(save->target, &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return save_failed(path, VEMO_ENOTREG);
    // A file there that may not be written is left alone, as opening it for
    // writing would leave it, though the folder would let it be replaced.
    // Asked with the rights taken (access() would ask for root's).
    if (exists && faccessat(AT_FDCWD, save->target, W_OK, AT_EACCESS) != 0)
        return save_failed(path, errno);
    return create_new_file(save, exists ? &old : nullptr);
}

int vemo_begin_save(vemo_save_file *save, const char *path)
{
    memset(save, 0, sizeof *save);
    if (!path || !path[0] || strlen(path) >= sizeof save->path)
        return save_failed(path, ENAMETOOLONG);
    strcpy(save->path, path);
    vemo_rights_of(path, &save->rights);
    return with_rights(save, begin_at_target, 1);
}

// ok < 0: the rights could not be taken (errno says why); the save fails.
static int end_save(vemo_save_file *save, int ok)
{
    int refused = ok < 0 ? errno : 0;
    if (refused)
        ok = 0;
    if (save->in_place) {
        int error = refused ? refused : save->stream->error;
        if (ok && !error)
            error = write_in_place(save);
        vemo_destroy_buffer(save->stream);
        save->stream = nullptr;
        if (ok && !error) {
            last_report[0] = 0;
            return 0;
        }
        return save_failed(save->path, error);
    }
    FILE *file = save->stream->file;
    // The first error wins: a write that fell short, the flush, the close.
    int error = refused ? refused : save->stream->error;
    if (fflush(file) != 0 && !error)
        error = errno;
    if (ferror(file) && !error)
        error = EIO;
    // A whole file with no name gets one before it is closed (closed, it
    // would be gone): its number, or the hidden name it replaces the target
    // from.
    int numbered = 0;
    if (ok && !error && save->unnamed) {
        error = save->series ? name_new_file(save) : name_temp(save, fileno(file));
        numbered = !error && save->series;
    }
    if (fclose(file) != 0 && !error)
        error = errno;
    if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_CLOSE) && !error)
        error = errno;
    vemo_free(save->stream);
    save->stream = nullptr;
    if (ok && !error) {
        if (save->series)
            error = numbered ? 0 : name_new_file(save);
        else if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_RENAME))
            error = errno;
        else if (rename(save->temp, save->target) != 0)
            error = errno;
        if (!error) {
            last_report[0] = 0;
            return 0;
        }
    }
    if (numbered)
        unlink(save->path);
    if (save->temp_named)
        unlink(save->temp);
    return save_failed(save->path, error);
}

int vemo_end_save(vemo_save_file *save, int ok)
{
    if (!save->stream)
        return 1;
    return with_rights(save, end_save, ok);
}

int vemo_save_whole_file(const char *path, const void *data, size_t size)
{
    vemo_save_file save;
    if (vemo_begin_save(&save, path))
        return 1;
    return vemo_end_save(&save, vemo_fwrite_whole(data, size, save.stream) == 0);
}

int vemo_claim_file_name(const char *path)
{
    vemo_rights rights;
    if (vemo_take_rights_of(path, &rights) != 0)
        return errno;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    int error = errno;
    vemo_put_back_rights(&rights);
    if (fd < 0)
        return error;
    vemo_give_to_folder_owner(fd, path);
    close(fd);
    return 0;
}

int vemo_report_save_failure(const char *path, const char *reason)
{
    if (!path)
        path = "";
    if (!reason)
        reason = strcmp(path, failed_path) == 0 && failed_error ? vemo_strerror(failed_error)
                                                                : "not written";
    char line[sizeof last_report];
    // the end of a long path is left out, with a mark
    snprintf(line, sizeof line, "could not save %.*s%s: %.*s", vemo_shown_bytes(path, 600), path,
             strlen(path) > 600 ? "..." : "", vemo_shown_bytes(reason, 200), reason);
    if (strcmp(line, last_report) == 0)
        return 0;
    strcpy(last_report, line);
    vemo_tell_user("%s", line);
    vemo_log_report(line);
    return 1;
}

int vemo_make_save_folder(const char *path)
{
    if (vemo_mkdir(path) == 0)
        return 0;
    int error = errno;
    struct stat st;
    if (error == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    error = error == EEXIST ? ENOTDIR : error;
    vemo_report_save_failure(path, vemo_strerror(error));
    errno = error;
    return 1;
}
