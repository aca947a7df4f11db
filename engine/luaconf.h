/*
** Build-time configuration of the script engine.
*/
#ifndef luaconf_h
#define luaconf_h

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

/* the framework's one header the engine uses: it holds the fixed-point
   format's constants (VEMO_FIX_ONE, ...) and includes nothing */
#include "../framework/vemo_fixed.h"

/* a number is a signed 16.16 fixed-point word, handled as its raw bits */
typedef int32_t lua_Number;
typedef int32_t lua_Integer;
typedef uint32_t lua_Unsigned;

/* the type a number takes after the default argument promotions */
#define LUAI_UACNUMBER int

#define LUA_IDSIZE 60

/* stack limit in slots; a native call gets at least LUA_MINSTACK free */
#define LUAI_MAXSTACK  1000000
#define LUAI_MAXCCALLS 200

/* strings up to this length are interned */
#define LUAI_MAXSHORTLEN 40

/* hashing a string looks at about 2^LUAI_HASHLIMIT of its bytes */
#define LUAI_HASHLIMIT 5

/* collector settings of a new state */
#define LUAI_GCPAUSE 200
#define LUAI_GCMAJOR 200
#define LUAI_GCMUL   200

#define LUA_QL(x) "'" x "'"
#define LUA_QS    LUA_QL("%s")

#endif
