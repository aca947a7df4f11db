#ifndef VEMO_WGET_H
#define VEMO_WGET_H

// Fetches a URL into a file, replacing it, and waits for the transfer to
// end. Nothing is reported: a failed fetch leaves the file missing, empty or
// partial, and the caller checks it. Always 0.
int vemo_wget(const char *url, const char *file);
// As vemo_wget; with post_file, an HTTP POST whose body is that file's
// content.
int vemo_wget_ex(const char *url, const char *file, const char *post_file);

#endif
