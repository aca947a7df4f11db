// Machine memory: the bulk operations over 0x2000 bytes (their fast routes
// and the plain loop of byte rules they must match), and single peeks and
// pokes.
#include <cstring>

#include <benchmark/benchmark.h>

#include "vemo_bitmap.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_bulk.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"

namespace
{

// Sets up the global machine for one benchmark, with display pages, a live cart, a second cart in
// pitem[0] and lower memory filled; the destructor frees all of it and zeroes the machine again.
struct Machine {
    vemo_zorbel_cart *cart;
    Machine()
    {
        // Zeroing first so every field not set below starts at zero.
        memset(pstate, 0, sizeof *pstate);
        for (auto &page : pstate->display_pages)
            page = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
        pstate->draw_target = pstate->display_pages[0];
        cart = vemo_create_zorbel_cart();
        pstate->live_cart = cart;
        pitem[0].cart = vemo_create_zorbel_cart();
        // A pattern that differs from byte to byte, so copies move varying data.
        for (int a = 0; a < ZORBEL_MEM_UPPER; a++)
            zorbel_poke(pstate, cart, a, a * 31 + 7);
        zorbel_poke(pstate, cart, ZORBEL_REG_MACHINE_FLAGS, 0x10); // upper memory on
    }
    ~Machine()
    {
        vemo_destroy_zorbel_cart(pitem[0].cart);
        pitem[0].cart = nullptr;
        vemo_destroy_zorbel_cart(cart);
        for (auto &page : pstate->display_pages)
            vemo_destroy_bitmap(page);
        // Zeroed on the way out so the next benchmark's Machine starts from the same state.
        memset(pstate, 0, sizeof *pstate);
    }
};

// The reference each fast copy must match: one peek and one poke a byte, from the last byte down,
// so when dest lies above an overlapping src each source byte is read before it is written.
void byte_rule_copy(int dest, int src, int len)
{
    for (int k = len - 1; k >= 0; k--)
        zorbel_poke(pstate, pstate->live_cart, dest + k,
                    zorbel_peek(pstate, pstate->live_cart, src + k));
}

// dest, src: what a cart most often moves 0x2000 bytes between
void memcpy_fast(benchmark::State &state)
{
    Machine machine;
    // The two arguments come from the Args rows below, in the order of ArgNames.
    int dest = (int)state.range(0), src = (int)state.range(1);
    for (auto _ : state)
        zorbel_memcpy(pstate, machine.cart, dest, src, 0x2000);
    // Reports throughput as 0x2000 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * 0x2000);
}
BENCHMARK(memcpy_fast)
    ->ArgNames({"dest", "src"})
    ->Args({ZORBEL_MEM_UPPER, ZORBEL_MEM_SCREEN})          // screen to upper memory
    ->Args({ZORBEL_MEM_SCREEN, ZORBEL_MEM_UPPER})          // and back
    ->Args({ZORBEL_MEM_SCREEN, ZORBEL_MEM_GFX})            // sprite sheet onto the screen
    ->Args({ZORBEL_MEM_GFX, ZORBEL_MEM_UPPER + 0x2000})    // upper memory into the sprite sheet
    ->Args({ZORBEL_MEM_UPPER + 0x1000, ZORBEL_MEM_UPPER}); // plain memory

void memcpy_byte_rules(benchmark::State &state)
{
    Machine machine;
    int dest = (int)state.range(0), src = (int)state.range(1);
    for (auto _ : state)
        byte_rule_copy(dest, src, 0x2000);
    state.SetBytesProcessed(state.iterations() * 0x2000);
}
BENCHMARK(memcpy_byte_rules)
    ->ArgNames({"dest", "src"})
    ->Args({ZORBEL_MEM_UPPER, ZORBEL_MEM_SCREEN})
    ->Args({ZORBEL_MEM_SCREEN, ZORBEL_MEM_UPPER})
    ->Args({ZORBEL_MEM_SCREEN, ZORBEL_MEM_GFX})
    ->Args({ZORBEL_MEM_GFX, ZORBEL_MEM_UPPER + 0x2000})
    ->Args({ZORBEL_MEM_UPPER + 0x1000, ZORBEL_MEM_UPPER});

void memset_fast(benchmark::State &state)
{
    Machine machine;
    int dest = (int)state.range(0);
    // The fill value changes every iteration, so no run repeats the previous fill.
    int value = 0;
    for (auto _ : state)
        zorbel_memset(pstate, machine.cart, dest, value++, 0x2000);
    state.SetBytesProcessed(state.iterations() * 0x2000);
}
BENCHMARK(memset_fast)
    ->ArgName("dest")
    ->Arg(ZORBEL_MEM_SCREEN)
    ->Arg(ZORBEL_MEM_GFX)
    ->Arg(ZORBEL_MEM_UPPER);

void memset_byte_rules(benchmark::State &state)
{
    Machine machine;
    int dest = (int)state.range(0);
    int value = 0;
    for (auto _ : state) {
        for (int k = 0; k < 0x2000; k++)
            zorbel_poke(pstate, machine.cart, dest + k, value);
        value++;
    }
    state.SetBytesProcessed(state.iterations() * 0x2000);
}
BENCHMARK(memset_byte_rules)
    ->ArgName("dest")
    ->Arg(ZORBEL_MEM_SCREEN)
    ->Arg(ZORBEL_MEM_GFX)
    ->Arg(ZORBEL_MEM_UPPER);

// single bytes over the whole address space, every region in turn
void peek_per_call(benchmark::State &state)
{
    Machine machine;
    int a = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zorbel_peek(pstate, machine.cart, a));
        // A step of 0x101 wraps at 64K and, being odd, visits all 65536 addresses before
        // repeating, touching a new page and offset each call.
        a = (a + 0x101) & 0xffff;
    }
}
BENCHMARK(peek_per_call);

void poke_per_call(benchmark::State &state)
{
    Machine machine;
    int a = 0;
    for (auto _ : state) {
        zorbel_poke(pstate, machine.cart, a, 0x10 | (a & 15)); // keeps upper memory on
        a = (a + 0x101) & 0xffff;
    }
}
BENCHMARK(poke_per_call);

void peek_4_operator(benchmark::State &state)
{
    Machine machine;
    // The address sits in the upper 16 bits with a zero fraction; each step adds 4 to it, and the
    // unsigned sum wraps instead of overflowing.
    uint32_t a = (uint32_t)ZORBEL_MEM_USER << 16;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zorbel_peek_4((int32_t)a));
        a += 0x40000;
    }
}
BENCHMARK(peek_4_operator);

} // namespace

BENCHMARK_MAIN();
