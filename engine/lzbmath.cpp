/*
** Console arithmetic on 16.16 words.
**
** Everything here runs on the VM's hot paths (the *, /, %, ^ and shift
** operators), so nothing allocates, and every intermediate that could leave
** the int32 range is done in 64-bit or unsigned arithmetic: carts may hand any
** of the 2^32 bit patterns to any operator.
*/
#include "lzbmath.h"

#include <math.h>

#include "lhooks.h"
#include "luaconf.h"

#define FIX_MAX   ((int32_t)0x7fffffff)
#define FIX_MIN_Q ((int32_t)0x80000001) /* the smallest quotient division gives */

static int32_t fdiv_by_zero(int32_t a)
{
    return a >= 0 ? FIX_MAX : FIX_MIN_Q;
}

static int32_t fdiv_wide(int32_t a, int32_t b)
{
    int64_t q = ((int64_t)a * VEMO_FIX_ONE) / b;
    if (q < -(int64_t)FIX_MAX)
        return FIX_MIN_Q;
    if (q > FIX_MAX)
        return FIX_MAX;
    return (int32_t)q;
}

int32_t zb_fdiv(int32_t a, int32_t b)
{
    if (b == 0)
        return fdiv_by_zero(a);
    if (b > 0 && (b & VEMO_FIX_FRAC) == 0) {
        /* a positive whole divisor: the 32-bit division gives the same
           quotient; only -32768 / 1 leaves the saturation range */
        int32_t q = a / (b >> 16);
        return q == INT32_MIN ? FIX_MIN_Q : q;
    }
    return fdiv_wide(a, b);
}

int32_t zb_fdiv_0_1_12(int32_t a, int32_t b)
{
    if (b == 0)
        return fdiv_by_zero(a);
    return fdiv_wide(a, b);
}

uint32_t zb_fdiv_experimental_whole_calls;
uint32_t zb_fdiv_experimental_frac_calls;

int32_t zb_fdiv_experimental(int32_t a, int32_t b)
{
    if (b != 0 && (b & VEMO_FIX_FRAC) == 0) {
        zb_fdiv_experimental_whole_calls++;
        if (b == -VEMO_FIX_ONE)
            return (int32_t)(0u - (uint32_t)a);
        return a / (b >> 16); /* the divisor is neither 0 nor -1 here */
    }
    zb_fdiv_experimental_frac_calls++;
    return zb_fdiv_0_1_12(a, b);
}

int32_t zb_fsqrt(int32_t a)
{
    if (a < 0)
        return 0;
    zb_hooks.spend_cpu(8);
    /* a << 16 is below 2^47, exact in a double; the correction loops make
       the floor exact whatever the last bit of sqrt() */
    uint64_t v = (uint64_t)a << 16;
    uint64_t r = (uint64_t)sqrt((double)v);
    while (r * r > v)
        r--;
    while ((r + 1) * (r + 1) <= v)
        r++;
    return (int32_t)r;
}

int32_t zb_fpow(int32_t a, int32_t b)
{
    if (b == 0)
        return VEMO_FIX_ONE;
    /* the exponent's magnitude as an unsigned word, so -32768 has one */
    uint32_t e = (uint32_t)b;
    if (b < 0) {
        a = zb_fdiv(VEMO_FIX_ONE, a);
        e = 0u - e;
    }
    int32_t result = VEMO_FIX_ONE;
    int32_t sq = a;
    for (uint32_t ip = e >> 16; ip != 0;) {
        if (ip & 1)
            result = zb_fmul(result, sq);
        ip >>= 1;
        if (ip != 0)
            sq = zb_fmul(sq, sq);
    }
    uint32_t frac = e & VEMO_FIX_FRAC;
    for (uint32_t bit = VEMO_FIX_HALF; frac != 0; bit >>= 1) {
        a = zb_fsqrt(a);
        if (frac & bit) {
            result = zb_fmul(result, a);
            frac &= ~bit;
        }
    }
    zb_hooks.spend_cpu(8);
    return result;
}

int32_t zb_fpow_0110(int32_t a, int32_t b)
{
    if (b < 0)
        return 0;
    if (b < VEMO_FIX_ONE)
        return VEMO_FIX_ONE;
    int n = b >> 16;
    if (n > 256)
        n = 256;
    int32_t r = a;
    for (int i = 1; i < n; i++)
        r = zb_fmul(r, a);
    zb_hooks.spend_cpu(2 * (n - 1));
    return r;
}

/* Bakhshali: from the whole square root N below x, with d = x - N^2,
   P = d / 2N and A = N + P, the root is about A - P^2 / 2A. */
static int32_t bakhshali_above_one(int32_t a)
{
    int32_t whole = a >> 16;
    int32_t n = (int32_t)sqrt((double)whole);
    while (n * n > whole)
        n--;
    while ((n + 1) * (n + 1) <= whole)
        n++;
    int32_t nf = n << 16;
    int32_t p = zb_fdiv(a - n * n * VEMO_FIX_ONE, 2 * nf);
    int32_t root = nf + p;
    return root - zb_fdiv(zb_fmul(p, p), 2 * root);
}

int32_t fsqrt_Bakhsali(int32_t a)
{
    if (a <= 0)
        return 0;
    zb_hooks.spend_cpu(8);
    if (a > 0x7ff8ffff)
        return 181 * VEMO_FIX_ONE;
    if (a < VEMO_FIX_ONE) {
        int32_t inv = zb_fdiv(VEMO_FIX_ONE, a);
        return zb_fdiv(VEMO_FIX_ONE,
                       inv > 0x7ff8ffff ? 181 * VEMO_FIX_ONE : bakhshali_above_one(inv));
    }
    return bakhshali_above_one(a);
}

/* Shift amounts are the integer part of n: -32768..32767, so negating one
   never overflows. */
static int shift_amount(int32_t n)
{
    return n >> 16;
}

static int32_t shift_left(uint32_t a, int k)
{
    return k > 31 ? 0 : (int32_t)(a << k);
}

static int32_t shift_right_logical(uint32_t a, int k)
{
    return k > 31 ? 0 : (int32_t)(a >> k);
}

int32_t zorbel_shl(int32_t a, int32_t n)
{
    int k = shift_amount(n);
    return k >= 0 ? shift_left((uint32_t)a, k) : shift_right_logical((uint32_t)a, -k);
}

int32_t zorbel_lshr(int32_t a, int32_t n)
{
    int k = shift_amount(n);
    return k >= 0 ? shift_right_logical((uint32_t)a, k) : shift_left((uint32_t)a, -k);
}

int32_t zorbel_ashr(int32_t a, int32_t n)
{
    int k = shift_amount(n);
    if (k < 0)
        return shift_left((uint32_t)a, -k);
    if (k > 31)
        k = 31;
    /* sign fill spelled out rather than left to the compiler */
    return a < 0 ? ~(int32_t)(~(uint32_t)a >> k) : (int32_t)((uint32_t)a >> k);
}

static uint32_t rotate_left(uint32_t a, int k)
{
    k &= 31;
    return k == 0 ? a : (a << k) | (a >> (32 - k));
}

int32_t zorbel_rotl(int32_t a, int32_t n)
{
    return (int32_t)rotate_left((uint32_t)a, shift_amount(n));
}

int32_t zorbel_rotr(int32_t a, int32_t n)
{
    return (int32_t)rotate_left((uint32_t)a, 32 - (shift_amount(n) & 31));
}

/* Random generator */

uint32_t zb_m_high;
uint32_t zb_m_low;

uint32_t zorbel_rand(void)
{
    zb_m_high = zb_m_low + ((zb_m_high << 16) | (zb_m_high >> 16));
    zb_m_low += zb_m_high;
    return zb_m_high;
}

uint32_t get_rand_seed(int word)
{
    return word == 0 ? zb_m_high : word == 1 ? zb_m_low : 0;
}

void set_rand_seed(int word, uint32_t value)
{
    if (word == 0)
        zb_m_high = value;
    else if (word == 1)
        zb_m_low = value;
}

void zorbel_srand(uint32_t seed)
{
    if (seed == 0) {
        zb_m_high = 0x60009755;
        zb_m_low = 0xdeadbeef;
    } else {
        zb_m_high = seed ^ 0xbead29ba;
        zb_m_low = seed;
    }
    for (int i = 0; i < 32; i++)
        zorbel_rand();
    zb_hooks.spend_cpu(8);
}

int32_t zorbel_random(uint32_t limit)
{
    if (limit == 0)
        return 0;
    return (int32_t)(zorbel_rand() % limit);
}
