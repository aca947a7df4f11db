/*
** Basic types and limits of the engine's internals.
*/
#ifndef llimits_h
#define llimits_h

#include <assert.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include "lua.h"

/* memory figures follow the 32-bit console, whatever the host */
typedef uint32_t lu_mem;
typedef int32_t l_mem;
typedef uint32_t lu_int32;
typedef unsigned char lu_byte;

#define MAX_SIZET ((size_t)(~(size_t)0) - 2)
#define MAX_LUMEM ((lu_mem)(~(lu_mem)0) - 2)
#define MAX_LMEM  ((l_mem)((MAX_LUMEM >> 1) - 2))
#define MAX_INT   (INT_MAX - 2)

/* an instruction word */
typedef lu_int32 Instruction;

#ifdef ZORBEL_ENGINE_CHECKS
#define lua_assert(c) assert(c)
#else
#define lua_assert(c) ((void)0)
#endif
#define check_exp(c, e)   (lua_assert(c), (e))
#define lua_longassert(c) lua_assert(c)

#define api_check(l, e, msg) lua_assert((e) && msg)

#define UNUSED(x) ((void)(x))

#define cast(t, exp)  ((t)(exp))
#define cast_byte(i)  cast(lu_byte, (i))
#define cast_num(i)   cast(lua_Number, (i))
#define cast_int(i)   cast(int, (i))
#define cast_uchar(i) cast(unsigned char, (i))

/* usable in any position of a declaration, 'static' included */
#define l_noret __attribute__((noreturn)) void

/* at most this many upvalues in a closure */
#define MAXUPVAL 255

/* the smallest string table */
#define MINSTRTABSIZE 32

/* the smallest concatenation buffer */
#define LUA_MINBUFFER 32

/*
** The size each kind of block has on the 32-bit console: collector debt and
** cart-visible memory are counted in these, not in the host's sizeof.
*/
template <typename T> struct luaM_fig;
template <typename T> struct luaM_fig<T *> {
    static const size_t size = 4;
};
template <> struct luaM_fig<char> {
    static const size_t size = 1;
};
template <> struct luaM_fig<int> {
    static const size_t size = 4;
};
template <> struct luaM_fig<unsigned int> {
    static const size_t size = 4;
};

#endif
