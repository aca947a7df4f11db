#ifndef VEMO_CURL_H
#define VEMO_CURL_H

#include <curl/curl.h>

// The libcurl calls the URL fetch and the forum client make, found in the
// shared library when the first transfer starts: a run that never downloads
// never maps libcurl and the dozens of libraries it brings with it.

struct vemo_curl {
    CURLcode (*easy_setopt)(CURL *curl, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL *curl, CURLINFO info, ...);
    CURL *(*easy_init)();
    CURLcode (*easy_perform)(CURL *curl);
    void (*easy_cleanup)(CURL *curl);
};

// The file dlopen looks for.
extern const char *vemo_curl_library;

// The library's calls, loaded and globally set up on the first call (one try
// a run, safe from any thread); null when the library or one of its calls is
// missing or its set-up fails, with the reason on standard error and in the
// log.
const vemo_curl *vemo_curl_get();

#endif
