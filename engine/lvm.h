/*
** The interpreter: the VM loop with its per-instruction budget check, and
** the operations on values that it and the API share.
*/
#ifndef lvm_h
#define lvm_h

#include "ldo.h"
#include "lobject.h"
#include "ltm.h"

#define tostring(L, o) (ttisstring(o) || (luaV_tostring(L, o)))

#define tonumber(o, n) (ttisnumber(o) || (((o) = luaV_tonumber(o, n)) != NULL))

#define equalobj(L, o1, o2) (ttisequal(o1, o2) && luaV_equalobj_(L, o1, o2))

#define luaV_rawequalobj(o1, o2) equalobj(NULL, o1, o2)

/* equality of two values of the same tag; "__eq" is tried only when L is given */
int luaV_equalobj_(lua_State *L, const TValue *t1, const TValue *t2);
int luaV_lessthan(lua_State *L, const TValue *l, const TValue *r);
int luaV_lessequal(lua_State *L, const TValue *l, const TValue *r);
/* obj as a number (itself, or a string converted into *n), or null */
const TValue *luaV_tonumber(const TValue *obj, TValue *n);
/* turns a number into its text in place; 0 for anything else */
int luaV_tostring(lua_State *L, StkId obj);
void luaV_gettable(lua_State *L, const TValue *t, TValue *key, StkId val);
void luaV_settable(lua_State *L, const TValue *t, TValue *key, StkId val);
void luaV_finishOp(lua_State *L);
void luaV_execute(lua_State *L);
void luaV_concat(lua_State *L, int total);
/* the slow path of the arithmetic opcodes: conversions, then metamethods */
void luaV_arith(lua_State *L, StkId ra, const TValue *rb, const TValue *rc, TMS op);
void luaV_objlen(lua_State *L, StkId ra, const TValue *rb);

/* whether thread co was stopped by the budget check or a superyield (and not
   by a yield of its own); the coroutine wrapper resumes only those */
int lua_cpu_interrupted(lua_State *co);

#endif
