/*
 * Checks the engine's 16.16 fixed-point numbers against independent models. The m_ functions redo
 * each arithmetic code in 64-bit integers, and model_arith maps a code to its model, so luaO_arith
 * can be compared over edge values and random words. Reading is checked through luaO_str2d and
 * writing through zorbel_fixed_to_string. reference_text rebuilds each expected text with snprintf
 * in the C locale, and the round-trip test reads every written text back. The peek hooks in
 * zb_hooks are swapped for stubs only during the edge-value test and restored with zb_hooks_reset.
 */
#include <locale.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "lhooks.h"
#include "lnumber.h"
#include "luaconf.h"

namespace
{

// Scales by 65536 and rounds to nearest, so fx(1.5) is 0x18000.
int32_t fx(double v)
{
    return (int32_t)lround(v * 65536.0);
}

int32_t low32(int64_t v)
{
    return (int32_t)(uint32_t)(uint64_t)v;
}

/* floor division, written without shifts */
int64_t floor_div(int64_t a, int64_t b)
{
    // C division truncates toward zero. When there is a remainder and the signs differ, the
    // quotient is one too high: -7 / 2 gives -3 with remainder -1, and this corrects it to -4.
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        q--;
    return q;
}

/* Independent 64-bit models of the arithmetic codes. */
int32_t m_mul(int32_t a, int32_t b)
{
    // The 64-bit product is 32.32 fixed point, and floor division by 65536 returns it to 16.16.
    // For example, 0x18000 * 0x20000 = 0x300000000, which gives 0x30000, that is 1.5 * 2 = 3.
    return low32(floor_div((int64_t)a * b, 65536));
}

int32_t m_div(int32_t a, int32_t b)
{
    // Division by zero saturates with the sign of a, counting zero as positive. The negative bound
    // is -0x7fffffff, not INT32_MIN.
    if (b == 0)
        return a >= 0 ? 0x7fffffff : -0x7fffffff;
    // The dividend is widened and scaled before the division, which truncates toward zero. The
    // quotient is then clamped to plus or minus 0x7fffffff.
    int64_t q = (int64_t)a * 65536 / b;
    return (int32_t)(q > 0x7fffffff ? 0x7fffffff : q < -0x7fffffff ? -0x7fffffff : q);
}

int32_t m_mod(int32_t a, int32_t b)
{
    // A zero divisor returns a unchanged. Otherwise the modulus is |b|, so the result lies in [0,
    // |b|) even when b is negative: for a = -1 and b = 2.0 it is 131071.
    if (b == 0)
        return a;
    int64_t m = b < 0 ? -(int64_t)b : b;
    return (int32_t)(((int64_t)a % m + m) % m);
}

int32_t m_sqrt(int32_t a)
{
    // Negative input gives 0. Scaling by 65536 before an integer root yields a 16.16 root, and the
    // two loops correct the long double estimate to the exact floor: 4.0 gives v = 2^34 and r =
    // 0x20000, which is 2.0.
    if (a < 0)
        return 0;
    int64_t v = (int64_t)a * 65536, r = (int64_t)sqrtl((long double)v);
    while (r * r > v)
        r--;
    while ((r + 1) * (r + 1) <= v)
        r++;
    return (int32_t)r;
}

int32_t m_pow(int32_t a, int32_t b)
{
    // A zero exponent gives one, even for a zero base. A negative exponent is handled by taking
    // the reciprocal of the base through m_div and then negating the exponent.
    if (b == 0)
        return VEMO_FIX_ONE;
    int64_t e = b;
    if (e < 0) {
        a = m_div(VEMO_FIX_ONE, a);
        e = -e;
    }
    int32_t r = VEMO_FIX_ONE, sq = a;
    // Square-and-multiply over the bits of the exponent's whole part, with every step wrapping the
    // way m_mul does.
    for (int64_t ip = e / 65536; ip > 0; ip /= 2) {
        if (ip % 2)
            r = m_mul(r, sq);
        sq = m_mul(sq, sq);
    }
    // a is still the unsquared base here. Each step takes one more square root (a^(1/2), a^(1/4),
    // and so on) and multiplies it in when that fraction bit is set. For 2^0.5, the first root is
    // 0x16a09 and the fraction 32768 takes it, so r = 0x16a09.
    for (int64_t bit = 32768, frac = e % 65536; frac > 0; bit /= 2) {
        a = m_sqrt(a);
        if (frac >= bit) {
            r = m_mul(r, a);
            frac -= bit;
        }
    }
    return r;
}

int64_t whole_part(int32_t n)
{
    // The floored whole part, so -0.5 (-0x8000) gives -1.
    return floor_div(n, 65536);
}

uint32_t m_shift_left(uint32_t a, int64_t k)
{
    // Counts of 32 or more give 0. Widening to 64 bits keeps a shift by 31 defined, and the mask
    // drops the bits above bit 31.
    return k > 31 ? 0 : (uint32_t)(((uint64_t)a << k) & 0xffffffffu);
}

uint32_t m_shift_right(uint32_t a, int64_t k)
{
    return k > 31 ? 0 : (uint32_t)((uint64_t)a >> k);
}

int32_t m_shl(int32_t a, int32_t n)
{
    // The shift count is the floored whole part of n, and a negative count shifts the other way.
    // For example, n = -0.5 gives k = -1, a right shift by 1.
    int64_t k = whole_part(n);
    return (int32_t)(k >= 0 ? m_shift_left((uint32_t)a, k) : m_shift_right((uint32_t)a, -k));
}

int32_t m_lshr(int32_t a, int32_t n)
{
    int64_t k = whole_part(n);
    return (int32_t)(k >= 0 ? m_shift_right((uint32_t)a, k) : m_shift_left((uint32_t)a, -k));
}

int32_t m_ashr(int32_t a, int32_t n)
{
    // The arithmetic shift is floor division by 2^k, with counts above 31 capped at 31. A negative
    // a therefore ends at -1 and a non-negative one at 0. A negative count shifts left.
    int64_t k = whole_part(n);
    if (k < 0)
        return (int32_t)m_shift_left((uint32_t)a, -k);
    return (int32_t)floor_div(a, (int64_t)1 << (k > 31 ? 31 : k));
}

int32_t m_rotl(int32_t a, int64_t k)
{
    // A non-negative modulo puts k in 0..31. At k = 0, w >> 32 acts on a 64-bit value and gives 0,
    // so the word comes back unchanged.
    k = ((k % 32) + 32) % 32;
    uint64_t w = (uint64_t)(uint32_t)a;
    return (int32_t)(uint32_t)(((w << k) | (w >> (32 - k))) & 0xffffffffu);
}

int32_t peek_tag(int32_t a, int32_t tag)
{
    // Gives a result that marks each width: a * 3 plus 1, 2 or 4, wrapped. The stubs put it into
    // zb_hooks so that codes 16 to 18 have a known answer.
    return low32((int64_t)a * 3 + tag);
}
int32_t peek1_stub(int32_t a)
{
    return peek_tag(a, 1);
}
int32_t peek2_stub(int32_t a)
{
    return peek_tag(a, 2);
}
int32_t peek4_stub(int32_t a)
{
    return peek_tag(a, 4);
}

int32_t model_arith(int op, int32_t a, int32_t b)
{
    // Codes outside 0..19 fall through to 0, which the edge test checks for codes -1, 20 and 21.
    // Code 15 floors the saturating quotient to whole units: -7 / 2 gives -3.5, then -4.0, and 5 /
    // 0 gives 0x7fffffff, then 32767.0.
    switch (op) {
    case 0:
        return low32((int64_t)a + b);
    case 1:
        return low32((int64_t)a - b);
    case 2:
        return m_mul(a, b);
    case 3:
        return m_div(a, b);
    case 4:
        return m_mod(a, b);
    case 5:
        return m_pow(a, b);
    case 6:
        return a & b;
    case 7:
        return a | b;
    case 8:
        return a ^ b;
    case 9:
        return m_shl(a, b);
    case 10:
        return m_ashr(a, b);
    case 11:
        return m_lshr(a, b);
    case 12:
        return m_rotl(a, whole_part(b));
    case 13:
        return m_rotl(a, -whole_part(b));
    case 14:
        return ~a;
    case 15:
        return low32(floor_div(m_div(a, b), 65536) * 65536);
    case 16:
        return peek_tag(a, 1);
    case 17:
        return peek_tag(a, 2);
    case 18:
        return peek_tag(a, 4);
    case 19:
        return low32(-(int64_t)a);
    }
    return 0;
}

/* The number text as the stock C library formatter would write it. */
std::string reference_text(int32_t n)
{
    // The C locale object is made once and kept. uselocale switches only this thread, so snprintf
    // writes '.' whatever the global locale is, and the old setting is restored afterwards.
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    locale_t old = uselocale(c);
    double x = n / 65536.0;
    char buf[32];
    // Five decimals decide the precision: a fraction starting .9999 or .0000 is rewritten with
    // three decimals, and any other with four. For example, 0x1ffff gives "1.99998", then "2.000",
    // which trims to "2". And -1 gives "-0.00002", then "-0.000", which trims to "-0".
    snprintf(buf, sizeof buf, "%0.5f", x);
    if (strstr(buf, ".9999") || strstr(buf, ".0000"))
        snprintf(buf, sizeof buf, "%0.3f", x);
    else
        snprintf(buf, sizeof buf, "%0.4f", x);
    uselocale(old);
    std::string s = buf;
    // Every buffer here has a decimal point, so trimming zeros stops at or before it: "0.2500"
    // becomes "0.25", and "2.000" becomes "2".
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

std::string text_of(int32_t n)
{
    char buf[ZB_NUMBER_BUFSIZE];
    int len = zorbel_fixed_to_string(buf, n);
    // Also checks that the returned length matches the text actually written.
    EXPECT_EQ((size_t)len, strlen(buf));
    return buf;
}

bool read_number(const std::string &s, int32_t *out)
{
    // Passes the string's full size, so anything after the numeral counts against it.
    return luaO_str2d(s.c_str(), s.size(), out) != 0;
}

} // namespace

TEST(Numbers, ArithMatchesModelOnEdgeValues)
{
    // The peek codes call these hooks, so stubs are installed before any comparison. The reset at
    // the end restores the defaults for later tests.
    zb_hooks.peek_1 = peek1_stub;
    zb_hooks.peek_2 = peek2_stub;
    zb_hooks.peek_4 = peek4_stub;
    const int32_t edges[] = {0,
                             VEMO_FIX_ONE,
                             -VEMO_FIX_ONE,
                             0x8000,
                             -0x8000,
                             1,
                             -1,
                             0x7fffffff,
                             INT32_MIN,
                             INT32_MIN + 1,
                             2 * VEMO_FIX_ONE,
                             -3 * VEMO_FIX_ONE,
                             fx(1.5),
                             32 * VEMO_FIX_ONE,
                             -32 * VEMO_FIX_ONE,
                             33 * VEMO_FIX_ONE,
                             0x7fff0000,
                             0x12345678,
                             -0x00018000};
    // 23 codes times 19 by 19 operand pairs makes 8303 comparisons. ASSERT stops at the first
    // mismatch and reports the code and both operands.
    for (int op = -1; op <= 21; op++)
        for (int32_t a : edges)
            for (int32_t b : edges)
                ASSERT_EQ(luaO_arith(op, a, b), model_arith(op, a, b))
                    << "op " << op << " a " << a << " b " << b;
    zb_hooks_reset();
}

TEST(Numbers, ArithMatchesModelOnRandomWords)
{
    std::mt19937 rng(1);
    for (int i = 0; i < 200000; i++) {
        // Only codes 0 to 15, so no hooks are involved.
        int op = (int)(rng() % 16); /* the pure codes */
        int32_t a = (int32_t)rng();
        // Shifting a signed word right by 0 to 31 keeps its sign, so b ranges from full-size
        // values down to 0 or -1. That makes small divisors and small shift counts common.
        int32_t b = (int32_t)rng() >> (rng() % 32);
        ASSERT_EQ(luaO_arith(op, a, b), model_arith(op, a, b))
            << "op " << op << " a " << a << " b " << b;
    }
}

TEST(Numbers, ArithStatedResults)
{
    struct Case {
        int op;
        int32_t a, b, want;
    };
    // Addition wraps (32767 + 1 gives INT32_MIN), code 19 ignores b, code 20 gives 0, and code 5
    // gives the 2^0.5 value traced in m_pow.
    const Case cases[] = {
        {0, 32767 * VEMO_FIX_ONE, VEMO_FIX_ONE, INT32_MIN},
        {1, INT32_MIN, VEMO_FIX_ONE, 32767 * VEMO_FIX_ONE},
        {15, 5 * VEMO_FIX_ONE, 0, 32767 * VEMO_FIX_ONE},
        {15, 0, 0, 32767 * VEMO_FIX_ONE},
        {15, -5 * VEMO_FIX_ONE, 0, INT32_MIN},
        {15, -7 * VEMO_FIX_ONE, 2 * VEMO_FIX_ONE, -4 * VEMO_FIX_ONE},
        {15, 7 * VEMO_FIX_ONE, 2 * VEMO_FIX_ONE, 3 * VEMO_FIX_ONE},
        {3, VEMO_FIX_ONE, 0, 0x7fffffff},
        {3, -VEMO_FIX_ONE, 0, INT32_MIN + 1},
        {4, fx(2.5), 0, fx(2.5)},
        {19, INT32_MIN, 0, INT32_MIN},
        {19, VEMO_FIX_ONE, 12345, -VEMO_FIX_ONE},
        {14, 0, 0x5555, -1},
        {20, 1, 1, 0},
        {8, 0x0ff0, 0x00ff, 0x0f0f},
        {5, 2 * VEMO_FIX_ONE, fx(0.5), 0x16a09},
    };
    for (const Case &c : cases)
        EXPECT_EQ(luaO_arith(c.op, c.a, c.b), c.want) << "op " << c.op << " a " << c.a;
}

TEST(Numbers, ReadsNumerals)
{
    struct Case {
        const char *text;
        int32_t want;
    };
    // Whole parts wrap to 16 bits: 0x12345 keeps 0x2345 = 9029, 40000 becomes 40000 - 65536 =
    // -25536, and 1e5 gives -31072. Fraction digits beyond 16 bits are dropped. Here 'e' is a hex
    // digit, so 0x1e is 30.
    const Case cases[] = {
        {"0x10", 16 * VEMO_FIX_ONE},
        {"0X1F", 31 * VEMO_FIX_ONE},
        {"  0x10  ", 16 * VEMO_FIX_ONE},
        {"-0x10", 16 * VEMO_FIX_ONE}, /* the sign of a hex numeral is skipped */
        {"+0x10", 16 * VEMO_FIX_ONE},
        {"0x12345", 9029 * VEMO_FIX_ONE},
        {"0xffff", -VEMO_FIX_ONE},
        {"0x8000", INT32_MIN},
        {"0xAbC", 0xabc * VEMO_FIX_ONE},
        {"0x1e", 30 * VEMO_FIX_ONE},
        {"0x1.", VEMO_FIX_ONE},
        {"0x1.8", fx(1.5)},
        {"0x.8", fx(0.5)},
        {"0x1.23456", 0x12345},
        {"0x0.0001", 1},
        {"0x1.00001", VEMO_FIX_ONE},
        {"0x.fff", 0xfff0},
        {"\t0x7fff.ffff\n", 0x7fffffff},
        {"0b101", 5 * VEMO_FIX_ONE},
        {"0b101.1", fx(5.5)},
        {"0b.1", fx(0.5)},
        {"-0b1", VEMO_FIX_ONE},
        {"0B11", 3 * VEMO_FIX_ONE},
        {"0b1.0000000000000001", 0x10001},
        {"0b1.00000000000000011", 0x10001},
        {"0b11111111111111111", -VEMO_FIX_ONE},
        {"0b0.11", fx(0.75)},
        {"5.", 5 * VEMO_FIX_ONE},
        {".5", fx(0.5)},
        {"1e3", 1000 * VEMO_FIX_ONE},
        {"1E2", 100 * VEMO_FIX_ONE},
        {"1e5", -31072 * VEMO_FIX_ONE},
        {"40000", -25536 * VEMO_FIX_ONE},
        {"32768", INT32_MIN},
        {"-32768", INT32_MIN},
        {"0.1", 0x1999},
        {"-0.1", -0x1999},
        {"0.00001", 0},
        {"-1.5", fx(-1.5)},
        {" +2 ", 2 * VEMO_FIX_ONE},
        {"12", 12 * VEMO_FIX_ONE},
        {" \t\r\n\v\f12 \t\r\n\v\f", 12 * VEMO_FIX_ONE},
        {"32767.99999", 0x7fffffff},
        {"0", 0},
        {"-0", 0},
    };
    for (const Case &c : cases) {
        // A marker value, so a reader that reports success without storing anything fails the
        // comparison.
        int32_t got = 0x5a5a5a5a;
        EXPECT_TRUE(read_number(c.text, &got)) << c.text;
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(Numbers, RejectsNonNumerals)
{
    // Rejected forms: exponents on hex or binary numerals, nan and inf words, empty or blank text,
    // bare prefixes and points, wrong digits, inner spaces and trailing characters.
    const char *texts[] = {
        "0x1p4", "0x1P4", "0b1p1", "nan",   "NaN", "inf",  "-inf", "infinity", "1N",
        "1n",    "12a",   "",      " ",     "0x",  "0x.",  "0b",   "0b.",      "0b2",
        "1b",    "12x",   "0x-1",  "0x1 0", "1e",  "- 1",  ".",    "-",        "1..2",
        "0x1g",  "0b12",  "1 2",   "e5",    "5e+", "0xx1", "x",    "b",        "1.5.",
    };
    for (const char *t : texts) {
        int32_t got;
        EXPECT_FALSE(read_number(t, &got)) << '"' << t << '"';
    }
}

TEST(Numbers, TailCheckUsesTheGivenLength)
{
    int32_t got;
    /* an embedded NUL ends the numeral but not the text */
    EXPECT_FALSE(luaO_str2d("12\0", 3, &got));
    EXPECT_FALSE(luaO_str2d("0x1\0 ", 4, &got));
    EXPECT_TRUE(luaO_str2d("12\0", 2, &got));
    EXPECT_EQ(got, 12 * VEMO_FIX_ONE);
    /* an 'n' after the NUL is not part of the text either */
    EXPECT_TRUE(luaO_str2d("7\0n", 1, &got));
    EXPECT_EQ(got, 7 * VEMO_FIX_ONE);
}

TEST(Numbers, HugeDecimalsStillRead)
{
    // Out-of-range decimals are still accepted; the result is whatever bits remain after the wrap.
    const char *texts[] = {"1e30",   "-1e30",  "1e400",
                           "-1e400", "1e-400", "123456789012345678901234"};
    for (const char *t : texts) {
        int32_t got;
        EXPECT_TRUE(read_number(t, &got)) << t;
    }
    /* past 64 bits the low word is still that of the whole number */
    int32_t got;
    ASSERT_TRUE(read_number("295147905179352825856", &got)); /* 2^68, times 2^16 */
    // 2^68 times 2^16 has no bits in its low 32, so the value read is 0.
    EXPECT_EQ(got, 0);
    ASSERT_TRUE(read_number("1e-400", &got));
    EXPECT_EQ(got, 0);
}

TEST(Numbers, WritesStatedTexts)
{
    struct Case {
        int32_t n;
        const char *want;
    };
    // The smallest step writes as "0" and its negative as "-0", while 0x7fffffff rounds up to
    // "32768".
    const Case cases[] = {
        {0, "0"},
        {fx(1.5), "1.5"},
        {fx(-0.5), "-0.5"},
        {0x5555, "0.3333"},
        {0x1999, "0.1"},
        {0x7fffffff, "32768"},
        {INT32_MIN, "-32768"},
        {0x1ffff, "2"},
        {fx(0.03125), "0.0312"},
        {7, "0.0001"},
        {1, "0"},
        {-1, "-0"},
        {-7, "-0.0001"},
        {12 * VEMO_FIX_ONE, "12"},
        {-32767 * VEMO_FIX_ONE - 0xfff9, "-32767.9999"},
        {100 * VEMO_FIX_ONE, "100"},
        {fx(0.25), "0.25"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text_of(c.n), c.want) << c.n;
}

/* Every fraction at the integer parts the text is most delicate at: the
   text equals the stock formatter's, fits the limit, and reads back close. */
TEST(Numbers, EveryFractionTextAndReadBack)
{
    // Six whole parts times 65536 fractions is 393216 values. For a negative whole part the
    // fraction counts upward: w = -1 with f = 0x8000 is -0.5.
    const int32_t whole_parts[] = {0, 1, -1, 32767, -32767, -32768};
    for (int32_t w : whole_parts) {
        for (int32_t f = 0; f < 65536; f++) {
            int32_t n = (int32_t)(((uint32_t)w << 16) | (uint32_t)f);
            std::string s = text_of(n);
            ASSERT_EQ(s, reference_text(n)) << n;
            // "-32767.9999" is the longest text, at 11 characters.
            ASSERT_LE(s.size(), 11u) << n;
            int32_t back;
            ASSERT_TRUE(read_number(s, &back)) << s;
            /* four decimals miss by at most 0.00005 and reading truncates
               by under one step; a whole number stands for anything within
               about 0.0001 of it; 32768 wraps around to -32768 */
            int32_t miss = (int32_t)((uint32_t)back - (uint32_t)n);
            // A whole-number text may miss by up to 7 steps, and one with decimals by up to 4.
            int32_t limit = s.find('.') == std::string::npos ? 7 : 4;
            ASSERT_LE(abs(miss), limit) << n << " -> " << s << " -> " << back;
        }
    }
}

TEST(Numbers, RandomWordsMatchStockFormatter)
{
    std::mt19937 rng(2);
    for (int i = 0; i < 200000; i++) {
        int32_t n = (int32_t)rng();
        ASSERT_EQ(text_of(n), reference_text(n)) << n;
    }
}

TEST(Numbers, MessagePieces)
{
    struct Case {
        int arg;
        const char *want;
    };
    // The fixed-point helper takes a 16.16 argument and returns the length it wrote. A value of 5
    // writes "0".
    const Case fixed[] = {{12 << 16, "12"}, {5, "0"}, {-(3 << 16), "-3"}, {0x18000, "1.5"}};
    char buf[ZB_NUMBER_BUFSIZE];
    for (const Case &c : fixed) {
        EXPECT_EQ(zorbel_format_fixed_arg(buf, c.arg), (int)strlen(c.want));
        EXPECT_STREQ(buf, c.want);
    }
    struct PtrCase {
        uintptr_t p;
        const char *want;
    };
    // Pointers print in lowercase hex from the low 32 bits, so the 64-bit value prints as
    // 0x9abcdef0.
    const PtrCase ptrs[] = {
        {0, "0x0"},
        {0xabcdef, "0xabcdef"},
        {0x80000000u, "0x80000000"},
        {(uintptr_t)UINT64_C(0x123456789abcdef0), "0x9abcdef0"},
    };
    for (const PtrCase &c : ptrs) {
        EXPECT_EQ(zorbel_format_pointer(buf, (const void *)c.p), (int)strlen(c.want));
        EXPECT_STREQ(buf, c.want);
    }
}

/* A comma decimal point in the C locale must change neither direction. */
TEST(Numbers, IgnoresTheLocale)
{
    const char *comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                   "nl_NL.UTF-8", "de_DE",      "fr_FR"};
    // Saved as a string, because a later setlocale call may overwrite the text its earlier result
    // pointed to.
    std::string saved = setlocale(LC_ALL, nullptr);
    const char *used = nullptr;
    for (const char *name : comma_locales) {
        if (setlocale(LC_ALL, name) && strcmp(localeconv()->decimal_point, ",") == 0) {
            used = name;
            break;
        }
    }
    // The saved locale is restored before skipping, so a machine without these locales leaves the
    // global state as it found it.
    if (!used) {
        setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale with a comma decimal point is installed";
    }
    int32_t got;
    EXPECT_TRUE(read_number("1.5", &got)) << used;
    EXPECT_EQ(got, fx(1.5)) << used;
    EXPECT_TRUE(read_number("0.1", &got)) << used;
    EXPECT_EQ(got, 0x1999) << used;
    // A comma numeral is refused even though the active locale uses a comma.
    EXPECT_FALSE(read_number("1,5", &got)) << used;
    EXPECT_EQ(text_of(fx(1.5)), "1.5") << used;
    EXPECT_EQ(text_of(-0x1999), "-0.1") << used;
    setlocale(LC_ALL, saved.c_str());
}
