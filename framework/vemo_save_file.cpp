#include "vemo_save_file.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_state.h"

#define WHOLE_FILE_PIECE (1 << 30)

// The last save that failed and why, for its report.
static char failed_path[VEMO_PATH_SIZE];
static int failed_error;
// The last line reported, not repeated until a save succeeds.
static char last_report[VEMO_PATH_SIZE + 256];

static int save_failed(const char *path, int error)
{
    snprintf(failed_path, sizeof failed_path, "%s", path ? path : "");
    failed_error = error;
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
static void temp_name(vemo_save_file *save)
{
    const char *slash = strrchr(save->target, '/');
    size_t folder = slash ? (size_t)(slash - save->target) + 1 : 0;
    memcpy(save->temp, save->target, folder);
    char *out = save->temp + folder;
    *out++ = '.';
    *out++ = '~';
    for (const char *p = save->target + folder; *p; p++)
        *out++ = *p == '.' ? '_' : *p;
    strcpy(out, "-XXXXXX");
}

int vemo_begin_save(vemo_save_file *save, const char *path)
{
    memset(save, 0, sizeof *save);
    if (!path || !path[0] || strlen(path) >= sizeof save->path)
        return save_failed(path, ENAMETOOLONG);
    strcpy(save->path, path);
    if (int error = resolve_links(path, save->target, sizeof save->target))
        return save_failed(path, error);
    // A file there that may not be written is left alone, as opening it for
    // writing would leave it, though the folder would let it be replaced.
    struct stat old;
    int exists = stat(save->target, &old) == 0;
    if (exists && access(save->target, W_OK) != 0)
        return save_failed(path, errno);
    temp_name(save);
    if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_CREATE))
        return save_failed(path, errno);
    int fd = mkstemp(save->temp);
    if (fd < 0)
        return save_failed(path, errno);
    // mkstemp makes the file private; give it the old file's permissions, or
    // what a plain fopen would give a new one (a device's or a FIFO's are no
    // file's).
    mode_t mode;
    if (exists && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 0777;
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
        return save_failed(path, file ? ENOMEM : error);
    }
    save->stream->kind = VEMO_STREAM_DISK;
    save->stream->file = file;
    return 0;
}

int vemo_end_save(vemo_save_file *save, int ok)
{
    if (!save->stream)
        return 1;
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
        if (vemo_fault_countdown && vemo_fault_strike(VEMO_FAULT_RENAME))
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
    const char *p = (const char *)data;
    bool ok = true;
    while (ok && size > 0) {
        int n = size > WHOLE_FILE_PIECE ? WHOLE_FILE_PIECE : (int)size;
        ok = vemo_fwrite(p, 1, n, save.stream) == n;
        p += n;
        size -= (size_t)n;
    }
    return vemo_end_save(&save, ok);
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
