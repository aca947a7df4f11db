/*
 * Loads libcurl at run time with dlopen and gives out a table of its easy-interface calls.
 * vemo_curl_get runs load_library once under std::call_once, and load_worked records the result
 * for every later caller. load_library resolves each call, runs curl_global_init, and only then
 * copies the table into loaded. Each failure goes to standard error and the debug log through
 * report.
 */
#include "vemo_curl.h"

#include <cstdio>
#include <mutex>

#include <dlfcn.h>

#include "vemo_log.h"

// Read only inside load_library, so a change has effect only if made before the first
// vemo_curl_get.
const char *vemo_curl_library = "libcurl.so.4";

static vemo_curl loaded;
static int load_worked;

template <typename F> static int find(void *lib, const char *name, F *out)
{
    *out = reinterpret_cast<F>(dlsym(lib, name));
    // Nonzero when dlsym found the symbol.
    return *out != nullptr;
}

// Written into a text of its own: a worker may be the first to fetch, while
// the main thread formats log lines in the shared scratch text.
static void report(const char *what, const char *why)
{
    char line[512];
    snprintf(line, sizeof line, "%s %s: %s\n", what, vemo_curl_library, why ? why : "");
    fputs(line, stderr);
    vemo_debug(line);
}

static int load_library()
{
    void *lib = dlopen(vemo_curl_library, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        report("downloads are off: could not load", dlerror());
        return 0;
    }
    CURLcode (*global_init)(long flags) = nullptr;
    vemo_curl c;
    // The calls are gathered in a local table, so loaded is written only after every symbol
    // resolved and the set-up succeeded.
    if (!find(lib, "curl_global_init", &global_init) ||
        !find(lib, "curl_easy_setopt", &c.easy_setopt) ||
        !find(lib, "curl_easy_getinfo", &c.easy_getinfo) ||
        !find(lib, "curl_easy_init", &c.easy_init) ||
        !find(lib, "curl_easy_perform", &c.easy_perform) ||
        !find(lib, "curl_easy_cleanup", &c.easy_cleanup)) {
        report("downloads are off: a call is missing from", dlerror());
        dlclose(lib);
        return 0;
    }
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        report("downloads are off: could not set up", "curl_global_init failed");
        return 0;
    }
    loaded = c;
    return 1;
}

const vemo_curl *vemo_curl_get()
{
    static std::once_flag tried;
    // The lambda runs at most once; later callers get the stored result.
    std::call_once(tried, [] { load_worked = load_library(); });
    return load_worked ? &loaded : nullptr;
}
