/*
 * Clipboard calls over the platform layer. Setting text reports a refusal only when its reason
 * differs from the last one told. Getting text copies the platform's string into a framework block
 * and releases the platform's own. The file helpers put up to VEMO_CLIPBOARD_FILE_MAX bytes of a
 * file on the clipboard, or write the clipboard's text through the save layer.
 */
#include <cstdio>
#include <cstring>

#include "platform/vemo_platform.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"

int vemo_set_clipboard_text(const char *text)
{
    const vemo_platform *p = vemo_platform_get();
    // The error is cleared first, so the reason read after a refusal belongs to this call and not
    // to an earlier platform error.
    p->clear_error();
    if (p->set_clipboard_text(text ? text : "") == 0)
        return 0;
    // A clipboard that keeps refusing (no window owns one) is told once, not
    // at every text a cart hands it.
    static char told[256];
    char line[sizeof told];
    const char *why = p->get_error();
    snprintf(line, sizeof line, "could not put text on the clipboard: %s",
             why && why[0] ? why : "no reason given");
    // A different reason replaces the remembered one and is told, so alternating reasons are each
    // told every time. Reasons that agree in their first 255 bytes count as the same one.
    if (strcmp(line, told) != 0) {
        snprintf(told, sizeof told, "%s", line);
        vemo_tell_user("%s", line);
        vemo_log_report(line);
    }
    return 1;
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
    // The platform's string is released with the platform's own call, only after it has been
    // copied.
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
    int failed = 1;
    if (text) {
        // A file longer than the limit gives only its first VEMO_CLIPBOARD_FILE_MAX bytes, and a
        // zero byte in the file ends the text there. The extra allocated byte holds the
        // terminator.
        size_t n = fread(text, 1, VEMO_CLIPBOARD_FILE_MAX, f);
        text[n] = 0;
        failed = vemo_set_clipboard_text(text);
        vemo_free(text);
    }
    fclose(f);
    return failed;
}

int vemo_save_clipboard_to_file(const char *path)
{
    // Without clipboard text or without a path this returns 1 and the file is left untouched.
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
