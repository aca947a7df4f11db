#ifndef ZB_NUM_API_H
#define ZB_NUM_API_H

// The script functions for machine memory, bit operations, arithmetic,
// random numbers, time and characters. Numeric arguments are 16.16 values; a
// missing or non-numeric one reads as 0.

#include <stdint.h>

struct lua_State;

// The angle (one turn = 65536) of the vector (dx, dy) with y pointing down:
// the framework's table arctangent.
int32_t fatan2(int32_t dx, int32_t dy);

int zb_peek(lua_State *L);
int zb_poke(lua_State *L);
int zb_peek2(lua_State *L);
int zb_poke2(lua_State *L);
int zb_peek4(lua_State *L);
int zb_poke4(lua_State *L);
int zb_band(lua_State *L);
int zb_bor(lua_State *L);
int zb_bxor(lua_State *L);
int zb_bnot(lua_State *L);
int zb_shl(lua_State *L);
int zb_shr(lua_State *L);
int zb_lshr(lua_State *L);
int zb_rotl(lua_State *L);
int zb_rotr(lua_State *L);
int zb_flr(lua_State *L);
int zb_ceil(lua_State *L);
int zb_abs(lua_State *L);
int zb_sgn(lua_State *L);
int zb_min(lua_State *L);
int zb_max(lua_State *L);
int zb_mid(lua_State *L);
int zb_sqrt(lua_State *L);
int zb_sin(lua_State *L);
int zb_cos(lua_State *L);
int zb_atan2(lua_State *L);
int zb_rnd(lua_State *L);
int zb_srand(lua_State *L);
int zb_time(lua_State *L);
int zb_chr(lua_State *L);
int zb_ord(lua_State *L);
// The native behind the header script's tostr.
int zb_tostr(lua_State *L);
int zb_tonum(lua_State *L);

#endif
