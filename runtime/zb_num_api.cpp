/*
 * Carts reach machine memory, bit operations, arithmetic, random numbers, time and character codes
 * through these natives. Each reads its arguments as 16.16 fixed-point words through zb_arg_num
 * and pushes its result through zb_push_num, so the whole part sits in the high 16 bits. Peek and
 * poke go through zorbel_peek_* and zorbel_poke on the live cart, and the bitwise and shift
 * functions share the binary helper. Most cheap functions call refund_for, so a call with the
 * usual argument count costs less CPU, while sqrt, rnd, chr and ord charge extra with spend_cpu.
 * tostr and tonum convert between fixed values and text.
 */
#include "zb_num_api.h"

#include <cstdio>

#include "lnumber.h"
#include "lua.h"
#include "lzbmath.h"
#include "vemo_fixed.h"
#include "vemo_math.h"
#include "zb_args.h"
#include "zorbel_machine.h"
#include "zorbel_memory.h"
#include "zorbel_run.h"

// Shifting the unsigned form keeps the left shift defined for negative k, e.g. WHOLE(3) is 0x30000
// and WHOLE(-1) is 0xffff0000. INT_OF drops the fraction, e.g. INT_OF(0x28000), which is 2.5,
// gives 2.
#define WHOLE(k)  ((int32_t)((uint32_t)(k) << 16))
#define INT_OF(v) ((v) >> 16)

// The cheap functions give part of their cost back when called the usual way.
static void refund_for(lua_State *L, int usual_args)
{
    // Only an exact match of the argument count earns the refund, so calls with extra or missing
    // arguments pay the full cost.
    if (lua_gettop(L) == usual_args)
        refund_cpu(-usual_args);
}

static void poke_byte(int32_t address, int32_t v)
{
    // Only the low byte reaches memory, so a value of 0x1ff stores 0xff.
    zorbel_poke(pstate, pstate->live_cart, address, v & 0xff);
}

int32_t fatan2(int32_t dx, int32_t dy)
{
    return ftan2(dx, dy);
}

int zb_peek(lua_State *L)
{
    refund_for(L, 1);
    return zb_push_num(L, zorbel_peek_1(zb_arg_num(L, 1)));
}

int zb_peek2(lua_State *L)
{
    refund_for(L, 1);
    // The engine's peek2 keeps the 16 bits in the whole part: their sign
    // comes with the shift.
    return zb_push_num(L, zorbel_peek_2(zb_arg_num(L, 1)));
}

int zb_peek4(lua_State *L)
{
    refund_for(L, 1);
    return zb_push_num(L, zorbel_peek_4(zb_arg_num(L, 1)));
}

// Writes the low n bytes of raw, lowest first.
static void poke_bytes(int32_t address, uint32_t raw, int n)
{
    // Bytes are written lowest first, so poke2 of 0x1234 at a writes 0x34 at a and 0x12 at a+1.
    for (int i = 0; i < n; i++)
        poke_byte(address + i, (int32_t)(raw >> (8 * i)));
}

int zb_poke(lua_State *L)
{
    refund_for(L, 2);
    // poke and poke2 write the whole part of the value.
    poke_bytes(INT_OF(zb_arg_num(L, 1)), (uint32_t)INT_OF(zb_arg_num(L, 2)), 1);
    return 0;
}

int zb_poke2(lua_State *L)
{
    refund_for(L, 2);
    poke_bytes(INT_OF(zb_arg_num(L, 1)), (uint32_t)INT_OF(zb_arg_num(L, 2)), 2);
    return 0;
}

int zb_poke4(lua_State *L)
{
    refund_for(L, 2);
    // poke4 passes the raw 16.16 word, so the fraction fills the low two bytes: 1.5 (0x18000)
    // writes 00 80 01 00.
    poke_bytes(INT_OF(zb_arg_num(L, 1)), (uint32_t)zb_arg_num(L, 2), 4);
    return 0;
}

// Both operands are raw 16.16 words, so band(1.5, 1) is 0x18000 & 0x10000, which is 1.
static int binary(lua_State *L, int32_t (*op)(int32_t, int32_t))
{
    refund_for(L, 2);
    return zb_push_num(L, op(zb_arg_num(L, 1), zb_arg_num(L, 2)));
}

static int32_t and_op(int32_t a, int32_t b)
{
    return a & b;
}
static int32_t or_op(int32_t a, int32_t b)
{
    return a | b;
}
static int32_t xor_op(int32_t a, int32_t b)
{
    return a ^ b;
}

// Two-argument functions of the raw words, refunded when called with two.
#define BINARY_HANDLER(name, op)                                                                   \
    int name(lua_State *L)                                                                         \
    {                                                                                              \
        return binary(L, op);                                                                      \
    }

BINARY_HANDLER(zb_band, and_op)
BINARY_HANDLER(zb_bor, or_op)
BINARY_HANDLER(zb_bxor, xor_op)
BINARY_HANDLER(zb_shl, zorbel_shl)
BINARY_HANDLER(zb_shr, zorbel_ashr)
BINARY_HANDLER(zb_lshr, zorbel_lshr)
BINARY_HANDLER(zb_rotl, zorbel_rotl)
BINARY_HANDLER(zb_rotr, zorbel_rotr)

int zb_bnot(lua_State *L)
{
    refund_for(L, 1);
    // All 32 bits flip, the fraction included: bnot(0) is raw 0xffffffff, which is -1/65536 and
    // not -1.
    return zb_push_num(L, ~zb_arg_num(L, 1));
}

int zb_flr(lua_State *L)
{
    refund_for(L, 1);
    // Clearing the fraction floors toward minus infinity: -1.5 (0xfffe8000) becomes 0xfffe0000,
    // which is -2.
    return zb_push_num(L, (int32_t)((uint32_t)zb_arg_num(L, 1) & 0xffff0000u));
}

int zb_ceil(lua_State *L)
{
    refund_for(L, 1);
    // Adding 0xffff before masking lifts any fraction to the next whole value: 1.25 (0x14000)
    // becomes 0x23fff, which masks to 0x20000 or 2. Whole values stay as they are.
    return zb_push_num(L, (int32_t)(((uint32_t)zb_arg_num(L, 1) + 0xffffu) & 0xffff0000u));
}

int zb_abs(lua_State *L)
{
    int32_t x = zb_arg_num(L, 1);
    // INT32_MIN has no positive counterpart, so it maps to the largest value instead.
    if (x == INT32_MIN)
        return zb_push_num(L, INT32_MAX);
    return zb_push_num(L, x < 0 ? -x : x);
}

int zb_sgn(lua_State *L)
{
    // Zero counts as positive and gives 1.
    return zb_push_num(L, zb_arg_num(L, 1) < 0 ? -VEMO_FIX_ONE : VEMO_FIX_ONE);
}

int zb_min(lua_State *L)
{
    int32_t a = zb_arg_num(L, 1), b = zb_arg_num(L, 2);
    return zb_push_num(L, a < b ? a : b);
}

int zb_max(lua_State *L)
{
    int32_t a = zb_arg_num(L, 1), b = zb_arg_num(L, 2);
    return zb_push_num(L, a > b ? a : b);
}

static int32_t min2(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

int zb_mid(lua_State *L)
{
    int32_t a = zb_arg_num(L, 1), b = zb_arg_num(L, 2), c = zb_arg_num(L, 3);
    // The median is chosen. If a is the smallest, it is the smaller of b and c. If b is the
    // smallest, it is the smaller of a and c. Otherwise c is the smallest or there is a tie. For
    // example, a=3, b=3, c=1 falls through to min(3,3), which is 3.
    if (a < b && a < c)
        return zb_push_num(L, min2(b, c));
    if (b < c && b < a)
        return zb_push_num(L, min2(a, c));
    return zb_push_num(L, min2(a, b));
}

int zb_sqrt(lua_State *L)
{
    spend_cpu(6);
    return zb_push_num(L, zb_fsqrt(zb_arg_num(L, 1)));
}

int zb_sin(lua_State *L)
{
    return zb_push_num(L, fsin(zb_arg_num(L, 1)));
}

int zb_cos(lua_State *L)
{
    return zb_push_num(L, fcos(zb_arg_num(L, 1)));
}

int zb_atan2(lua_State *L)
{
    return zb_push_num(L, fatan2(zb_arg_num(L, 1), zb_arg_num(L, 2)));
}

int zb_rnd(lua_State *L)
{
    // With a table, one of its array elements is chosen by zorbel_random(n) shifted by one onto
    // Lua's 1-based index. An empty table gives nil.
    if (lua_type(L, 1) == LUA_TTABLE) {
        int n = (int)lua_rawlen(L, 1);
        if (n <= 0) {
            lua_pushnil(L);
            return 1;
        }
        lua_rawgeti(L, 1, zorbel_random((uint32_t)n) + 1);
        return 1;
    }
    spend_cpu(4);
    // No argument means a limit of 1.0. Otherwise the raw word is the limit, so rnd(10) passes
    // 0xa0000.
    uint32_t limit = lua_gettop(L) == 0 ? (uint32_t)VEMO_FIX_ONE : (uint32_t)zb_arg_num(L, 1);
    return zb_push_num(L, zorbel_random(limit));
}

int zb_srand(lua_State *L)
{
    // The sign bit is cleared, so a seed of -1 (raw 0xffffffff) becomes 0x7fffffff.
    zorbel_srand((uint32_t)zb_arg_num(L, 1) & 0x7fffffffu);
    return 0;
}

int zb_time(lua_State *L)
{
    // The product is 64-bit because ticks * 65536 would overflow 32 bits past 32768 ticks. For
    // example, 90 ticks gives 90*65536/60 = 98304, which is 1.5 seconds.
    return zb_push_num(L, (int32_t)((int64_t)pstate->time_ticks * VEMO_FIX_ONE / 60));
}

int zb_chr(lua_State *L)
{
    spend_cpu(2);
    // Only the whole part is used, modulo 256, so chr(257) gives the byte 1.
    char c = (char)(INT_OF(zb_arg_num(L, 1)) & 0xff);
    lua_pushlstring(L, &c, 1);
    return 1;
}

int zb_ord(lua_State *L)
{
    if (lua_gettop(L) == 0)
        return 0;
    size_t len;
    const char *s = lua_tolstring(L, 1, &len);
    if (!s)
        return 0;
    // The index is 1-based and defaults to the first character. It is turned into a 0-based offset
    // here.
    int64_t pos = lua_gettop(L) >= 2 ? (int64_t)INT_OF(zb_arg_num(L, 2)) - 1 : 0;
    // One cycle is charged per 256 bytes, rounded up by one. It is charged before the range check,
    // so an index out of range still pays.
    spend_cpu((int)(len / 256 + 1));
    if (pos < 0 || pos >= (int64_t)len)
        return 0;
    return zb_push_num(L, WHOLE((unsigned char)s[pos]));
}

int zb_tostr(lua_State *L)
{
    switch (lua_type(L, 1)) {
    case LUA_TNUMBER: {
        int32_t v = zb_arg_num(L, 1);
        char buf[ZB_NUMBER_BUFSIZE];
        // A truthy second argument gives the raw word in hex, whole and fraction apart, e.g. 1.5
        // gives "0x0001.8000".
        if (lua_toboolean(L, 2))
            snprintf(buf, sizeof buf, "0x%04x.%04x", (unsigned)((uint32_t)v >> 16),
                     (unsigned)((uint32_t)v & 0xffff));
        else
            zorbel_fixed_to_string(buf, v);
        lua_pushstring(L, buf);
        return 1;
    }
    case LUA_TSTRING:
        lua_pushvalue(L, 1);
        return 1;
    case LUA_TBOOLEAN:
        lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false");
        return 1;
    // A call with no argument gives "[nil]". An explicit nil reaches the default case and also
    // prints as "[nil]".
    case LUA_TNONE:
        lua_pushstring(L, "[nil]");
        return 1;
    default:
        // Other types print their type name in brackets, e.g. "[table]".
        lua_pushfstring(L, "[%s]", lua_typename(L, lua_type(L, 1)));
        return 1;
    }
}

int zb_tonum(lua_State *L)
{
    switch (lua_type(L, 1)) {
    case LUA_TNUMBER:
        lua_pushvalue(L, 1);
        return 1;
    case LUA_TSTRING: {
        size_t len;
        const char *s = lua_tolstring(L, 1, &len);
        int32_t v;
        // Text that does not parse returns no value at all.
        if (!luaO_str2d(s, len, &v))
            return 0;
        // A leading minus always gives a negative (or zero) result, also
        // for hexadecimal and binary text.
        if (s[0] == '-' && v > 0)
            v = -v;
        return zb_push_num(L, v);
    }
    default:
        return 0;
    }
}
