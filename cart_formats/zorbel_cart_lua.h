#ifndef ZORBEL_CART_LUA_H
#define ZORBEL_CART_LUA_H

// A plain Lua source file read as a cart: its text becomes the code, and the
// graphics, map and sound stay empty.

struct vemo_zorbel_cart;

// The most bytes of a source file that are read; a longer file is refused.
#define LUA_SOURCE_MAX 0x1ffff

// A new cart whose code is the file's text (UTF-8, or UTF-16/32 with a byte
// order mark), ended by a line break when that fits within the code's
// limit; null when the file cannot be opened, or when its text is over
// the limit or the file longer than LUA_SOURCE_MAX (then
// zorbel_code_refused_length is set).
vemo_zorbel_cart *load_zorbel_cart_lua(const char *path);

#endif
