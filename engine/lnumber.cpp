/*
** Number services of the engine over raw 16.16 words.
*/
#include "lnumber.h"

#include <locale.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "lhooks.h"
#include "lua.h"
#include "lzbmath.h"

int32_t luaO_arith(int op, int32_t a, int32_t b)
{
    switch (op) {
    case LUA_OPADD:
        return (int32_t)((uint32_t)a + (uint32_t)b);
    case LUA_OPSUB:
        return (int32_t)((uint32_t)a - (uint32_t)b);
    case LUA_OPMUL:
        return zb_fmul(a, b);
    case LUA_OPDIV:
        return zb_fdiv(a, b);
    case LUA_OPMOD:
        return zb_fmod(a, b);
    case LUA_OPPOW:
        return zb_fpow(a, b);
    case LUA_OPBAND:
        return a & b;
    case LUA_OPBOR:
        return a | b;
    case LUA_OPBXOR:
        return a ^ b;
    case LUA_OPSHL:
        return zorbel_shl(a, b);
    case LUA_OPSHR:
        return zorbel_ashr(a, b);
    case LUA_OPLSHR:
        return zorbel_lshr(a, b);
    case LUA_OPROTL:
        return zorbel_rotl(a, b);
    case LUA_OPROTR:
        return zorbel_rotr(a, b);
    case LUA_OPBNOT:
        return ~a;
    case LUA_OPIDIV: /* integer division: the quotient rounded toward minus infinity */
        return (int32_t)((uint32_t)zb_fdiv(a, b) & 0xffff0000u);
    case LUA_OPPEEK:
        return zb_hooks.peek_1(a);
    case LUA_OPPEEK2:
        return zb_hooks.peek_2(a);
    case LUA_OPPEEK4:
        return zb_hooks.peek_4(a);
    case LUA_OPUNM:
        return (int32_t)(0u - (uint32_t)a);
    default:
        return 0;
    }
}

/* Reading numerals */

/* the engine's "space" class: space, \t, \n, \v, \f and \r */
static int is_space(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/* value of c as a digit of base 2^bits (1 or 4), or -1 */
static int digit_value(unsigned char c, int bits)
{
    int d;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        d = (c | 0x20) - 'a' + 10;
    else
        return -1;
    return d < (1 << bits) ? d : -1;
}

/* "0x" (bits 4, prefix 'x') and "0b" (bits 1, prefix 'b') numerals. The sign
   is skipped but not applied, the integer part keeps its low 16 bits, the
   fraction its first 16 bits' worth of digits. Returns the end of the
   numeral, or NULL. */
static const char *read_radix(const char *s, int bits, char prefix, int32_t *result)
{
    while (is_space((unsigned char)*s))
        s++;
    if (*s == '-' || *s == '+')
        s++;
    if (s[0] != '0' || (s[1] | 0x20) != prefix)
        return NULL;
    s += 2;
    uint32_t ip = 0;
    uint32_t fp = 0;
    int any = 0;
    int d;
    for (; (d = digit_value((unsigned char)*s, bits)) >= 0; s++, any = 1)
        ip = (ip << bits) + (uint32_t)d;
    if (*s == '.') {
        int kept = 0;
        int room = 16 / bits;
        for (s++; (d = digit_value((unsigned char)*s, bits)) >= 0; s++, any = 1) {
            if (kept < room) {
                fp = (fp << bits) + (uint32_t)d;
                kept++;
            }
        }
        fp <<= (room - kept) * bits;
    }
    if (!any || *s == 'p' || *s == 'P')
        return NULL;
    *result = (int32_t)((ip << 16) + fp);
    return s;
}

static locale_t c_locale(void)
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

/* low 32 bits of trunc(v * 65536) */
static int32_t double_to_fixed(double v)
{
    double t = trunc(v * VEMO_FIX_ONE);
    if (fabs(t) < 9.0e18)
        return (int32_t)(uint32_t)(uint64_t)(int64_t)t;
    if (!isfinite(t))
        return 0;
    /* beyond 64 bits: still the low word of the whole number, exactly */
    double m = fmod(t, 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return (int32_t)(uint32_t)m;
}

static const char *read_decimal(const char *s, int32_t *result)
{
    char *end;
    double v = strtod_l(s, &end, c_locale());
    if (end == s)
        return NULL;
    *result = double_to_fixed(v);
    return end;
}

int luaO_str2d(const char *s, size_t len, int32_t *result)
{
    const char *end;
    if (strpbrk(s, "nN") != NULL) /* nan, inf and anything else with an n */
        return 0;
    if (strpbrk(s, "xX") != NULL)
        end = read_radix(s, 4, 'x', result);
    else if (strpbrk(s, "bB") != NULL)
        end = read_radix(s, 1, 'b', result);
    else
        end = read_decimal(s, result);
    if (end == NULL)
        return 0;
    while (is_space((unsigned char)*end))
        end++;
    return end == s + len;
}

/* Writing numbers */

static const uint64_t pow10_table[] = {1ull,
                                       10ull,
                                       100ull,
                                       1000ull,
                                       10000ull,
                                       100000ull,
                                       1000000ull,
                                       10000000ull,
                                       100000000ull,
                                       1000000000ull,
                                       10000000000ull,
                                       100000000000ull,
                                       1000000000000ull,
                                       10000000000000ull,
                                       100000000000000ull,
                                       1000000000000000ull,
                                       10000000000000000ull};

/* 1/65536 is exactly 152587890625e-16 */
#define FRACTION_UNIT   152587890625ull
#define FRACTION_DIGITS 16

static char *put_digits(char *p, uint64_t v, int width)
{
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0 || n < width);
    while (n > 0)
        *p++ = tmp[--n];
    return p;
}

/* The exact value n / 65536 with `decimals` decimals (1..16), rounded as
   the C library's "%.*f" rounds a double: to nearest, ties to even. Done in
   integers so no locale's decimal point can reach the text. */
static int format_decimals(char *out, int32_t n, int decimals)
{
    uint32_t u = n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
    uint64_t whole = u >> 16;
    uint64_t scaled = (u & VEMO_FIX_FRAC) * FRACTION_UNIT;
    uint64_t unit = pow10_table[FRACTION_DIGITS - decimals];
    uint64_t q = scaled / unit;
    uint64_t r = scaled % unit;
    if (r > unit / 2 || (r == unit / 2 && (q & 1)))
        q++;
    if (q == pow10_table[decimals]) {
        whole++;
        q = 0;
    }
    char *p = out;
    if (n < 0)
        *p++ = '-';
    p = put_digits(p, whole, 1);
    *p++ = '.';
    p = put_digits(p, q, decimals);
    *p = '\0';
    return (int)(p - out);
}

int zorbel_fixed_to_string(char *buf, int32_t n)
{
    char probe[ZB_NUMBER_BUFSIZE];
    format_decimals(probe, n, 5);
    /* near a whole number print it whole, else at most four decimals */
    int near_whole = strstr(probe, ".9999") != NULL || strstr(probe, ".0000") != NULL;
    int len = format_decimals(buf, n, near_whole ? 3 : 4);
    while (buf[len - 1] == '0')
        len--;
    if (buf[len - 1] == '.')
        len--;
    buf[len] = '\0';
    return len;
}

int zorbel_format_fixed_arg(char *buf, int arg)
{
    return zorbel_fixed_to_string(buf, (int32_t)arg);
}

int zorbel_format_pointer(char *buf, const void *p)
{
    static const char hex[] = "0123456789abcdef";
    uint32_t v = (uint32_t)(uintptr_t)p;
    char tmp[8];
    int n = 0;
    do {
        tmp[n++] = hex[v & 15];
        v >>= 4;
    } while (v != 0);
    char *out = buf;
    *out++ = '0';
    *out++ = 'x';
    while (n > 0)
        *out++ = tmp[--n];
    *out = '\0';
    return (int)(out - buf);
}
