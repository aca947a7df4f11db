/* Per-call cost of table access: the array part, the hash part with number
   keys, and fields with short-string keys. */
#include <benchmark/benchmark.h>

#include "lgc.h"
#include "lhooks.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"

// N is a power of two, so i & (N - 1) cycles through 0..N-1.
static const int N = 1024;

// Owns a fresh state and one table, pushed on the stack so a collection during luaH_set still
// finds it reachable; lua_close frees both.
struct BenchState {
    lua_State *L;
    Table *t;
    BenchState()
    {
        L = lua_newstate(zb_hooks.script_alloc, NULL);
        t = luaH_new(L);
        sethvalue(L, L->top, t);
        L->top++;
    }
    ~BenchState()
    {
        lua_close(L);
    }
    void set(const TValue *k, lua_Number v)
    {
        // luaH_set returns the cell for k, creating it when absent, and the value is written
        // straight into it.
        TValue *cell = luaH_set(L, t, k);
        setnvalue(cell, v);
    }
};

/* keys 1..N: all in the array part */
static void table_array_get(benchmark::State &state)
{
    BenchState b;
    for (int i = 1; i <= N; i++) {
        TValue k;
        // Shifting by 16 makes i the integer part, matching the keys 1..N named above.
        setnvalue(&k, i << 16);
        b.set(&k, i);
    }
    int i = 0;
    for (auto _ : state) {
        TValue k;
        setnvalue(&k, ((i++ & (N - 1)) + 1) << 16);
        benchmark::DoNotOptimize(luaH_get(b.t, &k));
    }
}
BENCHMARK(table_array_get);

static void table_array_set(benchmark::State &state)
{
    BenchState b;
    // The array part is sized to N first, so the timed sets store into existing slots instead of
    // growing the table.
    luaH_resize(b.L, b.t, N, 0);
    int i = 0;
    for (auto _ : state) {
        TValue k;
        setnvalue(&k, ((i & (N - 1)) + 1) << 16);
        b.set(&k, i++);
    }
}
BENCHMARK(table_array_set);

/* fractional keys: all in the hash part */
static void table_hash_get(benchmark::State &state)
{
    BenchState b;
    for (int i = 0; i < N; i++) {
        TValue k;
        setnvalue(&k, i * 0x1234 + 0x8000);
        b.set(&k, i);
    }
    int i = 0;
    for (auto _ : state) {
        TValue k;
        setnvalue(&k, (i++ & (N - 1)) * 0x1234 + 0x8000);
        benchmark::DoNotOptimize(luaH_get(b.t, &k));
    }
}
BENCHMARK(table_hash_get);

static void table_hash_set(benchmark::State &state)
{
    BenchState b;
    // Prefilling makes each timed set overwrite an existing key rather than insert one.
    for (int i = 0; i < N; i++) {
        TValue k;
        setnvalue(&k, i * 0x1234 + 0x8000);
        b.set(&k, i);
    }
    int i = 0;
    for (auto _ : state) {
        TValue k;
        setnvalue(&k, (i & (N - 1)) * 0x1234 + 0x8000);
        b.set(&k, i++);
    }
}
BENCHMARK(table_hash_set);

static void table_field_get(benchmark::State &state)
{
    BenchState b;
    TString *names[64];
    for (int i = 0; i < 64; i++) {
        char name[16];
        snprintf(name, sizeof name, "field%d", i);
        // Each name is interned once before timing; lookups reuse those TString pointers, which
        // the table keys keep alive.
        names[i] = luaS_new(b.L, name);
        TValue k;
        setsvalue(b.L, &k, names[i]);
        b.set(&k, i);
    }
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(luaH_getstr(b.t, names[i++ & 63]));
}
BENCHMARK(table_field_get);
