/*
** Tables with fixed-point keys.
**
** A number key is its raw 16.16 word. Whole numbers 1 to 32767 may live in
** the array part, at slot (key >> 16) - 1; every other key lives in the hash
** part, a vector of nodes chained by main position with Brent's variation
** (a key not in its main position moves out when the owner arrives). The
** free-node cursor only moves down; when it finds nothing, the table is
** rehashed to sizes computed from a census of its integer keys. The array
** part never shrinks.
*/
#include "ltable.h"

#include <string.h>

#include "ldebug.h"
#include "lgc.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"

/* node counts are at most 2^MAXBITS; census slices run up to the same bound */
#define MAXBITS 30

/* the array part holds at most this many slots after a rehash */
#define MAXREHASHARRAY 32768

#define dummynode  (&dummynode_)
#define isdummy(n) ((n) == dummynode)

static Node dummynode_ = {{NILCONSTANT}, {{{NULL}, LUA_TNIL, NULL}}};

int luaH_isdummy(Node *n)
{
    return isdummy(n);
}

int luaH_arrayindex(const TValue *key)
{
    if (ttisnumber(key)) {
        lua_Number v = nvalue(key);
        if (v >= VEMO_FIX_ONE && v <= 0x7FFF0000 && (v & VEMO_FIX_FRAC) == 0)
            return v >> 16;
    }
    return 0;
}

/* |v| mod an odd divisor, so every bit of the key plays a part */
static Node *hashnum(const Table *t, lua_Number v)
{
    if (v == INT32_MIN)
        return gnode(t, 0);
    uint32_t u = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
    return gnode(t, u % (uint32_t)((sizenode(t) - 1) | 1));
}

static Node *hashmod(const Table *t, uintptr_t n)
{
    return gnode(t, (unsigned int)n % (unsigned int)((sizenode(t) - 1) | 1));
}

#define hashpow2(t, n)    (gnode(t, lmod((n), sizenode(t))))
#define hashstr(t, str)   hashpow2(t, (str)->tsv.hash)
#define hashboolean(t, p) hashpow2(t, p)
#define hashpointer(t, p) hashmod(t, (uintptr_t)(p))

static Node *othermainposition(const Table *t, const TValue *key)
{
    switch (ttype(key)) {
    case LUA_TNUMBER:
        return hashnum(t, nvalue(key));
    case LUA_TLNGSTR: {
        TString *s = rawtsvalue(key);
        if (s->tsv.extra == 0) { /* hash not yet computed: 'hash' holds the seed */
            s->tsv.hash = luaS_hash(getstr(s), s->tsv.len, s->tsv.hash);
            s->tsv.extra = 1;
        }
        return hashstr(t, rawtsvalue(key));
    }
    case LUA_TSHRSTR:
        return hashstr(t, rawtsvalue(key));
    case LUA_TBOOLEAN:
        return hashboolean(t, (unsigned int)bvalue(key));
    case LUA_TLIGHTUSERDATA:
        return hashpointer(t, pvalue(key));
    case LUA_TLCF:
        return hashpointer(t, (void *)fvalue(key));
    default:
        return hashpointer(t, gcvalue(key));
    }
}

/* numbers and short strings, the commonest keys, without the call */
static inline Node *mainposition(const Table *t, const TValue *key)
{
    if (ttisnumber(key))
        return hashnum(t, nvalue(key));
    if (ttisshrstring(key))
        return hashstr(t, rawtsvalue(key));
    return othermainposition(t, key);
}

Node *luaH_mainposition(const Table *t, const TValue *key)
{
    return mainposition(t, key);
}

/* raw equality of two keys */
static int equalkey(const TValue *a, const TValue *b)
{
    if (!ttisequal(a, b))
        return 0;
    switch (ttype(a)) {
    case LUA_TNIL:
        return 1;
    case LUA_TNUMBER:
        return nvalue(a) == nvalue(b);
    case LUA_TBOOLEAN:
        return bvalue(a) == bvalue(b);
    case LUA_TLIGHTUSERDATA:
        return pvalue(a) == pvalue(b);
    case LUA_TLCF:
        return fvalue(a) == fvalue(b);
    case LUA_TLNGSTR:
        return luaS_eqlngstr(rawtsvalue(a), rawtsvalue(b));
    default:
        return gcvalue(a) == gcvalue(b);
    }
}

/* position of a key in the traversal order: array slots first, then nodes */
static int findindex(lua_State *L, Table *t, StkId key)
{
    if (ttisnil(key))
        return -1;
    int i = luaH_arrayindex(key);
    if (0 < i && i <= t->sizearray)
        return i - 1;
    Node *n = mainposition(t, key);
    for (;;) {
        /* a key collected since the last step still matches its dead entry */
        if (equalkey(gkey(n), key) ||
            (ttisdeadkey(gkey(n)) && iscollectable(key) && deadvalue(gkey(n)) == gcvalue(key))) {
            i = cast_int(n - gnode(t, 0));
            return i + t->sizearray;
        }
        n = gnext(n);
        if (n == NULL)
            luaG_runerror(L, "invalid key to " LUA_QL("next"));
    }
}

int luaH_next(lua_State *L, Table *t, StkId key)
{
    int i = findindex(L, t, key);
    for (i++; i < t->sizearray; i++) {
        if (!ttisnil(&t->array[i])) {
            setnvalue(key, luaH_arraykey(i + 1));
            setobj2s(L, key + 1, &t->array[i]);
            return 1;
        }
    }
    for (i -= t->sizearray; i < sizenode(t); i++) {
        if (!ttisnil(gval(gnode(t, i)))) {
            setobj2s(L, key, gkey(gnode(t, i)));
            setobj2s(L, key + 1, gval(gnode(t, i)));
            return 1;
        }
    }
    return 0;
}

int luaH_next_zorbel_all(lua_State *L, Table *t, StkId key)
{
    return luaH_next(L, t, key);
}

/*
** Rehash
*/

/* the largest power of two n such that more than half of 1..n are in use;
   nums[i] counts the keys in (2^(i-1), 2^i] */
static int computesizes(int nums[], int *narray)
{
    int a = 0;  /* keys up to 2^i */
    int na = 0; /* keys going to the array part */
    int n = 0;  /* chosen array size */
    int twotoi = 1;
    for (int i = 0; twotoi / 2 < *narray; i++, twotoi *= 2) {
        if (nums[i] > 0) {
            a += nums[i];
            if (a > twotoi / 2) {
                n = twotoi;
                na = a;
            }
        }
        if (a == *narray)
            break;
    }
    *narray = n;
    lua_assert(*narray / 2 <= na && na <= *narray);
    return na;
}

static int countint(const TValue *key, int *nums)
{
    int k = luaH_arrayindex(key);
    if (k == 0)
        return 0;
    nums[luaO_ceillog2(k)]++;
    return 1;
}

static int numusearray(const Table *t, int *nums)
{
    int ause = 0;
    int i = 1;
    int ttlg = 1; /* 2^lg */
    for (int lg = 0; lg <= MAXBITS; lg++, ttlg *= 2) {
        int lc = 0;
        int lim = ttlg;
        if (lim > t->sizearray) {
            lim = t->sizearray;
            if (i > lim)
                break;
        }
        for (; i <= lim; i++) {
            if (!ttisnil(&t->array[i - 1]))
                lc++;
        }
        nums[lg] += lc;
        ause += lc;
    }
    return ause;
}

static int numusehash(const Table *t, int *nums, int *pnasize)
{
    int totaluse = 0;
    int ause = 0;
    int i = sizenode(t);
    while (i--) {
        Node *n = &t->node[i];
        if (!ttisnil(gval(n))) {
            ause += countint(gkey(n), nums);
            totaluse++;
        }
    }
    *pnasize += ause;
    return totaluse;
}

static void setarrayvector(lua_State *L, Table *t, int size)
{
    luaM_reallocvector(L, t->array, t->sizearray, size, TValue);
    for (int i = t->sizearray; i < size; i++)
        setnilvalue(&t->array[i]);
    t->sizearray = size;
}

static void setnodevector(lua_State *L, Table *t, int size)
{
    int lsize;
    if (size == 0) {
        t->node = dummynode;
        lsize = 0;
    } else {
        lsize = luaO_ceillog2(size);
        if (lsize > MAXBITS)
            luaG_runerror(L, "table overflow");
        size = twoto(lsize);
        t->node = luaM_newvector(L, size, Node);
        for (int i = 0; i < size; i++) {
            Node *n = gnode(t, i);
            gnext(n) = NULL;
            setnilvalue(gkey(n));
            setnilvalue(gval(n));
        }
    }
    t->lsizenode = cast_byte(lsize);
    t->lastfree = gnode(t, size); /* every node is free */
}

void luaH_resize(lua_State *L, Table *t, int nasize, int nhsize)
{
    int oldhsize = t->lsizenode;
    Node *nold = t->node;
    if (nasize > t->sizearray) /* the array part only ever grows */
        setarrayvector(L, t, nasize);
    setnodevector(L, t, nhsize);
    for (int j = twoto(oldhsize) - 1; j >= 0; j--) {
        Node *old = nold + j;
        if (!ttisnil(gval(old))) {
            /* no barrier needed: the entry was in the table already */
            setobjt2t(L, luaH_set(L, t, gkey(old)), gval(old));
        }
    }
    if (!isdummy(nold))
        luaM_freearray(L, nold, (size_t)twoto(oldhsize));
}

void luaH_resizearray(lua_State *L, Table *t, int nasize)
{
    int nsize = isdummy(t->node) ? 0 : sizenode(t);
    luaH_resize(L, t, nasize, nsize);
}

static void rehash(lua_State *L, Table *t, const TValue *ek)
{
    int nums[MAXBITS + 1];
    for (int i = 0; i <= MAXBITS; i++)
        nums[i] = 0;
    int nasize = numusearray(t, nums);
    int totaluse = nasize;
    totaluse += numusehash(t, nums, &nasize);
    nasize += countint(ek, nums);
    totaluse++;
    int na = computesizes(nums, &nasize);
    /* slots filled beyond 32767 (only explicit sizes make them) must not pull
       the array further: no key can reach them */
    if (nasize > MAXREHASHARRAY)
        nasize = MAXREHASHARRAY;
    luaH_resize(L, t, nasize, totaluse - na);
}

Table *luaH_new(lua_State *L)
{
    Table *t = &luaC_newobj(L, LUA_TTABLE, sizeof(Table), FIG_TABLE, NULL)->h;
    t->metatable = NULL;
    t->flags = cast_byte(~0);
    t->array = NULL;
    t->sizearray = 0;
    setnodevector(L, t, 0);
    return t;
}

void luaH_free(lua_State *L, Table *t)
{
    if (!isdummy(t->node))
        luaM_freearray(L, t->node, (size_t)sizenode(t));
    luaM_freearray(L, t->array, (size_t)t->sizearray);
    luaM_freemem(L, t, sizeof(Table), FIG_TABLE);
}

static Node *getfreepos(Table *t)
{
    while (t->lastfree > t->node) {
        t->lastfree--;
        if (ttisnil(gkey(t->lastfree)))
            return t->lastfree;
    }
    return NULL;
}

TValue *luaH_newkey(lua_State *L, Table *t, const TValue *key)
{
    if (ttisnil(key))
        luaG_runerror(L, "table index is nil");
    Node *mp = mainposition(t, key);
    if (!ttisnil(gval(mp)) || isdummy(mp)) { /* main position taken? */
        Node *n = getfreepos(t);
        if (n == NULL) {
            rehash(L, t, key);
            /* the caller sees to the barrier and the metamethod flags */
            return luaH_set(L, t, key);
        }
        lua_assert(!isdummy(n));
        Node *othern = mainposition(t, gkey(mp));
        if (othern != mp) {
            /* the occupant is out of its main position: move it to the free node */
            while (gnext(othern) != mp)
                othern = gnext(othern);
            gnext(othern) = n;
            *n = *mp; /* its chain link goes with it */
            gnext(mp) = NULL;
            setnilvalue(gval(mp));
        } else {
            /* the occupant owns the place: chain the new key into the free node */
            gnext(n) = gnext(mp);
            gnext(mp) = n;
            mp = n;
        }
    }
    setobj2t(L, gkey(mp), key);
    luaC_barrierback(L, obj2gco(t), key);
    lua_assert(ttisnil(gval(mp)));
    return gval(mp);
}

const TValue *luaH_getint(Table *t, int key)
{
    if ((unsigned int)key - 1u < (unsigned int)t->sizearray)
        return &t->array[key - 1];
    lua_Number nk = luaH_arraykey(key);
    Node *n = hashnum(t, nk);
    do {
        if (ttisnumber(gkey(n)) && nvalue(gkey(n)) == nk)
            return gval(n);
        n = gnext(n);
    } while (n);
    return luaO_nilobject;
}

const TValue *luaH_getstr(Table *t, TString *key)
{
    lua_assert(key->tsv.tt == LUA_TSHRSTR);
    return luaH_getshrstr(t, key);
}

const TValue *luaH_get(Table *t, const TValue *key)
{
    switch (ttype(key)) {
    case LUA_TSHRSTR:
        return luaH_getshrstr(t, rawtsvalue(key));
    case LUA_TNIL:
        return luaO_nilobject;
    case LUA_TNUMBER: {
        /* luaH_getint without the detour through the index */
        lua_Number v = nvalue(key);
        if ((v & VEMO_FIX_FRAC) == 0 && (unsigned int)(v >> 16) - 1u < (unsigned int)t->sizearray)
            return &t->array[(v >> 16) - 1];
        Node *n = hashnum(t, v);
        do {
            if (ttisnumber(gkey(n)) && nvalue(gkey(n)) == v)
                return gval(n);
            n = gnext(n);
        } while (n);
        return luaO_nilobject;
    }
    default: {
        Node *n = mainposition(t, key);
        do {
            if (equalkey(gkey(n), key))
                return gval(n);
            n = gnext(n);
        } while (n);
        return luaO_nilobject;
    }
    }
}

TValue *luaH_set(lua_State *L, Table *t, const TValue *key)
{
    const TValue *p = luaH_get(t, key);
    if (p != luaO_nilobject)
        return cast(TValue *, p);
    return luaH_newkey(L, t, key);
}

void luaH_setint(lua_State *L, Table *t, int key, TValue *value)
{
    const TValue *p = luaH_getint(t, key);
    TValue *cell;
    if (p != luaO_nilobject) {
        cell = cast(TValue *, p);
    } else {
        /* a key that has to be made takes the raw bits of the index. The
           lookup above probed the shifted key, so the raw one may be there
           already (in the hash, or in the array part for k * 65536): it is
           used, never made a second time beside it */
        TValue k;
        setnvalue(&k, cast_num(key));
        cell = luaH_set(L, t, &k);
    }
    setobj2t(L, cell, value);
}

/* the border search beyond the array part; the probes wrap at 32768, so
   the linear fall-back stops at the largest index a key can have */
static int unbound_search(Table *t, unsigned int j)
{
    unsigned int i = j; /* zero or a present index */
    j++;
    while (!ttisnil(luaH_getint(t, (int)j))) {
        i = j;
        j *= 2;
        if (j > cast(unsigned int, MAX_INT)) {
            int k = 1;
            while (k <= 32767 && !ttisnil(luaH_getint(t, k)))
                k++;
            return k - 1;
        }
    }
    while (j - i > 1) {
        unsigned int m = (i + j) / 2;
        if (ttisnil(luaH_getint(t, (int)m)))
            j = m;
        else
            i = m;
    }
    return (int)i;
}

int luaH_getn(Table *t)
{
    unsigned int j = (unsigned int)t->sizearray;
    if (j > 0 && ttisnil(&t->array[j - 1])) {
        /* a border inside the array part */
        unsigned int i = 0;
        while (j - i > 1) {
            unsigned int m = (i + j) / 2;
            if (ttisnil(&t->array[m - 1]))
                j = m;
            else
                i = m;
        }
        return (int)i;
    }
    if (isdummy(t->node))
        return (int)j;
    return unbound_search(t, j);
}
