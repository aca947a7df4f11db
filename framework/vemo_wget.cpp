#include "vemo_wget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "vemo_curl.h"
#include "vemo_memory.h"
#include "vemo_path.h"
#include "vemo_rights.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"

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
// unreadable file, or one that is not a regular file).
static char *read_post_file(const char *path, long *n)
{
    *n = 0;
    FILE *f = vemo_open_file(path, "rb");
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

static size_t write_piece(void *data, size_t size, size_t count, void *file)
{
    return fwrite(data, size, count, (FILE *)file);
}

// Stops the transfer once the caller no longer wants it.
static int transfer_progress(void *watch, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const vemo_wget_watch *w = (const vemo_wget_watch *)watch;
    return w->current && !w->current(w->data) ? 1 : 0;
}

// 1 when the whole body arrived in out with a success status.
static int fetch(const vemo_curl *c, CURL *curl, const char *url, FILE *out, const char *post_file,
                 const vemo_wget_watch *watch)
{
    char *clean = clean_url(url);
    if (!clean)
        return 0;
    char *body = nullptr;
    long body_size = 0;
    c->easy_setopt(curl, CURLOPT_URL, clean);
    c->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    c->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    c->easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_piece);
    c->easy_setopt(curl, CURLOPT_WRITEDATA, out);
    c->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    c->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, transfer_progress);
    c->easy_setopt(curl, CURLOPT_XFERINFODATA, (void *)watch);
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
    CURLcode r = c->easy_perform(curl);
    long status = 0;
    c->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (body)
        vemo_free(body);
    vemo_free(clean);
    // An error page is a body too: it must not take the place of the file.
    return r == CURLE_OK && status >= 200 && status < 300;
}

// The fetch's end: the received file replaces the target only while the
// fetch is current, and done hears the result under the same hold.
static int settle(const char *temp, const char *file, int received, const vemo_wget_watch *w)
{
    // The content check may be slow (a picture's header): outside the lock.
    int usable = received && (!w->usable || w->usable(temp, w->data));
    std::unique_lock<std::mutex> hold;
    if (w->lock)
        hold = std::unique_lock<std::mutex>(*w->lock);
    if (w->current && !w->current(w->data))
        return 0;
    int placed = 0;
    vemo_rights rights;
    if (usable && vemo_take_rights_of(file, &rights) == 0) {
        placed = rename(temp, file) == 0;
        vemo_put_back_rights(&rights);
    }
    if (w->done)
        w->done(placed, w->data);
    return placed;
}

static void remove_temp(const char *temp, const vemo_rights *rights)
{
    if (vemo_take_rights(rights) != 0)
        return;
    unlink(temp);
    vemo_put_back_rights(rights);
}

int vemo_wget_watched(const char *url, const char *file, const char *post_file,
                      const vemo_wget_watch *watch)
{
    static const vemo_wget_watch unwatched = {};
    const vemo_wget_watch *w = watch ? watch : &unwatched;
    if (!url || !file)
        return settle(nullptr, file, 0, w);
    // A file of its own beside the target: a late fetch never writes into the
    // file of a newer one, and a failed one leaves the target as it was.
    // Where the file system allows, it has no name until the whole body has
    // come, so a program killed while it downloads leaves nothing.
    std::string temp = std::string(file) + ".part.XXXXXX";
    vemo_rights rights;
    int fd = -1, named = 0;
    if (vemo_take_rights_of(file, &rights) == 0) {
        fd = vemo_open_unnamed(file);
        named = fd < 0;
        if (named)
            fd = mkstemp(&temp[0]);
        vemo_put_back_rights(&rights);
    }
    // The file the target becomes is read like any other the user keeps
    // (mkstemp makes it private).
    if (fd >= 0) {
        fchmod(fd, 0644);
        vemo_give_to_folder_owner(fd, temp.c_str());
    }
    FILE *out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!out) {
        if (fd >= 0) {
            close(fd);
            if (named)
                remove_temp(temp.c_str(), &rights);
        }
        return settle(nullptr, file, 0, w);
    }
    const vemo_curl *c = vemo_curl_get();
    CURL *curl = c ? c->easy_init() : nullptr;
    int received = 0;
    if (curl) {
        received = fetch(c, curl, url, out, post_file, w);
        c->easy_cleanup(curl);
    }
    // the whole body is named before it is closed (closed, it would be
    // gone), for the caller's check to read and the rename
    if (fflush(out) != 0 || ferror(out))
        received = 0;
    if (received && !named && vemo_take_rights(&rights) == 0) {
        named = vemo_name_unnamed(fd, &temp[0]) == 0;
        vemo_put_back_rights(&rights);
    }
    if (fclose(out) != 0 || !named)
        received = 0;
    int placed = settle(received ? temp.c_str() : nullptr, file, received, w);
    if (!placed && named)
        remove_temp(temp.c_str(), &rights);
    return placed;
}

int vemo_wget_ex(const char *url, const char *file, const char *post_file)
{
    vemo_wget_watched(url, file, post_file, nullptr);
    return 0;
}

int vemo_wget(const char *url, const char *file)
{
    return vemo_wget_ex(url, file, nullptr);
}

int vemo_wget_ready()
{
    return vemo_curl_get() != nullptr;
}
