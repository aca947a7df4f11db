#include "vemo_thread.h"

#include <cstdio>
#include <cstring>

#include "platform/vemo_platform.h"
#include "vemo_log.h"
#include "vemo_memory.h"

static_assert(sizeof(vemo_thread_handle) == 72, "thread handle block");

static int run_worker(void *data)
{
    vemo_worker_func func = reinterpret_cast<vemo_worker_func>(data);
    return func();
}

vemo_thread_handle *vemo_create_thread(vemo_worker_func func)
{
    vemo_thread_handle *h = (vemo_thread_handle *)vemo_calloc(sizeof(vemo_thread_handle));
    if (!h || !func)
        return h;
    h->thread = vemo_platform_get()->create_thread(run_worker, "vemo_thread",
                                                   reinterpret_cast<void *>(func));
    return h;
}

vemo_thread_handle *vemo_destroy_thread(vemo_thread_handle *handle)
{
    if (!handle)
        return nullptr;
    if (handle->thread)
        vemo_platform_get()->detach_thread(handle->thread);
    vemo_free(handle);
    return nullptr;
}

static bool url_safe(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           strchr("-./:=?&_", c) != nullptr;
}

// Every byte outside the safe set becomes '%' and two lower-case hex digits,
// so a handler never sees a blank, a quote or a control byte.
static void escape_url(const char *in, char *out)
{
    static const char hex[] = "0123456789abcdef";
    for (; *in; in++) {
        unsigned char c = (unsigned char)*in;
        if (url_safe(c)) {
            *out++ = (char)c;
        } else {
            *out++ = '%';
            *out++ = hex[c >> 4];
            *out++ = hex[c & 15];
        }
    }
    *out = 0;
}

void vemo_launch_html(const char *path)
{
    if (!path)
        return;
    size_t n = strlen(path);
    char *target = (char *)vemo_calloc(n * 3 + 1);
    if (!target)
        return;
    if (strncmp(path, "http:", 5) == 0)
        escape_url(path, target);
    else
        memcpy(target, path, n + 1);
    vemo_debugf("launch: [%s] ", target);
    int result = vemo_platform_get()->open_url(target);
    vemo_debugf("result: %d\n", result);
    vemo_free(target);
}

void vemo_delay(int ms)
{
    vemo_platform_get()->delay(ms > 0 ? (uint32_t)ms : 0);
}
