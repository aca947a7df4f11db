/*
** Precompiled chunks: the loader and the writer. Sizes, counts and numbers
** are 4-byte little-endian words, whatever the host.
*/
#ifndef lundump_h
#define lundump_h

#include "lobject.h"
#include "lzio.h"

/* the header every chunk starts with */
#define LUAC_HEADERSIZE 18
/* the bytes after the format fields, there to catch text-mode damage */
#define LUAC_TAIL     "\x19\x93\r\n\x1a\n"
#define LUAC_TAILSIZE 6

/* loads a chunk whose first byte the caller has read; pushes its closure */
Closure *luaU_undump(lua_State *L, ZIO *Z, Mbuffer *buff, const char *name);

/* the header of the chunks this engine writes */
void luaU_header(lu_byte *h);

/* writes f as a chunk; returns the first non-zero writer status */
int luaU_dump(lua_State *L, const Proto *f, lua_Writer w, void *data, int strip);

#endif
