/*
** Growable character buffers of the engine.
*/
#include "lzio.h"

#include <string.h>

#include "lmem.h"
#include "lstate.h"

char *luaZ_openspace(lua_State *L, Mbuffer *buff, size_t n)
{
    if (n > buff->buffsize) {
        if (n < LUA_MINBUFFER)
            n = LUA_MINBUFFER;
        luaZ_resizebuffer(L, buff, n);
    }
    return buff->buffer;
}

int luaZ_fill(ZIO *z)
{
    size_t size;
    lua_State *L = z->L;
    const char *buff = z->reader(L, z->data, &size);
    if (buff == NULL || size == 0)
        return EOZ;
    z->n = size - 1; /* the first byte is handed out now */
    z->p = buff;
    return cast_uchar(*(z->p++));
}

void luaZ_init(lua_State *L, ZIO *z, lua_Reader reader, void *data)
{
    z->L = L;
    z->reader = reader;
    z->data = data;
    z->n = 0;
    z->p = NULL;
}

size_t luaZ_read(ZIO *z, void *b, size_t n)
{
    while (n) {
        if (z->n == 0) {
            if (luaZ_fill(z) == EOZ)
                return n;
            /* luaZ_fill took the block's first byte: put it back */
            z->n++;
            z->p--;
        }
        size_t m = (n <= z->n) ? n : z->n;
        memcpy(b, z->p, m);
        z->n -= m;
        z->p += m;
        b = (char *)b + m;
        n -= m;
    }
    return 0;
}
