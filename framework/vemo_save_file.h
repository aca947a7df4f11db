#ifndef VEMO_SAVE_FILE_H
#define VEMO_SAVE_FILE_H

#include "vemo_path.h"
#include "vemo_stream.h"

// Saving a file so that a failure leaves the old one whole: the bytes go to
// a new file in the same folder, which replaces the target only when every
// write, the flush and the close succeeded.
struct vemo_save_file {
    vemo_stream *stream; // the new file: write through it
    char path[VEMO_PATH_SIZE];
    char temp[VEMO_PATH_SIZE + 8];
};

// 0 with save->stream open for writing; 1 when the path is too long or the
// new file cannot be created (nothing is left behind).
int vemo_begin_save(vemo_save_file *save, const char *path);
// Closes the new file. When ok is non-zero and nothing failed, renames it
// over the target and returns 0; otherwise removes it, leaves the target
// alone and returns 1.
int vemo_end_save(vemo_save_file *save, int ok);
// The whole of data as the file at path, through the two calls above.
int vemo_save_whole_file(const char *path, const void *data, size_t size);

#endif
