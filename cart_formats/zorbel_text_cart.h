#ifndef ZORBEL_TEXT_CART_H
#define ZORBEL_TEXT_CART_H

// The text cart (".zb"): a header line, a version line, then sections such
// as "__lua__" and "__gfx__" each followed by its data lines. The reader also
// takes the older versions; the writer always writes the newest.

struct vemo_stream;
struct vemo_zorbel_cart;

#define TEXT_CART_VERSION 27

// The length of the code of the last cart the text or the Lua reader
// refused because its code passes ZORBEL_CODE_CHAR_LIMIT characters (-1: a
// Lua file longer than the reader takes); 0 when that read refused none for
// it. Each read sets it afresh.
extern int zorbel_code_refused_length;

// A new cart from the stream's current position; null when the header is
// missing, the version is newer than this program reads (then the machine's
// cart_version_refused is set) or the code passes the limit (then
// zorbel_code_refused_length is set): a cart cut short would run as another
// program.
vemo_zorbel_cart *vemo_load_zorbel_cart_from_file(vemo_stream *f);
// As above from a file (or, failing that, the virtual disk); null when it
// cannot be opened.
vemo_zorbel_cart *vemo_load_zorbel_cart(const char *path);
// 1 when a text cart's first line holds its header.
int is_text_cart_header(const char *line);

// 0, or 1 when a write fell short.
int vemo_save_zorbel_cart_to_file(const vemo_zorbel_cart *cart, vemo_stream *f);
// 0, or 1 when the file could not be written; the old file then stays.
int vemo_save_zorbel_cart(const vemo_zorbel_cart *cart, const char *path);

// The oldest format version that can hold this code: 8, 9 or 10.
int vemo_determine_cart_version(const char *code);

#endif
