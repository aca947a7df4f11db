/*
** Console arithmetic on 16.16 words that is more than a plain integer
** operation: multiply, divide, remainder, power, square root, shifts and
** rotates of the raw bits, and the console's
** two-word random generator. The engine's operators and the runtime's API both
** call these, so a cart gets the same answer either way.
**
** A "raw" value is the signed 32-bit word v standing for v / 65536.
*/
#ifndef lzbmath_h
#define lzbmath_h

#include <stdint.h>

/* 64-bit product shifted right by 16, low 32 bits kept (wraps, no saturation);
   here, with the remainder, so that the interpreter's operators inline them */
inline int32_t zb_fmul(int32_t a, int32_t b)
{
    /* bits 16..47 of the product are the same whether the shift is
       arithmetic or logical */
    return (int32_t)(uint32_t)((uint64_t)((int64_t)a * b) >> 16);
}

/* saturating quotient in [0x80000001, 0x7fffffff]; b = 0 gives 0x7fffffff
   for a >= 0 and 0x80000001 for a < 0 */
int32_t zb_fdiv(int32_t a, int32_t b);

/* remainder in [0, |b|) (|0x80000000| counts as 2^31); b = 0 gives a */
inline int32_t zb_fmod(int32_t a, int32_t b)
{
    if (b == 0)
        return a;
    /* magnitudes as unsigned words: |0x80000000| is 2^31, not itself */
    uint32_t m = b < 0 ? 0u - (uint32_t)b : (uint32_t)b;
    if (a >= 0)
        return (int32_t)((uint32_t)a % m);
    uint32_t r = (0u - (uint32_t)a) % m;
    return r == 0 ? 0 : (int32_t)(m - r);
}

/* a to the power b: binary exponentiation on the integer part of b, repeated
   square roots for its fraction bits; b = 0 gives 1.0 */
int32_t zb_fpow(int32_t a, int32_t b);

/* floor(sqrt(a << 16)); 0 for a negative a (uncharged) */
int32_t zb_fsqrt(int32_t a);

/* shifts and rotates by the integer part of n (n >> 16) */
int32_t zorbel_shl(int32_t a, int32_t n);
int32_t zorbel_lshr(int32_t a, int32_t n);
int32_t zorbel_ashr(int32_t a, int32_t n);
int32_t zorbel_rotl(int32_t a, int32_t n);
int32_t zorbel_rotr(int32_t a, int32_t n);

/* the 16-bit angle (0..65535, one turn = 65536) of (dx, dy) with y pointing
   down: (1, 0) is 0, (0, -1) is 16384, (-1, 0) is 32768 */

/* random generator state, also visible in machine memory at 0x5f44-0x5f4b */
extern uint32_t zb_m_high;
extern uint32_t zb_m_low;

/* word 0 is zb_m_high, word 1 zb_m_low; other indices read 0 / store nothing */
uint32_t get_rand_seed(int word);
void set_rand_seed(int word, uint32_t value);

void zorbel_srand(uint32_t seed);
/* next value below limit (unsigned); limit 0 gives 0 without a step */
int32_t zorbel_random(uint32_t limit);

/* Variants nothing in the player calls. */
int32_t zb_fdiv_0_1_12(int32_t a, int32_t b);
int32_t zb_fdiv_experimental(int32_t a, int32_t b);
/* calls of zb_fdiv_experimental served by the 32-bit whole-divisor division,
   and by the 64-bit one */
extern uint32_t zb_fdiv_experimental_whole_calls;
extern uint32_t zb_fdiv_experimental_frac_calls;
int32_t zb_fpow_0110(int32_t a, int32_t b);
int32_t fsqrt_Bakhsali(int32_t a);
uint32_t zorbel_rand(void);

#endif
