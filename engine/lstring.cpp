/*
** Strings: short ones interned in the global table, long ones not; and full
** userdata.
*/
#include "lstring.h"

#include <string.h>

#include "lmem.h"

// Seeds the hash with the length, then folds in bytes from the last toward the first. It takes
// every step-th byte, so a long string costs a bounded number of rounds. For example, any length
// below 2^LUAI_HASHLIMIT gives a step of 1, and every byte goes in, with i running from l down to
// 1.
unsigned int luaS_hash(const char *str, size_t l, unsigned int seed)
{
    unsigned int h = seed ^ cast(unsigned int, l);
    size_t step = (l >> LUAI_HASHLIMIT) + 1;
    for (size_t i = l; i >= step; i -= step)
        h = h ^ ((h << 5) + (h >> 2) + cast_byte(str[i - 1]));
    return h;
}

// Long strings are not interned, so two distinct objects can hold the same text. Identity is only
// a shortcut; after it come the lengths, then the bytes.
int luaS_eqlngstr(TString *a, TString *b)
{
    size_t len = a->tsv.len;
    lua_assert(a->tsv.tt == LUA_TLNGSTR && b->tsv.tt == LUA_TLNGSTR);
    return (a == b) || (len == b->tsv.len && memcmp(getstr(a), getstr(b), len) == 0);
}

// A text of a given length always becomes the same kind in luaS_newlstr, so strings of different
// kinds are never equal. Short strings are interned, so for them identity decides.
int luaS_eqstr(TString *a, TString *b)
{
    return (a->tsv.tt == b->tsv.tt) &&
           (a->tsv.tt == LUA_TSHRSTR ? eqshrstr(a, b) : luaS_eqlngstr(a, b));
}

// Rehashes every chain in place into newsize buckets. Growing reallocates first, so the new
// buckets exist as NULL heads. Shrinking reallocates last, after every string has moved into the
// first newsize buckets. Each moved string has its old bit reset.
void luaS_resize(lua_State *L, int newsize)
{
    stringtable *tb = &G(L)->strt;
    /* the collector must not be half way through the chains */
    luaC_runtilstate(L, ~bitmask(GCSsweepstring));
    if (newsize > tb->size) {
        luaM_reallocvector(L, tb->hash, tb->size, newsize, GCObject *);
        for (int i = tb->size; i < newsize; i++)
            tb->hash[i] = NULL;
    }
    for (int i = 0; i < tb->size; i++) {
        GCObject *p = tb->hash[i];
        tb->hash[i] = NULL;
        while (p) {
            GCObject *next = gch(p)->next;
            // The stored hash is reused, so no string's bytes are hashed again when the table
            // changes size.
            unsigned int h = lmod(gco2ts(p)->hash, newsize);
            gch(p)->next = tb->hash[h];
            tb->hash[h] = p;
            resetoldbit(p);
            p = next;
        }
    }
    if (newsize < tb->size) {
        // After the move, every bucket from newsize upward must be empty; the assert checks the
        // first and the last of them.
        lua_assert(tb->hash[newsize] == NULL && tb->hash[tb->size - 1] == NULL);
        luaM_reallocvector(L, tb->hash, tb->size, newsize, GCObject *);
    }
    tb->size = newsize;
}

static TString *createstrobj(lua_State *L, const char *str, size_t l, int tag, unsigned int h,
                             GCObject **list)
{
    // The text sits right after the header, with one extra byte for a terminating NUL, so the
    // bytes can also be used as a C string.
    size_t totalsize = sizeof(TString) + (l + 1) * sizeof(char);
    // list is the hash bucket for short strings and NULL for long ones; only short strings are
    // chained into the string table.
    TString *ts = &luaC_newobj(L, tag, totalsize, FIG_TSTRING + l + 1, list)->ts;
    ts->tsv.len = l;
    ts->tsv.hash = h;
    // An extra of 0 marks the string as not a reserved word, because isreserved requires extra >
    // 0.
    ts->tsv.extra = 0;
    memcpy(ts + 1, str, l * sizeof(char));
    ((char *)(ts + 1))[l] = '\0';
    return ts;
}

static TString *newshrstr(lua_State *L, const char *str, size_t l, unsigned int h)
{
    stringtable *tb = &G(L)->strt;
    // Doubles the bucket count once there are as many strings as buckets, unless doubling would
    // pass MAX_INT. For example, 64 buckets holding 64 strings grow to 128 before the 65th string
    // is added.
    if (tb->nuse >= cast(lu_int32, tb->size) && tb->size <= MAX_INT / 2)
        luaS_resize(L, tb->size * 2);
    // The bucket is chosen after any resize, since it depends on the current size.
    GCObject **list = &tb->hash[lmod(h, tb->size)];
    TString *s = createstrobj(L, str, l, LUA_TSHRSTR, h, list);
    tb->nuse++;
    return s;
}

static TString *internshrstr(lua_State *L, const char *str, size_t l)
{
    global_State *g = G(L);
    unsigned int h = luaS_hash(str, l, g->seed);
    for (GCObject *o = g->strt.hash[lmod(h, g->strt.size)]; o != NULL; o = gch(o)->next) {
        TString *ts = rawgco2ts(o);
        // A match needs the same hash, length and bytes; the hash and length comparisons skip most
        // memcmp calls.
        if (h == ts->tsv.hash && l == ts->tsv.len && memcmp(str, getstr(ts), l) == 0) {
            if (isdead(g, o)) /* not yet swept: bring it back */
                changewhite(o);
            return ts;
        }
    }
    return newshrstr(L, str, l, h);
}

TString *luaS_newlstr(lua_State *L, const char *str, size_t l)
{
    if (l <= LUAI_MAXSHORTLEN)
        return internshrstr(L, str, l);
    // Keeps the totalsize computed in createstrobj from overflowing size_t.
    if (l + 1 > (MAX_SIZET - sizeof(TString)) / sizeof(char))
        luaM_toobig(L);
    /* the hash of a long string is computed when a table first needs it */
    return createstrobj(L, str, l, LUA_TLNGSTR, G(L)->seed, NULL);
}

TString *luaS_new(lua_State *L, const char *str)
{
    return luaS_newlstr(L, str, strlen(str));
}

Udata *luaS_newudata(lua_State *L, size_t s, Table *e)
{
    // Keeps sizeof(Udata) + s from overflowing size_t.
    if (s > MAX_SIZET - sizeof(Udata))
        luaM_toobig(L);
    Udata *u = &luaC_newobj(L, LUA_TUSERDATA, sizeof(Udata) + s, FIG_UDATA + s, NULL)->u;
    u->uv.len = s;
    u->uv.metatable = NULL;
    // A new userdata starts with no metatable and keeps e as given.
    u->uv.env = e;
    return u;
}
