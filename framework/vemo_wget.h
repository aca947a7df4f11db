#ifndef VEMO_WGET_H
#define VEMO_WGET_H

#include <mutex>

// Fetches a URL into a file and waits for the transfer to end. The body goes
// to a unique temporary file beside the target, which takes the target's
// place only when the whole body arrived with a success status: a failed
// fetch leaves the target as it was. Nothing is reported; always 0.
int vemo_wget(const char *url, const char *file);
// As vemo_wget; with post_file, an HTTP POST whose body is that file's
// content.
int vemo_wget_ex(const char *url, const char *file, const char *post_file);

// What a caller that may give a fetch up (a worker whose download can be
// cancelled or replaced) lends it. Every field may be null.
struct vemo_wget_watch {
    // 1 while the fetch is still wanted: asked as the data arrives, where 0
    // stops the transfer, and once more, holding lock, before the target is
    // replaced.
    int (*current)(void *data);
    // 1 when the received file, still at its temporary path, may replace
    // the target (a check of its content).
    int (*usable)(const char *path, void *data);
    // Told, still holding lock and only while the fetch is current, whether
    // the target was replaced: the one place a result is handed over.
    void (*done)(int placed, void *data);
    // The caller's lock, which its cancel takes too: the last check, the
    // rename and done happen wholly before or after a cancel.
    std::mutex *lock;
    void *data;
};

// vemo_wget_ex under a watch; 1 when the target was replaced.
int vemo_wget_watched(const char *url, const char *file, const char *post_file,
                      const vemo_wget_watch *watch);

// 1 when the HTTP client can be used (it is loaded on the first call).
int vemo_wget_ready();

#endif
