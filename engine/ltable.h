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

/* for tests: the main position of a key and the shared empty node */
Node *luaH_mainposition(const Table *t, const TValue *key);
int luaH_isdummy(Node *n);

#endif
