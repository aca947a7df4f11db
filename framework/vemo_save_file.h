#ifndef VEMO_SAVE_FILE_H
#define VEMO_SAVE_FILE_H

#include <cstddef>

#include "vemo_path.h"
#include "vemo_rights.h"
#include "vemo_stream.h"

// The n-th name of a numbered series into path (VEMO_PATH_SIZE bytes): 0,
// or the errno (ENAMETOOLONG).
typedef int (*vemo_series_name_fn)(int n, char *path, void *data);

// Saving a file so that a failure leaves the old one whole: the bytes go to
// a new file in the same folder, which replaces the target only when every
// write, the flush and the close succeeded. Where the file system makes
// files with no name, the new file has none while it is written (a program
// killed meanwhile leaves nothing behind), and gets its name only once it
// is whole; elsewhere it has one from the start. That name is hidden and named
// so that no folder listing or cart loader takes it for a cart (".~" and the
// start of the target's name with its dots made '_', then '-' and six random
// characters); it takes the target's permissions, owner and group, or what a
// plain fopen would give. A target that is a symbolic link stays one: the
// file it leads to is replaced (and made, for a link that leads nowhere),
// with the new file beside it. A target that is there and is no regular
// file (a device, a FIFO, a folder) is never replaced: the save fails. Where
// the new file could not keep the target's owner, or the folder may not be
// written though the target may, the bytes are kept in memory and written
// over the target itself at the end, as opening it for writing would, once
// the disk has room set aside for them: a save that fails there leaves the
// old bytes. Every step on the disk is done with the rights of the user who
// owns the path (vemo_rights), so a run as root saves in a user's folder only
// what that user could.
struct vemo_save_file {
    vemo_stream *stream;         // the new file: write through it
    char path[VEMO_PATH_SIZE];   // as the caller named it
    char target[VEMO_PATH_SIZE]; // the file replaced: where path's links lead
    char temp[VEMO_PATH_SIZE + 16];
    int in_place;   // stream is a memory buffer, written over target at the end
    int unnamed;    // the new file has no name until it is whole
    int temp_named; // the new file has the name temp
    // a file that must replace none: the series its name is chosen from
    vemo_series_name_fn series;
    void *series_data;
    int series_tries;
    // whose rights it is made with: the owner of the folder it is in
    vemo_rights rights;
};

// 0 with save->stream open for writing; 1 when the path is too long, the
// target is there but is no regular file or may not be written (it is left
// as it is, as opening it for writing would), or the new file cannot be
// created (nothing is left behind).
int vemo_begin_save(vemo_save_file *save, const char *path);
// Closes the new file. When ok is non-zero and nothing failed, renames it
// over the target (or writes the kept bytes over it) and returns 0;
// otherwise removes it, leaves the target alone and returns 1.
int vemo_end_save(vemo_save_file *save, int ok);
// Begins the save of a file that must replace no other (numbered pictures),
// named by the first of the names name(0, ...) .. name(tries - 1, ...) that
// no file or link has. The name is chosen only when the file is whole:
// vemo_end_save gives it the first free name at that moment, in a step that
// fails when the name was taken meanwhile (then the next one is tried), so a
// program killed while it writes leaves no name taken, and two programs
// naming files in one folder never replace each other's. save->path is the
// name taken once the save succeeded, and before that the first free one,
// for a report. 0, or 1 as vemo_begin_save (with EEXIST when every name is
// taken).
int vemo_begin_save_new(vemo_save_file *save, vemo_series_name_fn name, void *data, int tries);
// The whole of data as the file at path, through the two calls above.
int vemo_save_whole_file(const char *path, const void *data, size_t size);

// A file with no name, open for reading and writing, in the folder of
// target; -1 where the file system makes none (or where it could not be
// named later: /proc is not there). It is gone when closed unless named.
int vemo_open_unnamed(const char *target);
// Gives the file with no name open as fd the name temp, whose last six
// characters ("XXXXXX") are made random until no file has that name. 0, or
// the errno.
int vemo_name_unnamed(int fd, char *temp);

// Takes the name path for a file that must replace no other: creates it
// empty, only when no file (or link) has that name, whoever made it and
// however recently. 0 when it is taken so: a save to path then replaces only
// that empty file, and a caller whose save fails removes it. Else the
// errno: EEXIST when the name was already taken.
int vemo_claim_file_name(const char *path);

// Tells of a save that failed: one line on standard error and in the log,
// "could not save <path>: <reason>" (on standard error behind the program's
// title). A null reason is the system's for the last failed save of that
// path. The line is not repeated while the same save keeps failing the same
// way with no save succeeding in between, so a save retried every second
// does not flood either. 1 when the line was written, 0 for a repeat.
int vemo_report_save_failure(const char *path, const char *reason);

// Makes the folder that saves are about to put files in, when it is not
// there yet. 0 when it is there; else 1 with errno, the failure told as
// above, so that the saves into it need not tell the same again.
int vemo_make_save_folder(const char *path);

#endif
