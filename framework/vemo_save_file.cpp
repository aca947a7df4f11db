#include "vemo_save_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "vemo_memory.h"

int vemo_begin_save(vemo_save_file *save, const char *path)
{
    memset(save, 0, sizeof *save);
    if (!path || !path[0] || strlen(path) >= sizeof save->path)
        return 1;
    strcpy(save->path, path);
    snprintf(save->temp, sizeof save->temp, "%s.XXXXXX", path);
    int fd = mkstemp(save->temp);
    if (fd < 0)
        return 1;
    // mkstemp makes the file private; give it what a plain fopen would.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE *file = fdopen(fd, "wb");
    save->stream = file ? (vemo_stream *)vemo_calloc(sizeof(vemo_stream)) : nullptr;
    if (!save->stream) {
        if (file)
            fclose(file);
        else
            close(fd);
        unlink(save->temp);
        return 1;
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
    // Write errors are sticky on the file: one test covers every write.
    bool good = ok && fflush(file) == 0 && !ferror(file);
    good = fclose(file) == 0 && good;
    vemo_free(save->stream);
    save->stream = nullptr;
    if (good && rename(save->temp, save->path) == 0)
        return 0;
    unlink(save->temp);
    return 1;
}

int vemo_save_whole_file(const char *path, const void *data, size_t size)
{
    vemo_save_file save;
    if (vemo_begin_save(&save, path))
        return 1;
    bool ok = size == 0 || fwrite(data, 1, size, save.stream->file) == size;
    return vemo_end_save(&save, ok);
}
