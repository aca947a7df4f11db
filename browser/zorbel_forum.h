#ifndef ZORBEL_FORUM_H
#define ZORBEL_FORUM_H

// The forum client: one download at a time on a worker thread, into files
// of the per-user cache folders. The main thread starts and cancels
// downloads and polls app.download.state; the worker writes the state once,
// at its end, and only while its download is still the current one.

#include <cstddef>

struct browse_item;
struct browse_item_list;
struct vemo_stable;

#define FORUM_ID_SIZE 128

// The forum's web address (no trailing '/'), changeable for a local server.
extern char zorbel_bbs_host[256];

// Whether text is usable as a forum id: 1 to 127 characters of
// [0-9A-Za-z_-]. Ids reach URLs and cache paths.
int is_valid_forum_id(const char *id);
// Percent-encodes text into out (size bytes): 0, or -1 when it does not fit.
int percent_encode(const char *text, char *out, size_t size);

// Starts a download of url to target: 1, or 0 when another is running or no
// worker could start. An information file's kind (DOWNLOAD_CART_INFO...) says
// what it is for.
int download_file(const char *url, const char *target, int kind);
int download_list(const char *name, const char *query, int start_index);
int download_bbs_cart(const char *lid);
int download_cart_nfo(const char *lid);
// Gives up the current download: text (unless null) shows for 1500 ms and
// the load delay ends.
void cancel_download(const char *text);
int check_bbs_file_ok(const char *path);
void dl_on_load();
void dl_on_error();

void update_load_download();
void update_browse_download();
int check_cart_update_nfo();

void set_item_from_nfo(browse_item *item, const vemo_stable *info);
void set_running_item_from_nfo(const vemo_stable *info);

// The cart URL for a lid, or empty for an id that is too short or unsafe.
const char *get_bbs_cart_url(const char *host, const char *lid);
// The URL of a cart's forum thread, opened with the desktop's handler.
void open_bbs_thread(const char *lid);
char get_platform_char();
// The version word of requests: six digits, the release letter and 'r'.
const char *get_version_word();
// The text of one 128-pixel line of a list image (RGBA bytes).
void get_string_from_rgb(const unsigned char *row, char *out, size_t size);

// Reads a list image into a list: 0 read, 1 nothing read, 2 wrong size.
int populate_browse_list_from_png_file(browse_item_list *list, const char *path, int more);

// Gives up the current download, if any, and forgets its state and result.
void clear_download_state();

// Waits for workers still running (the end of a test or of the program).
void forum_wait_for_workers();

// The end of the run: gives up the download, if any, and waits a few
// seconds at most for its worker to leave (a cancelled transfer stops
// within a second), so that no worker still runs once the log is closed
// and the program's objects are destroyed.
void forum_end_downloads();

#endif
