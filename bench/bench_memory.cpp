// Machine memory: the bulk operations over 0x2000 bytes (their fast routes
// and the plain loop of byte rules they must match), and single peeks and
// pokes.
#include <cstring>

#include <benchmark/benchmark.h>

#include "vemo_bitmap.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_bulk.h"
#include "zorbel_machine.h"
#include "zorbel_memory.h"

namespace
{

struct Machine {
    vemo_zorbel_cart *cart;
    Machine()
    {
        memset(pstate, 0, sizeof *pstate);
        for (auto &page : pstate->display_pages)
            page = vemo_create_bitmap(128, 128, 8);
        pstate->draw_target = pstate->display_pages[0];
        cart = vemo_create_zorbel_cart();
        pstate->live_cart = cart;
        pitem[0].cart = vemo_create_zorbel_cart();
        for (int a = 0; a < 0x8000; a++)
            zorbel_poke(pstate, cart, a, a * 31 + 7);
        zorbel_poke(pstate, cart, 0x5f36, 0x10); // upper memory on
    }
    ~Machine()
    {
        vemo_destroy_zorbel_cart(pitem[0].cart);
        pitem[0].cart = nullptr;
        vemo_destroy_zorbel_cart(cart);
        for (auto &page : pstate->display_pages)
            vemo_destroy_bitmap(page);
        memset(pstate, 0, sizeof *pstate);
    }
};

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
    int dest = (int)state.range(0), src = (int)state.range(1);
    for (auto _ : state)
        zorbel_memcpy(pstate, machine.cart, dest, src, 0x2000);
    state.SetBytesProcessed(state.iterations() * 0x2000);
}
BENCHMARK(memcpy_fast)
    ->ArgNames({"dest", "src"})
    ->Args({0x8000, 0x6000})  // screen to upper memory
    ->Args({0x6000, 0x8000})  // and back
    ->Args({0x6000, 0x0000})  // sprite sheet onto the screen
    ->Args({0x0000, 0xa000})  // upper memory into the sprite sheet
    ->Args({0x9000, 0x8000}); // plain memory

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
    ->Args({0x8000, 0x6000})
    ->Args({0x6000, 0x8000})
    ->Args({0x6000, 0x0000})
    ->Args({0x0000, 0xa000})
    ->Args({0x9000, 0x8000});

void memset_fast(benchmark::State &state)
{
    Machine machine;
    int dest = (int)state.range(0);
    int value = 0;
    for (auto _ : state)
        zorbel_memset(pstate, machine.cart, dest, value++, 0x2000);
    state.SetBytesProcessed(state.iterations() * 0x2000);
}
BENCHMARK(memset_fast)->ArgName("dest")->Arg(0x6000)->Arg(0x0000)->Arg(0x8000);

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
BENCHMARK(memset_byte_rules)->ArgName("dest")->Arg(0x6000)->Arg(0x0000)->Arg(0x8000);

// single bytes over the whole address space, every region in turn
void peek_per_call(benchmark::State &state)
{
    Machine machine;
    int a = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zorbel_peek(pstate, machine.cart, a));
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
    uint32_t a = 0x4300u << 16;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zorbel_peek_4((int32_t)a));
        a += 0x40000;
    }
}
BENCHMARK(peek_4_operator);

} // namespace

BENCHMARK_MAIN();
