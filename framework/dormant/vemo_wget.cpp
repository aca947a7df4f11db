#include "vemo_wget.h"

#include <cstdio>
#include <cstring>

#include "vemo_curl.h"
#include "vemo_memory.h"

#define REDIRECTS_MAX     5
#define CONNECT_TIMEOUT_S 30
#define STALL_TIMEOUT_S   60
#define POST_FILE_MAX     (16 * 1024 * 1024)

static bool url_byte_safe(unsigned char c)
{
    return c > ' ' && c < 127 && !strchr("\"'<>\\^`{|}", c);
}

// The URL with every byte that has no place in one (blanks, quotes, control
// bytes, bytes above 127) written as '%' and two hex digits; escapes already
// there are kept. A framework block, or null.
static char *clean_url(const char *url)
{
    static const char hex[] = "0123456789abcdef";
    char *out = (char *)vemo_calloc(strlen(url) * 3 + 1);
    if (!out)
        return nullptr;
    char *o = out;
    for (const unsigned char *p = (const unsigned char *)url; *p; p++) {
        if (url_byte_safe(*p)) {
            *o++ = (char)*p;
        } else {
            *o++ = '%';
            *o++ = hex[*p >> 4];
            *o++ = hex[*p & 15];
        }
    }
    return out;
}

// The whole file as a framework block of *n bytes (null for an empty or
// unreadable file).
static char *read_post_file(const char *path, long *n)
{
    *n = 0;
    FILE *f = fopen(path, "rb");
    if (!f)
        return nullptr;
    char *body = nullptr;
    long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    if (size > 0 && size <= POST_FILE_MAX && fseek(f, 0, SEEK_SET) == 0) {
        body = (char *)vemo_calloc((size_t)size);
        if (body && fread(body, 1, (size_t)size, f) != (size_t)size) {
            vemo_free(body);
            body = nullptr;
        }
    }
    fclose(f);
    if (body)
        *n = size;
    return body;
}

static void fetch(const vemo_curl *c, CURL *curl, const char *url, FILE *out, const char *post_file)
{
    char *clean = clean_url(url);
    if (!clean)
        return;
    char *body = nullptr;
    long body_size = 0;
    c->easy_setopt(curl, CURLOPT_URL, clean);
    c->easy_setopt(curl, CURLOPT_WRITEDATA, out);
    c->easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    c->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    c->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    c->easy_setopt(curl, CURLOPT_MAXREDIRS, (long)REDIRECTS_MAX);
    c->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, (long)CONNECT_TIMEOUT_S);
    // A transfer that stalls for a minute is given up, so the caller's
    // thread always comes back.
    c->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    c->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (long)STALL_TIMEOUT_S);
    if (post_file) {
        body = read_post_file(post_file, &body_size);
        c->easy_setopt(curl, CURLOPT_POST, 1L);
        c->easy_setopt(curl, CURLOPT_POSTFIELDS, body ? body : "");
        c->easy_setopt(curl, CURLOPT_POSTFIELDSIZE, body_size);
    }
    c->easy_perform(curl);
    if (body)
        vemo_free(body);
    vemo_free(clean);
}

int vemo_wget_ex(const char *url, const char *file, const char *post_file)
{
    if (!url || !file)
        return 0;
    const vemo_curl *c = vemo_curl_get();
    FILE *out = fopen(file, "wb");
    if (!out)
        return 0;
    CURL *curl = c ? c->easy_init() : nullptr;
    if (curl) {
        fetch(c, curl, url, out, post_file);
        c->easy_cleanup(curl);
    }
    fclose(out);
    return 0;
}

int vemo_wget(const char *url, const char *file)
{
    return vemo_wget_ex(url, file, nullptr);
}
