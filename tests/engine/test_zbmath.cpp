/*
 * Unit tests for the 16.16 fixed-point library: multiply, divide, remainder, power, square root,
 * shifts and rotates, the seeded random generator, and a few variants the engine does not call.
 * Results are checked against hand-worked tables and, for division and square root, against exact
 * 64-bit models over edge words, sweeps and random inputs. ChargeCounter routes the engine's
 * spend_cpu hook into a global counter for one scope, so cases can also check how many cycles an
 * operation charged. Every hook change is undone by zb_hooks_reset when the counter is destroyed.
 */
#include <math.h>
#include <stdint.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "lhooks.h"
#include "luaconf.h"
#include "lzbmath.h"

namespace
{

// Converts a real to the nearest 16.16 word. For example, 1.5 gives 98304 and 0.25 gives 16384.
int32_t fx(double v)
{
    return (int32_t)lround(v * 65536.0);
}

/* Counts the cycles charged through the engine hooks. */
long charged;
// This is installed as zb_hooks.spend_cpu and adds each charge to charged.
void count_cpu(int n)
{
    charged += n;
}

// The constructor installs the hook and zeroes the count. The destructor resets the hooks. Making
// one per loop iteration makes each case's expected charge cover only its own call.
struct ChargeCounter {
    ChargeCounter()
    {
        zb_hooks.spend_cpu = count_cpu;
        charged = 0;
    }
    ~ChargeCounter()
    {
        zb_hooks_reset();
    }
};

// Raw words around the hard spots: zero, one raw unit, one half, whole numbers, the largest word,
// INT32_MIN and its neighbour, and mixed patterns.
const int32_t edge_words[] = {0,
                              1,
                              -1,
                              0x8000,
                              -0x8000,
                              VEMO_FIX_ONE,
                              -VEMO_FIX_ONE,
                              2 * VEMO_FIX_ONE,
                              -2 * VEMO_FIX_ONE,
                              3 * VEMO_FIX_ONE,
                              0x18000,
                              -0x18000,
                              0x7fffffff,
                              INT32_MIN,
                              INT32_MIN + 1,
                              0x7fff0000,
                              0x12345678,
                              -0x1234567,
                              0x00010001,
                              -0x00010001};

/* Exact 64-bit model of the saturating quotient. */
int32_t model_fdiv(int32_t a, int32_t b)
{
    // Division by zero saturates by the sign of a, and 0 / 0 counts as positive. Saturation below
    // zero stops at INT32_MIN + 1, so no quotient ever comes out as -2^31.
    if (b == 0)
        return a >= 0 ? 0x7fffffff : INT32_MIN + 1;
    // The scaled dividend is at most 2^47 in magnitude, so it fits, and C++ division truncates
    // toward zero. For example, 1.0 / 3.0 is 2^32 / 196608 = 21845.33, which gives 21845.
    int64_t q = (int64_t)a * 65536 / b;
    if (q > 0x7fffffff)
        return 0x7fffffff;
    if (q < -0x7fffffff)
        return INT32_MIN + 1;
    return (int32_t)q;
}

/* Exact square root by the digit-by-digit method. */
int32_t model_isqrt48(int32_t a)
{
    // Shifting left by 16 makes the integer root of a·2^16 equal to the 16.16 root of a. Each of
    // the 32 steps fixes one result bit. For example, a = 1 gives v = 65536 and a result of 256,
    // and a = 2.0 gives 2^33 and a result of 92681 (0x16a09).
    uint64_t v = (uint64_t)a << 16;
    uint64_t res = 0;
    for (uint64_t bit = (uint64_t)1 << 62; bit != 0; bit >>= 2) {
        if (v >= res + bit) {
            v -= res + bit;
            res = (res >> 1) + bit;
        } else {
            res >>= 1;
        }
    }
    return (int32_t)res;
}

} // namespace

// The full product shifted right by 16 rounds toward minus infinity, and only its low 32 bits are
// kept. For example, 256 · 256 is 2^48 >> 16 = 2^32, and its low word is 0.
TEST(ZbMath, MultiplyTruncatesDownAndWraps)
{
    struct Case {
        int32_t a, b, want;
    };
    const Case cases[] = {
        {fx(1.5), 2 * VEMO_FIX_ONE, 3 * VEMO_FIX_ONE},
        {fx(-1.5), 2 * VEMO_FIX_ONE, -3 * VEMO_FIX_ONE},
        {fx(0.5), fx(0.5), fx(0.25)},
        {-1, 0x8000, -1}, /* -0.5 raw rounds toward minus infinity */
        {1, 0x8000, 0},
        {256 * VEMO_FIX_ONE, 256 * VEMO_FIX_ONE, 0}, /* 65536 wraps to 0 */
        {200 * VEMO_FIX_ONE, 200 * VEMO_FIX_ONE, (int32_t)(uint32_t)(40000u << 16)},
        {INT32_MIN, INT32_MIN, 0}, /* 2^62 >> 16 = 2^46, low word 0 */
        {INT32_MIN, -VEMO_FIX_ONE, INT32_MIN},
        {0x7fffffff, VEMO_FIX_ONE, 0x7fffffff},
    };
    // Each case is checked with its operands in the failure message.
    for (const Case &c : cases)
        EXPECT_EQ(zb_fmul(c.a, c.b), c.want) << c.a << " * " << c.b;
}

// The table shows the same saturation as model_fdiv. INT32_MIN / 1.0 gives -2^31, which is clamped
// to INT32_MIN + 1, while INT32_MIN / 2.0 gives -2^30, or -16384.0, which fits.
TEST(ZbMath, DivisionSaturatesAndTruncates)
{
    struct Case {
        int32_t a, b, want;
    };
    const Case cases[] = {
        {VEMO_FIX_ONE, 0, 0x7fffffff},
        {-VEMO_FIX_ONE, 0, INT32_MIN + 1},
        {0, 0, 0x7fffffff},
        {INT32_MIN, -VEMO_FIX_ONE, 0x7fffffff},
        {INT32_MIN, VEMO_FIX_ONE, INT32_MIN + 1}, /* whole divisor: still saturates */
        {INT32_MIN, 2 * VEMO_FIX_ONE, -16384 * VEMO_FIX_ONE},
        {7 * VEMO_FIX_ONE, 2 * VEMO_FIX_ONE, fx(3.5)},
        {-7 * VEMO_FIX_ONE, 2 * VEMO_FIX_ONE, fx(-3.5)},
        {VEMO_FIX_ONE, 3 * VEMO_FIX_ONE, 21845},   /* truncated toward zero */
        {-VEMO_FIX_ONE, 3 * VEMO_FIX_ONE, -21845}, /* likewise below zero */
        {VEMO_FIX_ONE, fx(0.5), 2 * VEMO_FIX_ONE},
        {20000 * VEMO_FIX_ONE, fx(0.5), 0x7fffffff},
        {-20000 * VEMO_FIX_ONE, fx(0.5), INT32_MIN + 1},
        {1, 0x7fffffff, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zb_fdiv(c.a, c.b), c.want) << c.a << " / " << c.b;
}

/* The whole-divisor shortcut must agree with the full 64-bit division. */
TEST(ZbMath, DivisionShortcutMatchesWideDivision)
{
    // A fixed seed makes every run test the same words.
    std::mt19937 rng(7);
    std::vector<int32_t> as(std::begin(edge_words), std::end(edge_words));
    for (int i = 0; i < 2000; i++)
        as.push_back((int32_t)rng());
    // Only whole divisors from -32768 to 32767 are swept. The step is 1 between -3 and 3 and 97
    // elsewhere. b is the whole number shifted into the integer half, so its fraction is zero.
    for (int32_t whole = -32768; whole <= 32767; whole += (whole > -4 && whole < 4) ? 1 : 97) {
        int32_t b = (int32_t)((uint32_t)whole << 16);
        for (int32_t a : as) {
            ASSERT_EQ(zb_fdiv(a, b), model_fdiv(a, b)) << a << " / " << whole;
            ASSERT_EQ(zb_fdiv_0_1_12(a, b), model_fdiv(a, b)) << a << " / " << whole;
        }
    }
    // Random full words also test divisors with fractions, and these go through zb_fdiv only.
    for (int i = 0; i < 20000; i++) {
        int32_t a = (int32_t)rng(), b = (int32_t)rng();
        ASSERT_EQ(zb_fdiv(a, b), model_fdiv(a, b)) << a << " / " << b;
    }
}

// The result is a taken modulo |b| and brought into [0, |b|), whatever the signs. For example,
// INT32_MIN % 3.0 gives -2^31 + 10923·196608 = 65536, which is 1.0. A zero divisor returns a
// unchanged.
TEST(ZbMath, RemainderOnMagnitudes)
{
    struct Case {
        int32_t a, b, want;
    };
    const Case cases[] = {
        {-VEMO_FIX_ONE, 3 * VEMO_FIX_ONE, 2 * VEMO_FIX_ONE},
        {fx(5.5), -2 * VEMO_FIX_ONE, fx(1.5)},
        {fx(-5.5), -2 * VEMO_FIX_ONE, fx(0.5)},
        {fx(12.25), 0, fx(12.25)},
        {-VEMO_FIX_ONE, 0, -VEMO_FIX_ONE},
        {6 * VEMO_FIX_ONE, 3 * VEMO_FIX_ONE, 0},
        {-6 * VEMO_FIX_ONE, 3 * VEMO_FIX_ONE, 0}, /* exact multiple below zero gives 0, not m */
        {INT32_MIN, 3 * VEMO_FIX_ONE, VEMO_FIX_ONE},
        {INT32_MIN, INT32_MIN, 0},
        {INT32_MIN + 1, INT32_MIN, 1}, /* |b| is 2^31 */
        {0x7fffffff, INT32_MIN, 0x7fffffff},
        {-1, INT32_MIN, 0x7fffffff},
        {5, 1, 0},
        {-5, 0x7fffffff, 0x7fffffff - 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zb_fmod(c.a, c.b), c.want) << c.a << " % " << c.b;

    std::mt19937 rng(11);
    for (int i = 0; i < 20000; i++) {
        // Shifting the random divisor right by 0 to 30 bits mixes small magnitudes with full-width
        // ones.
        int32_t a = (int32_t)rng(), b = (int32_t)rng() >> (rng() % 31);
        if (b == 0)
            continue;
        // The magnitude is taken in 64 bits because |INT32_MIN| does not fit in 32.
        int64_t m = b < 0 ? -(int64_t)b : b;
        int64_t r = (int64_t)a % m;
        // C++ % takes the sign of a, so a negative remainder is lifted by m to match the [0, |b|)
        // rule.
        if (r < 0)
            r += m;
        ASSERT_EQ(zb_fmod(a, b), r) << a << " % " << b;
    }
}

// A zero exponent gives 1.0 with nothing charged. Integer powers wrap like multiplication, as with
// 2^15 and 2^16. Negative exponents are reciprocals. A raw exponent of 1 takes sixteen roots, so
// it costs 8·16 + 8 = 136.
TEST(ZbMath, PowerResultsAndCharges)
{
    struct Case {
        int32_t a, b, want;
        long charge; /* 8 per square root taken, plus 8 */
    };
    const Case cases[] = {
        {2 * VEMO_FIX_ONE, fx(0.5), 0x16a09, 16},
        {0, -VEMO_FIX_ONE, 0x7fffffff, 8},
        {0, 0, VEMO_FIX_ONE, 0},
        {fx(-3.25), 0, VEMO_FIX_ONE, 0},
        {INT32_MIN, 0, VEMO_FIX_ONE, 0},
        {2 * VEMO_FIX_ONE, 10 * VEMO_FIX_ONE, 1024 * VEMO_FIX_ONE, 8},
        {2 * VEMO_FIX_ONE, 15 * VEMO_FIX_ONE, INT32_MIN, 8}, /* 32768 wraps */
        {2 * VEMO_FIX_ONE, 16 * VEMO_FIX_ONE, 0, 8},
        {-2 * VEMO_FIX_ONE, 3 * VEMO_FIX_ONE, -8 * VEMO_FIX_ONE, 8},
        {-2 * VEMO_FIX_ONE, 2 * VEMO_FIX_ONE, 4 * VEMO_FIX_ONE, 8},
        {fx(0.5), 2 * VEMO_FIX_ONE, fx(0.25), 8},
        {2 * VEMO_FIX_ONE, -VEMO_FIX_ONE, fx(0.5), 8},
        {10 * VEMO_FIX_ONE, -VEMO_FIX_ONE, 6553, 8}, /* 1/10 by the whole-number division */
        {4 * VEMO_FIX_ONE, fx(0.5), 2 * VEMO_FIX_ONE, 16},
        {16 * VEMO_FIX_ONE, fx(0.25), 2 * VEMO_FIX_ONE, 24}, /* two roots, the first unused */
        {9 * VEMO_FIX_ONE, fx(1.5), 27 * VEMO_FIX_ONE, 16},
        {-4 * VEMO_FIX_ONE, fx(0.5), 0, 8},         /* root of a negative: 0, uncharged */
        {2 * VEMO_FIX_ONE, 1, 0x10000, 8 * 16 + 8}, /* sixteen roots for the last bit */
        /* exponent -32768: its magnitude is 2^31, no hang */
        {2 * VEMO_FIX_ONE, INT32_MIN, 0, 8},
        {VEMO_FIX_ONE, INT32_MIN, VEMO_FIX_ONE, 8},
        {-VEMO_FIX_ONE, INT32_MIN, VEMO_FIX_ONE, 8},
        {fx(0.5), INT32_MIN, 0, 8}, /* 2^32768 wraps to 0 */
        {VEMO_FIX_ONE, 0x7fffffff, VEMO_FIX_ONE, 8 * 16 + 8},
    };
    // A new counter for each case keeps the count from carrying over between cases.
    for (const Case &c : cases) {
        ChargeCounter cc;
        EXPECT_EQ(zb_fpow(c.a, c.b), c.want) << c.a << " ^ " << c.b;
        EXPECT_EQ(charged, c.charge) << c.a << " ^ " << c.b;
    }
}

// Negative inputs give 0 and charge nothing. Any other input charges 8. The largest word's root is
// 11863283, which is about 2^23.5.
TEST(ZbMath, SquareRootIsExactFloor)
{
    struct Case {
        int32_t a, want;
        long charge;
    };
    const Case cases[] = {
        {2 * VEMO_FIX_ONE, 0x16a09, 8},
        {-VEMO_FIX_ONE, 0, 0},
        {INT32_MIN, 0, 0},
        {0, 0, 8},
        {4 * VEMO_FIX_ONE, 2 * VEMO_FIX_ONE, 8},
        {1, 256, 8},
        {0x7fffffff, 11863283, 8},
    };
    for (const Case &c : cases) {
        ChargeCounter cc;
        EXPECT_EQ(zb_fsqrt(c.a), c.want) << c.a;
        EXPECT_EQ(charged, c.charge) << c.a;
    }
    /* every small input, then words just around perfect squares and random ones */
    for (int32_t a = 0; a < (1 << 18); a++)
        ASSERT_EQ(zb_fsqrt(a), model_isqrt48(a)) << a;
    // (r·r) >> 16 is the word whose 16.16 root is about r. Its neighbours ±1 test the floor just
    // where the root changes. r stops below the root of the largest word so that a stays in range.
    for (int64_t r = 1; r < 11863283; r += 4099) {
        int64_t a = (r * r) >> 16;
        for (int64_t d = -1; d <= 1; d++) {
            if (a + d < 0 || a + d > 0x7fffffff)
                continue;
            ASSERT_EQ(zb_fsqrt((int32_t)(a + d)), model_isqrt48((int32_t)(a + d))) << a + d;
        }
    }
    std::mt19937 rng(3);
    for (int i = 0; i < 100000; i++) {
        // Shifting right by one keeps the random words non-negative, the only inputs the model
        // covers.
        int32_t a = (int32_t)(rng() >> 1);
        ASSERT_EQ(zb_fsqrt(a), model_isqrt48(a)) << a;
    }
}

TEST(ZbMath, ShiftsAndRotates)
{
    struct Case {
        const char *what;
        int32_t (*fn)(int32_t, int32_t);
        int32_t a, n, want;
    };
    // Counts use the floor of the 16.16 value, so -0.5 acts as -1.
    const int32_t minus_half = -0x8000; /* integer part -1 */
    // Negative counts shift the other way. Counts of 32 or more empty the word, except a right
    // arithmetic shift, which fills it with the sign. Rotations take the count modulo 32, so
    // INT32_MIN, whose integer part is -32768, rotates by 0.
    const Case cases[] = {
        {"shl 1", zorbel_shl, 1, VEMO_FIX_ONE, 2},
        {"shl 31", zorbel_shl, 1, 31 * VEMO_FIX_ONE, INT32_MIN},
        {"shl 32", zorbel_shl, 1, 32 * VEMO_FIX_ONE, 0},
        {"shl fraction ignored", zorbel_shl, 1, fx(3.9), 8},
        {"shl -1 is logical right", zorbel_shl, INT32_MIN, -VEMO_FIX_ONE, 0x40000000},
        {"shl -0.5 is right by 1", zorbel_shl, -2, minus_half, 0x7fffffff},
        {"shl -31", zorbel_shl, -1, -31 * VEMO_FIX_ONE, 1},
        {"shl -32", zorbel_shl, -1, -32 * VEMO_FIX_ONE, 0},
        {"shl huge", zorbel_shl, -1, 0x7fffffff, 0},
        {"shl most negative", zorbel_shl, -1, INT32_MIN, 0},
        {"lshr 4", zorbel_lshr, -1, 4 * VEMO_FIX_ONE, 0x0fffffff},
        {"lshr 31", zorbel_lshr, -1, 31 * VEMO_FIX_ONE, 1},
        {"lshr 32", zorbel_lshr, -1, 32 * VEMO_FIX_ONE, 0},
        {"lshr -1 is left", zorbel_lshr, 0x40000000, -VEMO_FIX_ONE, INT32_MIN},
        {"lshr -32", zorbel_lshr, 1, -32 * VEMO_FIX_ONE, 0},
        {"lshr most negative", zorbel_lshr, 1, INT32_MIN, 0},
        {"ashr 1 of -2", zorbel_ashr, -2, VEMO_FIX_ONE, -1},
        {"ashr 40 of -1", zorbel_ashr, -1, 40 * VEMO_FIX_ONE, -1},
        {"ashr 40 of min", zorbel_ashr, INT32_MIN, 40 * VEMO_FIX_ONE, -1},
        {"ashr 40 of max", zorbel_ashr, 0x7fffffff, 40 * VEMO_FIX_ONE, 0},
        {"ashr 31 of min", zorbel_ashr, INT32_MIN, 31 * VEMO_FIX_ONE, -1},
        {"ashr 4 of -0x100", zorbel_ashr, -0x100, 4 * VEMO_FIX_ONE, -0x10},
        {"ashr 1 of -1 stays", zorbel_ashr, -1, VEMO_FIX_ONE, -1},
        {"ashr huge", zorbel_ashr, -5, 0x7fffffff, -1},
        {"ashr -1 is left", zorbel_ashr, -3, -VEMO_FIX_ONE, -6},
        {"ashr -31", zorbel_ashr, 1, -31 * VEMO_FIX_ONE, INT32_MIN},
        {"ashr -32", zorbel_ashr, 1, -32 * VEMO_FIX_ONE, 0},
        {"ashr most negative", zorbel_ashr, -1, INT32_MIN, 0},
        {"rotl 1", zorbel_rotl, INT32_MIN, VEMO_FIX_ONE, 1},
        {"rotl 33 acts as 1", zorbel_rotl, INT32_MIN, 33 * VEMO_FIX_ONE, 1},
        {"rotl 32 acts as 0", zorbel_rotl, 0x12345678, 32 * VEMO_FIX_ONE, 0x12345678},
        {"rotl 16", zorbel_rotl, 0x12345678, 16 * VEMO_FIX_ONE, 0x56781234},
        {"rotl -1 acts as 31", zorbel_rotl, 1, -VEMO_FIX_ONE, INT32_MIN},
        {"rotl -0.5 acts as 31", zorbel_rotl, 1, minus_half, INT32_MIN},
        {"rotr 1", zorbel_rotr, 1, VEMO_FIX_ONE, INT32_MIN},
        {"rotr 33", zorbel_rotr, 1, 33 * VEMO_FIX_ONE, INT32_MIN},
        {"rotr 0", zorbel_rotr, 0x12345678, 0, 0x12345678},
        {"rotr 4", zorbel_rotr, 0x12345678, 4 * VEMO_FIX_ONE, (int32_t)0x81234567},
        {"rotr -1 acts as 31", zorbel_rotr, INT32_MIN, -VEMO_FIX_ONE, 1},
        {"rotr most negative acts as 0", zorbel_rotr, 0x12345678, INT32_MIN, 0x12345678},
    };
    // Each case is checked with its label in the failure message.
    for (const Case &c : cases)
        EXPECT_EQ(c.fn(c.a, c.n), c.want) << c.what;
}

TEST(ZbMath, RandomSequenceAndState)
{
    /* the generator written out independently */
    uint32_t hi = 0x60009755, lo = 0xdeadbeef;
    // One step rotates hi by 16 bits, adds lo to get the new hi, then adds that hi into lo and
    // returns the new hi.
    auto step = [&]() {
        hi = lo + ((hi >> 16) | (hi << 16));
        lo = lo + hi;
        return hi;
    };
    // Seed 0 must leave the state 32 steps past the fixed start words, and seeding charges 8.
    for (int i = 0; i < 32; i++)
        step();
    {
        ChargeCounter cc;
        zorbel_srand(0);
        EXPECT_EQ(charged, 8);
    }
    EXPECT_EQ(get_rand_seed(0), hi);
    EXPECT_EQ(get_rand_seed(1), lo);
    // With a limit, each value is the next step's hi modulo that limit.
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(zorbel_random(0xffffffffu), (int32_t)(step() % 0xffffffffu)) << i;

    /* a limit of 0 gives 0 and leaves the state alone */
    uint32_t h = zb_m_high, l = zb_m_low;
    // A zero limit returns 0 without stepping, so zb_m_high and zb_m_low stay the same.
    EXPECT_EQ(zorbel_random(0), 0);
    EXPECT_EQ(zb_m_high, h);
    EXPECT_EQ(zb_m_low, l);

    /* a non-zero seed starts from seed ^ 0xbead29ba and the seed */
    hi = 1234 ^ 0xbead29ba;
    lo = 1234;
    for (int i = 0; i < 32; i++)
        step();
    zorbel_srand(1234);
    EXPECT_EQ(zb_m_high, hi);
    EXPECT_EQ(zb_m_low, lo);

    /* the same seed repeats the same values, each below the limit */
    std::vector<int32_t> first;
    // Reseeding with the same value restarts the same sequence, and every value is below the limit
    // and never negative.
    zorbel_srand(99);
    for (int i = 0; i < 50; i++)
        first.push_back(zorbel_random(10 * VEMO_FIX_ONE));
    zorbel_srand(99);
    for (int i = 0; i < 50; i++) {
        int32_t v = zorbel_random(10 * VEMO_FIX_ONE);
        ASSERT_EQ(v, first[i]);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10 * VEMO_FIX_ONE);
    }
    /* a negative limit is a large unsigned one: negative words come out */
    bool negative = false;
    // (uint32_t)-1.0 is 0xffff0000, so results above INT32_MAX can appear and read back as
    // negative words.
    for (int i = 0; i < 64; i++)
        negative |= zorbel_random((uint32_t)-VEMO_FIX_ONE) < 0;
    EXPECT_TRUE(negative);
}

TEST(ZbMath, RandomSeedWords)
{
    struct Case {
        int word;
        uint32_t value;
    };
    // Word 0 is zb_m_high and word 1 is zb_m_low, as the checks below confirm.
    const Case cases[] = {{0, 0x11223344}, {1, 0xcafef00d}};
    for (const Case &c : cases) {
        set_rand_seed(c.word, c.value);
        EXPECT_EQ(get_rand_seed(c.word), c.value);
    }
    // Out-of-range word indexes are ignored when set and read back as 0.
    set_rand_seed(2, 1);
    set_rand_seed(-1, 1);
    EXPECT_EQ(zb_m_high, 0x11223344u);
    EXPECT_EQ(zb_m_low, 0xcafef00du);
    EXPECT_EQ(get_rand_seed(2), 0u);
    EXPECT_EQ(get_rand_seed(-1), 0u);
    // One step from the set words gives 0xcafef00d plus 0x11223344 rotated by 16 bits, which is
    // 0x33441122.
    EXPECT_EQ(zorbel_rand(), 0xcafef00du + 0x33441122u);
}

TEST(ZbMath, UnreachedDivisionVariants)
{
    std::mt19937 rng(5);
    /* the variant without the shortcut agrees everywhere */
    for (int i = 0; i < 20000; i++) {
        // The shift goes up to 31, so divisors as small as one raw unit appear.
        int32_t a = (int32_t)rng(), b = (int32_t)rng() >> (rng() % 32);
        ASSERT_EQ(zb_fdiv_0_1_12(a, b), model_fdiv(a, b)) << a << " / " << b;
    }
    struct Case {
        int32_t a, b, want;
        uint32_t whole, frac; /* which counter moves */
    };
    // Unlike zb_fdiv, dividing INT32_MIN by -1.0 here wraps back to INT32_MIN instead of
    // saturating. Division by zero takes the fraction path.
    const Case cases[] = {
        {INT32_MIN, -VEMO_FIX_ONE, INT32_MIN, 1, 0}, /* -1.0 negates without saturating */
        {5 * VEMO_FIX_ONE, -VEMO_FIX_ONE, -5 * VEMO_FIX_ONE, 1, 0},
        {INT32_MIN, VEMO_FIX_ONE, INT32_MIN, 1, 0},
        {7 * VEMO_FIX_ONE, 2 * VEMO_FIX_ONE, fx(3.5), 1, 0},
        {7 * VEMO_FIX_ONE, -2 * VEMO_FIX_ONE, fx(-3.5), 1, 0},
        {VEMO_FIX_ONE, fx(0.5), 2 * VEMO_FIX_ONE, 0, 1},
        {VEMO_FIX_ONE, 0, 0x7fffffff, 0, 1},
        {-VEMO_FIX_ONE, 0, INT32_MIN + 1, 0, 1},
    };
    // The change in the two call counters shows which path each case took.
    for (const Case &c : cases) {
        uint32_t w = zb_fdiv_experimental_whole_calls, f = zb_fdiv_experimental_frac_calls;
        EXPECT_EQ(zb_fdiv_experimental(c.a, c.b), c.want) << c.a << " / " << c.b;
        EXPECT_EQ(zb_fdiv_experimental_whole_calls - w, c.whole) << c.a << " / " << c.b;
        EXPECT_EQ(zb_fdiv_experimental_frac_calls - f, c.frac) << c.a << " / " << c.b;
    }
}

TEST(ZbMath, UnreachedPowerAndRootVariants)
{
    struct PowCase {
        int32_t a, b, want;
        long charge;
    };
    // The expected results fit an exponent truncated to a whole number: -1 gives 0, 0.99 gives 1
    // and 1.7 gives the base itself. The charges fit 2 for each step past the first, with the
    // exponent capped at 256, so 300 costs 2·255.
    const PowCase pows[] = {
        {3 * VEMO_FIX_ONE, -VEMO_FIX_ONE, 0, 0},
        {3 * VEMO_FIX_ONE, fx(0.99), VEMO_FIX_ONE, 0},
        {3 * VEMO_FIX_ONE, fx(1.7), 3 * VEMO_FIX_ONE, 0},
        {3 * VEMO_FIX_ONE, 3 * VEMO_FIX_ONE, 27 * VEMO_FIX_ONE, 4},
        {-2 * VEMO_FIX_ONE, 3 * VEMO_FIX_ONE, -8 * VEMO_FIX_ONE, 4},
        {VEMO_FIX_ONE, 300 * VEMO_FIX_ONE, VEMO_FIX_ONE, 2 * 255}, /* capped at 256 */
    };
    for (const PowCase &c : pows) {
        ChargeCounter cc;
        EXPECT_EQ(zb_fpow_0110(c.a, c.b), c.want) << c.a << " ^ " << c.b;
        EXPECT_EQ(charged, c.charge) << c.a << " ^ " << c.b;
    }

    {
        // Four calls charge 24 in total. Both high inputs give 181.0, because 181² is 32761, or
        // 0x7ff9 in the integer half.
        ChargeCounter cc;
        EXPECT_EQ(fsqrt_Bakhsali(0), 0);
        EXPECT_EQ(fsqrt_Bakhsali(0x7ff90000), 181 * VEMO_FIX_ONE);
        EXPECT_EQ(fsqrt_Bakhsali(0x7fffffff), 181 * VEMO_FIX_ONE);
        EXPECT_EQ(fsqrt_Bakhsali(4 * VEMO_FIX_ONE), 2 * VEMO_FIX_ONE);
        EXPECT_EQ(charged, 3 * 8);
    }
    /* an estimate: close to the true root across the range */
    for (int64_t a = 0x100; a <= 0x7ff8ffff; a += a / 7 + 1) {
        double want = sqrt(a / 65536.0);
        double got = fsqrt_Bakhsali((int32_t)a) / 65536.0;
        ASSERT_NEAR(got, want, want * 0.03 + 2.0 / 65536) << a;
    }
}
