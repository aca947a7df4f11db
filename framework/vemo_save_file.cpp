#include "vemo_save_file.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "vemo_buffer.h"
#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_state.h"

// What a save kept in memory starts with; it grows as it is written.
#define IN_PLACE_START 4096
// How much of the target's name the new file's name takes.
#define TEMP_NAME_PART 64

// The last save that failed and why, for its report.
static char failed_path[VEMO_PATH_SIZE];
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

// Writes the kept bytes over the target, then cuts it to their length: the
// old bytes are overwritten rather than freed first, so a disk with no room
// to spare can still take a file no longer than the old one. 0, or the
// errno.
static int write_in_place(vemo_save_file *save)
{
    int fd = open(save->target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENXIO || errno == ELOOP ? VEMO_ENOTREG : errno;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = VEMO_ENOTREG;
    const uint8_t *p = save->stream->data;
    size_t left = (size_t)save->stream->size;
    while (!error && left > 0) {
        if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_WRITE)) {
            error = errno;
            break;
        }
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= (size_t)n;
    }
    if (!error && ftruncate(fd, (off_t)save->stream->size) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_CLOSE) && !error)
        error = errno;
    return error;
}

// Makes the new file beside save->target, with the permissions, owner and
// group of old (null: there is no old file).
static int create_new_file(vemo_save_file *save, const struct stat *old)
{
    temp_name(save);
    if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_CREATE))
        return save_failed(save->path, errno);
    int fd = mkstemp(save->temp);
    if (fd < 0 && old && (errno == EACCES || errno == EPERM))
        return begin_in_place(save);
    if (fd < 0)
        return save_failed(save->path, errno);
    // The new file is its maker's: one saved by another user (root, for
    // the GPIO) would take the file from its owner, whose own saves could
    // then no longer replace it.
    struct stat made;
    if (old && fstat(fd, &made) == 0 &&
        (made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
        fchown(fd, old->st_uid, old->st_gid) != 0) {
        close(fd);
        unlink(save->temp);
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

int vemo_begin_save_new(vemo_save_file *save, vemo_series_name_fn name, void *data, int tries)
{
    memset(save, 0, sizeof *save);
    save->series = name;
    save->series_data = data;
    save->series_tries = tries;
    if (int error = first_free_name(save, 0))
        return save_failed(save->path, error);
    strcpy(save->target, save->path);
    return create_new_file(save, nullptr);
}

int vemo_begin_save(vemo_save_file *save, const char *path)
{
    memset(save, 0, sizeof *save);
    if (!path || !path[0] || strlen(path) >= sizeof save->path)
        return save_failed(path, ENAMETOOLONG);
    strcpy(save->path, path);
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
    if (exists && access(save->target, W_OK) != 0)
        return save_failed(path, errno);
    return create_new_file(save, exists ? &old : nullptr);
}

int vemo_end_save(vemo_save_file *save, int ok)
{
    if (!save->stream)
        return 1;
    if (save->in_place) {
        int error = save->stream->error;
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
    int error = save->stream->error;
    if (fflush(file) != 0 && !error)
        error = errno;
    if (ferror(file) && !error)
        error = EIO;
    if (fclose(file) != 0 && !error)
        error = errno;
    if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_CLOSE) && !error)
        error = errno;
    vemo_free(save->stream);
    save->stream = nullptr;
    if (ok && !error) {
        if (save->series)
            error = name_new_file(save);
        else if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_RENAME))
            error = errno;
        else if (rename(save->temp, save->target) != 0)
            error = errno;
        if (!error) {
            last_report[0] = 0;
            return 0;
        }
    }
    unlink(save->temp);
    return save_failed(save->path, error);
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
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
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
    snprintf(line, sizeof line, "could not save %.900s: %.200s", path, reason);
    if (strcmp(line, last_report) == 0)
        return 0;
    strcpy(last_report, line);
    vemo_tell_user("%s", line);
    vemo_debugf("%.880s\n", line);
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
    vemo_report_save_failure(path, vemo_strerror(error == EEXIST ? ENOTDIR : error));
    return 1;
}
