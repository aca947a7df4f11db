#include <cstdio>
#include <cstring>

#include "platform/vemo_platform.h"
#include "vemo_input.h"
#include "vemo_memory.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"

void vemo_set_clipboard_text(const char *text)
{
    vemo_platform_get()->set_clipboard_text(text ? text : "");
}

int vemo_set_clipboard_text_preemptive()
{
    return 0;
}

char *vemo_get_clipboard_text()
{
    const vemo_platform *p = vemo_platform_get();
    char *text = p->get_clipboard_text();
    size_t n = text ? strlen(text) : 0;
    char *copy = (char *)vemo_malloc(n + 1);
    if (copy && n)
        memcpy(copy, text, n);
    if (text)
        p->free_text(text);
    return copy;
}

int vemo_has_clipboard_text()
{
    return vemo_platform_get()->has_clipboard_text();
}

int vemo_load_clipboard_from_file(const char *path)
{
    FILE *f = path ? vemo_open_file(path, "rb") : nullptr;
    if (!f)
        return 1;
    char *text = (char *)vemo_malloc(VEMO_CLIPBOARD_FILE_MAX + 1);
    if (text) {
        size_t n = fread(text, 1, VEMO_CLIPBOARD_FILE_MAX, f);
        text[n] = 0;
        vemo_set_clipboard_text(text);
        vemo_free(text);
    }
    fclose(f);
    return 0;
}

int vemo_save_clipboard_to_file(const char *path)
{
    if (!vemo_has_clipboard_text())
        return 1;
    if (!path)
        return 1;
    // Through the save layer: a save that fails keeps the old file whole.
    char *text = vemo_get_clipboard_text();
    int failed = vemo_save_whole_file(path, text ? text : "", text ? strlen(text) : 0);
    vemo_free(text);
    return failed;
}
