/*
 * Runs the forum client: it builds request URLs and cache paths, hands one download at a time to a
 * worker thread, and has the main thread poll app.download.state to act on what arrives.
 * start_download writes the starting state and a new serial under jobs_lock before the worker
 * exists. The worker copies its job out of the queue and passes vemo_wget_watched a watch holding
 * the serial check, the file check, the state write and the lock. give_up_download bumps the
 * serial so that a late result is ignored. update_load_download (console or running cart) and
 * update_browse_download (browser) turn a RECEIVED or FAILED state back to IDLE and act on the
 * file according to its target name: list images fill a browse list from their pixels, information
 * files lead to a cached or freshly fetched cart, and PNG carts become the working cart.
 */
#include "zorbel_forum.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "vemo_bitmap.h"
#include "vemo_config.h"
#include "vemo_image.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_path.h"
#include "vemo_save_file.h"
#include "vemo_scancodes.h"
#include "vemo_stable.h"
#include "vemo_stream.h"
#include "vemo_thread.h"
#include "vemo_wget.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_app.h"
#include "zorbel_browse_list.h"
#include "zorbel_cart_any.h"
#include "zorbel_cart_png.h"
#include "zorbel_console.h"
#include "zorbel_draw.h"
#include "zorbel_installers.h"
#include "zorbel_label_palette.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_message.h"
#include "zorbel_run_chain.h"
#include "zorbel_browser.h"
#include "zorbel_buttons.h"
#include "zorbel_update.h"
#include "zorbel_working_cart.h"

// Every request appends "/bbs/..." to this, so it must not end in '/'.
char zorbel_bbs_host[256] = "https://bbs.zorbel.example";

// A list page is 8 columns by 4 rows of cells: 8 x 128 = 1024 wide and 4 x 136 = 544 high, giving
// LIST_PAGE_MAX = 32 cells, the same as the max=32 of list requests.
#define LIST_IMAGE_W   1024
#define LIST_IMAGE_H   544
// Each cell is a 128x128 label with its text rows underneath, starting at row 128 of the cell.
#define CELL_W         128
#define CELL_H         136
#define LIST_PAGE_MAX  32
// The browser does not act on a result until this many milliseconds after the download started.
#define BROWSE_WAIT_MS 500

// One fetch as the worker sees it: its own copies, and the number that tells
// whether it is still the current download.
struct download_job {
    std::string url;
    std::string target;
    int serial;
};

static std::mutex jobs_lock; // the job queue, and the hand-over of a result
static std::deque<download_job> jobs;
// Each start and each give-up increments this, so only the job that carries the latest value
// counts as current.
static std::atomic<int> current_serial{0};
// Incremented by the starter before the thread is created and decremented when the worker returns,
// so a wait that begins right after a start still sees the worker.
static std::atomic<int> workers_running{0};

// Rejects null, empty and ids of FORUM_ID_SIZE (128) characters or more. Characters are cast to
// unsigned char before isalnum, so bytes above 127 do not reach it as negative values.
int is_valid_forum_id(const char *id)
{
    size_t n = id ? strlen(id) : 0;
    if (n == 0 || n >= FORUM_ID_SIZE)
        return 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)id[i];
        if (!isalnum(c) && c != '_' && c != '-')
            return 0;
    }
    return 1;
}

// Letters, digits and "-_.~" are copied unchanged and every other byte becomes %XX in upper-case
// hex. The test n + need >= size always leaves room for the terminator. Example: "a b" with size 5
// writes 'a' (n=1), then "%20" because 1+3 < 5 (n=4), but 'b' fails because 4+1 >= 5. out is then
// emptied and -1 is returned. With size 0, nothing is ever written.
int percent_encode(const char *text, char *out, size_t size)
{
    static const char hex[] = "0123456789ABCDEF";
    size_t n = 0;
    for (; *text; text++) {
        unsigned char c = (unsigned char)*text;
        int plain = isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
        size_t need = plain ? 1 : 3;
        if (n + need >= size) {
            if (size)
                out[0] = 0;
            return -1;
        }
        if (plain) {
            out[n++] = (char)c;
        } else {
            out[n++] = '%';
            out[n++] = hex[c >> 4];
            out[n++] = hex[c & 15];
        }
    }
    if (size)
        out[n] = 0;
    return 0;
}

char get_platform_char()
{
    return 'r';
}

// Builds "%06d" of 100, then 'a', then the platform character, which gives "000100ar". The static
// buffer is rewritten by each call, so a returned pointer holds only until the next one.
const char *get_version_word()
{
    static char word[16];
    snprintf(word, sizeof word, "%06da%c", 100, get_platform_char());
    return word;
}

// ---- the worker -----------------------------------------------------------

int check_bbs_file_ok(const char *path)
{
    // A file that cannot be opened is refused. A file that can be opened and has no ".png" in its
    // path is accepted without further checks.
    FILE *f = vemo_open_file(path, "rb");
    if (!f)
        return 0;
    fclose(f);
    if (!strstr(path, ".png"))
        return 1;
    // A picture larger than its use (a list page or a cart) is refused from
    // its header: it could take gigabytes to decode. This runs on the worker.
    unsigned max_w = PNG_CART_W, max_h = PNG_CART_H;
    // strstr matches anywhere in the path. A list image (".pip.png") may therefore be as large as
    // a whole page, and any other PNG only as large as a cart.
    if (strstr(path, ".pip.png")) {
        max_w = LIST_IMAGE_W;
        max_h = LIST_IMAGE_H;
    }
    unsigned char *pixels = nullptr;
    unsigned w = 0, h = 0;
    unsigned error = vemo_png_decode32_within(&pixels, &w, &h, path, max_w, max_h);
    // The decoded pixels are only there to prove the image is readable, so they are freed straight
    // away. free of a null pointer after a failed decode does nothing.
    free(pixels);
    return error == 0;
}

static int job_current(void *job)
{
    // A give-up or a newer start has changed current_serial, so this job is stale and its result
    // must not be used.
    return ((download_job *)job)->serial == current_serial.load();
}

static int job_file_usable(const char *path, void *)
{
    return check_bbs_file_ok(path);
}

// Runs under jobs_lock, only for the current download: its one write of
// the state word.
static void job_done(int placed, void *)
{
    app.download.state = placed ? DOWNLOAD_RECEIVED : DOWNLOAD_FAILED;
}

// Takes exactly one job, from the front. The copy is made under the lock, and the transfer then
// runs without it, so the main thread can cancel or start downloads meanwhile. When the queue is
// empty, the decrement still balances the starter's increment.
static int download_worker()
{
    download_job job;
    {
        std::lock_guard<std::mutex> hold(jobs_lock);
        if (jobs.empty()) {
            workers_running--;
            return 0;
        }
        job = jobs.front();
        jobs.pop_front();
    }
    // An unusable answer never takes the place of a good cached file, and a
    // cancel stops the transfer and keeps a late result out.
    vemo_wget_watch watch = {job_current, job_file_usable, job_done, &jobs_lock, &job};
    vemo_wget_watched(job.url.c_str(), job.target.c_str(), nullptr, &watch);
    // This is decremented only after the transfer has returned, so workers_gone_within can tell
    // when no transfer is left.
    workers_running--;
    return 0;
}

// The worker given up, whatever it still delivers.
static void give_up_download()
{
    {
        std::lock_guard<std::mutex> hold(jobs_lock);
        // Done under the same lock the worker's result write takes, so once this returns a worker
        // still finishing finds itself stale and leaves the state alone.
        ++current_serial;
        app.download.state = DOWNLOAD_IDLE;
    }
    // The handle is replaced by whatever vemo_destroy_thread returns, so the next start begins
    // from that value.
    app.download.thread = vemo_destroy_thread(app.download.thread);
    // Frees the frame loop that holds the cart while a load waits on a download.
    downloading_bbs_cart = 0;
}

// The runtime's reset ends the download but keeps the load delay: a load or
// a followed breadcrumb sets it before the run that resets.
void clear_download_state()
{
    give_up_download();
    app.download.result = ZORBEL_DOWNLOAD_LOCAL;
}

// Waits until no worker runs, or ms have passed (never, when ms is
// negative); 1 when none runs.
static int workers_gone_within(int ms)
{
    // waited counts only the 5 ms sleeps, not the time spent polling. For ms = 3000 the loop gives
    // up after 600 polls, and the real wait can be longer.
    for (int waited = 0; workers_running.load() > 0; waited += 5) {
        if (ms >= 0 && waited >= ms)
            return 0;
        vemo_delay(5);
    }
    return 1;
}

void forum_wait_for_workers()
{
    workers_gone_within(-1);
}

#define END_WAIT_MS 3000

void forum_end_downloads()
{
    // The give-up comes first: it makes the job stale, so the watch can stop the transfer before
    // the wait begins.
    give_up_download();
    if (!workers_gone_within(END_WAIT_MS))
        vemo_debugf("a download did not stop in %d ms; the run ends without it\n", END_WAIT_MS);
}

// ---- starting and stopping ------------------------------------------------

// Every starter: the state the download starts in is written under the
// lock before the worker exists, so the worker's one write at its end is
// never overwritten, however soon it comes.
static int start_download(const char *url, const char *target, int kind, int state)
{
    download_state &d = app.download;
    // Any state other than IDLE refuses the start, including CHECKING, so a background update
    // check also blocks new downloads until it has been handled.
    if (d.state.load() != DOWNLOAD_IDLE)
        return 0;
    // Without the HTTP client no worker is started.
    if (!vemo_wget_ready())
        return 0;
    browse_copy_text(d.url, url, sizeof d.url);
    browse_copy_text(d.target, target, sizeof d.target);
    d.start_time = vemo_get_time();
    d.kind = kind;
    download_job job;
    // The job takes its URL and target from d's buffers after they have been copied in, so the
    // worker and the main thread use the same text.
    job.url = d.url;
    job.target = d.target;
    {
        std::lock_guard<std::mutex> hold(jobs_lock);
        // The serial, the queued job and the starting state are all set inside one lock. A worker
        // cannot see the job before the state that its result will replace has been written.
        job.serial = ++current_serial;
        jobs.push_back(job);
        d.state = state;
    }
    workers_running++;
    // Any previous thread handle is released before the new worker is created.
    d.thread = vemo_destroy_thread(d.thread);
    d.thread = vemo_create_thread(download_worker);
    if (!d.thread || !d.thread->thread) {
        // No worker will take the job: drop it and report the failure.
        std::lock_guard<std::mutex> hold(jobs_lock);
        if (!jobs.empty())
            jobs.pop_back();
        workers_running--;
        // FAILED, not IDLE, so the next poll reports "download failed" and cancels a pending run
        // chain.
        d.state = DOWNLOAD_FAILED;
        return 0;
    }
    return 1;
}

int download_file(const char *url, const char *target, int kind)
{
    // RUNNING, unlike CHECKING, is subject to both pollers' time-out and to the cancel keys.
    return start_download(url, target, kind, DOWNLOAD_RUNNING);
}

void cancel_download(const char *text)
{
    give_up_download();
    if (text)
        show_message(text, 1500);
    // Ends the loading indicator as well.
    pstate->load_indicator_frames = 0;
}

void dl_on_load()
{
    // Sets the state from whether the file now at the target passes check_bbs_file_ok.
    app.download.state =
        check_bbs_file_ok(app.download.target) ? DOWNLOAD_RECEIVED : DOWNLOAD_FAILED;
}

void dl_on_error()
{
    app.download.state = DOWNLOAD_FAILED;
}

// 1 when the path does not fit: cut, it would name another list's file.
static int appdata_file(const char *format, const char *name, char *out)
{
    // Fills format with name and prefixes the result with the per-user folder. Truncation in
    // either step makes this return 1 and log up to 300 bytes of the relative path.
    char relative[VEMO_PATH_SIZE];
    int n = snprintf(relative, sizeof relative, format, name);
    if (n < 0 || n >= (int)sizeof relative || vemo_prefix_with_appdata_path(relative, out)) {
        vemo_debugf("download refused: the path is too long: %.*s...\n",
                    vemo_shown_bytes(relative, 300), relative);
        return 1;
    }
    return 0;
}

int download_list(const char *name, const char *query, int start_index)
{
    // query is inserted unchanged between '&' separators. Example: start_index 32 gives
    // "...start_index=32&<query>&version=000100ar&cfil=<filter>".
    char url[1024], target[VEMO_PATH_SIZE];
    int n = snprintf(url, sizeof url,
                     "%s/bbs/cart_list.php?max=32&start_index=%d&%s&version=%s&cfil=%d",
                     zorbel_bbs_host, start_index, query, get_version_word(), app.content_filter);
    if (n < 0 || n >= (int)sizeof url)
        return 0;
    char folder[VEMO_PATH_SIZE];
    // The "bbs" cache folder is created first. If it cannot be made, no download is started.
    vemo_prefix_with_appdata_path("bbs", folder);
    if (vemo_make_save_folder(folder))
        return 0;
    char keep[VEMO_PATH_SIZE] = "";
    // Later pages are saved under "temp_<name>__.pip.png", and update_browse_download reads the
    // "__" as "append to the list". Only the first page names a kept copy, "bbs/<name>.pip.png".
    if (appdata_file(start_index == 0 ? "bbs/temp_%s.pip.png" : "bbs/temp_%s__.pip.png", name,
                     target) ||
        (start_index == 0 && appdata_file("bbs/%s.pip.png", name, keep)))
        return 0;
    if (!download_file(url, target, DOWNLOAD_CART_INFO))
        return 0;
    // keep_copy is written only after the start has succeeded, so a refused request leaves the
    // download that is already running with its own kept copy. For later pages it is empty, and
    // nothing is kept.
    snprintf(app.download.keep_copy, sizeof app.download.keep_copy, "%s", keep);
    return 1;
}

const char *get_bbs_cart_url(const char *host, const char *lid)
{
    // Answers in one static buffer, which the next call overwrites. A one-character id is refused
    // here, although is_valid_forum_id would accept it.
    static char url[1024];
    url[0] = 0;
    if (!lid || strlen(lid) < 2 || !is_valid_forum_id(lid))
        return url;
    snprintf(url, sizeof url, "%s/bbs/fetch_cart.php?cat=7&play_src=%d&lid=%s", host, app.play_src,
             lid);
    return url;
}

int download_bbs_cart(const char *lid)
{
    const char *url = get_bbs_cart_url(zorbel_bbs_host, lid);
    // An unusable id cancels any running download before the failure is shown.
    if (!url[0]) {
        cancel_download(nullptr);
        show_message("download failed", 1500);
        return 0;
    }
    const char *target = get_bbs_cart_filename(lid);
    // An empty cache filename, or a refused start, returns 0 without any message.
    if (!target[0] || !download_file(url, target, DOWNLOAD_CART_INFO))
        return 0;
    // Only once it is this download's: a refused one leaves the running
    // download its copy. The copy is made by the poller, on this thread.
    app.download.keep_copy[0] = 0;
    return 1;
}

int download_cart_nfo(const char *lid)
{
    char id[256];
    // The id is stripped of its version and copied before it is checked, so whatever
    // strip_lid_version returns is validated as a forum id.
    browse_copy_text(id, strip_lid_version(lid), sizeof id);
    if (!is_valid_forum_id(id))
        return 0;
    char url[1024];
    snprintf(url, sizeof url, "%s/bbs/cart_list.php?nfo=1&version=%s&lid=%s", zorbel_bbs_host,
             get_version_word(), id);
    const char *target = get_bbs_cart_filename_nfo(id);
    // A background check: no time-out, and it does not hold the cart.
    if (!target[0] || !start_download(url, target, DOWNLOAD_UPDATE_INFO, DOWNLOAD_CHECKING))
        return 0;
    app.download.keep_copy[0] = 0;
    return 1;
}

// An invalid id is ignored without any message.
void open_bbs_thread(const char *lid)
{
    if (!is_valid_forum_id(lid))
        return;
    char url[1024];
    snprintf(url, sizeof url, "%s/bbs/?pid=%s", zorbel_bbs_host, lid);
    vemo_launch_html(url);
}

// ---- update information ---------------------------------------------------

void set_item_from_nfo(browse_item *item, const vemo_stable *info)
{
    browse_copy_text(item->title, vemo_sts(info, "title", 0), sizeof item->title);
    browse_copy_text(item->author, vemo_sts(info, "author", 0), sizeof item->author);
    browse_copy_text(item->lid, vemo_sts(info, "lid", 0), sizeof item->lid);
    browse_copy_text(item->mid, vemo_sts(info, "mid", 0), sizeof item->mid);
    // atoi gives 0 for a missing key, because vemo_sts then returns " ".
    item->catsub = atoi(vemo_sts(info, "catsub", 0));
    item->type = BROWSE_ITEM_CART;
    // The item is sanitised before its icon is chosen, since get_icon_for_item reads the item.
    sanitise_browse_item(item);
    item->icon = get_icon_for_item(item);
}

void set_running_item_from_nfo(const vemo_stable *info)
{
    // The old label is freed before the memset, which would otherwise lose the only pointer to it.
    // The memset also zeroes label_palette, which extract_label_palette treats as not yet made.
    if (running_item.label)
        vemo_destroy_bitmap(running_item.label);
    memset(&running_item, 0, sizeof running_item);
    set_item_from_nfo(&running_item, info);
}

// The id an information file gives: usable when 2 characters or more and
// safe (vemo_sts answers " " for a missing key).
static const char *nfo_lid(const vemo_stable *info)
{
    // Answers in a static buffer, which the next call overwrites. Callers that need the id for
    // longer copy it out.
    static char lid[FORUM_ID_SIZE];
    browse_copy_text(lid, info ? vemo_sts(info, "lid", 0) : "", sizeof lid);
    // Trimming turns a missing key's " " into "", so the length test rejects it.
    trim_trailing_space(lid);
    return (strlen(lid) >= 2 && is_valid_forum_id(lid)) ? lid : "";
}

int check_cart_update_nfo()
{
    // Only considered while a cart with an id is running, or while a forum cart is loaded.
    if (!((pstate->cart_id[0] && pstate->cart_runs) || app.forum_cart))
        return 0;
    vemo_stable *info = vemo_load_stable_config(app.download.target);
    if (!info)
        return 0;
    int offered = 0;
    const char *lid = nfo_lid(info);
    // An update is offered only in UI mode with no run chain queued, and only when the id names a
    // cache file other than the cart now running. app.update_offered is only ever set here, never
    // cleared.
    if (lid[0] && pstate->ui_mode && run_chain_items == 0 &&
        strcmp(get_bbs_cart_filename(lid), pstate->cart_path) != 0) {
        app.update_offered = 1;
        offered = 1;
    }
    vemo_destroy_stable(info);
    return offered;
}

// ---- polling while a cart runs --------------------------------------------

static int no_cart_runs()
{
    return !pstate->cart_runs;
}

static void print_over_last_line(const char *text)
{
    // Moves up one 6-pixel text line, so the new text overwrites the "downloading.." line. At the
    // top of the screen it prints on the current line instead.
    if (pstate->draw_state.cursor_y >= 6)
        pstate->draw_state.cursor_y -= 6;
    zorbel_print_col(text, ZORBEL_PRINT_TEXT);
}

// The console, or a run that ends when the cart stops (-x), is told what
// came in; a running cart's load goes on to run it.
static void report_loaded(const char *title, const char *lid, int code_length)
{
    if (no_cart_runs() || pstate->quit_when_stopped) {
        print_over_last_line("downloading.. ok");
        zorbel_print_col(title, ZORBEL_PRINT_HEADING);
        char line[256];
        snprintf(line, sizeof line, "loaded #%s (%d chars)", lid, code_length);
        zorbel_print_col(line, ZORBEL_PRINT_TEXT);
    } else {
        // With a cart running, the loaded cart is queued to run and the indicator is kept for 20
        // more frames.
        run_chain_confirm_pending();
        pstate->pending_action = ZORBEL_PENDING_RUN;
        pstate->load_indicator_frames = 20;
    }
}

static void show_or_print(const char *text, int ms)
{
    if (no_cart_runs())
        zorbel_print_col(text, ZORBEL_PRINT_TEXT);
    else
        show_message(text, ms);
}

// Example of the kept-copy path: a target ".../temp-abc.nfo" gives the kept copy ".../abc.nfo".
// There are three cases. A usable id in the fresh file updates the kept copy. A catsub of exactly
// "0" means the forum found nothing. Anything else falls back to the kept copy, and if there is
// none, the connection counts as failed. When the fresh file could not be read, catsub is ""
// rather than "0", so it takes the fallback.
static void nfo_received()
{
    vemo_stable *info = vemo_load_stable_config(app.download.target);
    // The kept copy: the same path without "temp-".
    char kept[VEMO_PATH_SIZE];
    browse_copy_text(kept, app.download.target, sizeof kept);
    char *temp = strstr(kept, "temp-");
    if (temp)
        memmove(temp, temp + 5, strlen(temp + 5) + 1);
    const char *catsub = info ? vemo_sts(info, "catsub", 0) : "";
    int found_nothing = strcmp(catsub, "0") == 0;
    int no_connection = 0;
    if (info && nfo_lid(info)[0]) {
        // A copy returning 2 is reported as a save failure; the load goes on with the fresh
        // information anyway.
        if (vemo_copy_file(app.download.target, kept) == 2)
            vemo_report_save_failure(kept, nullptr);
    } else if (!found_nothing) {
        if (info)
            vemo_destroy_stable(info);
        info = vemo_load_stable_config(kept);
        if (!info) {
            if (no_cart_runs())
                zorbel_print_col("could not connect to bbs", ZORBEL_PRINT_ERROR);
            app.download.result = ZORBEL_DOWNLOAD_NO_CONNECTION;
            no_connection = 1;
        }
    }
    char lid[FORUM_ID_SIZE];
    // Copied out because nfo_lid's buffer is static.
    browse_copy_text(lid, nfo_lid(info), sizeof lid);
    if (lid[0]) {
        set_running_item_from_nfo(info);
        vemo_zorbel_cart *cart = load_zorbel_cart_any_format(get_bbs_cart_filename(lid));
        if (!cart) {
            // The cache has no copy, so the cart itself is fetched. This works because
            // update_load_download set the state to IDLE before calling here, so start_download
            // accepts the request.
            download_bbs_cart(lid);
        } else {
            int length = (int)strlen(cart->code);
            prepare_loaded_cart(cart, get_bbs_cart_filename(lid));
            app.download.result = ZORBEL_DOWNLOAD_FROM_CACHE;
            report_loaded(running_item.title, lid, length);
        }
    } else {
        // A failed connection keeps its own report.
        if (!no_connection && !found_nothing) {
            show_or_print("could not fetch cart", 1900);
            app.download.result = ZORBEL_DOWNLOAD_NOT_FETCHED;
        } else if (!no_connection) {
            if (no_cart_runs())
                zorbel_print_col("could not find cart", ZORBEL_PRINT_ERROR);
            app.download.result = ZORBEL_DOWNLOAD_NOT_FOUND;
        }
        run_chain_cancel_pending();
        downloading_bbs_cart = 0;
        pstate->load_indicator_frames = 0;
    }
    if (info)
        vemo_destroy_stable(info);
    // Resets the update frame counter after every information result, whatever its outcome.
    pstate->update_frame_counter = 0;
}

static void show_png_cart_error(int error, int ms)
{
    // Indexed by app.png_load_error. 0 and any value outside 1..3 show nothing.
    static const char *texts[] = {nullptr, "could not connect to bbs", "could not load",
                                  "future version. please update!"};
    if (error >= 1 && error <= 3)
        show_message(texts[error], ms);
}

// Loads a received PNG cart as the working cart: 1, or 0 with the error
// shown for ms.
static int load_received_cart(int ms)
{
    vemo_zorbel_cart *cart = load_zorbel_cart_png(app.download.target);
    if (!cart) {
        // Each load error gets its own result code below ZORBEL_DOWNLOAD_PNG_FAILED. For example,
        // error 2 gives ZORBEL_DOWNLOAD_PNG_FAILED - 2.
        app.download.result = ZORBEL_DOWNLOAD_PNG_FAILED - app.png_load_error;
        show_png_cart_error(app.png_load_error, ms);
        return 0;
    }
    prepare_loaded_cart(cart, app.download.target);
    app.download.result = ZORBEL_DOWNLOAD_RECEIVED;
    return 1;
}

static void cart_received()
{
    if (!load_received_cart(1900))
        return;
    // The code length reported comes from pitem[0].cart, or 0 when there is none.
    vemo_zorbel_cart *working = pitem[0].cart;
    report_loaded(running_item.title, get_lid_from_filename(app.download.target),
                  working ? (int)strlen(working->code) : 0);
}

void update_load_download()
{
    download_state &d = app.download;
    // A background update check is neither timed out nor cancelled by keys here. It is handled
    // once the worker has turned it into RECEIVED or FAILED.
    if (d.state.load() == DOWNLOAD_IDLE || d.state.load() == DOWNLOAD_CHECKING)
        return;
    if (d.state.load() == DOWNLOAD_RUNNING &&
        vemo_get_time() > d.start_time + cconfig.timeout * 1000) {
        cancel_download(nullptr);
        run_chain_cancel_pending();
        if (no_cart_runs())
            print_over_last_line("download timed out");
        if (d.state.load() == DOWNLOAD_IDLE)
            return;
    }
    if (vemo_get_key_state(VEMO_SCANCODE_ESCAPE) || (pstate->cart_runs && player_key(6, 0))) {
        cancel_download(nullptr);
        run_chain_cancel_pending();
        if (no_cart_runs())
            print_over_last_line("downloading.. cancelled");
        // The pause button is cleared and blocked so that the press which cancelled the download
        // does not also pause the cart.
        pstate->buttons[0][ZORBEL_BUTTON_PAUSE] = 0;
        pstate->buttons_blocked[0][ZORBEL_BUTTON_PAUSE] = 1;
        return;
    }
    int state = d.state.load();
    if (state == DOWNLOAD_RECEIVED) {
        // The state returns to IDLE before the result is handled, so that nfo_received can start
        // the cart download that follows it.
        d.state = DOWNLOAD_IDLE;
        if (strstr(d.target, ".nfo"))
            d.kind == DOWNLOAD_CART_INFO ? nfo_received() : (void)check_cart_update_nfo();
        else
            cart_received();
    } else if (state == DOWNLOAD_FAILED) {
        d.state = DOWNLOAD_IDLE;
        d.result = ZORBEL_DOWNLOAD_NO_CONNECTION;
        run_chain_cancel_pending();
        show_or_print("download failed", 1900);
    }
    // The frame loop holds the cart while a load waits on a download; let it
    // go once nothing is left to wait for (a cart fetch after the update
    // information keeps it).
    if (d.state.load() == DOWNLOAD_IDLE)
        downloading_bbs_cart = 0;
}

// ---- list images ----------------------------------------------------------

void get_string_from_rgb(const unsigned char *row, char *out, size_t size)
{
    size_t n = 0;
    for (int x = 0; x < CELL_W && n + 1 < size; x++) {
        unsigned char c = row[x * 4 + 1];
        if (!c)
            break;
        out[n++] = (char)c;
    }
    out[n] = 0;
}

static browse_item *add_special_row(browse_item_list *list, int type, const char *title)
{
    // Returns null when the list cannot take another item; callers check for that.
    browse_item *item = add_browse_item(list, 0);
    if (item) {
        item->type = type;
        item->icon = list->icon;
        browse_copy_text(item->title, title, sizeof item->title);
    }
    return item;
}

static vemo_bitmap *cell_label(const unsigned char *pixels, int cx, int cy)
{
    vemo_bitmap *rgba = vemo_create_bitmap(128, 128, 32);
    vemo_bitmap *label = vemo_create_bitmap(128, 128, 8);
    if (rgba && label) {
        for (int y = 0; y < 128; y++) {
            // The RGBA bytes of one row of the cell are repacked into 32-bit words as A<<24 |
            // R<<16 | G<<8 | B, the layout passed to zorbel_convert_bitmap.
            const unsigned char *p = pixels + ((size_t)(cy + y) * LIST_IMAGE_W + cx) * 4;
            uint32_t *out = (uint32_t *)(void *)rgba->rows[y];
            for (int x = 0; x < 128; x++, p += 4)
                out[x] = (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        }
        // Without vemo_palette, the label is returned unconverted. If the 32-bit bitmap could not
        // be created, the label is also returned unconverted, and it is null when it could not be
        // created itself.
        if (vemo_palette)
            zorbel_convert_bitmap(rgba, label, vemo_palette);
    }
    if (rgba)
        vemo_destroy_bitmap(rgba);
    return label;
}

int populate_browse_list_from_png_file(browse_item_list *list, const char *path, int more)
{
    // A list with no name reads nothing.
    if (!list->name)
        return 1;
    list->search_page[0] = 0;
    unsigned char *pixels = nullptr;
    unsigned w = 0, h = 0;
    // A picture larger than a page is one of the wrong size, found from its
    // header without decoding it.
    unsigned error = vemo_png_decode32_within(&pixels, &w, &h, path, LIST_IMAGE_W, LIST_IMAGE_H);
    if (error == VEMO_PNG_REFUSED)
        vemo_debugf("list image of %u x %u refused: %.*s\n", w, h, vemo_shown_bytes(path, 800),
                    path);
    // A refused image counts as present here, because w and h come from its header. The size check
    // further down then returns 2, before any pixels would be read.
    int have = error == 0 || error == VEMO_PNG_REFUSED;
    int is_fav = strcmp(list->name, "fav") == 0;
    if (more) {
        if (!have) {
            free(pixels);
            return 1;
        }
        // A following page replaces the "[load more]" row at the end, so new carts are appended
        // after the old ones.
        if (list->count > 0 && list->items[list->count - 1].type == BROWSE_ITEM_LOAD_MORE)
            remove_browse_item(list, list->count - 1);
    } else {
        // A failed first page keeps a list that already has rows, and always keeps "fav". Only an
        // empty list gets the special row added below.
        if (!have && (list->count > 0 || is_fav)) {
            free(pixels);
            return 1;
        }
        // "fav" keeps its rows, and new cells are appended to it without any special row.
        if (have && !is_fav)
            clear_browse_list(list);
        if (!is_fav) {
            int search = strcmp(list->name, "search") == 0;
            add_special_row(list, search ? BROWSE_ITEM_SEARCH : BROWSE_ITEM_UPDATE,
                            search ? "[search]" : "[update]");
            list->search_page[0] = 1;
        }
        if (!have) {
            free(pixels);
            return 1;
        }
    }
    if (w != LIST_IMAGE_W || h != LIST_IMAGE_H) {
        free(pixels);
        return 2;
    }
    int empty_seen = 0;
    for (int k = 0; k < LIST_PAGE_MAX; k++) {
        // Cell k is at column k % 8 and row k / 8. Example: k = 9 gives cx = 128 and cy = 136, and
        // its five text rows are image rows 264..268.
        int cx = CELL_W * (k % 8), cy = CELL_H * (k / 8);
        char lines[5][BROWSE_TEXT_SIZE];
        for (int l = 0; l < 5; l++)
            get_string_from_rgb(pixels + ((size_t)(cy + 128 + l) * LIST_IMAGE_W + cx) * 4, lines[l],
                                sizeof lines[l]);
        int lid = 0, mid = 0, catsub = 0;
        sscanf(lines[0], "%d %d %d", &lid, &mid, &catsub);
        if (lid == 0) {
            empty_seen = 1;
            continue;
        }
        browse_item *item = add_browse_item(list, 0);
        if (!item)
            break;
        item->type = BROWSE_ITEM_CART;
        item->catsub = catsub;
        browse_copy_text(item->title, lines[1], sizeof item->title);
        browse_copy_text(item->author, lines[2], sizeof item->author);
        browse_copy_text(item->lid, lines[3], sizeof item->lid);
        browse_copy_text(item->mid, lines[4], sizeof item->mid);
        if (!item->lid[0])
            snprintf(item->lid, sizeof item->lid, "%d", lid);
        if (!item->mid[0])
            snprintf(item->mid, sizeof item->mid, "%d", mid);
        sanitise_title_string(item->title);
        sanitise_author_string(item->author);
        item->icon = get_icon_for_item(item);
        item->label = cell_label(pixels, cx, cy);
        extract_label_palette(item);
    }
    free(pixels);
    // "[load more]" is added only when every cell held a cart and the list has more than its
    // header row. Any empty cell means the page was the last one.
    if (list->count > 1 && !empty_seen) {
        browse_item *row = add_special_row(list, BROWSE_ITEM_LOAD_MORE, "[load more]");
        // The row gets a blank 8-bit label.
        if (row)
            row->label = vemo_create_bitmap(128, 128, 8);
    }
    list->search_page[1] = 0;
    update_list_favourites(list);
    return 0;
}

// ---- polling in the browser -----------------------------------------------

void update_browse_download()
{
    download_state &d = app.download;
    int now = vemo_get_time();
    // Only RUNNING downloads time out here. CHECKING is never timed out.
    if (d.state.load() == DOWNLOAD_RUNNING && now > d.start_time + cconfig.timeout * 1000) {
        cancel_download("timeout");
        return;
    }
    if (now < d.start_time + BROWSE_WAIT_MS)
        return;
    int state = d.state.load();
    if (state == DOWNLOAD_FAILED) {
        d.state = DOWNLOAD_IDLE;
        show_message("could not connect to bbs.", 1500);
        return;
    }
    if (state != DOWNLOAD_RECEIVED)
        return;
    d.state = DOWNLOAD_IDLE;
    // The list whose name appears in the target is chosen; if several names match, the last one
    // wins. A target that matches no list is dropped.
    if (strstr(d.target, "pip")) {
        browse_item_list *list = nullptr;
        for (int i = 0; i < BROWSE_LISTS; i++)
            if (browse_list[i].name && strstr(d.target, browse_list[i].name))
                list = &browse_list[i];
        if (!list)
            return;
        int more = strstr(d.target, "__") != nullptr;
        if (populate_browse_list_from_png_file(list, d.target, more) != 0) {
            show_message("could not connect to bbs", 1500);
            return;
        }
        // The kept copy is written only after the page has been read successfully, so an
        // unreadable page never replaces the cached one.
        if (d.keep_copy[0] && vemo_copy_file(d.target, d.keep_copy) == 2)
            vemo_report_save_failure(d.keep_copy, nullptr);
        // A fresh first page puts the cursor on row 1, the first cart after the special row. The
        // cursor is then kept within the list; an empty list leaves it at 0.
        if (!more && list->count >= 2)
            list->cursor = 1;
        if (list->cursor >= list->count)
            list->cursor = list->count - 1;
        if (list->cursor < 0)
            list->cursor = 0;
        reset_browse_animation();
    } else if (strstr(d.target, ".nfo")) {
        check_cart_update_nfo();
    } else if (strstr(d.target, ".zb.png")) {
        load_received_cart(1500);
    }
}
