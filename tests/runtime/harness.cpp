/*
 * Runs a cart's code without the shell. SetUp installs the fake platform, zeroes the machine and
 * run state, then builds the display pages, both carts and the code tabs and sends console output
 * into printed; TearDown frees them and puts the old platform back. Tests call set_tab, then
 * start, then frame, and read results through globals, peek and the drained console lines.
 */
#include "harness.h"

#include <cstring>

#include "lbudget.h"
#include "lua.h"
#include "platform/vemo_platform_fake.h"
#include "vemo_bitmap.h"
#include "vemo_ctext.h"
#include "vemo_zorbel_cart.h"
#include "zb_sys_api.h"
#include "zorbel_app_refs.h"
#include "zorbel_console.h"
#include "zorbel_engine_hooks.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_program.h"
#include "zorbel_run.h"
#include "zorbel_runtime_error.h"

std::vector<printed_line> RunHarness::printed;

// Console listener: each line is kept with its colour until take_printed drains it.
static void listen(const char *text, int colour)
{
    RunHarness::printed.push_back({text, colour});
}

// Kept from SetUp to TearDown so the platform in use before the test is restored.
static const vemo_platform *old_platform;

void RunHarness::SetUp()
{
    // the host clock is the fake's, moved by the tests
    old_platform = vemo_platform_get();
    vemo_fake_reset();
    vemo_platform_set(vemo_platform_fake());
    // Cleared before the pages, carts and tabs are created, since clearing afterwards would
    // overwrite their pointers.
    memset(pstate, 0, sizeof *pstate);
    memset(&zorbel_run_state, 0, sizeof zorbel_run_state);
    zorbel_machine *m = pstate;
    for (auto &page : m->display_pages)
        page = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    m->draw_target = m->display_pages[0];
    m->live_cart = vemo_create_zorbel_cart();
    pitem[0].cart = vemo_create_zorbel_cart();
    for (auto &tab : m->code_tabs)
        tab = vemo_create_ctext(nullptr, 65535);
    m->current_tab = m->code_tabs[0];
    zorbel_hooks_reset();
    zorbel_app_refs_reset();
    zb_sys_api_reset();
    zorbel_install_engine_hooks();
    zorbel_error_string[0] = 0;
    cpu_superyield = 0;
    printed.clear();
    zorbel_console_listener = listen;
}

void RunHarness::TearDown()
{
    zorbel_machine *m = pstate;
    // Detached first, so console output during teardown is not appended to printed.
    zorbel_console_listener = nullptr;
    // Only the cart state is closed; all three pointers are cleared, so global_int and
    // global_string return their defaults.
    if (L0_cart)
        lua_close(L0_cart);
    L0_cart = L0_command = L0 = nullptr;
    for (auto &tab : m->code_tabs)
        vemo_destroy_ctext(tab);
    vemo_destroy_zorbel_cart(pitem[0].cart);
    pitem[0].cart = nullptr;
    vemo_destroy_zorbel_cart(m->live_cart);
    for (auto &page : m->display_pages)
        vemo_destroy_bitmap(page);
    memset(pstate, 0, sizeof *pstate);
    zorbel_hooks_reset();
    vemo_platform_set(old_platform);
}

void RunHarness::set_tab(int i, const std::string &code)
{
    vemo_ctext *tab = pstate->code_tabs[i];
    // On failure the assertion returns from set_tab and leaves the tab unchanged; the copy takes
    // the terminator too.
    ASSERT_LE(code.size(), (size_t)tab->capacity);
    memcpy(tab->text, code.c_str(), code.size() + 1);
}

void RunHarness::start()
{
    // Processed at once rather than on the next frame, so the cart is set up before frame is first
    // called.
    pstate->pending_action = ZORBEL_PENDING_RUN;
    process_command();
}

void RunHarness::frame()
{
    // Without the shell's frame loop no reset glitch counts down to its end,
    // so a glitch a cart started lasts until the next frame.
    pstate->reset_glitch_frames = 0;
    process_command();
    run_slice();
}

void RunHarness::frames(int n)
{
    for (int i = 0; i < n; i++)
        frame();
}

std::vector<printed_line> RunHarness::take_printed()
{
    std::vector<printed_line> out;
    // Swapping with an empty vector hands back every line and leaves printed empty.
    out.swap(printed);
    return out;
}

std::vector<std::string> RunHarness::printed_texts()
{
    std::vector<std::string> out;
    for (const auto &p : take_printed())
        out.push_back(p.text);
    return out;
}

// The command thread shares the cart's globals and is never suspended.
int RunHarness::global_int(const char *name, int fallback)
{
    lua_State *L = L0_command;
    if (!L)
        return fallback;
    lua_getglobal(L, name);
    // Numbers carry 16 fractional bits, so the shift keeps the integer part: 0x28000 (2.5) reads
    // as 2.
    int value = lua_type(L, -1) == LUA_TNUMBER ? (int)(lua_tonumber(L, -1) >> 16) : fallback;
    lua_pop(L, 1);
    return value;
}

std::string RunHarness::global_string(const char *name)
{
    lua_State *L = L0_command;
    if (!L)
        return "";
    lua_getglobal(L, name);
    // Values of any other type, numbers included, come back as an empty string.
    const char *text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    std::string out = text;
    lua_pop(L, 1);
    return out;
}

int RunHarness::peek(int address)
{
    return zorbel_peek(pstate, pstate->live_cart, address);
}

void RunHarness::set_time(unsigned ms)
{
    vemo_fake()->ticks = ms;
}
