/*
 * Test fixture for cart files. SetUp saves the whole machine state, the home folder setting and
 * the working cart, then installs two fresh carts and clears the reload and load-indicator state.
 * TearDown frees those carts and puts everything it saved back. The static helpers build carts
 * with a known memory pattern and read memory back either from a bare cart or through the machine.
 */
#ifndef STORED_FIXTURE_H
#define STORED_FIXTURE_H

// A machine with a live cart and a working cart, the per-user folder in a
// fresh temporary folder, and helpers to make and inspect cart files there.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../framework/framework_fixture.h"
#include "vemo_config.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_image.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_text_cart.h"

// Lets a cart_ptr free its cart with vemo_destroy_zorbel_cart.
struct cart_deleter {
    void operator()(vemo_zorbel_cart *c) const
    {
        vemo_destroy_zorbel_cart(c);
    }
};
using cart_ptr = std::unique_ptr<vemo_zorbel_cart, cart_deleter>;

class StoredCarts : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        saved_machine_ = std::make_unique<zorbel_machine>(*pstate);
        saved_home_ = cconfig.home;
        // snprintf into the fixed buffer cuts an overlong temporary path rather than overrunning
        // it.
        snprintf(cconfig.home, sizeof cconfig.home, "%s", dir_.path().c_str());
        saved_working_ = pitem[0].cart;
        pstate->live_cart = vemo_create_zorbel_cart();
        pitem[0].cart = vemo_create_zorbel_cart();
        pstate->last_reload_file[0] = 0;
        pstate->load_indicator_frames = 0;
        pstate->reload_count = 0;
        pstate->reset_glitch_frames = 0;
        pstate->cart_path[0] = 0;
    }
    void TearDown() override
    {
        // The two fresh carts are freed before the machine copy is restored, because restoring
        // overwrites live_cart with the saved pointer and the fresh cart could then no longer be
        // reached.
        vemo_destroy_zorbel_cart(pstate->live_cart);
        vemo_destroy_zorbel_cart(pitem[0].cart);
        pitem[0].cart = saved_working_;
        snprintf(cconfig.home, sizeof cconfig.home, "%s", saved_home_.c_str());
        *pstate = *saved_machine_;
    }

    // A cart whose memory byte a is (a * 7 + seed) & 0xff and whose code is
    // given.
    static cart_ptr patterned_cart(int seed, const std::string &code)
    {
        cart_ptr c(vemo_create_zorbel_cart());
        for (int a = 0; a < ZORBEL_CART_MEM_SIZE; a++)
            zorbel_poke(nullptr, c.get(), a, (a * 7 + seed) & 0xff);
        snprintf(c->code, VEMO_CART_CODE_SIZE, "%s", code.c_str());
        return c;
    }
    static std::vector<uint8_t> memory_of(const vemo_zorbel_cart *c)
    {
        std::vector<uint8_t> bytes(ZORBEL_CART_MEM_SIZE);
        for (int a = 0; a < ZORBEL_CART_MEM_SIZE; a++)
            bytes[a] = (uint8_t)zorbel_peek(nullptr, c, a);
        return bytes;
    }
    static int machine_byte(int a)
    {
        // Unlike memory_of, this reads through the running machine and its live cart.
        return zorbel_peek(pstate, pstate->live_cart, a);
    }
    std::string path(const std::string &name) const
    {
        return dir_.file(name);
    }
    std::string cstore_dir() const
    {
        return dir_.path() + "/cstore/";
    }

    TempDir dir_;

  private:
    std::unique_ptr<zorbel_machine> saved_machine_;
    std::string saved_home_;
    vemo_zorbel_cart *saved_working_ = nullptr;
};

#endif
