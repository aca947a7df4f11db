#ifndef VEMO_STABLE_H
#define VEMO_STABLE_H

#include <cstdint>

struct vemo_stream;

// A key -> list-of-strings table. A key's strings run from its first_string
// to the next key's (or to string_count for the last key).
struct vemo_stable {
    int32_t key_count;
    int32_t string_count;
    char **keys;
    char **strings;
    int32_t *first_string;
};

// Key-value text ("key: text", "key:: word word", "// comment"); null when
// the file cannot be opened.
vemo_stable *vemo_load_stable_config(const char *path);
// Block format: a key line opens a block whose lines hold "quoted" strings
// until a line with '}'.
vemo_stable *vemo_load_stable(const char *path);
vemo_stable *vemo_load_stable_from_file(vemo_stream *f);
void vemo_destroy_stable(vemo_stable *table);

// The n-th string of the first key equal to `key`; " " when there is none.
const char *vemo_sts(const vemo_stable *table, const char *key, int n);
int cdict_entries(const vemo_stable *table, const char *key);

// The 6-bit character code: 0..63 <-> '.', letters, digits and '_'.
char vemo_int6_to_ascii(int i);
int vemo_ascii_to_int6(int c);

#endif
