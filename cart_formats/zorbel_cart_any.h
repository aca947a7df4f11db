#ifndef ZORBEL_CART_ANY_H
#define ZORBEL_CART_ANY_H

// Reading a cart whatever form its file has, and the ".zb" naming rule that
// the loaders and savers share.

#include <cstddef>

struct vemo_zorbel_cart;

// A new cart or null. Tries a PNG cart (with its label), a text cart, a file
// of exactly 32 KiB whose code area starts with a compression header (taken
// as the current version: it carries none of its own), and, for a name
// containing ".lua", Lua source.
vemo_zorbel_cart *load_zorbel_cart_any_format(const char *path);

// Why the file at path did not load as a cart, in a few words, once the
// loaders above have refused it: missing, a folder, empty, a newer version,
// a picture without a cart, code over the limit, a damaged text cart, or
// not a cart at all. The text is valid until the next call.
const char *cart_load_problem(const char *path);

// path unchanged when it contains ".zb"; else ".zb" goes in front of a
// ".png" extension, or at the end. out holds capacity bytes; 0, or 1 (out
// emptied) when the name does not fit.
int inject_zb_extention(const char *path, char *out, size_t capacity);

#endif
