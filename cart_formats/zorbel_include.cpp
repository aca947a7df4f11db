/*
 * Refuses #include lines while copying program text, works out the file and code tab that an
 * include line names, and converts sfx, patterns, pictures and raw files to and from the forum's
 * hex codes. zorbel_flatten_includes resets num_includes, and the included_* accessors read
 * include_info back through it. Every code writer uses hex_digits. A writer either appends to a
 * stream the caller passes in, which the caller keeps, or builds its own buffer, which finish_code
 * puts on the clipboard and then destroys. The readers find the first opening tag in the text and
 * parse the hex digits after it.
 */
#include "zorbel_include.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_input.h"
#include "vemo_memory.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_any.h"
#include "zorbel_cart_lua.h"
#include "zorbel_console.h"
#include "zorbel_errors.h"
#include "zorbel_hex.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_tokens.h"

// zorbel_flatten_includes only resets num_includes to 0, so after it the accessors below answer 0,
// or null, for every n.
include_info_entry include_info[ZORBEL_MAX_INCLUDES];
int num_includes;

// True when the text, after leading blanks and tabs, starts with "#include" and its trailing
// space, so "#includes" and "#include\t" do not match.
static int is_include_line(const char *line)
{
    while (*line == ' ' || *line == '\t')
        line++;
    return strncmp(line, "#include ", 9) == 0;
}

// On ZORBEL_FLATTEN_TOO_LONG (out cannot hold the text and its terminator) and on
// ZORBEL_FLATTEN_INCLUDE (after the error line is reported), out is left empty, so a caller never
// sees part of a program. Text past ZORBEL_FLATTEN_MAX_LINES lines is not copied, and the result
// is still ZORBEL_FLATTEN_OK.
int zorbel_flatten_includes(const char *source, char *out, size_t capacity)
{
    num_includes = 0;
    // With no room even for a terminator, out is not written at all.
    if (capacity == 0)
        return ZORBEL_FLATTEN_TOO_LONG;
    out[0] = 0;
    size_t length = 0;
    // A line runs to the next line-break token, so a comment or string over
    // several lines stays in one.
    const char *line = source;
    const char *p = get_first_token(source);
    for (int lines = 0; lines < ZORBEL_FLATTEN_MAX_LINES && *line; lines++) {
        // Skips tokens until tok is a line break or the end; each piece copied runs from line up
        // to that point.
        while (tok != TOK_NEWLINE && tok != TOK_EOF)
            p = get_next_token(p);
        // At the end of the source, the piece runs to the string's terminator instead.
        const char *end = tok == TOK_EOF ? line + strlen(line) : p;
        if (is_include_line(line)) {
            out[0] = 0;
            zorbel_report_line("can not #include", ZORBEL_PRINT_ERROR);
            return ZORBEL_FLATTEN_INCLUDE;
        }
        size_t n = (size_t)(end - line);
        // Using >= keeps one byte for the terminator: with capacity 10 and 6 bytes already copied,
        // a 4-byte piece is refused.
        if (length + n >= capacity) {
            out[0] = 0;
            return ZORBEL_FLATTEN_TOO_LONG;
        }
        // out is terminated after every piece, so it is always a complete string up to the last
        // piece copied.
        memcpy(out + length, line, n);
        length += n;
        out[length] = 0;
        line = end;
        if (tok == TOK_EOF)
            break;
        // Steps past the line-break token, so the next pass scans the following line.
        p = get_next_token(p);
    }
    return ZORBEL_FLATTEN_OK;
}

// Trailing blanks, tabs and line-break characters are trimmed before the length check, and the
// whole trimmed text, colon part included, goes to name. Example: with cart_path "games/a.zb", the
// text "lib.zb:1f" gives name "lib.zb:1f", *tab 31 and out "games/lib.zb".
int get_include_filename(const char *text, char *out, size_t capacity, int *tab, char *name)
{
    while (*text == ' ' || *text == '\t')
        text++;
    size_t n = strlen(text);
    while (n && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' ||
                 text[n - 1] == '\n'))
        n--;
    *tab = -1;
    // a name that does not fit is refused, not cut: it would name another file
    if (n > 255) {
        name[0] = 0;
        if (capacity)
            out[0] = 0;
        return 1;
    }
    memcpy(name, text, n);
    name[n] = 0;
    *tab = -1;
    // Only the first colon splits the text. What comes before it is the file, and strtol reads hex
    // after it, stopping at the first non-hex character, so ":x" gives tab 0.
    char *colon = strchr(name, ':');
    char file[256];
    snprintf(file, sizeof file, "%s", name);
    if (colon) {
        file[colon - name] = 0;
        *tab = (int)strtol(colon + 1, nullptr, 16);
    }
    int written;
    // A leading slash is dropped and the rest is appended to root_path, so "/lib/a.zb" becomes
    // root_path followed by "lib/a.zb".
    if (file[0] == '/') {
        written = snprintf(out, capacity, "%s%s", pstate->root_path, file + 1);
    } else {
        // folder counts cart_path up to and including its last slash; a cart path with no slash
        // gives 0, which leaves the bare file name.
        const char *slash = strrchr(pstate->cart_path, '/');
        int folder = slash ? (int)(slash - pstate->cart_path) + 1 : 0;
        written = snprintf(out, capacity, "%.*s%s", folder, pstate->cart_path, file);
    }
    // a path that does not fit is refused, not cut
    if (written < 0 || (size_t)written >= capacity) {
        if (capacity)
            out[0] = 0;
        return 1;
    }
    return 0;
}

// Tab 0 starts at the beginning of code, and tab n starts just after the nth separator. Example:
// in "a\n-->8\nbc", n 1 gives "bc" with length 2, and n 2 gives null with *length 0.
const char *find_tab_content(const char *code, int n, int *length)
{
    static const char separator[] = "\n-->8\n";
    const char *start = code;
    for (int i = 0; i < n && start; i++) {
        start = strstr(start, separator);
        if (start)
            start += sizeof separator - 1;
    }
    if (!start) {
        *length = 0;
        return nullptr;
    }
    // The length stops right before the next separator, so neither the separator nor its leading
    // line break is part of the tab text.
    const char *end = strstr(start, separator);
    *length = end ? (int)(end - start) : (int)strlen(start);
    return start;
}

char *load_included_text(const char *path, int tab)
{
    if (!path)
        return nullptr;
    vemo_zorbel_cart *cart = load_zorbel_cart_any_format(path);
    // Any other file is source text, whatever its name.
    if (!cart)
        cart = load_zorbel_cart_lua(path);
    if (!cart)
        return nullptr;
    const char *code = cart->code ? cart->code : "";
    // Each tab's text and a line break.
    size_t size = strlen(code) + ZORBEL_CODE_TABS + 1;
    // The tabs are disjoint parts of code and each adds one line break, so strlen(code) plus one
    // byte per tab and one terminator holds every tab.
    char *out = (char *)vemo_malloc(size);
    if (!out) {
        vemo_destroy_zorbel_cart(cart);
        return nullptr;
    }
    size_t used = 0;
    out[0] = 0;
    // With tab -1 the loop walks from tab 0 and stops at the first missing tab without error. A
    // named tab that is missing is an error, and so is one at or past ZORBEL_CODE_TABS.
    int first = tab < 0 ? 0 : tab, last = tab < 0 ? ZORBEL_CODE_TABS - 1 : tab;
    for (int n = first; n <= last; n++) {
        int length = 0;
        const char *text = n < ZORBEL_CODE_TABS ? find_tab_content(code, n, &length) : nullptr;
        // The error path frees both the new block and the cart, so the caller gets null and owns
        // nothing.
        if (!text && tab >= 0) {
            char line[48];
            snprintf(line, sizeof line, "could not find tab %d", tab);
            zorbel_print_col(line, ZORBEL_PRINT_ERROR);
            vemo_free(out);
            vemo_destroy_zorbel_cart(cart);
            return nullptr;
        }
        if (!text)
            break;
        memcpy(out + used, text, (size_t)length);
        used += (size_t)length;
        out[used++] = '\n';
        out[used] = 0;
    }
    vemo_destroy_zorbel_cart(cart);
    return out;
}

int last_included_files()
{
    return num_includes;
}

// Each accessor answers 0 (or null for the name) when n is outside 0 to num_includes - 1.
int included_start(int n)
{
    return n >= 0 && n < num_includes ? include_info[n].first_line : 0;
}

int included_end(int n)
{
    return n >= 0 && n < num_includes ? include_info[n].last_line : 0;
}

const char *included_name(int n)
{
    return n >= 0 && n < num_includes ? include_info[n].name : nullptr;
}

static const char hex_digits[] = "0123456789abcdef";

// Reads at most ZORBEL_HEX_FILE_MAX bytes in a single read, and a failed allocation also gives 1.
// Each byte becomes two lowercase digits, for example 0x3A becomes "3a". vemo_end_save is told
// whether every write succeeded, and a nonzero answer from it gives 2.
int convert_binary_file_to_hex(const char *source, const char *target)
{
    vemo_stream *in = vemo_fopen(source, "rb");
    if (!in)
        return 1;
    uint8_t *data = (uint8_t *)vemo_malloc(ZORBEL_HEX_FILE_MAX);
    int n = data ? vemo_fread(data, 1, ZORBEL_HEX_FILE_MAX, in) : 0;
    vemo_fclose(in);
    if (!data)
        return 1;
    vemo_save_file save;
    if (vemo_begin_save(&save, target)) {
        vemo_free(data);
        return 2;
    }
    vemo_stream *out = save.stream;
    char pair[2];
    int ok = vemo_fwrite("[cart]", 1, 6, out) == 6;
    for (int i = 0; ok && i < n; i++) {
        pair[0] = hex_digits[data[i] >> 4];
        pair[1] = hex_digits[data[i] & 15];
        ok = vemo_fwrite(pair, 1, 2, out) == 2;
    }
    ok = ok && vemo_fwrite("[/cart]", 1, 7, out) == 7;
    vemo_free(data);
    return vemo_end_save(&save, ok) ? 2 : 0;
}

// A code written into its own buffer goes on the clipboard.
static void finish_code(vemo_stream *out, vemo_stream *buffer, int preemptive)
{
    // When the caller passed a buffer, the code stays there and the caller keeps it; only a buffer
    // made by a writer is finished and destroyed here.
    if (buffer)
        return;
    // The zero byte makes the buffer's data a C string for the clipboard call.
    cbuffer_add_uint8(out, 0);
    // the pre-emptive form takes no text in this build; the text goes on the
    // clipboard either way
    if (!preemptive || !vemo_set_clipboard_text_preemptive())
        vemo_set_clipboard_text((const char *)out->data);
    vemo_destroy_buffer(out);
}

static void add_hex_byte(vemo_stream *out, int v)
{
    // Only the low eight bits are written, high digit first: 64 gives "40" and 300 gives "2c".
    char pair[2] = {hex_digits[(v >> 4) & 15], hex_digits[v & 15]};
    cbuffer_add_data(out, pair, 2);
}

static void add_sfx_block(vemo_stream *out, vemo_zorbel_cart *cart, int index)
{
    // A block is its index byte followed by ZORBEL_SFX_SIZE bytes of the cart's sfx memory,
    // starting ZORBEL_SFX_SIZE * index bytes past ZORBEL_MEM_SFX.
    add_hex_byte(out, index);
    for (int k = 0; k < ZORBEL_SFX_SIZE; k++)
        add_hex_byte(out, zorbel_peek(nullptr, cart, ZORBEL_MEM_SFX + ZORBEL_SFX_SIZE * index + k));
}

static int write_sfx_code(vemo_zorbel_cart *cart, const int *sfx, int n, int patterns,
                          vemo_stream *buffer, int preemptive)
{
    // Negative counts, or counts above the cart's sfx or pattern totals, give 1 before anything is
    // written.
    if (!cart || n < 0 || n > VEMO_CART_SFX_COUNT || patterns < 0 ||
        patterns > VEMO_CART_PATTERN_COUNT)
        return 1;
    // A buffer made here starts at 0x10000 bytes and is handed to finish_code.
    vemo_stream *out = buffer ? buffer : vemo_create_buffer(0x10000);
    if (!out)
        return 1;
    cbuffer_add_data(out, "[sfx]", 5);
    add_hex_byte(out, n);
    add_hex_byte(out, patterns);
    for (int i = 0; i < n; i++)
        add_sfx_block(out, cart, sfx[i]);
    for (int p = 0; p < patterns; p++) {
        for (int c = 0; c < 4; c++)
            add_hex_byte(out, cart->patterns[p][c]);
        // The pattern flags take one digit, so only their low four bits are kept.
        cbuffer_add_uint8(out, (uint8_t)hex_digits[cart->pattern_flags[p] & 15]);
    }
    cbuffer_add_data(out, "[/sfx]", 6);
    finish_code(out, buffer, preemptive);
    return 0;
}

int convert_sfxes_to_bbs_code(vemo_zorbel_cart *cart, int n, vemo_stream *buffer, int preemptive)
{
    // Lists sfx 0 to n - 1 in order; write_sfx_code checks n.
    int sfx[VEMO_CART_SFX_COUNT];
    for (int i = 0; i < VEMO_CART_SFX_COUNT; i++)
        sfx[i] = i;
    return write_sfx_code(cart, sfx, n, 0, buffer, preemptive);
}

// A channel value below 0x40 plays that sfx.
static int channel_sfx(int value)
{
    // Only bit 0x40 is tested, then the low six bits are kept: 0x45 gives -1, 0x05 gives 5, and
    // 0x85 also gives 5.
    return value & 0x40 ? -1 : value & 0x3f;
}

// The first pass lists each custom instrument (the low three waveform bits of a custom note) used
// by any sfx the patterns play; the second pass lists those sfx. used is shared by both passes, so
// each index enters sfx at most once, and an sfx already listed as an instrument is not listed
// again.
int convert_patterns_to_bbs_code(vemo_zorbel_cart *cart, int p, vemo_stream *buffer, int preemptive)
{
    if (!cart || p < 0 || p > VEMO_CART_PATTERN_COUNT)
        return 1;
    int sfx[VEMO_CART_SFX_COUNT];
    int used[VEMO_CART_SFX_COUNT] = {0};
    int n = 0;
    // instruments first, so that a pasted song finds them in place
    for (int pass = 0; pass < 2; pass++)
        for (int j = 0; j < p; j++)
            for (int c = 0; c < 4; c++) {
                int s = channel_sfx(cart->patterns[j][c]);
                if (s < 0)
                    continue;
                if (pass == 0) {
                    for (const vemo_sfx_note &note : cart->sfx[s].notes) {
                        int instrument = note.waveform & 7;
                        if (note.custom && !used[instrument]) {
                            used[instrument] = 1;
                            sfx[n++] = instrument;
                        }
                    }
                } else if (!used[s]) {
                    used[s] = 1;
                    sfx[n++] = s;
                }
            }
    return write_sfx_code(cart, sfx, n, p, buffer, preemptive);
}

// Two hex digits at *p as a byte, moving on; -1 when they are not both there.
static int read_hex_byte(const char **p)
{
    // A bad high digit skips the low one, and on failure p does not move: "3f" gives 63 and moves
    // two, while "3g" gives -1.
    int high = zorbel_hex_value((*p)[0]);
    int low = high < 0 ? -1 : zorbel_hex_value((*p)[1]);
    if (low < 0)
        return -1;
    *p += 2;
    return high * 16 + low;
}

// Both counts must read as hex before a cart is made. Reading stops at the first malformed digit,
// and the cart is still returned with whatever was read before it.
vemo_zorbel_cart *convert_bbs_code_to_song(const char *text)
{
    const char *p = text ? strstr(text, "[sfx]") : nullptr;
    if (!p)
        return nullptr;
    p += 5;
    int n = read_hex_byte(&p);
    int patterns = n < 0 ? -1 : read_hex_byte(&p);
    if (patterns < 0)
        return nullptr;
    vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
    if (!cart)
        return nullptr;
    int ok = 1;
    for (int i = 0; ok && i < n; i++) {
        int index = read_hex_byte(&p);
        ok = index >= 0;
        for (int k = 0; ok && k < ZORBEL_SFX_SIZE; k++) {
            int v = read_hex_byte(&p);
            ok = v >= 0;
            if (ok)
                zorbel_poke(nullptr, cart, ZORBEL_MEM_SFX + ZORBEL_SFX_SIZE * (index & 0x3f) + k,
                            v);
        }
    }
    if (patterns > VEMO_CART_PATTERN_COUNT)
        patterns = VEMO_CART_PATTERN_COUNT;
    for (int j = 0; ok && j < patterns; j++) {
        for (int c = 0; ok && c < 4; c++) {
            int v = read_hex_byte(&p);
            ok = v >= 0;
            if (ok)
                cart->patterns[j][c] = v;
        }
        // The flags are a single hex character, read directly rather than as a pair.
        int flags = ok ? zorbel_hex_value(*p) : -1;
        ok = flags >= 0;
        if (ok) {
            cart->pattern_flags[j] = flags;
            p++;
        }
    }
    cart->sprite_flags[0] = patterns ? 64 : n;
    cart->sprite_flags[1] = patterns;
    return cart;
}

int convert_bmp_to_bbs_code(vemo_bitmap *bitmap, vemo_stream *buffer, int preemptive)
{
    // Width and height must each fit two hex digits, so at most 255, and each pixel keeps only its
    // low four bits. Example: an 8 by 8 bitmap starts "[gfx]0808" followed by 64 digits, row by
    // row.
    if (!bitmap || bitmap->w > 255 || bitmap->h > 255)
        return 1;
    vemo_stream *out = buffer ? buffer : vemo_create_buffer(0x10000);
    if (!out)
        return 1;
    char head[16];
    snprintf(head, sizeof head, "[gfx]%02x%02x", bitmap->w, bitmap->h);
    cbuffer_add_data(out, head, (int)strlen(head));
    for (int y = 0; y < bitmap->h; y++)
        for (int x = 0; x < bitmap->w; x++)
            cbuffer_add_uint8(out, (uint8_t)hex_digits[vemo_getpixel(bitmap, x, y) & 15]);
    cbuffer_add_data(out, "[/gfx]", 6);
    finish_code(out, buffer, preemptive);
    return 0;
}

// The four size digits must follow "[gfx]" directly. Pixel reading skips any character that is not
// a hex digit, such as a line break, and stops at '[', at the end, or after w * h pixels. Pixel k
// goes to column k % w and row k / w, and pixels not given stay as cleared.
vemo_bitmap *convert_bbs_code_to_bmp(const char *text)
{
    const char *p = text ? strstr(text, "[gfx]") : nullptr;
    if (!p)
        return nullptr;
    p += 5;
    int digits[4];
    for (int &d : digits) {
        d = zorbel_hex_value(*p);
        if (d < 0)
            return nullptr;
        p++;
    }
    int w = digits[0] * 16 + digits[1], h = digits[2] * 16 + digits[3];
    vemo_bitmap *bitmap = w && h ? vemo_create_bitmap(w, h, 8) : nullptr;
    if (!bitmap)
        return nullptr;
    vemo_clear_bitmap(bitmap);
    for (int k = 0; *p && *p != '[' && k < w * h; p++) {
        int v = zorbel_hex_value(*p);
        if (v < 0)
            continue;
        vemo_putpixel(bitmap, k % w, k / w, v);
        k++;
    }
    return bitmap;
}

// Pairs are read until either character of the next pair is '[' or the end, so an odd last digit
// is dropped. A character that is not a hex digit counts as 0: "4x" gives 0x40. Returns what
// vemo_end_save answers.
int convert_hex_to_binary_file(const char *text, const char *path)
{
    vemo_save_file save;
    if (vemo_begin_save(&save, path))
        return 1;
    int ok = 1;
    for (const char *p = text; ok && p[0] && p[0] != '[' && p[1] && p[1] != '['; p += 2) {
        int high = zorbel_hex_value(p[0]), low = zorbel_hex_value(p[1]);
        uint8_t byte = (uint8_t)(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low));
        ok = vemo_fwrite(&byte, 1, 1, save.stream) == 1;
    }
    return vemo_end_save(&save, ok);
}
