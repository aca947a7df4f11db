/*
 * Checks the bulk memory operations (memcpy, memset, reload and cstore) against fixed expectations
 * and against the single-byte rules. The early tests pin one behaviour each: copying the sheet
 * onto the screen, overlapping copies, resetting registers, refused writes to disabled upper
 * memory, ignored lengths, reloading from the loaded cart with its load indicator, and cstore's
 * call to the save hook. The random test snapshots the machine, both carts and the random seed,
 * runs a bulk operation, puts the snapshot back, replays the same work as plain peeks and pokes,
 * and compares the two snapshots field by field. The last test swaps the audio lock hooks for a
 * watcher that counts holds and spots sound values changing outside them.
 */
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "zorbel_bulk.h"
#include "zorbel_memmap.h"

// Copying 0x2000 bytes from address 0 to the screen must reproduce the first 64 sheet rows
// exactly, and pixel (0, 64) must still read 0.
TEST_F(MachineTest, MemcpyOfTheSpriteSheetOntoTheScreenCopiesPixels)
{
    std::mt19937 rng(7);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++)
            live->gfx->rows[y][x] = (uint8_t)(rng() & 15);
    zorbel_memcpy(m, live, ZORBEL_MEM_SCREEN, 0x0000, 0x2000);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++)
            ASSERT_EQ(screen(x, y), live->gfx->rows[y][x]) << x << "," << y;
    EXPECT_EQ(screen(0, 64), 0);
}

// Overlapping copies behave as through a buffer, in either direction and
// across region boundaries.
TEST_F(MachineTest, MemcpyOverlappingBothWays)
{
    // expect lists the bytes from ZORBEL_MEM_USER after the copy. In the wrapped case above, dest
    // 0x14300 is numerically above src, so the copy runs backward: 0x4303 takes 5 from 0x4304,
    // then 0x4302 takes that 5, and so on down, giving five 5s.
    const struct {
        const char *what;
        int dest, src, len;
        std::vector<int> expect; // bytes from 0x4300
    } cases[] = {
        {"towards higher addresses", 0x4301, ZORBEL_MEM_USER, 4, {1, 1, 2, 3, 4, 0}},
        {"towards lower addresses", ZORBEL_MEM_USER, 0x4301, 4, {2, 3, 4, 5, 5, 0}},
        {"onto itself", ZORBEL_MEM_USER, ZORBEL_MEM_USER, 5, {1, 2, 3, 4, 5, 0}},
        // the direction is chosen before the addresses wrap: these two run
        // against the overlap and repeat a byte, as the byte rules do
        {"wrapped destination above", 0x14300, 0x4301, 4, {5, 5, 5, 5, 5, 0}},
        {"wrapped destination below", 0x4301 - 0x10000, ZORBEL_MEM_USER, 4, {1, 1, 1, 1, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from 1 to 5 followed by zeros, so no case sees another case's result.
        memset(m->ram + ZORBEL_MEM_USER, 0, 16);
        for (int i = 0; i < 5; i++)
            m->ram[ZORBEL_MEM_USER + i] = (uint8_t)(i + 1);
        zorbel_memcpy(m, live, c.dest, c.src, c.len);
        for (size_t i = 0; i < c.expect.size(); i++)
            EXPECT_EQ(m->ram[ZORBEL_MEM_USER + i], c.expect[i]) << i;
    }
    // a long overlap across the general memory and the cart data
    for (int i = 0; i < 0x300; i++)
        poke(0x5c00 + i, i * 7);
    // Moving 0x200 bytes up by 0x80 overlaps forwards, and reading the pattern back intact shows
    // that no byte was copied after being overwritten. The copy back down overlaps the other way.
    zorbel_memcpy(m, live, 0x5c80, 0x5c00, 0x200);
    for (int i = 0; i < 0x200; i++)
        ASSERT_EQ(peek(0x5c80 + i), (i * 7) & 0xff) << i;
    zorbel_memcpy(m, live, 0x5c00, 0x5c80, 0x200);
    for (int i = 0; i < 0x200; i++)
        ASSERT_EQ(peek(0x5c00 + i), (i * 7) & 0xff) << i;
}

TEST_F(MachineTest, MemsetOfTheRegistersResetsThem)
{
    // The pokes leave nonzero values in several registers, including the second byte of camera x,
    // so the zero fill has something to undo in the decoded draw state and the clip rectangle.
    poke(ZORBEL_REG_DRAW_PALETTE, 0x10);
    poke(ZORBEL_REG_CLIP_X1, 100);
    poke(ZORBEL_REG_CLIP_Y1, 100);
    poke(ZORBEL_REG_CAMERA_X + 1, 0x12);
    poke(ZORBEL_REG_CAMERA_Y, 0x34);
    zorbel_memset(m, live, ZORBEL_MEM_DRAW_STATE, 0, ZORBEL_DRAW_STATE_SIZE);
    EXPECT_EQ(m->draw_state.draw_palette[0], 0);
    EXPECT_EQ(m->draw_target->clip_x1, 0);
    EXPECT_EQ(m->draw_target->clip_y1, 0);
    EXPECT_EQ(m->draw_state.camera_x, 0);
    EXPECT_EQ(m->draw_state.camera_y, 0);
}

TEST_F(MachineTest, BulkWritesToDisabledUpperMemoryRaiseTheError)
{
    // With the machine flags at 0, the upper half is refused: the error is raised and the byte
    // stays 0.
    zorbel_memset(m, live, 0x8000, 1, 16);
    EXPECT_EQ(m->pending_action, ZORBEL_PENDING_RUNTIME_ERROR);
    EXPECT_STREQ(zorbel_error_string, "bad memory access");
    EXPECT_EQ(m->ram[0x8000], 0);
    // Clearing the pending error lets the next call show its own outcome.
    m->pending_action = ZORBEL_PENDING_NONE;
    // Setting 0x10 in the machine flags opens the upper half, so the same fill writes 16 bytes and
    // stops before 0x8010.
    poke(ZORBEL_REG_MACHINE_FLAGS, 0x10);
    zorbel_memset(m, live, 0x8000, 1, 16);
    EXPECT_EQ(m->pending_action, ZORBEL_PENDING_NONE);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m->ram[0x8000 + i], 1);
    EXPECT_EQ(m->ram[0x8010], 0);
    // the copy goes on after a refused byte; a disabled source reads 0
    poke(ZORBEL_REG_MACHINE_FLAGS, 0);
    poke(ZORBEL_MEM_USER, 5);
    // The first byte of this two-byte copy reaches the screen at pixel (126, 127); only the second
    // byte falls in the closed upper half.
    zorbel_memcpy(m, live, 0x7fff, ZORBEL_MEM_USER, 2);
    EXPECT_EQ(m->pending_action, ZORBEL_PENDING_RUNTIME_ERROR);
    EXPECT_EQ(screen(126, 127), 5);
    zorbel_memcpy(m, live, ZORBEL_MEM_USER, 0x8000, 2);
    EXPECT_EQ(m->ram[ZORBEL_MEM_USER], 0);
}

// Each length here is at or below 0 or at least 0x8000, and all three operations must then leave
// memory untouched. A copy from ZORBEL_MEM_USER - 1 would put a byte at 0x4400, and a reload would
// overwrite the 1 at ZORBEL_MEM_USER.
TEST_F(MachineTest, OutOfRangeLengthsDoNothing)
{
    const int lengths[] = {0, -1, 0x8000, 0x10000, INT32_MIN};
    for (int len : lengths) {
        SCOPED_TRACE(len);
        zorbel_memset(m, live, ZORBEL_MEM_USER, 9, len);
        zorbel_memcpy(m, live, 0x4400, ZORBEL_MEM_USER - 1, len);
        m->ram[ZORBEL_MEM_USER] = 1;
        zorbel_reload(m, live, ZORBEL_MEM_USER, ZORBEL_MEM_USER, len);
        EXPECT_EQ(m->ram[ZORBEL_MEM_USER], 1);
        EXPECT_EQ(m->ram[0x4301], 0);
        EXPECT_EQ(m->ram[0x4400], 0);
        m->ram[ZORBEL_MEM_USER] = 0;
    }
    // the largest length works
    poke(ZORBEL_REG_MACHINE_FLAGS, 0x10);
    // 0x7fff is the largest accepted length: it fills 0x8000 through 0xfffe and leaves 0xffff
    // alone.
    zorbel_memset(m, live, 0x8000, 2, 0x7fff);
    EXPECT_EQ(m->ram[0xfffe], 2);
    EXPECT_EQ(m->ram[0xffff], 0);
}

TEST_F(MachineTest, ReloadCopiesFromTheLoadedCartOnly)
{
    // Different values in the loaded and live carts show which cart reload reads.
    loaded->gfx->rows[0][0] = 9;
    loaded->map->rows[3][4] = 0x21;
    loaded->sfx[5].speed = 33;
    live->gfx->rows[0][0] = 1;
    memset(m->ram + ZORBEL_MEM_USER, 0xaa, 256);
    // The loaded cart yields zeros from ZORBEL_MEM_USER up, so reloading that range replaces the
    // 0xaa fill with 0.
    zorbel_reload(m, live, ZORBEL_MEM_USER, ZORBEL_MEM_USER, 256);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(m->ram[ZORBEL_MEM_USER + i], 0) << i;
    // A length of ZORBEL_MEM_USER reloads everything below user memory. The sheet, map and sound
    // effects come from the loaded cart, and the RAM byte at 0 follows the sheet.
    zorbel_reload(m, live, 0, 0, ZORBEL_MEM_USER);
    EXPECT_EQ(live->gfx->rows[0][0], 9);
    EXPECT_EQ(live->map->rows[3][4], 0x21);
    EXPECT_EQ(live->sfx[5].speed, 33);
    EXPECT_EQ(m->ram[0], 9);
    // into another address: the sprite sheet's first bytes onto the screen
    zorbel_reload(m, live, ZORBEL_MEM_SCREEN, 0x0000, 1);
    EXPECT_EQ(screen(0, 0), 9);
    // writing the live cart leaves the loaded one alone
    poke(0x0000, 0x44);
    EXPECT_EQ(loaded->gfx->rows[0][0], 9);
}

TEST_F(MachineTest, ReloadAfterAFileReloadSetsTheLoadIndicator)
{
    // With a file reload noted, a reload sets the indicator to 30 minus reload_count, held within
    // 0 to 30, sets the count to 28 and clears the name. A count of 10 gives 20 frames, 45 gives 0
    // and -5 gives 30. A zero length still counts, but 0x8000 is ignored and changes nothing.
    const struct {
        int reload_count, len, frames, count_after;
        bool file_kept;
    } cases[] = {
        {0, 16, 30, 28, false}, {10, 16, 20, 28, false},   {29, 16, 1, 28, false},
        {30, 16, 0, 28, false}, {45, 16, 0, 28, false},    {-5, 16, 30, 28, false},
        {10, 0, 20, 28, false}, {10, 0x8000, 7, 10, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.reload_count) + " " + std::to_string(c.len));
        // Naming a file marks the reload as one that follows a file reload. The indicator starts
        // at 7 so that an untouched value shows.
        snprintf(m->last_reload_file, sizeof m->last_reload_file, "other.zb");
        m->reload_count = c.reload_count;
        m->load_indicator_frames = 7;
        zorbel_reload(m, live, ZORBEL_MEM_USER, 0, c.len);
        EXPECT_EQ(m->load_indicator_frames, c.frames);
        EXPECT_EQ(m->reload_count, c.count_after);
        EXPECT_EQ(m->last_reload_file[0] != 0, c.file_kept);
    }
    // With no file noted, a reload leaves the count alone.
    m->last_reload_file[0] = 0;
    m->reload_count = 3;
    zorbel_reload(m, live, ZORBEL_MEM_USER, 0, 16);
    EXPECT_EQ(m->reload_count, 3);
}

namespace
{
// Holds the arguments of the last save hook call, along with the value the hook returns.
struct SaveRecord {
    int calls = 0;
    vemo_zorbel_cart *cart = nullptr;
    std::string path;
    int png = -1;
    int result = 0;
};
SaveRecord save_record;

// Stands in for the save hook: it records its arguments and returns the result the case chose.
int record_save(vemo_zorbel_cart *cart, const char *path, int png)
{
    save_record.calls++;
    save_record.cart = cart;
    save_record.path = path;
    save_record.png = png;
    return save_record.result;
}
} // namespace

TEST_F(MachineTest, CstoreCopiesIntoTheCartAndSavesTheLoadedCart)
{
    vemo_zorbel_cart *target = vemo_create_zorbel_cart();
    zorbel_hook.cart.save_cart = record_save;
    // A nonempty path makes cstore save the loaded cart, not the target, with png set for a .png
    // name. cstore returns the length 0x10 only when the hook returns 0. The indicator grows by 20
    // up to 40 in every case, and an empty path skips the save.
    const struct {
        const char *path;
        int save_result;
        int indicator_before, indicator_after;
        int32_t result;
        int png;
    } cases[] = {
        {"/carts/a.zb", 0, 0, 20, 0x10, 0},
        {"/carts/a.zb.png", 0, 21, 40, 0x10, 1},
        {"/carts/a.zb", 2, 20, 40, 0, 0},
        {"", 0, 5, 25, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        save_record = SaveRecord();
        save_record.result = c.save_result;
        snprintf(m->cart_path, sizeof m->cart_path, "%s", c.path);
        snprintf(m->last_reload_file, sizeof m->last_reload_file, "x.zb");
        m->load_indicator_frames = c.indicator_before;
        // The byte at 0x2000 is the one cstore must place in the target's map at row 0, column 0.
        poke(0x2000, 0x5a);
        EXPECT_EQ(zorbel_cstore(nullptr, target, 0x2000, 0x2000, 0x10), c.result);
        EXPECT_EQ(target->map->rows[0][0], 0x5a);
        EXPECT_EQ(m->load_indicator_frames, c.indicator_after);
        EXPECT_EQ(save_record.calls, c.path[0] ? 1 : 0);
        if (c.path[0]) {
            EXPECT_EQ(save_record.cart, loaded);
            EXPECT_EQ(save_record.path, c.path);
            EXPECT_EQ(save_record.png, c.png);
            EXPECT_EQ(m->last_reload_file[0], 0);
        }
    }
    // bytes from 0x4300 up have nowhere to go in a cart
    poke(ZORBEL_MEM_USER, 1);
    // The first byte lands in sfx 63's loop_end; the second byte has no cart byte to land on.
    zorbel_cstore(nullptr, target, 0x42ff, ZORBEL_MEM_USER, 2);
    EXPECT_EQ(target->sfx[63].loop_end, 1);
    vemo_destroy_zorbel_cart(target);
}

// The bulk operations take fast routes through whole regions; they must
// leave exactly what the byte rules leave. The reference below is the plain
// loop of peeks and pokes.
namespace
{

// Holds everything a bulk operation can change. Carts reach their sheet and map through pointers,
// so those pixels are copied separately, and seed keeps zb_m_high and zb_m_low.
struct Snapshot {
    zorbel_machine machine;
    std::vector<uint8_t> pixels[ZORBEL_DISPLAY_PAGES];
    vemo_zorbel_cart carts[2];
    std::vector<uint8_t> gfx[2], map[2];
    uint32_t seed[2];
    std::string error;
};

std::vector<uint8_t> bitmap_bytes(const vemo_bitmap *b)
{
    return std::vector<uint8_t>(b->pixels, b->pixels + b->w * b->h);
}

void put_bitmap_bytes(vemo_bitmap *b, const std::vector<uint8_t> &v)
{
    memcpy(b->pixels, v.data(), v.size());
}

// Copies the machine, every display page's pixels, both carts with their sheet and map pixels, the
// seed and the error text.
void take(Snapshot &s, vemo_zorbel_cart *const carts[2])
{
    s.machine = *pstate;
    for (int p = 0; p < ZORBEL_DISPLAY_PAGES; p++)
        s.pixels[p] = bitmap_bytes(pstate->display_pages[p]);
    for (int i = 0; i < 2; i++) {
        s.carts[i] = *carts[i];
        s.gfx[i] = bitmap_bytes(carts[i]->gfx);
        s.map[i] = bitmap_bytes(carts[i]->map);
    }
    s.seed[0] = zb_m_high;
    s.seed[1] = zb_m_low;
    s.error = zorbel_error_string;
}

// Puts a snapshot back. The structs are restored first, and then the pixels are written into the
// bitmaps the restored pointers name, so no bitmap is swapped.
void give(const Snapshot &s, vemo_zorbel_cart *const carts[2])
{
    *pstate = s.machine;
    for (int p = 0; p < ZORBEL_DISPLAY_PAGES; p++)
        put_bitmap_bytes(pstate->display_pages[p], s.pixels[p]);
    for (int i = 0; i < 2; i++) {
        *carts[i] = s.carts[i];
        put_bitmap_bytes(carts[i]->gfx, s.gfx[i]);
        put_bitmap_bytes(carts[i]->map, s.map[i]);
    }
    zb_m_high = s.seed[0];
    zb_m_low = s.seed[1];
    snprintf(zorbel_error_string, sizeof zorbel_error_string, "%s", s.error.c_str());
}

#define SAME_FIELD(f) EXPECT_EQ(0, memcmp(&a.f, &b.f, sizeof a.f)) << #f

// Compares only the listed machine fields plus the seed, error, pages and both carts. The draw
// target must be the same bitmap, not just one with equal pixels.
void expect_same(const Snapshot &a, const Snapshot &b)
{
    SAME_FIELD(machine.ram);
    SAME_FIELD(machine.draw_state);
    SAME_FIELD(machine.cart_data);
    SAME_FIELD(machine.cart_data_dirty);
    SAME_FIELD(machine.buttons);
    SAME_FIELD(machine.buttons_blocked);
    SAME_FIELD(machine.audio_slow_mask);
    SAME_FIELD(machine.audio_lowpass_mask);
    SAME_FIELD(machine.pending_action);
    SAME_FIELD(machine.load_indicator_frames);
    SAME_FIELD(machine.reload_count);
    SAME_FIELD(seed);
    EXPECT_EQ(a.error, b.error);
    for (int p = 0; p < ZORBEL_DISPLAY_PAGES; p++)
        EXPECT_TRUE(a.pixels[p] == b.pixels[p]) << "page " << p;
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i ? "loaded cart" : "live cart");
        EXPECT_TRUE(a.gfx[i] == b.gfx[i]);
        EXPECT_TRUE(a.map[i] == b.map[i]);
        SAME_FIELD(carts[i].sfx);
        SAME_FIELD(carts[i].patterns);
        SAME_FIELD(carts[i].pattern_flags);
        SAME_FIELD(carts[i].sprite_flags);
    }
    const vemo_bitmap *ta = a.machine.draw_target, *tb = b.machine.draw_target;
    EXPECT_EQ(ta, tb);
}

// The byte-rule reference does one peek and one poke per byte, last byte first when backward. A
// copy towards higher addresses therefore reads each source byte before it is overwritten.
void reference_copy(zorbel_machine *from_m, vemo_zorbel_cart *from_c, zorbel_machine *to_m,
                    vemo_zorbel_cart *to_c, int dest, int src, int len, bool backward)
{
    for (int i = 0; i < len; i++) {
        int k = backward ? len - 1 - i : i;
        zorbel_poke(to_m, to_c, dest + k, zorbel_peek(from_m, from_c, src + k));
    }
}

} // namespace

TEST_F(MachineTest, FastPathsAgreeWithTheByteRulesOnRandomData)
{
    std::mt19937 rng(20261214);
    auto pick = [&](int n) { return (int)(rng() % (uint32_t)n); };
    vemo_zorbel_cart *const carts[2] = {live, loaded};
    // interesting places: region edges, registers, the upper-memory switch
    const int anchors[] = {ZORBEL_MEM_GFX,
                           ZORBEL_MEM_GFX_MAP - 0x10,
                           ZORBEL_MEM_GFX_MAP,
                           ZORBEL_MEM_MAP - 8,
                           ZORBEL_MEM_MAP,
                           ZORBEL_MEM_FLAGS - 0x10,
                           ZORBEL_MEM_FLAGS,
                           ZORBEL_MEM_MUSIC - 0x10,
                           ZORBEL_MEM_MUSIC,
                           ZORBEL_MEM_SFX,
                           ZORBEL_MEM_USER - 0x10,
                           ZORBEL_MEM_USER,
                           ZORBEL_MEM_CART_DATA - 0x10,
                           ZORBEL_MEM_CART_DATA,
                           ZORBEL_MEM_DRAW_STATE - 0x10,
                           ZORBEL_MEM_DRAW_STATE,
                           ZORBEL_REG_MENU_SUPPRESS,
                           ZORBEL_REG_MACHINE_FLAGS,
                           ZORBEL_MEM_GPIO,
                           ZORBEL_MEM_SCREEN - 0x10,
                           ZORBEL_MEM_SCREEN,
                           ZORBEL_MEM_UPPER - 0x10,
                           ZORBEL_MEM_UPPER,
                           ZORBEL_RAM_SIZE - 0x10};
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        // random contents everywhere
        for (int a = 0; a < 0x10000; a++)
            m->ram[a] = (uint8_t)rng();
        for (int p = 0; p < ZORBEL_DISPLAY_PAGES; p++)
            for (int i = 0; i < 128 * 128; i++)
                m->display_pages[p]->pixels[i] = (uint8_t)(rng() & 0x3f);
        for (vemo_zorbel_cart *c : carts) {
            for (int i = 0; i < 128 * 128; i++)
                c->gfx->pixels[i] = (uint8_t)(rng() & (round & 1 ? 0x1f : 0x0f));
            for (int i = 0; i < 128 * 64; i++)
                c->map->pixels[i] = (uint8_t)rng();
            // Flags, music and sound effects are filled through poke with no machine, so the
            // cart's decoded fields hold values the byte rules can produce.
            for (int a = ZORBEL_MEM_FLAGS; a < ZORBEL_MEM_USER; a++)
                zorbel_poke(nullptr, c, a, (int)rng());
        }
        // A third of rounds open upper memory with 0x10; the rest take a random flags byte.
        m->ram[ZORBEL_REG_MACHINE_FLAGS] = (uint8_t)(pick(3) == 0 ? 0x10 : rng());
        m->reset_glitch_frames = pick(4) == 0;
        m->pending_action = ZORBEL_PENDING_NONE;
        zorbel_error_string[0] = 0;
        snprintf(m->last_reload_file, sizeof m->last_reload_file, "%s", pick(2) ? "f.zb" : "");
        m->reload_count = pick(40);

        // Half the addresses sit within 0x20 of an anchor and the rest fall anywhere in 0..0xffff.
        // One in eight may then be shifted by 0x10000 either way.
        auto address = [&]() {
            int a = pick(2) ? anchors[pick(sizeof anchors / sizeof anchors[0])] + pick(0x40) - 0x20
                            : pick(0x10000);
            return a + (pick(8) == 0 ? 0x10000 * (pick(3) - 1) : 0); // outside 0..0xffff too
        };
        int op = pick(3);
        int dest = address();
        // A third of sources lie within 0x10 of the destination, sometimes a wrap away, so
        // overlapping copies come up often.
        int src = pick(3) == 0 ? dest + pick(0x21) - 0x10 + 0x10000 * (pick(3) - 1) : address();
        // A quarter of lengths reach up to 0x7fff, and the rest go up to 0x2ff; 0 can come up.
        int len = pick(4) == 0 ? pick(0x8000) : pick(0x300);

        // the records are large: keep them off the stack
        auto before = std::make_unique<Snapshot>();
        auto fast = std::make_unique<Snapshot>();
        auto slow = std::make_unique<Snapshot>();
        take(*before, carts);
        if (op == 0)
            zorbel_memcpy(m, live, dest, src, len);
        else if (op == 1)
            zorbel_memset(m, live, dest, src, len);
        else
            zorbel_reload(m, live, dest, src, len);
        take(*fast, carts);
        give(*before, carts);
        // memcpy and memset are replayed only for lengths 1 to 0x7fff; for any other length slow
        // equals before, so the fast route must have changed nothing. Reload replays anything
        // below 0x8000, so a zero length still runs the indicator step.
        if (op == 0 && len > 0 && len < 0x8000) {
            // The copy runs backward when dest is not below src, compared before any wrap, as the
            // overlap cases above expect.
            reference_copy(m, live, m, live, dest, src, len, !(dest < src));
        } else if (op == 1 && len > 0 && len < 0x8000) {
            for (int i = 0; i < len; i++)
                zorbel_poke(m, live, dest + i, src);
        } else if (op == 2 && len < 0x8000) {
            // Reload reads the loaded cart with no machine and writes the live cart through the
            // machine.
            reference_copy(nullptr, loaded, m, live, dest, src, len, false);
            if (m->last_reload_file[0]) {
                m->last_reload_file[0] = 0;
                // Uses the same indicator rule as the cases above: 30 minus the count, at least 0,
                // then the count becomes 28.
                m->load_indicator_frames = m->reload_count < 30 ? 30 - m->reload_count : 0;
                m->reload_count = 28;
            }
        }
        take(*slow, carts);
        SCOPED_TRACE("op " + std::to_string(op) + " dest " + std::to_string(dest) + " src " +
                     std::to_string(src) + " len " + std::to_string(len));
        expect_same(*fast, *slow);
        // Stops at the first failing round, so one mismatch is reported with its trace.
        if (HasFailure())
            break;
    }
}

namespace
{

// A stand-in for the audio lock that watches one value the mixer reads: it
// must change only while the lock is held, and the lock must be let go.
struct SoundLockWatch {
    // depth counts nested takes, holds counts outermost takes, outside counts changes seen while
    // unlocked, and last is the value at the last outermost release.
    std::function<int()> value;
    int depth = 0, holds = 0, outside = 0, last = 0;
};
SoundLockWatch watch;

// Only the outermost take counts as a hold. If the value differs from last, it changed while no
// lock was held.
void watch_lock()
{
    if (watch.depth++ == 0) {
        watch.holds++;
        if (watch.value() != watch.last)
            watch.outside++;
    }
}

// The outermost release records the value, so the next take can tell whether it moved in between.
void watch_unlock()
{
    if (--watch.depth == 0)
        watch.last = watch.value();
}

// Describes one way of writing memory: write does the writing and value reads what that write
// should change.
struct SoundWriteCase {
    const char *what;
    std::function<void(zorbel_machine *, vemo_zorbel_cart *)> write;
    std::function<int(zorbel_machine *, vemo_zorbel_cart *)> value;
    int holds; // times the lock is taken from outside
};

} // namespace

// The mixer reads the patterns, the sound effects and the sound bytes on the
// audio thread: every way of writing them holds the audio lock while it
// does, once for a run of bytes; other memory is written without it.
TEST_F(MachineTest, SoundMemoryIsWrittenUnderTheAudioLock)
{
    // Each write must change its value. Sound writes take the lock once, even for the 16-byte
    // memset and the 68-byte copy and reload, while sprite flags and general memory take it not at
    // all.
    const SoundWriteCase cases[] = {
        {"poke of a sound byte",
         [](zorbel_machine *m, vemo_zorbel_cart *c) { zorbel_poke(m, c, ZORBEL_REG_SOUND + 1, 5); },
         [](zorbel_machine *m, vemo_zorbel_cart *) { return (int)m->audio_echo_mask; }, 1},
        {"poke of a note",
         [](zorbel_machine *m, vemo_zorbel_cart *c) {
             zorbel_poke(m, c, ZORBEL_MEM_SFX + ZORBEL_SFX_SIZE * 2 + 1, 0x0a);
         },
         [](zorbel_machine *, vemo_zorbel_cart *c) { return (int)c->sfx[2].notes[0].volume; }, 1},
        {"poke of a speed",
         [](zorbel_machine *m, vemo_zorbel_cart *c) {
             zorbel_poke(m, c, ZORBEL_MEM_SFX + ZORBEL_SFX_SIZE * 2 + 65, 3);
         },
         [](zorbel_machine *, vemo_zorbel_cart *c) { return (int)c->sfx[2].speed; }, 1},
        {"poke of a pattern",
         [](zorbel_machine *m, vemo_zorbel_cart *c) { zorbel_poke(m, c, 0x3104, 0x85); },
         [](zorbel_machine *, vemo_zorbel_cart *c) {
             return c->patterns[1][0] + 256 * c->pattern_flags[1];
         },
         1},
        {"memset over the sound bytes",
         [](zorbel_machine *m, vemo_zorbel_cart *c) {
             zorbel_memset(m, c, ZORBEL_REG_LINE_X, 0x0c, 16);
         },
         [](zorbel_machine *m, vemo_zorbel_cart *) {
             return (int)m->audio_slow_mask + (int)m->audio_lowpass_mask;
         },
         1},
        {"memcpy of a whole sfx",
         [](zorbel_machine *m, vemo_zorbel_cart *c) {
             memset(m->ram + ZORBEL_MEM_USER, 0x3e, 68);
             zorbel_memcpy(m, c, ZORBEL_MEM_SFX + ZORBEL_SFX_SIZE * 7, ZORBEL_MEM_USER, 68);
         },
         [](zorbel_machine *, vemo_zorbel_cart *c) {
             return c->sfx[7].notes[31].pitch + c->sfx[7].loop_end;
         },
         1},
        {"reload of a whole sfx",
         [](zorbel_machine *m, vemo_zorbel_cart *c) {
             // Changing the source first makes the reload alter speed, so the value check sees a
             // difference.
             pitem[0].cart->sfx[9].speed = 41;
             zorbel_reload(m, c, ZORBEL_MEM_SFX + ZORBEL_SFX_SIZE * 9,
                           ZORBEL_MEM_SFX + ZORBEL_SFX_SIZE * 9, 68);
         },
         [](zorbel_machine *, vemo_zorbel_cart *c) { return (int)c->sfx[9].speed; }, 1},
        {"sprite flags are no sound",
         [](zorbel_machine *m, vemo_zorbel_cart *c) {
             zorbel_memset(m, c, ZORBEL_MEM_FLAGS, 7, 256);
         },
         [](zorbel_machine *, vemo_zorbel_cart *c) { return c->sprite_flags[255]; }, 0},
        {"general memory is no sound",
         [](zorbel_machine *m, vemo_zorbel_cart *c) { zorbel_poke(m, c, ZORBEL_MEM_USER, 7); },
         [](zorbel_machine *m, vemo_zorbel_cart *) { return (int)m->ram[ZORBEL_MEM_USER]; }, 0},
    };
    zorbel_hook.sound.lock_audio = watch_lock;
    zorbel_hook.sound.unlock_audio = watch_unlock;
    for (const SoundWriteCase &c : cases) {
        SCOPED_TRACE(c.what);
        zorbel_machine *machine = m;
        vemo_zorbel_cart *cart = live;
        watch = SoundLockWatch{};
        watch.value = [&] { return c.value(machine, cart); };
        int before = watch.last = watch.value();
        c.write(m, live);
        // A change after the write with no later take means the final bytes were written unlocked.
        if (watch.value() != watch.last)
            watch.outside++;
        EXPECT_NE(before, watch.value());
        EXPECT_EQ(c.holds, watch.holds);
        // Unlocked writes change the value with no hold, so outside is checked only for cases that
        // should lock.
        if (c.holds) {
            EXPECT_EQ(0, watch.outside);
        }
        // Every take must be released.
        EXPECT_EQ(0, watch.depth);
    }
}
