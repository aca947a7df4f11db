/*
** Tables with fixed-point keys: an array part for the whole-number keys 1 to
** 32767 and a hash part of chained nodes.
*/
#ifndef ltable_h
#define ltable_h

#include "lobject.h"

#define gnode(t, i) (&(t)->node[i])
#define gkey(n)     (&(n)->i_key.tvk)
#define gval(n)     (&(n)->i_val)
#define gnext(n)    ((n)->i_key.nk.next)

#define invalidateTMcache(t) ((t)->flags = 0)

/* the raw value of the key an array slot stands for (n from 1) */
#define luaH_arraykey(n) ((lua_Number)((uint32_t)(n) << 16))

const TValue *luaH_getint(Table *t, int key);
void luaH_setint(lua_State *L, Table *t, int key, TValue *value);
const TValue *luaH_getstr(Table *t, TString *key);
const TValue *luaH_get(Table *t, const TValue *key);
TValue *luaH_newkey(lua_State *L, Table *t, const TValue *key);
TValue *luaH_set(lua_State *L, Table *t, const TValue *key);
Table *luaH_new(lua_State *L);
void luaH_resize(lua_State *L, Table *t, int nasize, int nhsize);
void luaH_resizearray(lua_State *L, Table *t, int nasize);
void luaH_free(lua_State *L, Table *t);
int luaH_next(lua_State *L, Table *t, StkId key);
int luaH_next_zorbel_all(lua_State *L, Table *t, StkId key);
int luaH_getn(Table *t);

/* the index of an array-index key (1 to 32767), else 0 */
int luaH_arrayindex(const TValue *key);

/* the interpreter's reads come through these two, so the commonest keys
   skip the call and the dispatch on the key's type */

/* luaH_getstr's chain walk (the collectable part of a string's value is
   the string itself) */
static inline const TValue *luaH_getshrstr(Table *t, TString *key)
{
    Node *n = gnode(t, lmod(key->tsv.hash, sizenode(t)));
    do {
        const TValue *k = gkey(n);
        if (ttisshrstring(k) && val_(k).gc == cast(GCObject *, key))
            return gval(n);
        n = gnext(n);
    } while (n);
    return luaO_nilobject;
}

/* a short string's entry, or an index inside the array part (a whole
   number's index is its high half, so a key whose low half is zero and whose
   high half is 1 to sizearray is in the array part); NULL for any other key */
static inline const TValue *luaH_fastslot(Table *t, const TValue *key)
{
    if (ttisshrstring(key))
        return luaH_getshrstr(t, cast(TString *, val_(key).gc));
    if (ttisnumber(key)) {
        lua_Number v = nvalue(key);
        if ((v & VEMO_FIX_FRAC) == 0 && (unsigned int)(v >> 16) - 1u < (unsigned int)t->sizearray)
            return &t->array[(v >> 16) - 1];
    }
    return NULL;
}

/* luaH_get with the two common kinds of key first */
static inline const TValue *luaH_fastget(Table *t, const TValue *key)
{
    const TValue *slot = luaH_fastslot(t, key);
    return slot != NULL ? slot : luaH_get(t, key);
}

/* for tests: the main position of a key and the shared empty node */
Node *luaH_mainposition(const Table *t, const TValue *key);
int luaH_isdummy(Node *n);

#endif
