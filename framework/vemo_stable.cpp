/*
 * Loads text into a vemo_stable, a table of keys that each own a run of strings. Both loaders
 * build the table through add_key and add_string, which append copies. first_string records where
 * each key's run begins, so a key's run ends where the next key's begins. vemo_load_stable_config
 * reads one key and its values per line, while vemo_load_stable_from_file reads a key line and
 * then quoted strings up to a line with '}'. Lookups scan the keys in order, and
 * vemo_destroy_stable frees every copy.
 */
#include "vemo_stable.h"

#include <cstring>

#include "vemo_memory.h"
#include "vemo_state.h"
#include "vemo_stream.h"

// Key-value lines are read up to 1022 characters (a longer line comes in
// pieces, each read as a line of its own); block lines up to 1023.
#define KEY_VALUE_LINE_SIZE 1023
#define BLOCK_LINE_SIZE     1024

static vemo_stable *create_stable()
{
    // The table is zeroed, so an empty table has no keys, no strings and null arrays;
    // vemo_items_created counts it only when the allocation succeeds.
    vemo_stable *t = (vemo_stable *)vemo_calloc(sizeof(vemo_stable));
    if (t)
        vemo_items_created++;
    return t;
}

void vemo_destroy_stable(vemo_stable *t)
{
    if (!t)
        return;
    for (int i = 0; i < t->key_count; i++)
        vemo_free(t->keys[i]);
    for (int i = 0; i < t->string_count; i++)
        vemo_free(t->strings[i]);
    vemo_free(t->keys);
    vemo_free(t->strings);
    vemo_free(t->first_string);
    vemo_free(t);
    vemo_items_created--;
}

static char *copy_text(const char *text, int n)
{
    char *s = (char *)vemo_calloc((size_t)n + 1);
    if (s)
        memcpy(s, text, (size_t)n);
    return s;
}

// Grows an array of `count` entries of `size` bytes to hold one more; the
// old array stays valid when memory is short.
static bool grow(void **array, int count, size_t size)
{
    // Asks for count + 1 entries; when the reallocation fails, *array is left untouched.
    void *bigger = vemo_realloc(*array, size * (size_t)(count + 1));
    if (!bigger)
        return false;
    *array = bigger;
    return true;
}

static void add_key(vemo_stable *t, const char *key, int n)
{
    // A key equal to the previous one is not added again, so its strings join the earlier run. A
    // repeat further back becomes a second key, which find_key never reaches.
    if (t->key_count > 0 && strlen(t->keys[t->key_count - 1]) == (size_t)n &&
        memcmp(t->keys[t->key_count - 1], key, (size_t)n) == 0)
        return;
    char *copy = copy_text(key, n);
    // When either array cannot grow, the copy is freed and key_count stays unchanged, so the key
    // is dropped.
    if (!copy || !grow((void **)&t->keys, t->key_count, sizeof(char *)) ||
        !grow((void **)&t->first_string, t->key_count, sizeof(int32_t))) {
        vemo_free(copy);
        return;
    }
    t->keys[t->key_count] = copy;
    // The new key's strings start at the current end of strings.
    t->first_string[t->key_count] = t->string_count;
    t->key_count++;
}

// Strings belong to the last key; before any key there is nowhere to put them.
static void add_string(vemo_stable *t, const char *text, int n)
{
    if (t->key_count == 0)
        return;
    char *copy = copy_text(text, n);
    if (!copy || !grow((void **)&t->strings, t->string_count, sizeof(char *))) {
        vemo_free(copy);
        return;
    }
    t->strings[t->string_count++] = copy;
}

static bool is_key_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

static bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Finds and adds the line's key; the position after it, or -1 when a '/' or
// the end of the line comes before any key character.
static int read_key(vemo_stable *t, const char *line)
{
    int p = 0;
    // Skips characters that cannot start a key, stopping at a '/' so that a comment line yields no
    // key.
    while (line[p] && line[p] != '/' && !is_key_char(line[p]))
        p++;
    if (!is_key_char(line[p]))
        return -1;
    int start = p;
    while (is_key_char(line[p]))
        p++;
    add_key(t, line + start, p - start);
    return p;
}

static int skip_blanks_and_colons(const char *line, int p)
{
    while (is_blank(line[p]) || line[p] == ':')
        p++;
    return p;
}

static void add_rest(vemo_stable *t, const char *rest)
{
    if (*rest)
        add_string(t, rest, (int)strlen(rest));
}

static void read_config_line(vemo_stable *t, const char *line)
{
    int p = read_key(t, line);
    if (p < 0)
        return;
    char c = line[p];
    // After 'key::' the rest splits into blank-separated words, each its own string: 'colors:: red
    // blue' adds 'red' and 'blue'.
    if (c == ':' && line[p + 1] == ':') {
        p = skip_blanks_and_colons(line, p);
        while (line[p]) {
            int start = p;
            while (line[p] && !is_blank(line[p]))
                p++;
            if (p > start)
                add_string(t, line + start, p - start);
            while (is_blank(line[p]))
                p++;
        }
    } else if ((c == ':' && is_blank(line[p + 1])) || is_blank(c)) {
        // After 'key: text' or 'key text', the whole rest after the blanks and colons becomes one
        // string, with inner blanks kept.
        add_rest(t, line + skip_blanks_and_colons(line, p));
    } else if (c == ':') {
        // After 'key:text', everything following the colon is kept.
        add_rest(t, line + p + 1);
    } else if (c) {
        // Any other character after the key starts the string itself: 'a-b' gives the key 'a' and
        // the string '-b'.
        add_rest(t, line + p);
    }
}

vemo_stable *vemo_load_stable_config(const char *path)
{
    vemo_stream *f = vemo_fopen(path, "r");
    if (!f)
        return nullptr;
    vemo_stable *t = create_stable();
    char line[KEY_VALUE_LINE_SIZE];
    // Returns null when the table cannot be allocated; otherwise it reads until the input ends.
    while (t && vemo_fgets_sensitive(line, sizeof line, f))
        read_config_line(t, line);
    vemo_fclose(f);
    return t;
}

// A '/' ends the line only once a string has been read from it: before
// that it is text between strings like any other.
static void read_block_strings(vemo_stable *t, const char *line)
{
    const char *p = line;
    bool after_string = false;
    while (*p) {
        if (*p == '/' && after_string)
            return;
        if (*p != '"') {
            p++;
            continue;
        }
        const char *start = ++p;
        while (*p && *p != '"')
            p++;
        add_string(t, start, (int)(p - start));
        after_string = true;
        if (*p)
            p++;
    }
}

vemo_stable *vemo_load_stable_from_file(vemo_stream *f)
{
    if (!f)
        return nullptr;
    vemo_stable *t = create_stable();
    char line[BLOCK_LINE_SIZE];
    bool in_block = false;
    while (t && vemo_fgets_sensitive(line, sizeof line, f)) {
        // Empty lines and lines beginning with '/' are skipped, both inside and outside a block.
        if (!line[0] || line[0] == '/')
            continue;
        // Outside a block, any line with a key character opens one. Inside, the first line
        // containing '}' closes it, and that line's strings are not read.
        if (!in_block)
            in_block = read_key(t, line) >= 0;
        else if (strchr(line, '}'))
            in_block = false;
        else
            read_block_strings(t, line);
    }
    // The stream is left open; vemo_load_stable closes it.
    return t;
}

vemo_stable *vemo_load_stable(const char *path)
{
    vemo_stream *f = vemo_fopen(path, "r");
    if (!f)
        return nullptr;
    vemo_stable *t = vemo_load_stable_from_file(f);
    vemo_fclose(f);
    return t;
}

static int find_key(const vemo_stable *t, const char *key)
{
    if (!t || !key)
        return -1;
    for (int i = 0; i < t->key_count; i++)
        if (strcmp(t->keys[i], key) == 0)
            return i;
    return -1;
}

int cdict_entries(const vemo_stable *t, const char *key)
{
    int k = find_key(t, key);
    if (k < 0)
        return 0;
    // The last key's run ends at string_count: first_string {0, 3} with string_count 5 gives 3 and
    // 2 entries.
    int end = k + 1 < t->key_count ? t->first_string[k + 1] : t->string_count;
    return end - t->first_string[k];
}

const char *vemo_sts(const vemo_stable *t, const char *key, int n)
{
    int k = find_key(t, key);
    // A missing key or an out-of-range n returns a one-space literal rather than null.
    if (k < 0 || n < 0 || n >= cdict_entries(t, key))
        return " ";
    return t->strings[t->first_string[k] + n];
}

static const char int6_alphabet[65] =
    "._0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

char vemo_int6_to_ascii(int i)
{
    // Indexes 0 to 63 map to their alphabet character; anything else gives 0.
    return i >= 0 && i < 64 ? int6_alphabet[i] : 0;
}

int vemo_ascii_to_int6(int c)
{
    // Filled on the first call. Characters outside the alphabet stay 0, the same value as '.', and
    // codes outside 0 to 127 also give 0.
    static int8_t inverse[128];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < 64; i++)
            inverse[(int)int6_alphabet[i]] = (int8_t)i;
        built = true;
    }
    return c >= 0 && c < 128 ? inverse[c] : 0;
}
