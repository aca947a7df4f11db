#ifndef ZORBEL_INCLUDE_H
#define ZORBEL_INCLUDE_H

#include <cstddef>

#include "zorbel_hooks.h"

// #include lines, which the player refuses, and the forum's text form of a
// whole file.

#define ZORBEL_MAX_INCLUDES      257
#define ZORBEL_FLATTEN_MAX_LINES 65536

struct include_info_entry {
    char name[256];
    int first_line;
    int last_line;
    int spare;
};

// Where included text lies in a flattened program; never filled in the
// player, since every #include is refused.
extern include_info_entry include_info[ZORBEL_MAX_INCLUDES];
extern int num_includes;

// Copies the code line by line into out, stopping at the first line that
// begins (after blanks and tabs) with "#include "; ZORBEL_FLATTEN_OK...
int zorbel_flatten_includes(const char *source, char *out, size_t capacity);

// The file an include line names: text trimmed, up to 255 characters kept in
// name; an optional ":" and a hex tab number go to *tab (-1 without: every
// tab); out (capacity bytes) gets the path: below the root for a name that
// begins with '/', else in the cart's folder. 0, or 1 when the name (255
// characters at most) or the path does not fit.
int get_include_filename(const char *text, char *out, size_t capacity, int *tab, char *name);
// Start of code tab n of a code text and its length; null when the text has
// fewer tabs.
const char *find_tab_content(const char *code, int n, int *length);
// The code an include line would bring in: code tab `tab` of the cart at
// path (any form; a file that is no cart is read as source text), or with
// tab -1 every tab of it, each followed by a line break. A new block the
// caller frees with vemo_free; null when the file cannot be read, or after
// printing "could not find tab %d" when the cart has no such tab.
char *load_included_text(const char *path, int tab);

int last_included_files();
int included_start(int n);
int included_end(int n);
const char *included_name(int n);

#define ZORBEL_HEX_FILE_MAX 0x100000

// Writes "[cart]" + the hex digits of at most 1 MiB of source + "[/cart]" to
// target through the save layer: 0, 1 when source cannot be read, 2 when
// target cannot be written (what was there is kept).
int convert_binary_file_to_hex(const char *source, const char *target);

struct vemo_bitmap;
struct vemo_stream;
struct vemo_zorbel_cart;

// "[sfx]" + the counts of sfx and patterns + each sfx (index, 68 memory
// bytes) + each pattern (four channel values, one flags digit) + "[/sfx]",
// into buffer or onto the clipboard as for pictures. The sfx form has sfx 0
// to n - 1 and no patterns; the pattern form has patterns 0 to p - 1 with
// the sfx they use, the instruments those play first. 0, or 1 when it could
// not.
int convert_sfxes_to_bbs_code(vemo_zorbel_cart *cart, int n, vemo_stream *buffer, int preemptive);
int convert_patterns_to_bbs_code(vemo_zorbel_cart *cart, int p, vemo_stream *buffer,
                                 int preemptive);
// A new cart from the first sfx code of text: its sfx and patterns, with
// the sfx count (64 when patterns were given) in sprite flag 0 and the
// pattern count in sprite flag 1. Null without a code.
vemo_zorbel_cart *convert_bbs_code_to_song(const char *text);

// "[gfx]" + width and height as two hex digits each + one hex digit per
// pixel + "[/gfx]", into buffer, or onto the clipboard when buffer is null
// (the pre-emptive form when preemptive is set). 0, or 1 when it could not.
int convert_bmp_to_bbs_code(vemo_bitmap *bitmap, vemo_stream *buffer, int preemptive);
// A new 8-bit bitmap from the first picture code of text; null when there is
// none or its size is 0.
vemo_bitmap *convert_bbs_code_to_bmp(const char *text);
// One byte for each pair of hex digits of text, up to a '[', the end or an
// unpaired last digit, written to path through the save layer: 0, or 1 when
// it cannot be written (what was there is kept).
int convert_hex_to_binary_file(const char *text, const char *path);

#endif
