// A plain driver: assembling and compiling a cart of 65535 characters, and
// the cost of one frame slice (the full collection before the resume
// included) for live heaps of 0.1, 1 and 2 MiB, with a cart that does nothing
// but flip.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "lbudget.h"
#include "lua.h"
#include "vemo_bitmap.h"
#include "vemo_ctext.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_api.h"
#include "zorbel_engine_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_program.h"
#include "zorbel_run.h"

namespace
{

using clock_type = std::chrono::steady_clock;

double elapsed_us(clock_type::time_point since)
{
    return std::chrono::duration<double, std::micro>(clock_type::now() - since).count();
}

void machine_up()
{
    memset(pstate, 0, sizeof *pstate);
    for (auto &page : pstate->display_pages)
        page = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    pstate->draw_target = pstate->display_pages[0];
    pstate->live_cart = vemo_create_zorbel_cart();
    pitem[0].cart = vemo_create_zorbel_cart();
    for (auto &tab : pstate->code_tabs)
        tab = vemo_create_ctext(nullptr, 65535);
    zorbel_install_engine_hooks();
}

void set_code(const std::string &code)
{
    snprintf(pstate->code_tabs[0]->text, 65536, "%s", code.c_str());
}

// Long names, strings and comments keep a full-length cart under the token
// limit; every other line has a compound assignment for the preprocessor.
std::string full_cart()
{
    std::string code;
    for (int i = 0; code.size() < 65400; i++) {
        char line[160];
        if (i % 2)
            snprintf(line, sizeof line,
                     "player_position_component_%04d += velocity_of_the_thing -- step %d\n", i, i);
        else
            snprintf(line, sizeof line,
                     "message_text_number_%04d = \"a fairly long message text, %d\"\n", i, i);
        code += line;
    }
    code.resize(65535, ' ');
    return code;
}

void bench_compile()
{
    set_code(full_cart());
    merge_code_from_tabs();
    reset_lua_machine();
    run_program(pitem[0].cart->code, 0);
    if (pstate->mode != ZORBEL_MODE_RUNNING)
        printf("the cart did not compile\n");
    const int rounds = 20;
    double total = 0;
    for (int i = 0; i < rounds; i++) {
        reset_lua_machine();
        auto start = clock_type::now();
        run_program(pitem[0].cart->code, 0);
        total += elapsed_us(start);
    }
    printf("compile of a %zu-character cart: %.0f us\n", strlen(pitem[0].cart->code),
           total / rounds);
}

void bench_slices(double mib)
{
    // holds the heap in tables of 64 small tables each
    char code[512];
    snprintf(
        code, sizeof code,
        "keep={} function fill(limit) while stat0()<limit do local u={} for i=1,64 do u[i]={} end "
        "keep[#keep+1]=u end end\n"
        "function _update() end");
    set_code(code);
    run_cart();
    lua_State *L = L0_command;
    lua_register(L, "stat0", [](lua_State *s) -> int {
        lua_pushnumber(s, (pstate->script_memory / 1024) << 16);
        return 1;
    });
    run_slice(); // runs the program's top level
    // filled outside any slice: no budget
    lua_set_cpu_cycles_slice_max(0x7fffffff);
    lua_reset_cpu_cycles();
    lua_cpu_prepare_for_resume();
    lua_getglobal(L, "fill");
    // a heap past 2 MiB stops the slice to collect: stay just below it
    int kib = mib >= 2.0 ? 2040 : (int)(mib * 1024);
    lua_pushnumber(L, kib << 16);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK)
        printf("fill failed: %s\n", lua_tostring(L, -1));
    const int rounds = 100;
    auto start = clock_type::now();
    for (int i = 0; i < rounds; i++)
        run_slice();
    printf("slice with %.1f MiB live (%d bytes counted): %.0f us (mode %d)\n", mib,
           pstate->script_memory, elapsed_us(start) / rounds, pstate->mode);
}

} // namespace

int main()
{
    machine_up();
    bench_compile();
    for (double mib : {0.1, 1.0, 2.0})
        bench_slices(mib);
    return 0;
}
