/*
** Generic functions over values: small integer codecs, the message
** formatter and chunk names.
*/
#include "lobject.h"

#include <string.h>

#include "ldebug.h"
#include "ldo.h"
#include "lmem.h"
#include "lnumber.h"
#include "lstate.h"
#include "lstring.h"

const TValue luaO_nilobject_ = {NILCONSTANT};

/*
** The byte form of table sizes: (eeeeexxx) is (1xxx) * 2^(eeeee - 1) when
** eeeee is not 0, else xxx. Rounds up.
*/
int luaO_int2fb(unsigned int x)
{
    int e = 0;
    if (x < 8)
        return (int)x;
    while (x >= 0x10) {
        x = (x + 1) >> 1;
        e++;
    }
    return ((e + 1) << 3) | (cast_int(x) - 8);
}

int luaO_fb2int(int x)
{
    int e = (x >> 3) & 0x1f;
    if (e == 0)
        return x;
    return ((x & 7) + 8) << (e - 1);
}

struct Log2Table {
    lu_byte v[256];
    constexpr Log2Table() : v()
    {
        /* v[x] is the number of bits of x */
        for (int x = 1; x < 256; x++)
            v[x] = cast_byte(v[x / 2] + 1);
    }
};

static constexpr Log2Table log_2;

/* ceil(log2(x)) for x >= 1 */
int luaO_ceillog2(unsigned int x)
{
    int l = 0;
    x--;
    while (x >= 256) {
        l += 8;
        x >>= 8;
    }
    return l + log_2.v[x];
}

int luaO_hexavalue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    return c - 'a' + 10;
}

static void pushstr(lua_State *L, const char *str, size_t l)
{
    setsvalue2s(L, L->top++, luaS_newlstr(L, str, l));
}

/* join the n values on the top (strings and numbers) into one string */
static void concatpieces(lua_State *L, int n)
{
    StkId first = L->top - n;
    size_t total = 0;
    for (StkId p = first; p < L->top; p++) {
        if (ttisnumber(p)) {
            char buf[ZB_NUMBER_BUFSIZE];
            int len = zorbel_fixed_to_string(buf, nvalue(p));
            setsvalue2s(L, p, luaS_newlstr(L, buf, (size_t)len));
        }
        size_t l = tsvalue(p)->len;
        if (l >= MAX_SIZET - total)
            luaG_runerror(L, "string length overflow");
        total += l;
    }
    char *buffer = luaZ_openspace(L, &G(L)->buff, total);
    size_t at = 0;
    for (StkId p = first; p < L->top; p++) {
        size_t l = tsvalue(p)->len;
        memcpy(buffer + at, svalue(p), l);
        at += l;
    }
    setsvalue2s(L, first, luaS_newlstr(L, buffer, total));
    L->top = first + 1;
}

/*
** "%d" and "%f" take an int holding a 16.16 value and print it as that
** number; "%p" prints the low 32 bits of the address.
*/
const char *luaO_pushvfstring(lua_State *L, const char *fmt, va_list argp)
{
    int n = 0;
    for (;;) {
        const char *e = strchr(fmt, '%');
        if (e == NULL)
            break;
        luaD_checkstack(L, 2); /* the text before and the piece */
        pushstr(L, fmt, (size_t)(e - fmt));
        switch (*(e + 1)) {
        case 's': {
            const char *s = va_arg(argp, char *);
            if (s == NULL)
                s = "(null)";
            pushstr(L, s, strlen(s));
            break;
        }
        case 'c': {
            char buff = cast(char, va_arg(argp, int));
            pushstr(L, &buff, 1);
            break;
        }
        case 'd':
        case 'f':
            setnvalue(L->top++, cast_num(va_arg(argp, LUAI_UACNUMBER)));
            break;
        case 'p': {
            char buff[ZB_NUMBER_BUFSIZE];
            int l = zorbel_format_pointer(buff, va_arg(argp, void *));
            pushstr(L, buff, (size_t)l);
            break;
        }
        case '%':
            pushstr(L, "%", 1);
            break;
        default:
            luaG_runerror(L, "invalid option " LUA_QL("%%%c") " to " LUA_QL("lua_pushfstring"),
                          *(e + 1));
        }
        n += 2;
        fmt = e + 2;
    }
    luaD_checkstack(L, 1);
    pushstr(L, fmt, strlen(fmt));
    if (n > 0)
        concatpieces(L, n + 1);
    return svalue(L->top - 1);
}

const char *luaO_pushfstring(lua_State *L, const char *fmt, ...)
{
    va_list argp;
    va_start(argp, fmt);
    const char *msg = luaO_pushvfstring(L, fmt, argp);
    va_end(argp);
    return msg;
}

static char *append(char *to, const char *from, size_t n)
{
    memcpy(to, from, n);
    return to + n;
}

/*
** A printable name for a chunk, in at most bufflen bytes with the NUL:
** "=name" is the name itself (its start kept when too long), "@file" the
** file name (its end kept, after "..."), anything else the first line of
** the source text as [string "..."].
*/
void luaO_chunkid(char *out, const char *source, size_t bufflen)
{
    size_t len = strlen(source);
    if (source[0] == '=' || source[0] == '@') {
        const char *name = source + 1;
        size_t namelen = len - 1;
        if (namelen < bufflen) {
            memcpy(out, name, namelen + 1);
        } else if (source[0] == '=') {
            append(out, name, bufflen - 1)[0] = '\0';
        } else {
            size_t keep = bufflen - 4; /* "..." and the NUL */
            append(append(out, "...", 3), name + namelen - keep, keep)[0] = '\0';
        }
        return;
    }
    static const char prefix[] = "[string \"";
    static const char suffix[] = "\"]";
    const char *nl = strchr(source, '\n');
    size_t room = bufflen - (sizeof prefix - 1) - 3 - (sizeof suffix - 1) - 1;
    char *p = append(out, prefix, sizeof prefix - 1);
    if (len < room && nl == NULL) {
        p = append(p, source, len);
    } else {
        if (nl != NULL)
            len = (size_t)(nl - source);
        if (len > room)
            len = room;
        p = append(append(p, source, len), "...", 3);
    }
    memcpy(p, suffix, sizeof suffix);
}
