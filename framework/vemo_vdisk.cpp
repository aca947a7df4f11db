#include <cstring>

#include "vemo_buffer.h"
#include "vemo_log.h"
#include "vemo_stream.h"

vemo_stream *vdisk_file[VDISK_MAX_FILES];
int vdisk_files;

// The name and extension of a path: what the virtual disk knows a file by.
static const char *vdisk_name(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

static vemo_stream *vdisk_find(const char *name)
{
    for (int i = 0; i < vdisk_files; i++)
        if (strcmp(vdisk_file[i]->name, name) == 0)
            return vdisk_file[i];
    return nullptr;
}

vemo_stream *vemo_fopen_vdisk(const char *path, const char *mode)
{
    if (!path || !mode)
        return nullptr;
    const char *name = vdisk_name(path);
    vemo_stream *f = vdisk_find(name);
    if (mode[0] == 'r') {
        if (f)
            f->position = 0;
        return f;
    }
    if (mode[0] != 'w')
        return nullptr;
    if (f) {
        vemo_clear_buffer(f);
        return f;
    }
    // A name that does not fit would be cut and could then stand for another
    // file; a full table cannot take more. Both are refused.
    if (strlen(name) >= VEMO_STREAM_NAME_SIZE || vdisk_files >= VDISK_MAX_FILES) {
        snprintf(vemo_debug_string, sizeof vemo_debug_string,
                 "virtual disk refused %.*s (%d files)\n", vemo_shown_bytes(name, 200), name,
                 vdisk_files);
        vemo_debug(vemo_debug_string);
        return nullptr;
    }
    f = vemo_create_buffer(0);
    if (!f)
        return nullptr;
    f->on_vdisk = 1;
    strcpy(f->name, name);
    vdisk_file[vdisk_files++] = f;
    return f;
}

int vdisk_file_owned(const vemo_stream *f)
{
    if (!f || !f->on_vdisk)
        return 0;
    for (int i = 0; i < vdisk_files; i++)
        if (vdisk_file[i] == f)
            return 1;
    return 0;
}
