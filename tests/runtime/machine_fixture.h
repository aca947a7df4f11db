// A machine as the shell sets one up: a zeroed record, four display pages
// (page 0 the draw target), a live cart and a separate loaded cart.
#ifndef machine_fixture_h
#define machine_fixture_h

#include <cstring>

#include <gtest/gtest.h>

#include "lbudget.h"
#include "lzbmath.h"
#include "vemo_bitmap.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_runtime_error.h"

// Each test gets pstate reset and freshly allocated pages and carts; poke, peek and screen act on
// the live cart and the current draw target.
class MachineTest : public ::testing::Test
{
  protected:
    zorbel_machine *m = pstate;
    vemo_zorbel_cart *live = nullptr;
    vemo_zorbel_cart *loaded = nullptr;

    void SetUp() override
    {
        // Cleared before the pages and carts are created, since clearing later would overwrite
        // their pointers.
        memset(pstate, 0, sizeof *pstate);
        for (auto &page : m->display_pages)
            page = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
        m->draw_target = m->display_pages[0];
        live = vemo_create_zorbel_cart();
        loaded = vemo_create_zorbel_cart();
        m->live_cart = live;
        pitem[0].cart = loaded;
        zorbel_hooks_reset();
        zorbel_error_string[0] = 0;
        cpu_superyield = 0;
        // The same fixed values are set before each test, so every test starts from them.
        zb_m_high = 0x12345678;
        zb_m_low = 0x9abcdef0;
    }

    void TearDown() override
    {
        // Cleared before the loaded cart is destroyed so pitem never points at freed memory.
        pitem[0].cart = nullptr;
        vemo_destroy_zorbel_cart(loaded);
        vemo_destroy_zorbel_cart(live);
        for (auto &page : m->display_pages)
            vemo_destroy_bitmap(page);
        memset(pstate, 0, sizeof *pstate);
        zorbel_hooks_reset();
    }

    void poke(int a, int v)
    {
        zorbel_poke(m, live, a, v);
    }
    int peek(int a)
    {
        return zorbel_peek(m, live, a);
    }
    int screen(int x, int y)
    {
        // Row first, then column; x and y must lie within the target's size.
        return m->draw_target->rows[y][x];
    }
};

#endif
