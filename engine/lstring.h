/*
** Strings and full userdata.
*/
#ifndef lstring_h
#define lstring_h

#include "lgc.h"
#include "lobject.h"
#include "lstate.h"

/* Takes the inner string header (the one with a len field), not the TString pointer. The result
   equals the totalsize used when the string was created. */
#define sizestring(s) (sizeof(union TString) + ((s)->len + 1) * sizeof(char))
#define figstring(s)  (FIG_TSTRING + ((s)->len + 1))

#define sizeudata(u) (sizeof(union Udata) + (u)->len)
#define figudata(u)  (FIG_UDATA + (u)->len)

/* The "" s concatenation makes the macro accept only string literals. sizeof counts the literal's
   terminating NUL, hence the minus one: "abc" gives 3. */
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1))

/* Sets the fixed bit in the string's marked byte. */
#define luaS_fix(s) l_setbit((s)->tsv.marked, FIXEDBIT)

/* a reserved word of the lexer */
#define isreserved(s) ((s)->tsv.tt == LUA_TSHRSTR && (s)->tsv.extra > 0)

/* equality of short strings: identity */
#define eqshrstr(a, b) check_exp((a)->tsv.tt == LUA_TSHRSTR, (a) == (b))

unsigned int luaS_hash(const char *str, size_t l, unsigned int seed);
int luaS_eqlngstr(TString *a, TString *b);
int luaS_eqstr(TString *a, TString *b);
void luaS_resize(lua_State *L, int newsize);
Udata *luaS_newudata(lua_State *L, size_t s, Table *e);
TString *luaS_newlstr(lua_State *L, const char *str, size_t l);
TString *luaS_new(lua_State *L, const char *str);

#endif
