/*
** Growable character buffers of the engine.
*/
#ifndef lzio_h
#define lzio_h

#include "lua.h"

#include "llimits.h"
#include "lmem.h"

typedef struct Mbuffer {
    char *buffer;
    size_t n;
    size_t buffsize;
} Mbuffer;

#define luaZ_initbuffer(L, buff) ((buff)->buffer = NULL, (buff)->buffsize = 0)

#define luaZ_buffer(buff)     ((buff)->buffer)
#define luaZ_sizebuffer(buff) ((buff)->buffsize)
#define luaZ_bufflen(buff)    ((buff)->n)

#define luaZ_resetbuffer(buff) ((buff)->n = 0)

#define luaZ_resizebuffer(L, buff, size)                                                           \
    (luaM_reallocvector(L, (buff)->buffer, (buff)->buffsize, size, char), (buff)->buffsize = size)

#define luaZ_freebuffer(L, buff) luaZ_resizebuffer(L, buff, 0)

/* a buffer of at least n bytes */
char *luaZ_openspace(lua_State *L, Mbuffer *buff, size_t n);

/*
** Buffered input streams: the lexer and the chunk loader read through one,
** which asks its reader for the next block whenever it runs dry.
*/

/* a stream's reader (lua_Reader, lua.h) returns the next block and its size
   in *size; null or a size of 0 ends the input */

#define EOZ (-1) /* end of stream */

typedef struct Zio {
    size_t n;          /* bytes still unread */
    const char *p;     /* current position in the block */
    lua_Reader reader; /* reader function */
    void *data;        /* the reader's own data */
    lua_State *L;      /* the state the reader is called with */
} ZIO;

#define zgetc(z) (((z)->n--) > 0 ? cast_uchar(*(z)->p++) : luaZ_fill(z))

void luaZ_init(lua_State *L, ZIO *z, lua_Reader reader, void *data);
/* reads n bytes into b; returns the number of bytes missing (0 when all came) */
size_t luaZ_read(ZIO *z, void *b, size_t n);
/* refills the stream and returns its first byte, or EOZ */
int luaZ_fill(ZIO *z);

#endif
