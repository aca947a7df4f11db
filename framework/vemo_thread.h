#ifndef VEMO_THREAD_H
#define VEMO_THREAD_H

struct vemo_platform_thread;

// A worker thread started by the framework. The record is a 72-byte block;
// thread is null when the thread could not be started.
struct vemo_thread_handle {
    vemo_platform_thread *thread;
    char unused[72 - sizeof(vemo_platform_thread *)];
};

// The worker shares state with its starter through the starter's own
// globals; nothing is passed to it.
typedef int (*vemo_worker_func)();

// Starts func on a thread named "vemo_thread". Null only when no handle
// could be allocated.
vemo_thread_handle *vemo_create_thread(vemo_worker_func func);
// Lets the thread run on to its end (nothing waits for it or stops it) and
// frees the handle. Null does nothing. Always returns null.
vemo_thread_handle *vemo_destroy_thread(vemo_thread_handle *handle);

// Opens a file or URL with the desktop's default handler, without waiting.
// A path starting with "http:" is escaped first. The result is only logged.
void vemo_launch_html(const char *path);

// Sleeps the calling thread.
void vemo_delay(int ms);

#endif
