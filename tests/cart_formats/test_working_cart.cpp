#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "../framework/save_faults.h"
#include "platform/vemo_platform_fake.h"
#include "stored_fixture.h"
#include "test_child.h"
#include "vemo_bitmap.h"
#include "vemo_ctext.h"
#include "vemo_path.h"
#include "vemo_stream.h"
#include "zorbel_cart_hooks.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_cart_legacy.h"
#include "zorbel_cart_lua.h"
#include "zorbel_cart_png.h"
#include "zorbel_console.h"
#include "zorbel_bulk.h"
#include "zorbel_cstore.h"
#include "zorbel_hooks.h"
#include "zorbel_memmap.h"
#include "zorbel_program.h"
#include "zorbel_working_cart.h"

namespace
{

std::vector<std::pair<std::string, int>> printed;
void listen(const char *text, int colour)
{
    printed.push_back({text, colour});
}
std::vector<std::pair<std::string, int>> messages;
void show(const char *text, int ms)
{
    messages.push_back({text, ms});
}

bool was_printed(const std::string &text)
{
    for (auto &p : printed)
        if (p.first == text)
            return true;
    return false;
}

std::string replace(std::string s, const std::string &from, const std::string &to)
{
    size_t at = s.find(from);
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

// The working cart with code tabs, the console and the status line listened
// to.
class WorkingCart : public StoredCarts
{
  protected:
    void SetUp() override
    {
        StoredCarts::SetUp();
        for (auto &tab : pstate->code_tabs)
            tab = vemo_create_ctext(nullptr, VEMO_CART_CODE_SIZE);
        pstate->tab_count = ZORBEL_CODE_TABS;
        pstate->current_tab = pstate->code_tabs[0];
        pstate->cart_version_refused = 0;
        pstate->root_path[0] = 0;
        pstate->working_folder[0] = 0;
        zorbel_cart_app_refs_reset();
        zorbel_cart_app_ref.show_message = show;
        zorbel_console_listener = listen;
        printed.clear();
        messages.clear();
        clear_cstore_file_list();
    }
    void TearDown() override
    {
        zorbel_console_listener = nullptr;
        zorbel_cart_app_refs_reset();
        for (auto &tab : pstate->code_tabs) {
            vemo_destroy_ctext(tab);
            tab = nullptr;
        }
        StoredCarts::TearDown();
    }

    // A text cart file of the given version.
    std::string write_text_cart(const std::string &name, const vemo_zorbel_cart *c, int version)
    {
        std::string p = path(name);
        EXPECT_EQ(vemo_save_zorbel_cart(c, p.c_str()), 0);
        write_file(p, replace(read_file(p), "version 27", "version " + std::to_string(version)));
        return p;
    }
    static std::string hash_of(const vemo_zorbel_cart *c)
    {
        char h[CART_HASH_SIZE];
        hash_cart(c, h);
        return h;
    }
    vemo_zorbel_cart *working()
    {
        return pitem[0].cart;
    }
};

// -------------------------------------------------------------------------
// Loading each form, with the legacy fixes by version

cart_ptr sound_cart()
{
    cart_ptr c(vemo_create_zorbel_cart());
    // sfx 1: a loud noise note, a quieter one, and a slide into silence
    c->sfx[1].notes[0] = {30, 6, 7, 0, 0};
    c->sfx[1].notes[1] = {30, 6, 3, 0, 0};
    c->sfx[1].notes[2] = {20, 1, 0, 1, 0};
    return c;
}

TEST_F(WorkingCart, EachFormLoadsWithTheFixesItsVersionNeeds)
{
    struct expect {
        int loud_noise; // volume of the loud noise note after loading
        int slide;      // effect of the silent slide after loading
    };
    cart_ptr c = sound_cart();
    snprintf(c->code, VEMO_CART_CODE_SIZE, "%s", std::string(300, 'x').c_str());
    std::vector<uint8_t> image(CART_IMAGE_SIZE);
    // A code that compresses, so the image carries a compression header.
    ASSERT_EQ(save_zorbel_cart_32k(c.get(), image.data()), CART_IMAGE_OK);

    cart_ptr modern = sound_cart();
    modern->sfx[5].mode = 2; // a later feature: silent slides stay
    memcpy(modern->code, c->code, VEMO_CART_CODE_SIZE);
    struct fixture {
        std::string file;
        expect want;
    } fixtures[] = {
        {write_text_cart("v4.zb", c.get(), 4), {5, 0}},
        {write_text_cart("v10.zb", c.get(), 10), {7, 0}},
        {write_text_cart("v11.zb", c.get(), 11), {7, 1}},
        {write_text_cart("v10mode.zb", modern.get(), 10), {7, 1}},
        {path("c.zb.png"), {7, 1}},
        {path("image.bin"), {7, 1}}, // 32 KiB: the current version
    };
    ASSERT_EQ(save_zorbel_cart_png(c.get(), path("c.zb.png").c_str()), 0);
    write_file(path("image.bin"), std::string(image.begin(), image.end()));

    for (const fixture &f : fixtures) {
        SCOPED_TRACE(f.file);
        ASSERT_EQ(load_working_cart(f.file.c_str()), 0);
        vemo_sfx &s = working()->sfx[1];
        EXPECT_EQ(s.notes[0].volume, f.want.loud_noise);
        EXPECT_EQ(s.notes[1].volume, 3);
        EXPECT_EQ(s.notes[2].effect, f.want.slide);
        EXPECT_EQ(working()->legacy_fixed, 1);
        EXPECT_EQ(std::string(pstate->cart_path), f.file);
        EXPECT_EQ(std::string(pstate->loaded_cart_hash), hash_of(working()));
        EXPECT_EQ(strlen(working()->code), 300u);
        EXPECT_STREQ(pstate->code_tabs[0]->text, working()->code);
    }
}

TEST_F(WorkingCart, OldSongsKeepTheirTimingBySwappingChannels)
{
    cart_ptr c(vemo_create_zorbel_cart());
    auto set_sfx = [&](int n, int speed, bool looping) {
        c->sfx[n].speed = speed;
        c->sfx[n].loop_start = 0;
        c->sfx[n].loop_end = looping ? 8 : 0;
    };
    set_sfx(1, 32, true);
    set_sfx(2, 16, false);
    set_sfx(3, 8, false);
    set_sfx(4, 16, false);
    int32_t left_alone[4] = {1, 2, 0x41, 0x42};
    int32_t swapped[4] = {3, 0x41, 4, 0x43};
    memcpy(c->patterns[0], left_alone, sizeof left_alone);
    memcpy(c->patterns[1], swapped, sizeof swapped);
    for (int version : {4, 5}) {
        SCOPED_TRACE(version);
        printed.clear();
        std::string f = write_text_cart("song.zb", c.get(), version);
        ASSERT_EQ(load_working_cart(f.c_str()), 0);
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(working()->patterns[0][ch], left_alone[ch]);
        const int32_t want[4] = {4, 0x41, 3, 0x43};
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(working()->patterns[1][ch], version <= 4 ? want[ch] : swapped[ch]);
        EXPECT_EQ(was_printed("legacy: pat 1 swap chan: 0 2"), version <= 4);
    }
}

TEST_F(WorkingCart, OldCartsGetTheirApiAndWarnings)
{
    cart_ptr c(vemo_create_zorbel_cart());
    snprintf(c->code, VEMO_CART_CODE_SIZE, "print(\"" LEGACY_API_CART_MARK "\")\nx=a@@b\n");
    struct fixture {
        int version;
        bool api;
        bool warning;
    } fixtures[] = {{4, true, false},
                    {5, false, false},
                    {19, false, true},
                    {23, false, true},
                    {24, false, false}};
    for (const fixture &f : fixtures) {
        SCOPED_TRACE(f.version);
        printed.clear();
        messages.clear();
        std::string file = write_text_cart("old.zb", c.get(), f.version);
        ASSERT_EQ(load_working_cart(file.c_str()), 0);
        std::string code = working()->code;
        EXPECT_EQ(code.rfind(zorbel_legacy_api, 0) == 0, f.api);
        EXPECT_NE(code.find(c->code), std::string::npos);
        EXPECT_EQ(was_printed("legacy: 0.1.1 api injected"), f.api);
        EXPECT_EQ(messages.size(), f.warning ? 1u : 0u);
        if (f.warning) {
            EXPECT_EQ(messages[0].first, "warning: possible deprecated @@");
        }
    }
}

TEST_F(WorkingCart, FileOfExactly32KiBWithoutCompressedCodeIsNoImage)
{
    cart_ptr c(vemo_create_zorbel_cart());
    snprintf(c->code, VEMO_CART_CODE_SIZE, "x=1");
    std::vector<uint8_t> image(CART_IMAGE_SIZE);
    ASSERT_EQ(save_zorbel_cart_32k(c.get(), image.data()), CART_IMAGE_OK); // stored raw
    write_file(path("plain.bin"), std::string(image.begin(), image.end()));
    vemo_zorbel_cart *before = working();
    EXPECT_EQ(load_working_cart(path("plain.bin").c_str()), 1);
    EXPECT_EQ(working(), before);
}

TEST_F(WorkingCart, NamesAreCompletedInOrder)
{
    cart_ptr c(vemo_create_zorbel_cart());
    auto put = [&](const std::string &name, bool png) {
        snprintf(c->code, VEMO_CART_CODE_SIZE, "-- %s", name.c_str());
        if (png)
            ASSERT_EQ(save_zorbel_cart_png(c.get(), path(name).c_str()), 0);
        else
            ASSERT_EQ(vemo_save_zorbel_cart(c.get(), path(name).c_str()), 0);
    };
    put("both.zb", false);
    put("both.zb.png", true);
    put("pic.zb.png", true);
    put("only.png", true);
    struct lookup {
        const char *asked;
        const char *found;
    } cases[] = {
        {"both", "both.zb"},       {"pic", "pic.zb.png"},  {"only", "only.png"},
        {"pic.png", "pic.zb.png"}, {"both.zb", "both.zb"},
    };
    for (const lookup &l : cases) {
        SCOPED_TRACE(l.asked);
        ASSERT_EQ(load_working_cart(path(l.asked).c_str()), 0);
        EXPECT_EQ(std::string(pstate->cart_path), path(l.found));
        // The file found names the cart, folder left out.
        EXPECT_STREQ(pstate->cart_file_name, l.found);
        EXPECT_EQ(std::string(working()->code), std::string("-- ") + l.found);
    }
    EXPECT_EQ(load_working_cart(path("none").c_str()), 1);
}

TEST_F(WorkingCart, NewerTextCartStopsTheSearch)
{
    cart_ptr c(vemo_create_zorbel_cart());
    write_text_cart("new.zb", c.get(), 28);
    ASSERT_EQ(save_zorbel_cart_png(c.get(), path("new.zb.png").c_str()), 0);
    vemo_zorbel_cart *before = working();
    EXPECT_EQ(load_working_cart(path("new").c_str()), 1);
    EXPECT_EQ(working(), before);
    // A refusal of an earlier load does not stop the next search.
    ASSERT_EQ(save_zorbel_cart_png(c.get(), path("later.zb.png").c_str()), 0);
    EXPECT_EQ(load_working_cart(path("later").c_str()), 0);
}

TEST_F(WorkingCart, CartOwnPatchIsAppliedAtEveryLoad)
{
    cart_ptr c = patterned_cart(9, "-- patched");
    std::string file = write_text_cart("patched.zb", c.get(), 27);
    std::string hash = hash_of(c.get());
    const char *patch = get_sandboxed_cstore_filename(hash.c_str());
    ASSERT_NE(patch, nullptr);
    std::string patch_name = patch;
    // A patch whose every byte differs from the cart, marking only 0x3200.
    cart_ptr p = patterned_cart(10, "");
    memset(p->change_mask, 0, sizeof p->change_mask);
    p->change_mask[ZORBEL_MEM_SFX >> 3] = 1;
    ASSERT_EQ(vemo_save_zorbel_cart(p.get(), patch_name.c_str()), 0);

    for (int pass = 0; pass < 2; pass++) {
        ASSERT_EQ(load_working_cart(file.c_str()), 0);
        std::vector<uint8_t> got = memory_of(working()), want = memory_of(c.get());
        for (int a = 0; a < ZORBEL_CART_MEM_SIZE; a++)
            if (a != ZORBEL_MEM_SFX) {
                ASSERT_EQ(got[a], want[a]) << a;
            }
        EXPECT_EQ(got[ZORBEL_MEM_SFX], zorbel_peek(nullptr, p.get(), ZORBEL_MEM_SFX));
        EXPECT_NE(got[ZORBEL_MEM_SFX], want[ZORBEL_MEM_SFX]);
        // The cart keeps the hash of its file, which names the patch.
        EXPECT_EQ(std::string(pstate->loaded_cart_hash), hash);
    }
    // A cart with no name is known by its patch file.
    cart_ptr unnamed = patterned_cart(9, "-- patched");
    ASSERT_NE(prepare_loaded_cart(unnamed.release(), nullptr), nullptr);
    EXPECT_EQ(std::string(pstate->cart_path), patch_name);
    EXPECT_EQ(std::string(pstate->cart_file_name), patch_name.substr(patch_name.rfind('/') + 1));
}

TEST_F(WorkingCart, SharedAreaTakesWhicheverSideHoldsSomething)
{
    cart_ptr c(vemo_create_zorbel_cart());
    c->gfx->rows[64][0] = 5; // lower sprite sheet only
    std::string gfx_side = write_text_cart("gfx.zb", c.get(), 27);
    ASSERT_EQ(load_working_cart(gfx_side.c_str()), 0);
    EXPECT_EQ(working()->map->rows[32][0], 5);

    // Text carts leave the lower map rows to the sprite sheet; a cart made
    // in memory may hold both, and then the map side wins.
    vemo_zorbel_cart *d = vemo_create_zorbel_cart();
    d->gfx->rows[64][0] = 5;
    d->map->rows[40][3] = 0x21;
    ASSERT_EQ(prepare_loaded_cart(d, path("map.zb").c_str()), d);
    EXPECT_EQ(working()->map->rows[40][3], 0x21);
    EXPECT_EQ(working()->gfx->rows[64][0], 0);
}

// Whatever an editor left, a cart loaded starts the editors afresh.
TEST_F(WorkingCart, LoadingResetsTheEditors)
{
    cart_ptr c(vemo_create_zorbel_cart());
    std::string file = write_text_cart("editors.zb", c.get(), 27);
    memset(&pstate->editor_state, 0x5a, sizeof pstate->editor_state);
    ASSERT_EQ(load_working_cart(file.c_str()), 0);
    EXPECT_EQ(pstate->editor_state.sprite, 1);
    EXPECT_EQ(pstate->editor_state.other[0], 0);
}

TEST_F(WorkingCart, NameThatDoesNotFitIsRefused)
{
    std::string long_name = path(std::string(sizeof pstate->cart_path, 'n') + ".zb");
    vemo_zorbel_cart *before = working();
    EXPECT_EQ(prepare_loaded_cart(vemo_create_zorbel_cart(), long_name.c_str()), nullptr);
    EXPECT_EQ(working(), before);
    EXPECT_EQ(prepare_loaded_cart(nullptr, "x.zb"), nullptr);
}

// The window's title follows each cart that becomes the working cart, and
// only those.
TEST_F(WorkingCart, ALoadedCartUpdatesTheWindowTitle)
{
    static int updates;
    updates = 0;
    zorbel_hook.player.update_window_title = [] { updates++; };
    vemo_zorbel_cart *c = vemo_create_zorbel_cart();
    std::string file = write_text_cart("titled.zb", c, 27);
    vemo_destroy_zorbel_cart(c);
    ASSERT_EQ(load_working_cart(file.c_str()), 0);
    EXPECT_EQ(updates, 1);
    EXPECT_NE(load_working_cart(path("gone.zb").c_str()), 0);
    std::string long_name = path(std::string(sizeof pstate->cart_path, 'n') + ".zb");
    EXPECT_EQ(prepare_loaded_cart(vemo_create_zorbel_cart(), long_name.c_str()), nullptr);
    EXPECT_EQ(updates, 1);
    zorbel_hook.player = zorbel_hook_defaults.player;
}

// -------------------------------------------------------------------------
// Lua source

TEST_F(WorkingCart, LuaSourceInEachEncodingReadsAsTheSameText)
{
    const std::string text = "a=1\r\nb=2\n";
    auto utf16 = [](const std::string &s, bool big) {
        std::string out = big ? "\xfe\xff" : "\xff\xfe";
        for (char ch : s)
            out += big ? std::string(1, '\0') + ch : std::string(1, ch) + '\0';
        return out;
    };
    auto utf32 = [](const std::string &s, bool big) {
        std::string out = big ? std::string("\0\0\xfe\xff", 4) : std::string("\xff\xfe\0\0", 4);
        for (char ch : s)
            out += big ? std::string(3, '\0') + ch : ch + std::string(3, '\0');
        return out;
    };
    struct encoding {
        const char *name;
        std::string bytes;
    } encodings[] = {
        {"plain", text},
        {"utf8 bom", "\xef\xbb\xbf" + text},
        {"utf16le", utf16(text, false)},
        {"utf16be", utf16(text, true)},
        {"utf32le", utf32(text, false)},
        {"utf32be", utf32(text, true)},
        // half a unit at the end is no character
        {"utf16le cut", utf16(text, false) + "x"},
        {"utf32be cut", utf32(text, true) + "ab"},
    };
    for (const encoding &e : encodings) {
        SCOPED_TRACE(e.name);
        write_file(path("code.lua"), e.bytes);
        ASSERT_EQ(load_working_cart(path("code.lua").c_str()), 0);
        // Every line is kept, and one line break ends the text.
        EXPECT_STREQ(working()->code, "a=1\nb=2\n\n");
    }
}

TEST_F(WorkingCart, LuaCharactersOutsideOneByteAreSpelledInHex)
{
    // U+00E9 and U+4E2D in UTF-16 little-endian: the first fits one byte.
    write_file(path("wide.lua"), std::string("\xff\xfe"
                                             "a\0\xe9\0\x2d\x4e",
                                             8));
    ASSERT_EQ(load_working_cart(path("wide.lua").c_str()), 0);
    EXPECT_STREQ(working()->code, "a\xe9_x2d4e\n");
}

// A Lua file whose text passes the code's limit is refused, not cut: its
// last line "lives=12345" ran as "lives=12". The line break that ends the
// code is added only where it fits, so a text of exactly the limit loads
// whole.
TEST_F(WorkingCart, LuaTextOverTheLimitRefusesTheCart)
{
    auto text_of = [](size_t n, const std::string &last) {
        std::string t;
        while (t.size() + last.size() < n)
            t += "-- " + std::string(std::min<size_t>(60, n - last.size() - t.size()), 'x') + "\n";
        t.resize(n - last.size(), 'x');
        return t + last;
    };
    struct Case {
        const char *what;
        std::string bytes;
        std::string code; // as loaded; empty when refused
        int refused;
    };
    const std::string under = text_of(65534, "\nlives=12345");
    const std::string at = text_of(65535, "\nlives=12345");
    const Case cases[] = {
        {"one under", under, under + "\n", 0},
        {"at the limit", at, at, 0},
        {"at the limit in UTF-16",
         "\xff\xfe" +
             [&] {
                 std::string w;
                 for (char ch : std::string(65530, 'a'))
                     w += std::string(1, ch) + '\0';
                 return w;
             }(),
         std::string(65530, 'a') + "\n", 0},
        {"one over", text_of(65536, "\nlives=12345"), "", 65536},
        {"a carriage return over", text_of(65535, "\nlives=12345") + "\r\n", "", 65536},
        // what was read of it fits, the rest was never seen
        {"longer than is read", std::string(LUA_SOURCE_MAX, '\r') + "lives=1\n", "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        snprintf(working()->code, VEMO_CART_CODE_SIZE, "-- kept");
        vemo_zorbel_cart *before = working();
        write_file(path("code.lua"), c.bytes);
        int failed = load_working_cart(path("code.lua").c_str());
        EXPECT_EQ(zorbel_code_refused_length, c.refused);
        if (c.refused) {
            EXPECT_EQ(failed, 1);
            EXPECT_EQ(working(), before);
            EXPECT_STREQ(working()->code, "-- kept");
            continue;
        }
        ASSERT_EQ(failed, 0);
        EXPECT_EQ(std::string(working()->code), c.code);
    }
}

// ctrl-r takes in a file changed outside only when it loads whole: one over
// the limit leaves the cart in use as it is.
TEST_F(WorkingCart, AQuickLoadOfCodeOverTheLimitKeepsTheCart)
{
    cart_ptr c = patterned_cart(1, "lives=3");
    std::string file = path("edited.zb");
    ASSERT_EQ(vemo_save_zorbel_cart(c.get(), file.c_str()), 0);
    ASSERT_EQ(load_working_cart(file.c_str()), 0);
    vemo_zorbel_cart *loaded = working();
    std::string filler;
    while (filler.size() < 65600)
        filler += "-- " + std::string(96, 'x') + "\n";
    write_file(file, replace(read_file(file), "lives=3", "lives=3\n" + filler + "lives=1"));
    EXPECT_EQ(detect_external_changes(), 0);
    do_quick_load();
    EXPECT_EQ(working(), loaded);
    EXPECT_STREQ(working()->code, "lives=3");
}

// -------------------------------------------------------------------------
// Saving

class SavingCart : public WorkingCart
{
  protected:
    void set_tab(int i, const std::string &code)
    {
        snprintf(pstate->code_tabs[i]->text, VEMO_CART_CODE_SIZE, "%s", code.c_str());
    }
    std::vector<std::string> backups()
    {
        std::vector<std::string> names;
        DIR *d = opendir(path("backup").c_str());
        for (dirent *e = d ? readdir(d) : nullptr; e; e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        if (d)
            closedir(d);
        return names;
    }
};

TEST_F(SavingCart, SavesTheTabsAndTakesTheNewName)
{
    set_tab(0, "-- first");
    set_tab(1, "-- second");
    zorbel_poke(nullptr, working(), 0x10, 0x99);
    ASSERT_EQ(save_working_cart(path("saved").c_str()), 0);
    EXPECT_EQ(std::string(pstate->cart_path), path("saved.zb"));
    EXPECT_EQ(std::string(pstate->loaded_cart_hash), hash_of(working()));
    cart_ptr back(vemo_load_zorbel_cart(path("saved.zb").c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->code),
              std::string("-- first") + ZORBEL_TAB_SEPARATOR + "-- second");
    EXPECT_EQ(zorbel_peek(nullptr, back.get(), 0x10), 0x99);

    // As a PNG cart, with the warning for a blank label.
    ASSERT_EQ(save_working_cart(path("saved.png").c_str()), 0);
    EXPECT_EQ(std::string(pstate->cart_path), path("saved.zb.png"));
    EXPECT_TRUE(was_printed("warning: label is blank"));
    back.reset(load_zorbel_cart_png(path("saved.zb.png").c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(zorbel_peek(nullptr, back.get(), 0x10), 0x99);
}

TEST_F(SavingCart, ExistingFileUnderANewNameIsBackedUpFirst)
{
    write_file(path("mine.zb"), "older work");
    set_tab(0, "-- v1");
    ASSERT_EQ(save_working_cart(path("mine.zb").c_str()), 0);
    std::vector<std::string> copies = backups();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].substr(16), "mine.zb"); // after "yyyymmdd_hhmmss_"
    EXPECT_EQ(read_file(path("backup/" + copies[0])), "older work");

    // Saving again under the same name makes no backup.
    set_tab(0, "-- v2");
    ASSERT_EQ(save_working_cart(path("mine.zb").c_str()), 0);
    EXPECT_EQ(backups().size(), 1u);
}

// A save over another file goes on only once that file's backup is made:
// when the backup cannot be made (its folder is a file, or the disk is full
// as the backup is written) the save is refused with the reason why, and the
// file is left as it was.
TEST_F(SavingCart, ASaveWhoseBackupFailsLeavesTheFile)
{
    // more than a backup copies: a backup of its start would lose the rest
    const std::string large(BACKUP_COPY_MAX + 1, 'w');
    struct Case {
        const char *what;
        bool folder_is_a_file;
        int fault; // the step of the save that fails, 0 for none
        std::string old;
        const char *why;
    } cases[] = {
        {"the backup folder is a file", true, 0, "older work", "Not a directory"},
        {"a full disk as the backup is made", false, 1, "older work", "No space left on device"},
        {"a file larger than a backup copies", false, 0, large, "the file is too large to back up"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        remove_tree(path("backup"));
        if (c.folder_is_a_file)
            write_file(path("backup"), "not a folder");
        write_file(path("mine.zb"), c.old);
        pstate->cart_path[0] = 0;
        messages.clear();
        set_tab(0, "-- new work");
        vemo_fault_arm(c.fault);
        testing::internal::CaptureStderr();
        EXPECT_EQ(save_working_cart(path("mine.zb").c_str()), 1);
        std::string err = testing::internal::GetCapturedStderr();
        vemo_fault_arm(0);
        EXPECT_TRUE(read_file(path("mine.zb")) == c.old);
        EXPECT_STREQ(pstate->cart_path, "");
        EXPECT_NE(err.find(save_failure_line(path("mine.zb"), std::string("its backup could not "
                                                                          "be made (") +
                                                                  c.why + ")")),
                  std::string::npos)
            << err;
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, "** failed to save **");
        unlink(path("backup").c_str());
    }
}

// A cart whose name is near the longest a file may have: its backup's name
// keeps the date and time and the extension, and takes as much of the
// cart's name as fits, never half of a character.
TEST_F(SavingCart, ALongNameIsCutToFitItsBackup)
{
    std::string e_acute = "\xc3\xa9";
    std::string accented;
    for (int i = 0; i < 126; i++)
        accented += e_acute;
    const std::string names[] = {std::string(247, 'n') + ".zb", std::string(252, 'm') + ".zb",
                                 accented + ".zb"};
    for (const std::string &name : names) {
        SCOPED_TRACE(name.size());
        remove_tree(path("backup"));
        write_file(path(name), "older work");
        pstate->cart_path[0] = 0;
        set_tab(0, "-- new work");
        testing::internal::CaptureStderr();
        EXPECT_EQ(save_working_cart(path(name).c_str()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        std::vector<std::string> copies = backups();
        ASSERT_EQ(copies.size(), 1u);
        const std::string &copy = copies[0];
        EXPECT_LE(copy.size(), 255u);
        EXPECT_EQ(copy[15], '_') << copy; // after "yyyymmdd_hhmmss"
        EXPECT_EQ(copy.substr(copy.size() - 3), ".zb") << copy;
        // the cart's name, as far as it fits, in whole characters
        std::string kept = copy.substr(16, copy.size() - 16 - 3);
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << copy;
        EXPECT_EQ(kept.size() % (name == names[2] ? 2 : 1), 0u) << copy;
        EXPECT_EQ(read_file(path("backup/" + copy)), "older work");
        unlink(path(name).c_str());
    }
}

// save("p") save("q") save("p"): the second backup of p falls in the same
// second as the first, whose name it took, and the user's p was then in no
// file at all. A backup takes the next free name instead. Backups of p that
// another save made in every second around now stand in for the first
// one, so the saves here meet a taken name whenever they run.
TEST_F(SavingCart, ABackupNeverReplacesAnother)
{
    ASSERT_EQ(mkdir(path("backup").c_str(), 0755), 0);
    std::map<std::string, std::string> others;
    time_t now = time(nullptr);
    for (int s = -5; s < 300; s++) {
        time_t t = now + s;
        struct tm local;
        ASSERT_NE(localtime_r(&t, &local), nullptr);
        char name[64];
        strftime(name, sizeof name, "%Y%m%d_%H%M%S_p.zb", &local);
        others[name] = std::string("another backup ") + name;
        write_file(path("backup/") + name, others[name]);
    }
    write_file(path("p.zb"), "the user's p");
    set_tab(0, "-- mine");
    ASSERT_EQ(save_working_cart(path("p").c_str()), 0);
    ASSERT_EQ(save_working_cart(path("q").c_str()), 0);
    ASSERT_EQ(save_working_cart(path("p").c_str()), 0);

    std::vector<std::string> made;
    for (const std::string &name : backups()) {
        if (others.count(name)) {
            EXPECT_EQ(read_file(path("backup/" + name)), others[name]) << name;
        } else {
            made.push_back(read_file(path("backup/" + name)));
            EXPECT_EQ(name.substr(name.size() - 5), "_p.zb") << name;
        }
    }
    EXPECT_EQ(backups().size(), others.size() + 2);
    ASSERT_EQ(made.size(), 2u);
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made[0], "the user's p");
    EXPECT_EQ(made[1].substr(0, 16), "zorbel cartridge");
    EXPECT_EQ(read_file(path("p.zb")), made[1]);
}

// A program killed while it writes a backup leaves no backup that holds
// nothing under a real name (the user would find an empty copy of their
// file, and later backups of that second would take "-2"): the backup has
// no name until it is whole.
TEST_F(SavingCart, AKillWhileABackupIsWrittenLeavesNoBackup)
{
    auto fresh = [&] {
        remove_tree(path("backup"));
        write_file(path("mine.zb"), "older work");
        pstate->cart_path[0] = 0;
    };
    set_tab(0, "-- new work");
    // the backup's first write: the first write of the save
    int first_write = 0;
    for (int n = 1; n < 100 && !first_write; n++) {
        fresh();
        vemo_fault_arm(n);
        testing::internal::CaptureStderr();
        save_working_cart(path("mine.zb").c_str());
        testing::internal::GetCapturedStderr();
        if (vemo_fault_fired() == VEMO_FAULT_WRITE)
            first_write = n;
        vemo_fault_arm(0);
    }
    ASSERT_GT(first_write, 0);
    fresh();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        vemo_fault_arm_kill(first_write);
        save_working_cart(path("mine.zb").c_str());
        _exit(0);
    }
    child_run run = wait_child(pid);
    ASSERT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(backups(), std::vector<std::string>{});
    EXPECT_EQ(read_file(path("mine.zb")), "older work");
    // the next backup takes the first name of its second
    ASSERT_EQ(save_working_cart(path("mine.zb").c_str()), 0);
    std::vector<std::string> copies = backups();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].substr(15), "_mine.zb");
    EXPECT_EQ(read_file(path("backup/" + copies[0])), "older work");
}

// A per-user folder near the longest allowed leaves a backup's name less
// room than the file system gives a name: the name is cut to the room the
// path leaves, and the save goes on.
TEST_F(SavingCart, ABackupNameIsCutToTheRoomItsPathLeaves)
{
    std::string home = dir_.path();
    while (home.size() + 110 < (size_t)vemo_folder_max(VEMO_APPDATA_ROOM))
        home += "/" + std::string(100, 'h');
    home += "/" + std::string(vemo_folder_max(VEMO_APPDATA_ROOM) - home.size() - 1, 'h');
    ASSERT_EQ(std::system(("mkdir -p '" + home + "'").c_str()), 0);
    snprintf(cconfig.home, sizeof cconfig.home, "%s", home.c_str());
    const std::string name = std::string(200, 'n') + ".zb";
    write_file(path(name), "older work");
    set_tab(0, "-- new work");
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_working_cart(path(name).c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::vector<std::string> copies = file_names(home + "/backup", ".zb");
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = home + "/backup/" + copies[0];
    EXPECT_LT(copy.size(), (size_t)VEMO_PATH_SIZE);
    EXPECT_EQ(copies[0][15], '_') << copy;
    EXPECT_EQ(name.compare(0, copies[0].size() - 19, copies[0], 16, copies[0].size() - 19), 0);
    EXPECT_EQ(read_file(copy), "older work");
}

TEST_F(SavingCart, FailedSaveKeepsTheOldFile)
{
    std::string code_too_big;
    for (int i = 0; code_too_big.size() < 60000; i++)
        code_too_big += std::to_string(i * 7919 % 100003) + ",";
    const std::string old_text = "the old file\n";
    struct failure {
        const char *name;
        std::string code;
        bool folder; // a folder in the file's place
    } failures[] = {
        {"big.zb.png", code_too_big, false},
        {"folder.zb", "-- fine", true},
        {"no/such/dir/x.zb", "-- fine", false},
    };
    for (const failure &f : failures) {
        SCOPED_TRACE(f.name);
        messages.clear();
        std::string p = path(f.name);
        if (f.folder)
            ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
        else if (std::string(f.name).find('/') == std::string::npos)
            write_file(p, old_text);
        set_tab(0, f.code);
        pstate->cart_path[0] = 0;
        EXPECT_EQ(save_working_cart(p.c_str()), 1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, "** failed to save **");
        EXPECT_STREQ(pstate->cart_path, "");
        if (!f.folder && std::string(f.name).find('/') == std::string::npos) {
            EXPECT_EQ(read_file(p), old_text);
        }
    }
    EXPECT_TRUE(was_printed("compressed code size too large\n"));
}

TEST_F(SavingCart, FailedSaveAtAnyStepIsToldAndKeepsTheOldFile)
{
    for (const char *name : {"steps.zb", "steps.zb.png"}) {
        SCOPED_TRACE(name);
        std::string target = path(name);
        set_tab(0, "-- 0");
        ASSERT_EQ(save_working_cart(target.c_str()), 0);
        int n = 0, result = 0;
        std::string old, hash;
        std::set<std::string> names;
        std::set<int> kinds = fail_each_step({
            [&] {
                set_tab(0, "-- " + std::to_string(++n));
                result = save_working_cart(target.c_str());
            },
            [&] {
                old = read_file(target);
                hash = pstate->loaded_cart_hash;
                names = names_in(dir_.path());
                messages.clear();
            },
            [&](const failed_save &f) {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(read_file(target), old);
                EXPECT_EQ(names_in(dir_.path()), names);
                EXPECT_EQ(std::string(pstate->cart_path), target);
                EXPECT_EQ(std::string(pstate->loaded_cart_hash), hash);
                EXPECT_EQ(f.err, save_failure_line(target));
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_EQ(messages[0].first, "** failed to save **");
            },
        });
        EXPECT_EQ(kinds, every_kind_of_step());
        EXPECT_EQ(result, 0);
    }
}

TEST_F(SavingCart, CodeOverTheLimitIsNotSaved)
{
    snprintf(working()->code, VEMO_CART_CODE_SIZE, "-- kept");
    set_tab(0, std::string(40000, 'a'));
    set_tab(1, std::string(40000, 'b'));
    EXPECT_EQ(save_working_cart(path("huge.zb").c_str()), 1);
    EXPECT_TRUE(was_printed("program over size limit\n"));
    EXPECT_STREQ(working()->code, "-- kept");
    EXPECT_FALSE(vemo_file_exists(path("huge.zb").c_str()));
}

TEST_F(SavingCart, QuickSaveReportsWhereTheUserLooks)
{
    char bbs[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("bbs", bbs);
    snprintf(pstate->root_path, sizeof pstate->root_path, "%s/", dir_.path().c_str());
    snprintf(pstate->working_folder, sizeof pstate->working_folder, "games/");
    ASSERT_EQ(mkdir(path("games").c_str(), 0755), 0);
    struct report {
        std::string cart_path;
        int to_console;
        const char *text;
    } reports[] = {
        {"", 1, "please speficy a filename"},
        {"", 0, "*** no filename. not saved! ***"},
        {std::string(bbs) + "/carts/x.zb", 1, "can not overwrite bbs cart"},
        {std::string(bbs) + "/carts/x.zb", 0, "* can not overwrite bbs cart! *"},
        {path("games/quick.zb"), 1, "saved quick.zb\n"},
        {path("games/quick.zb"), 0, "saved quick.zb\n"},
        {path("nofolder/q.zb"), 1, "save failed"},
        {path("nofolder/q.zb"), 0, "** save failed **"},
    };
    for (const report &r : reports) {
        SCOPED_TRACE(r.text);
        printed.clear();
        messages.clear();
        snprintf(pstate->cart_path, sizeof pstate->cart_path, "%s", r.cart_path.c_str());
        do_quick_save(r.to_console);
        // each outcome is told once, where the user looks
        if (r.to_console) {
            EXPECT_TRUE(was_printed(r.text));
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages.empty() ? "" : messages.back().first, r.text);
        }
    }
    EXPECT_TRUE(vemo_file_exists(path("games/quick.zb").c_str()));
}

TEST_F(SavingCart, ChangesMadeOutsideAreTakenIn)
{
    cart_ptr c = patterned_cart(1, "-- one");
    std::string file = write_text_cart("ext.zb", c.get(), 27);
    ASSERT_EQ(load_working_cart(file.c_str()), 0);
    vemo_zorbel_cart *loaded = working();
    EXPECT_EQ(detect_external_changes(), 0);
    do_quick_load();
    EXPECT_EQ(working(), loaded);
    EXPECT_TRUE(messages.empty());

    cart_ptr changed = patterned_cart(2, "-- two");
    write_text_cart("ext.zb", changed.get(), 27);
    EXPECT_EQ(detect_external_changes(), 1);
    pstate->cart_file_name[0] = 0; // the quick load records it again
    do_quick_load();
    EXPECT_NE(working(), loaded);
    EXPECT_STREQ(working()->code, "-- two");
    EXPECT_EQ(std::string(pstate->cart_path), file);
    EXPECT_STREQ(pstate->cart_file_name, "ext.zb");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "loaded external changes");
    EXPECT_EQ(detect_external_changes(), 0);
}

// A file that no longer loads is not taken in: the working cart stays, and
// the user is told so in the status line, and why in the log.
TEST_F(SavingCart, AFileThatNoLongerLoadsLeavesTheWorkingCart)
{
    struct Case {
        const char *what, *reason;
    };
    const Case cases[] = {
        {"broken", "not a cart (no text cart header"},
        {"missing", "no such file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cart_ptr one = patterned_cart(1, "-- one");
        std::string file = write_text_cart("gone.zb", one.get(), 27);
        ASSERT_EQ(load_working_cart(file.c_str()), 0);
        vemo_zorbel_cart *loaded = working();
        if (std::string(c.what) == "broken")
            write_file(file, "shopping list\n");
        else
            std::remove(file.c_str());
        messages.clear();
        LogCapture log;
        EXPECT_EQ(do_quick_load(), 1);
        EXPECT_EQ(working(), loaded);
        EXPECT_STREQ(working()->code, "-- one");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, "could not load gone.zb");
        std::string told = "could not load " + file + ": " + c.reason;
        EXPECT_NE(log.text().find(told), std::string::npos) << log.text();
    }
}

// A cart of the bundle has no file: the file of its name in the current
// folder is some other cart (or no cart at all), which a reload, the check
// for changes and a quick save leave alone. Saved under a name, the cart is
// that file's from then on.
TEST_F(SavingCart, ACartOfTheBundleHasNoFileOfItsName)
{
    char before[VEMO_PATH_SIZE];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    cart_ptr bundled = patterned_cart(1, "-- bundled");
    mount_embedded_cart(bundled.get(), "game.zb");
    cart_ptr other = patterned_cart(2, "-- the folder's");
    for (const std::string &contents : {std::string(), std::string("shopping list\n")}) {
        SCOPED_TRACE(contents);
        if (contents.empty())
            write_text_cart("game.zb", other.get(), 27);
        else
            write_file(path("game.zb"), contents);
        std::string folder_file = read_file(path("game.zb"));
        ASSERT_EQ(load_embedded_working_cart("game.zb"), 0);
        vemo_zorbel_cart *loaded = working();
        messages.clear();
        printed.clear();
        EXPECT_EQ(detect_external_changes(), 0);
        EXPECT_EQ(do_quick_load(), 0);
        EXPECT_EQ(working(), loaded);
        EXPECT_STREQ(working()->code, "-- bundled");
        EXPECT_STREQ(pstate->cart_path, "game.zb");
        EXPECT_TRUE(messages.empty()) << messages[0].first;
        do_quick_save(1);
        do_quick_save(0);
        EXPECT_TRUE(was_printed("please speficy a filename"));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, "*** no filename. not saved! ***");
        EXPECT_EQ(read_file(path("game.zb")), folder_file);
    }
    ASSERT_EQ(save_working_cart(path("mine.zb").c_str()), 0);
    write_text_cart("mine.zb", other.get(), 27);
    EXPECT_EQ(detect_external_changes(), 1);
    clear_embedded_carts();
    ASSERT_EQ(chdir(before), 0);
}

// The runtime reaches these only through its hooks.
TEST_F(SavingCart, RuntimeReachesStoredCartsThroughItsHooks)
{
    const zorbel_runtime_hooks saved = zorbel_hook;
    zorbel_cart_formats_install();

    set_tab(0, "-- stored");
    snprintf(pstate->cart_path, sizeof pstate->cart_path, "%s", path("rt.zb").c_str());
    zorbel_poke(pstate, pstate->live_cart, 0x20, 0x5a);
    EXPECT_EQ(zorbel_cstore(pstate, working(), 0x20, 0x20, 1), 1);
    cart_ptr back(vemo_load_zorbel_cart(path("rt.zb").c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(zorbel_peek(nullptr, back.get(), 0x20), 0x5a);
    EXPECT_STREQ(back->code, "-- stored");

    char patch[GSCF_BUFFER_SIZE];
    ASSERT_EQ(zorbel_hook.cart.cstore_path("scores.zb", "", patch), 0);
    EXPECT_EQ(zorbel_hook.cart.cstore_cart_partial(patch, 0x30, 0x20, 1, 0, 1), CSTORE_SAVED);
    zorbel_poke(pstate, pstate->live_cart, 0x40, 0);
    EXPECT_EQ(zorbel_hook.cart.reload_cart_partial(patch, 0x40, 0x30, 1), 0);
    EXPECT_EQ(zorbel_peek(pstate, pstate->live_cart, 0x40), 0x5a);
    EXPECT_EQ(zorbel_hook.cart.load_working_cart(path("rt").c_str()), 0);
    EXPECT_EQ(std::string(pstate->cart_path), path("rt.zb"));
    zorbel_hook = saved;
}

// save("@clip") and info() reach the cart formats through these hooks too.
// The save is done only once the clipboard took the text (a window's
// clipboard here: the fake platform's).
TEST_F(SavingCart, ClipboardSaveAndCompressedSizeThroughTheHooks)
{
    const zorbel_runtime_hooks saved = zorbel_hook;
    const vemo_platform *platform = vemo_platform_get();
    vemo_platform_set(vemo_platform_fake());
    vemo_fake_reset();
    zorbel_cart_formats_install();

    set_tab(0, "-- on the clipboard");
    EXPECT_EQ(zorbel_hook.cart.save_cart_to_clipboard(), 0);
    vemo_platform_set(platform);
    EXPECT_EQ(std::string(vemo_fake()->clipboard).substr(0, 6), "[cart]");
    char png[VEMO_PATH_SIZE], hex[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("_clip.zb.png", png);
    vemo_prefix_with_appdata_path("_clip.zb.png.hex", hex);
    vemo_stream *in = vemo_fopen(png, "rb");
    ASSERT_NE(in, nullptr);
    cart_ptr back(load_zorbel_cart_png_from_file(in));
    vemo_fclose(in);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->code, "-- on the clipboard");
    FILE *f = fopen(hex, "rb");
    ASSERT_NE(f, nullptr);
    char head[7] = {};
    EXPECT_EQ(fread(head, 1, 6, f), 6u);
    fclose(f);
    EXPECT_STREQ(head, "[cart]");

    EXPECT_EQ(zorbel_hook.cart.compressed_code_size(""), 0);
    std::string repeated;
    for (int i = 0; i < 200; i++)
        repeated += "print(\"again\")\n";
    int size = zorbel_hook.cart.compressed_code_size(repeated.c_str());
    EXPECT_GT(size, 0);
    EXPECT_LT(size, (int)repeated.size() / 4);
    zorbel_hook = saved;
}

// -------------------------------------------------------------------------
// The shared half of the sprite sheet and the map as a loaded cart gets it,
// and the unsaved-changes questions, which the player always answers "none"

std::vector<uint8_t> pixels_of(const vemo_bitmap *b, int y0, int y1)
{
    std::vector<uint8_t> out;
    for (int y = y0; y < y1; y++)
        out.insert(out.end(), b->rows[y], b->rows[y] + b->w);
    return out;
}

// The shared map cell (row, col) as the sprite sheet holds it.
int sheet_cell(const vemo_zorbel_cart *c, int row, int col)
{
    int y = 2 * row + col / 64, x = 2 * (col % 64);
    return (c->gfx->rows[y][x] & 15) + 16 * (c->gfx->rows[y][x + 1] & 15);
}

TEST_F(WorkingCart, TheHalfThatHoldsTilesWins)
{
    struct {
        const char *what;
        // map cells set in the shared rows: row, col, value
        std::vector<std::vector<int>> cells;
        bool from_map;
    } cases[] = {
        {"no tile in rows 32-63: the map takes the sheet", {}, false},
        {"a tile in row 31 is not in the shared half", {{31, 5, 0x21}}, false},
        {"one tile in the last cell: the sheet takes the map", {{63, 127, 0x5a}}, true},
        {"tiles in the first shared row", {{32, 0, 0x13}, {32, 64, 0xf0}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cart_ptr cart(vemo_create_zorbel_cart());
        // a sheet of every colour and an unshared map half of its own
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                cart->gfx->rows[y][x] = (uint8_t)((x * 3 + y * 5) & 15);
        for (int row = 0; row < 32; row++)
            for (int col = 0; col < 128; col++)
                cart->map->rows[row][col] = (uint8_t)(row + col);
        for (const auto &cell : c.cells)
            cart->map->rows[cell[0]][cell[1]] = (uint8_t)cell[2];
        const std::vector<uint8_t> upper_sheet = pixels_of(cart->gfx, 0, 64);
        const std::vector<uint8_t> lower_sheet = pixels_of(cart->gfx, 64, 128);
        const std::vector<uint8_t> map = pixels_of(cart->map, 0, 64);

        sync_shared_data_on_load(cart.get());

        EXPECT_EQ(pixels_of(cart->gfx, 0, 64), upper_sheet);
        bool all_match = true;
        for (int row = 32; row < 64; row++)
            for (int col = 0; col < 128; col++)
                all_match =
                    all_match && sheet_cell(cart.get(), row, col) == cart->map->rows[row][col];
        EXPECT_TRUE(all_match);
        if (c.from_map) {
            EXPECT_EQ(pixels_of(cart->map, 0, 64), map);
            EXPECT_NE(pixels_of(cart->gfx, 64, 128), lower_sheet);
        } else {
            EXPECT_EQ(pixels_of(cart->gfx, 64, 128), lower_sheet);
            EXPECT_EQ(pixels_of(cart->map, 0, 32),
                      std::vector<uint8_t>(map.begin(), map.begin() + 32 * 128));
            // sheet pixels (0, 64) and (1, 64) are 0 and 3
            EXPECT_EQ(cart->map->rows[32][0], 0x30);
        }
    }
    sync_shared_data_on_load(nullptr);
}

TEST_F(WorkingCart, LoadingGivesTheSameSharedHalfAsTheCall)
{
    // a cart file whose shared map rows hold tiles over a different sheet
    cart_ptr file = patterned_cart(3, "x=1\n");
    file->map->rows[40][7] = 0x9c;
    std::string p = path("shared.zb");
    ASSERT_EQ(vemo_save_zorbel_cart(file.get(), p.c_str()), 0);
    cart_ptr expected(vemo_load_zorbel_cart(p.c_str()));
    ASSERT_NE(expected, nullptr);
    sync_shared_data_on_load(expected.get());
    ASSERT_EQ(load_working_cart(p.c_str()), 0);
    EXPECT_EQ(pixels_of(working()->gfx, 0, 128), pixels_of(expected->gfx, 0, 128));
    EXPECT_EQ(pixels_of(working()->map, 0, 64), pixels_of(expected->map, 0, 64));
}

TEST_F(WorkingCart, ThePlayerKeepsNoRecordOfUnsavedEdits)
{
    cart_ptr file = patterned_cart(5, "y=2\n");
    std::string p = path("edited.zb");
    ASSERT_EQ(vemo_save_zorbel_cart(file.get(), p.c_str()), 0);
    ASSERT_EQ(load_working_cart(p.c_str()), 0);
    for (int edited = 0; edited < 2; edited++) {
        EXPECT_EQ(detect_unsaved_changes(), nullptr) << edited;
        EXPECT_EQ(unsaved_changes_confirmation(), 0) << edited;
        // the working cart changed and not saved
        strcpy(working()->code, "y=3\n");
        working()->gfx->rows[0][0] ^= 1;
    }
}

} // namespace
