#include "zorbel_bulk.h"

#include <algorithm>
#include <cstring>

#include "vemo_zorbel_cart.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memory.h"

#define PIECE_SIZE 0x1000

namespace
{

// One end of a transfer: a machine (or none) and the cart below 0x4300.
struct memory_side {
    zorbel_machine *machine;
    vemo_zorbel_cart *cart;
};

} // namespace

// Each write to sound memory holds the audio lock; a run of them takes it
// once for the whole run, so the lock is not contended byte by byte.
static void hold_sound(int dest, int n)
{
    if (zorbel_sound_memory(dest, n))
        zorbel_hook.sound.lock_audio();
}

static void release_sound(int dest, int n)
{
    if (zorbel_sound_memory(dest, n))
        zorbel_hook.sound.unlock_audio();
}

static void byte_loop(memory_side from, memory_side to, int src, int dest, int n, bool backward)
{
    hold_sound(dest, n);
    for (int i = 0; i < n; i++) {
        int k = backward ? n - 1 - i : i;
        zorbel_poke(to.machine, to.cart, dest + k, zorbel_peek(from.machine, from.cart, src + k));
    }
    release_sound(dest, n);
}

// The copy runs in pieces that never cross a region boundary of either
// address, in the copy's own order. A piece of block regions is read whole and
// then written whole, which gives the single-byte result as long as no byte of
// the piece is read after the piece wrote its address; where one would be
// (ranges that overlap through the 64 KiB wrap) the piece goes byte by byte.
// Rules that a write can change (the upper-memory switch) live in byte regions,
// so they are in force for every later piece.
static void transfer(memory_side from, memory_side to, int src, int dest, int len, bool backward)
{
    src &= 0xffff;
    dest &= 0xffff;
    // how many steps ahead of its write a later step reads the written address
    int ahead = backward ? (src - dest) & 0xffff : (dest - src) & 0xffff;
    uint8_t buffer[PIECE_SIZE];
    for (int done = 0; done < len;) {
        int first, n;
        if (!backward) {
            first = done;
            int s = (src + first) & 0xffff, d = (dest + first) & 0xffff;
            n = std::min(
                {len - done, zorbel_region_end(s) - s, zorbel_region_end(d) - d, PIECE_SIZE});
        } else {
            int last = len - 1 - done;
            int s = (src + last) & 0xffff, d = (dest + last) & 0xffff;
            n = std::min({len - done, s - zorbel_region_start(s) + 1,
                          d - zorbel_region_start(d) + 1, PIECE_SIZE});
            first = last - n + 1;
        }
        int s = (src + first) & 0xffff, d = (dest + first) & 0xffff;
        bool hazard = ahead >= 1 && ahead < n;
        if (!hazard && zorbel_block_readable(from.machine, s) &&
            zorbel_block_writable(to.machine, d)) {
            zorbel_read_block(from.machine, from.cart, s, n, buffer);
            zorbel_write_block(to.machine, to.cart, d, n, buffer);
        } else {
            byte_loop(from, to, s, d, n, backward);
        }
        done += n;
    }
}

void zorbel_memcpy(zorbel_machine *machine, vemo_zorbel_cart *cart, int32_t dest, int32_t src,
                   int32_t len)
{
    if (len >= 0x8000 || len <= 0)
        return;
    memory_side side = {machine, cart};
    transfer(side, side, src, dest, len, !(dest < src));
}

void zorbel_memset(zorbel_machine *machine, vemo_zorbel_cart *cart, int32_t dest, int32_t value,
                   int32_t len)
{
    if (len < 1 || len > 0x7fff)
        return;
    uint8_t buffer[PIECE_SIZE];
    memset(buffer, value & 0xff, sizeof buffer);
    for (int done = 0; done < len;) {
        int d = (dest + done) & 0xffff;
        int n = std::min({len - done, zorbel_region_end(d) - d, PIECE_SIZE});
        if (zorbel_block_writable(machine, d)) {
            zorbel_write_block(machine, cart, d, n, buffer);
        } else {
            hold_sound(d, n);
            for (int k = 0; k < n; k++)
                zorbel_poke(machine, cart, d + k, value);
            release_sound(d, n);
        }
        done += n;
    }
}

void zorbel_reload(zorbel_machine *machine, vemo_zorbel_cart *cart, int32_t dest, int32_t src,
                   int32_t len)
{
    if (len >= 0x8000)
        return;
    if (len > 0)
        transfer({nullptr, pitem[0].cart}, {machine, cart}, src, dest, len, false);
    // a reload from another cart file filled the loaded cart just before
    if (machine && machine->last_reload_file[0]) {
        machine->last_reload_file[0] = 0;
        int frames = machine->reload_count < 30 ? 30 - machine->reload_count : 0;
        machine->load_indicator_frames = std::min(frames, 30);
        machine->reload_count = 28;
    }
}

int32_t zorbel_cstore(zorbel_machine *machine, vemo_zorbel_cart *cart, int32_t dest, int32_t src,
                      int32_t len)
{
    (void)machine;
    if (len > 0)
        transfer({pstate, pstate->live_cart}, {nullptr, cart}, src, dest, len, false);
    int32_t result = 0;
    // a cart of the bundle has no file: its name is some other file's
    if (pstate->cart_path[0] && !pstate->cart_from_bundle) {
        int png = strstr(pstate->cart_path, ".png") != nullptr;
        int failed = zorbel_hook.cart.save_cart(pitem[0].cart, pstate->cart_path, png);
        if (!failed)
            result = len;
        pstate->last_reload_file[0] = 0;
    }
    int frames = pstate->load_indicator_frames;
    pstate->load_indicator_frames = frames > 20 ? 40 : frames + 20;
    return result;
}
