/* Per-call cost of the engine's number services: number text both ways and
   the arithmetic the VM falls back to. */
#include <stdint.h>
#include <string.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "lnumber.h"
#include "luaconf.h"
#include "lzbmath.h"

// Fills 4096 words from a fixed-seed linear congruential step, so every run times the same inputs;
// the callers' & 4095 relies on that power-of-two count to wrap.
static std::vector<int32_t> spread_words(void)
{
    std::vector<int32_t> w;
    uint32_t x = 12345;
    for (int i = 0; i < 4096; i++) {
        x = x * 1664525u + 1013904223u;
        // Shifting by i & 15 (0 to 15 places) mixes full-width words with ones shrunk by up to 15
        // bits.
        w.push_back((int32_t)x >> (i & 15)); /* small and large magnitudes */
    }
    return w;
}

static void number_to_text(benchmark::State &state)
{
    std::vector<int32_t> w = spread_words();
    char buf[ZB_NUMBER_BUFSIZE];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zorbel_fixed_to_string(buf, w[i++ & 4095]));
        // ClobberMemory makes the write into buf count as seen, so the conversion is not dropped
        // as unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(number_to_text);

static void text_to_number(benchmark::State &state)
{
    static const char *const texts[] = {"12",   "0.5",    "-123.25", "3.14159",
                                        "0x1f", "0b1011", "  7  "};
    const size_t n = sizeof texts / sizeof texts[0];
    // Lengths are measured before the loop so strlen stays out of the timing.
    size_t lens[n];
    for (size_t k = 0; k < n; k++)
        lens[k] = strlen(texts[k]);
    size_t i = 0;
    int32_t v;
    for (auto _ : state) {
        size_t k = i++ % n;
        benchmark::DoNotOptimize(luaO_str2d(texts[k], lens[k], &v));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(text_to_number);

/* arg 0: multiply, 1: divide by a fraction, 2: divide by a whole number,
   3: remainder, 4: power with a fractional exponent */
static void arith(benchmark::State &state)
{
    std::vector<int32_t> w = spread_words();
    const int op = (int)state.range(0);
    size_t i = 0;
    for (auto _ : state) {
        int32_t a = w[i & 4095], b = w[(i + 1) & 4095];
        i++;
        int32_t r;
        switch (op) {
        case 0:
            r = zb_fmul(a, b);
            break;
        case 1:
            // b | 1 makes the divisor odd, so never zero.
            r = zb_fdiv(a, b | 1);
            break;
        case 2:
            // Only b's low byte reaches the divisor, moved up 16 bits, with VEMO_FIX_ONE's bits
            // ORed in.
            r = zb_fdiv(a, (b & 0xff) << 16 | VEMO_FIX_ONE);
            break;
        case 3:
            r = zb_fmod(a, b);
            break;
        default:
            // The mask clears the sign bit and every bit above bit 17, so the base is never
            // negative.
            r = zb_fpow(a & 0x3ffff, 0x28000);
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}
// Registers one run per argument 0 to 4, one for each operation above.
BENCHMARK(arith)->DenseRange(0, 4);
