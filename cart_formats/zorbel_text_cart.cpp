#include "zorbel_text_cart.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_glyphs.h"
#include "vemo_memory.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_hex.h"
#include "zorbel_machine.h"
#include "zorbel_program.h"

#define HEADER_TEXT "zorbel cartridge"
#define HEADER_LINE "zorbel cartridge // https://zorbel.example/\n"

// Long enough for the longest line the writer makes: a code of one line
// whose every glyph takes a seven-byte escape. Anything longer could never
// fit in the code (its first piece alone is over the limit), so its excess
// is dropped rather than read as more lines.
#define LINE_SIZE (VEMO_GLYPH_ESCAPE_MAX * ZORBEL_CODE_CHAR_LIMIT + 2)

int zorbel_code_refused_length;

enum section {
    SECTION_NONE = -1,
    SECTION_LUA,
    SECTION_GFX,
    SECTION_GFF,
    SECTION_MAP,
    SECTION_SFX,
    SECTION_MUSIC,
    SECTION_LABEL,
    SECTION_CHANGE_MASK,
    SECTION_COUNT
};

struct section_kind {
    const char *header;
    int rows;
};

// Tested in this order; a header is matched by its prefix.
static const section_kind sections[SECTION_COUNT] = {
    {"__lua__", 0},  {"__gfx__", 128},  {"__gff__", 2},     {"__map__", 64},
    {"__sfx__", 64}, {"__music__", 64}, {"__label__", 128}, {"__change_mask__", 1},
};

// -------------------------------------------------------------------------
// Reading

// One line into buf (size bytes), without its terminator; -1 at the end of
// the input. The part of a line that does not fit is read and dropped.
static int read_line(char *buf, int size, vemo_stream *f)
{
    if (!vemo_fgets_sensitive(buf, size, f))
        return -1;
    int n = (int)strlen(buf);
    if (n < size - 1)
        return n;
    // A piece shorter than the buffer ends the line (an empty piece is the
    // line break that the full one stopped in front of).
    char *rest = (char *)vemo_malloc_(size);
    if (!rest)
        return n;
    while (vemo_fgets_sensitive(rest, size, f) && (int)strlen(rest) == size - 1)
        continue;
    vemo_free(rest);
    return n;
}

// Lower-case hex only, as the graphics sections are written.
static int lower_hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// Byte i of a line of two lower-case digits a byte; -1 when the line ends
// before it. A missing second digit reads as 0.
static int line_byte(const char *line, int len, int i)
{
    if (2 * i >= len)
        return -1;
    int lo = 2 * i + 1 < len ? lower_hex(line[2 * i + 1]) : 0;
    return lower_hex(line[2 * i]) << 4 | lo;
}

// Scans fields of the given widths from *text: each takes up to its width of
// hex digits. The scan stops at a field with no digit, leaving it and the
// ones after it unchanged. *text is left after the last digit taken; returns
// the number of fields filled.
static int scan_hex(const char **text, const int *widths, int32_t *const out[], int fields)
{
    const char *t = *text;
    int done = 0;
    for (; done < fields; done++) {
        int v = 0, n = 0;
        while (n < widths[done] && zorbel_hex_value(*t) >= 0)
            v = v << 4 | zorbel_hex_value(*t++), n++;
        if (n == 0)
            break;
        *out[done] = v;
    }
    *text = t;
    return done;
}

static void read_sfx_line(vemo_sfx *s, const char *line, int len)
{
    static const int head_widths[4] = {2, 2, 2, 2};
    int32_t *const head[4] = {&s->mode, &s->speed, &s->loop_start, &s->loop_end};
    const char *t = line;
    scan_hex(&t, head_widths, head, 4);
    static const int note_widths[4] = {2, 1, 1, 1};
    // Each note from its own column, so a bad character spoils one note.
    for (int k = 0; k < VEMO_CART_NOTE_COUNT; k++) {
        int column = 8 + 5 * k;
        if (column >= len)
            break;
        vemo_sfx_note *note = &s->notes[k];
        int32_t *const fields[4] = {&note->pitch, &note->waveform, &note->volume, &note->effect};
        t = line + column;
        scan_hex(&t, note_widths, fields, 4);
        // The high bit of either digit marks an instrument note.
        if ((note->waveform | note->effect) & 8)
            note->custom = 128;
        note->pitch &= 63;
        note->waveform &= 7;
        note->volume &= 7;
        note->effect &= 7;
    }
}

static void read_music_line(vemo_zorbel_cart *cart, int p, const char *line, int version)
{
    static const int widths[4] = {2, 2, 2, 2};
    const char *t = line;
    if (version >= 3) {
        int32_t *const flags[1] = {&cart->pattern_flags[p]};
        if (scan_hex(&t, widths, flags, 1) == 0)
            return;
        t += strspn(t, " \t");
    }
    int32_t ch[4];
    int32_t *const fields[4] = {&ch[0], &ch[1], &ch[2], &ch[3]};
    int n = scan_hex(&t, widths, fields, 4);
    for (int c = 0; c < n; c++)
        cart->patterns[p][c] = version <= 3 && ch[c] == 0 ? 0x41 : ch[c];
}

static int label_pixel(char c)
{
    int v = zorbel_hex_value(c);
    if (v >= 0)
        return v;
    if (c >= 'g' && c <= 'v')
        return 128 + c - 'g';
    if (c >= 'G' && c <= 'V')
        return 128 + c - 'G';
    return 0;
}

// "version %d"; 0 when the line is anything else. A number too large for an
// int counts as the largest one, which is refused.
static int parse_version(const char *line)
{
    if (strncmp(line, "version", 7) != 0)
        return 0;
    const char *t = line + 7;
    t += strspn(t, " \t\n\v\f\r");
    int sign = 1;
    if (*t == '-' || *t == '+')
        sign = *t++ == '-' ? -1 : 1;
    if (*t < '0' || *t > '9')
        return 0;
    long long v = 0;
    for (; *t >= '0' && *t <= '9'; t++)
        if (v <= INT_MAX)
            v = v * 10 + (*t - '0');
    v *= sign;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

int is_text_cart_header(const char *line)
{
    const char *z = strchr(line, 'z');
    return z && strncmp(z, HEADER_TEXT, strlen(HEADER_TEXT)) == 0;
}

static int section_of(const char *line)
{
    for (int s = 0; s < SECTION_COUNT; s++)
        if (strncmp(line, sections[s].header, strlen(sections[s].header)) == 0)
            return s;
    return SECTION_NONE;
}

// The state of one read: the cart, its version and where each section is.
struct text_reader {
    vemo_zorbel_cart *cart;
    int version;
    int section;
    int rows[SECTION_COUNT];
    int code_length;
    // Characters of the code with every line counted, line breaks included,
    // whether it fits or not.
    long long code_wanted;
    char *glyphs; // one converted code line
};

// Appends one code line and its line break. Once the code would pass the
// limit nothing more is kept, only counted: the cart is refused as a whole,
// since a line left out would run as another program.
static void add_code_line(text_reader *r, const char *line)
{
    convert_escaped_to_glyphs(line, r->glyphs);
    int n = (int)strlen(r->glyphs);
    r->code_wanted += n + 1;
    // The last line break is not part of the code.
    if (r->code_wanted - 1 > ZORBEL_CODE_CHAR_LIMIT)
        return;
    memcpy(r->cart->code + r->code_length, r->glyphs, (size_t)n);
    r->code_length += n;
    r->cart->code[r->code_length++] = '\n';
    r->cart->code[r->code_length] = 0;
}

static void add_data_line(text_reader *r, const char *line, int len)
{
    vemo_zorbel_cart *cart = r->cart;
    int s = r->section;
    if (s == SECTION_LUA) {
        add_code_line(r, line);
        return;
    }
    int row = r->rows[s];
    if (row >= sections[s].rows)
        return;
    r->rows[s]++;
    switch (s) {
    case SECTION_GFX:
        for (int x = 0; x < 128 && x < len; x++)
            cart->gfx->rows[row][x] = (uint8_t)lower_hex(line[x]);
        break;
    case SECTION_GFF:
        for (int i = 0; i < 128; i++) {
            int v = r->version <= 2 ? (i < len ? lower_hex(line[i]) : -1) : line_byte(line, len, i);
            if (v < 0)
                break;
            cart->sprite_flags[row * 128 + i] = v;
        }
        break;
    case SECTION_MAP:
        for (int x = 0; x < 128; x++) {
            int v = line_byte(line, len, x);
            if (v < 0)
                break;
            cart->map->rows[row][x] = (uint8_t)v;
        }
        break;
    case SECTION_SFX:
        read_sfx_line(&cart->sfx[row], line, len);
        break;
    case SECTION_MUSIC:
        read_music_line(cart, row, line, r->version);
        break;
    case SECTION_LABEL:
        if (!cart->label)
            cart->label = vemo_create_bitmap(128, 128, 8);
        if (!cart->label)
            break;
        for (int x = 0; x < 128 && x < len; x++)
            cart->label->rows[row][x] = (uint8_t)label_pixel(line[x]);
        break;
    case SECTION_CHANGE_MASK:
        for (int i = 0; i < VEMO_CART_CHANGE_MASK_SIZE; i++) {
            int v = line_byte(line, len, i);
            if (v < 0)
                break;
            cart->change_mask[i] = (uint8_t)v;
        }
        r->section = SECTION_NONE;
        break;
    }
}

// A new cart as the reader starts it: no code, sprites, map, flags or sound,
// but the default patterns and change mask, which the file may override.
static void clear_cart(vemo_zorbel_cart *cart)
{
    memset(cart->sfx, 0, sizeof cart->sfx);
    for (int i = 0; i < VEMO_CART_SFX_COUNT; i++)
        cart->sfx[i].speed = i == 0 ? 1 : 16;
    vemo_clear_bitmap(cart->gfx);
    vemo_clear_bitmap(cart->map);
    memset(cart->sprite_flags, 0, sizeof cart->sprite_flags);
    cart->code[0] = 0;
}

// The reading proper, with its two line buffers.
static vemo_zorbel_cart *read_cart(vemo_stream *f, char *line, char *glyphs, int size)
{
    if (read_line(line, size, f) < 0 || !is_text_cart_header(line))
        return nullptr;
    // The second line is the version line whatever it holds.
    int version = read_line(line, size, f) < 0 ? 0 : parse_version(line);
    if (version > TEXT_CART_VERSION) {
        pstate->cart_version_refused = 1;
        return nullptr;
    }
    vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
    if (!cart)
        return nullptr;
    cart->version = version;
    clear_cart(cart);
    text_reader r;
    memset(&r, 0, sizeof r);
    r.cart = cart;
    r.version = version;
    r.section = SECTION_NONE;
    r.glyphs = glyphs;
    int len;
    while ((len = read_line(line, size, f)) >= 0) {
        int s = section_of(line);
        if (s != SECTION_NONE)
            r.section = s;
        else if (r.section != SECTION_NONE)
            add_data_line(&r, line, len);
    }
    if (r.code_wanted - 1 > ZORBEL_CODE_CHAR_LIMIT) {
        zorbel_code_refused_length =
            r.code_wanted - 1 > INT_MAX ? INT_MAX : (int)(r.code_wanted - 1);
        vemo_destroy_zorbel_cart(cart);
        return nullptr;
    }
    // Every code line was added with a line break; the last one is not part
    // of the code.
    if (r.code_length > 0)
        cart->code[--r.code_length] = 0;
    return cart;
}

vemo_zorbel_cart *vemo_load_zorbel_cart_from_file(vemo_stream *f)
{
    pstate->cart_version_refused = 0;
    zorbel_code_refused_length = 0;
    // No line is longer than what is left of the input, so a short file
    // reads the same through buffers of its own size as through the longest
    // ones, which cost far more to set up than a small cart takes to read.
    long left = vemo_stream_remaining(f);
    int size = left >= 0 && left < LINE_SIZE - 2 ? (int)left + 2 : LINE_SIZE;
    char *line = (char *)vemo_malloc_(size);
    char *glyphs = (char *)vemo_malloc_(size);
    vemo_zorbel_cart *cart = line && glyphs ? read_cart(f, line, glyphs, size) : nullptr;
    vemo_free(line);
    vemo_free(glyphs);
    return cart;
}

vemo_zorbel_cart *vemo_load_zorbel_cart(const char *path)
{
    vemo_stream *f = vemo_fopen(path, "r");
    if (!f)
        return nullptr;
    vemo_zorbel_cart *cart = vemo_load_zorbel_cart_from_file(f);
    vemo_fclose(f);
    return cart;
}

// -------------------------------------------------------------------------
// Writing

struct text_writer {
    vemo_stream *f;
    int failed;
};

static void put(text_writer *w, const char *text, int n)
{
    if (n > 0 && vemo_fwrite(text, 1, n, w->f) != n)
        w->failed = 1;
}

static void put_line(text_writer *w, const char *text)
{
    put(w, text, (int)strlen(text));
    put(w, "\n", 1);
}

static const char hex_digits[] = "0123456789abcdef";

static int clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

static int row_has_ink(const vemo_bitmap *b, int y)
{
    for (int x = 0; x < b->w; x++)
        if (b->rows[y][x])
            return 1;
    return 0;
}

// The last row with a non-zero pixel among the first rows; -1 for none.
static int last_inked_row(const vemo_bitmap *b, int rows)
{
    for (int y = (rows < b->h ? rows : b->h) - 1; y >= 0; y--)
        if (row_has_ink(b, y))
            return y;
    return -1;
}

static void write_code(text_writer *w, const char *code)
{
    put_line(w, "__lua__");
    // No more code than the reader takes back; every glyph may need its
    // longest escape.
    size_t n = strnlen(code, ZORBEL_CODE_CHAR_LIMIT);
    char *text = (char *)vemo_malloc_(n * VEMO_GLYPH_ESCAPE_MAX + 1);
    char *glyphs = (char *)vemo_malloc_(n + 1);
    if (!text || !glyphs) {
        w->failed = 1;
    } else {
        memcpy(glyphs, code, n);
        glyphs[n] = 0;
        convert_glyphs_to_escaped(glyphs, text);
        put_line(w, text);
    }
    vemo_free(text);
    vemo_free(glyphs);
}

// Rows 0 to last of a 128-pixel-wide bitmap, one character a pixel.
static void write_pixel_rows(text_writer *w, const vemo_bitmap *b, int last, char (*digit)(int))
{
    char row[129];
    for (int y = 0; y <= last; y++) {
        for (int x = 0; x < 128; x++)
            row[x] = digit(b->rows[y][x]);
        row[128] = 0;
        put_line(w, row);
    }
}

static char gfx_digit(int p)
{
    return hex_digits[p > 14 ? 15 : p];
}

// The secondary palette's colours are the letters after 'f'.
static char label_digit(int p)
{
    return p & 128 ? (char)('g' + (p & 15)) : hex_digits[p & 15];
}

static void write_gfx(text_writer *w, const vemo_bitmap *gfx)
{
    int last = last_inked_row(gfx, 128);
    if (last < 0)
        return;
    put_line(w, "__gfx__");
    write_pixel_rows(w, gfx, last, gfx_digit);
}

static void write_label(text_writer *w, const vemo_bitmap *label)
{
    if (!label || label->w != 128 || label->h != 128 || label->bpp != 8 ||
        last_inked_row(label, 128) < 0)
        return;
    put_line(w, "__label__");
    write_pixel_rows(w, label, 127, label_digit);
    put_line(w, "");
}

static void put_byte(char *out, int v)
{
    out[0] = hex_digits[(v >> 4) & 15];
    out[1] = hex_digits[v & 15];
}

static void write_flags(text_writer *w, const int32_t *flags)
{
    int any = 0;
    for (int i = 0; i < VEMO_CART_SPRITE_COUNT; i++)
        any |= flags[i];
    if (!any)
        return;
    put_line(w, "__gff__");
    char row[257];
    for (int half = 0; half < 2; half++) {
        for (int i = 0; i < 128; i++)
            put_byte(row + 2 * i, flags[half * 128 + i] & 0xff);
        row[256] = 0;
        put_line(w, row);
    }
}

static void write_map(text_writer *w, const vemo_bitmap *map)
{
    // Rows 32-63 are the lower half of the sprite sheet and are kept there.
    int last = last_inked_row(map, 32);
    if (last < 0)
        return;
    put_line(w, "__map__");
    char row[257];
    for (int y = 0; y <= last; y++) {
        for (int x = 0; x < 128; x++)
            put_byte(row + 2 * x, map->rows[y][x]);
        row[256] = 0;
        put_line(w, row);
    }
}

static int sfx_is_default(const vemo_sfx *s, int index)
{
    if (s->mode || s->speed != (index == 0 ? 1 : 16) || s->loop_start || s->loop_end)
        return 0;
    for (const vemo_sfx_note &n : s->notes)
        if (n.pitch || n.waveform || n.volume || n.effect || n.custom)
            return 0;
    return 1;
}

static void write_sfx(text_writer *w, const vemo_sfx *sfx)
{
    int last = VEMO_CART_SFX_COUNT - 1;
    while (last >= 0 && sfx_is_default(&sfx[last], last))
        last--;
    if (last < 0)
        return;
    put_line(w, "__sfx__");
    char row[8 + 5 * VEMO_CART_NOTE_COUNT + 1];
    for (int i = 0; i <= last; i++) {
        const vemo_sfx *s = &sfx[i];
        put_byte(row, clamp(s->mode, 0, 255));
        put_byte(row + 2, clamp(s->speed, 0, 255));
        put_byte(row + 4, clamp(s->loop_start, 0, 255));
        put_byte(row + 6, clamp(s->loop_end, 0, 255));
        for (int k = 0; k < VEMO_CART_NOTE_COUNT; k++) {
            const vemo_sfx_note *n = &s->notes[k];
            char *out = row + 8 + 5 * k;
            // Two digits whatever the value, so the columns of later notes
            // stay where the reader looks for them.
            put_byte(out, n->pitch & 0xff);
            out[2] = hex_digits[(n->custom ? 8 : 0) + clamp(n->waveform, 0, 7)];
            out[3] = hex_digits[clamp(n->volume, 0, 7)];
            out[4] = hex_digits[clamp(n->effect, 0, 7)];
        }
        row[sizeof row - 1] = 0;
        put_line(w, row);
    }
}

static int pattern_is_default(const vemo_zorbel_cart *cart, int p)
{
    for (int c = 0; c < 4; c++)
        if (cart->patterns[p][c] != 0x41 + c)
            return 0;
    return cart->pattern_flags[p] == 0;
}

static void write_music(text_writer *w, const vemo_zorbel_cart *cart)
{
    int last = VEMO_CART_PATTERN_COUNT - 1;
    while (last >= 0 && pattern_is_default(cart, last))
        last--;
    if (last < 0)
        return;
    put_line(w, "__music__");
    char row[12];
    for (int p = 0; p <= last; p++) {
        put_byte(row, cart->pattern_flags[p] & 0xff);
        row[2] = ' ';
        for (int c = 0; c < 4; c++)
            put_byte(row + 3 + 2 * c, cart->patterns[p][c] & 0xff);
        row[11] = 0;
        put_line(w, row);
    }
    put_line(w, "");
}

static void write_change_mask(text_writer *w, const uint8_t *mask)
{
    int all_set = 1;
    for (int i = 0; i < VEMO_CART_CHANGE_MASK_SIZE; i++)
        all_set &= mask[i] == 0xff;
    if (all_set)
        return;
    put_line(w, "__change_mask__");
    char row[2 * VEMO_CART_CHANGE_MASK_SIZE + 1];
    for (int i = 0; i < VEMO_CART_CHANGE_MASK_SIZE; i++)
        put_byte(row + 2 * i, mask[i]);
    row[sizeof row - 1] = 0;
    put_line(w, row);
}

int vemo_save_zorbel_cart_to_file(const vemo_zorbel_cart *cart, vemo_stream *f)
{
    if (!cart || !f)
        return 1;
    text_writer w = {f, 0};
    put(&w, HEADER_LINE, (int)strlen(HEADER_LINE));
    put_line(&w, "version 27");
    write_code(&w, cart->code);
    write_gfx(&w, cart->gfx);
    write_label(&w, cart->label);
    write_flags(&w, cart->sprite_flags);
    write_map(&w, cart->map);
    write_sfx(&w, cart->sfx);
    write_music(&w, cart);
    write_change_mask(&w, cart->change_mask);
    return w.failed;
}

int vemo_save_zorbel_cart(const vemo_zorbel_cart *cart, const char *path)
{
    // Written beside the old file, which it replaces only when whole.
    vemo_save_file save;
    if (vemo_begin_save(&save, path)) {
        vemo_report_save_failure(path, nullptr);
        return 1;
    }
    int failed = vemo_save_zorbel_cart_to_file(cart, save.stream);
    if (vemo_end_save(&save, !failed)) {
        vemo_report_save_failure(path, nullptr);
        return 1;
    }
    return 0;
}

// -------------------------------------------------------------------------

// "[[" at the start or not right after '-': a long string rather than a
// long comment.
static int has_long_string(const char *code)
{
    for (const char *p = strstr(code, "[["); p; p = strstr(p + 1, "[["))
        if (p == code || p[-1] != '-')
            return 1;
    return 0;
}

// printh used other than as a call with one argument.
static int has_newer_printh(const char *code)
{
    for (const char *p = strstr(code, "printh"); p; p = strstr(p + 1, "printh")) {
        const char *t = p + 6;
        t += strspn(t, " \t\r\n");
        if (!*t)
            continue;
        if (*t != '(')
            return 1;
        int depth = 0;
        for (; *t; t++) {
            if (*t == '(')
                depth++;
            else if (*t == ')' && --depth == 0)
                break;
            else if (*t == ',' && depth == 1)
                return 1;
        }
    }
    return 0;
}

int vemo_determine_cart_version(const char *code)
{
    if (!code)
        return 8;
    if (has_long_string(code))
        return 9;
    if (has_newer_printh(code))
        return 10;
    return 8;
}
