#include "zorbel_cart_data.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vemo_log.h"
#include "vemo_path.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_hex.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_runtime_error.h"

// The most bytes looked at; room for the 512 digits and blanks between them.
#define CDATA_READ_MAX 1024
#define CDATA_DIGITS   (ZORBEL_CART_DATA_WORDS * 8)

int is_legal_cdata_cart_label_char(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

static int cart_is_running()
{
    return pstate->mode == ZORBEL_MODE_RUNNING && pstate->cart_runs;
}

// The data file's path into out; 0 when it does not fit.
static int cdata_file_path(char *out, size_t size)
{
    int n = snprintf(out, size, "%s%s%s", pstate->cdata_path, pstate->cartdata_id, CDATA_EXTENSION);
    return n >= 0 && (size_t)n < size;
}

// Only the hex digits count, in order, eight a word; anything between them
// (a hand edit's blanks, say) is passed over.
static void parse_cdata(const char *text, int n, int32_t *words)
{
    int digits = 0;
    for (int i = 0; i < n && digits < CDATA_DIGITS; i++) {
        int v = zorbel_hex_value((unsigned char)text[i]);
        if (v < 0)
            continue;
        int32_t *w = &words[digits / 8];
        *w = (int32_t)((uint32_t)*w << 4 | (uint32_t)v);
        digits++;
    }
}

// The machine holds no data for the cart: the id is forgotten so nothing is
// saved over a file that could not be read.
static int refuse(const char *message)
{
    pstate->cartdata_id[0] = 0;
    memset(pstate->cart_data, 0, sizeof pstate->cart_data);
    zorbel_runtime_error(message);
    return CDATA_REFUSED;
}

int load_cdata(const char *id)
{
    if (!id)
        return CDATA_NO_ID;
    if (!cart_is_running())
        return CDATA_ABSENT;
    if (pstate->cartdata_id[0]) {
        zorbel_runtime_error("cartdata() can only be called once");
        return CDATA_REFUSED;
    }
    size_t length = strlen(id);
    if (length == 0 || length > CDATA_ID_MAX) {
        zorbel_runtime_error("cart data id too long");
        return CDATA_REFUSED;
    }
    for (size_t i = 0; i < length; i++)
        if (!is_legal_cdata_cart_label_char((unsigned char)id[i])) {
            zorbel_runtime_error("cart data id: bad char");
            return CDATA_REFUSED;
        }
    memcpy(pstate->cartdata_id, id, length + 1);
    memset(pstate->cart_data, 0, sizeof pstate->cart_data);

    char path[VEMO_PATH_SIZE + 96];
    if (!cdata_file_path(path, sizeof path))
        return refuse("cart data path too long");
    FILE *file = vemo_open_file(path, "rb");
    if (!file) {
        if (errno == ENOENT)
            return CDATA_ABSENT;
        vemo_debugf("could not read cart data %.*s: %s\n", vemo_shown_bytes(path, 800), path,
                    vemo_strerror(errno));
        return refuse("could not read cart data");
    }
    char text[CDATA_READ_MAX];
    int n = (int)fread(text, 1, sizeof text, file);
    // A folder in the file's place opens but fails to read.
    int failed = ferror(file);
    fclose(file);
    if (failed) {
        vemo_debugf("could not read cart data %.*s\n", vemo_shown_bytes(path, 800), path);
        return refuse("could not read cart data");
    }
    parse_cdata(text, n, pstate->cart_data);
    return CDATA_LOADED;
}

int save_cdata()
{
    zorbel_machine *m = pstate;
    m->cart_data_dirty = 0;
    if (!cart_is_running() || !m->cartdata_id[0] || strlen(m->cartdata_id) > CDATA_ID_MAX)
        return 0;
    char text[CDATA_FILE_SIZE + 1];
    char *out = text;
    for (int i = 0; i < ZORBEL_CART_DATA_WORDS; i++)
        out += snprintf(out, 10, "%08x%s", (unsigned)m->cart_data[i], i % 8 == 7 ? "\n" : "");
    char path[VEMO_PATH_SIZE + 96];
    int fits = cdata_file_path(path, sizeof path);
    if (!fits || vemo_save_whole_file(path, text, CDATA_FILE_SIZE)) {
        m->cart_data_dirty = 1;
        // Saves are retried every second while the data stays unsaved: the
        // user is told once, not at every try.
        if (vemo_report_save_failure(path, fits ? nullptr : "name too long"))
            zorbel_cart_app_ref.show_message("** failed to save cart data",
                                             CDATA_FAILED_MESSAGE_MS);
        return 1;
    }
    return 0;
}
