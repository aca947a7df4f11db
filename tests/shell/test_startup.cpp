/*
 * Tests the player's start-up pieces: screen size from the display settings, opening the data
 * bundle and refusing missing or damaged ones, building code tabs and machine objects, rebooting,
 * and the program run as a child with and without its bundle, with bad carts and with -export. The
 * in-process tests work on the shared globals pstate, app, zorbel_system_cart and pitem, and free
 * what they built before they end so the next case or test starts from nothing. Child runs point
 * HOME at the test's folder, use the media library's dummy drivers, and compare exit status,
 * standard output, standard error and the log.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "../framework/png_bombs.h"
#include "shell_fixture.h"
#include "test_child.h"
#include "vemo_bitmap.h"
#include "vemo_ctext.h"
#include "vemo_image.h"
#include "vemo_pod.h"
#include "vemo_path.h"
#include "vemo_podfile.h"
#include "vemo_sha1.h"
#include "vemo_stream.h"
#include "vemo_video.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_bundle.h"
#include "zorbel_cart_image.h"
#include "zorbel_memmap.h"
#include "zorbel_text_cart.h"
#include "zorbel_main.h"

namespace
{

// The bundle built beside the binary; the damage cases below load it, spoil one item and save a
// copy, so the original is never changed.
const char *const bundle_path = ZORBEL_BINARY_DIR "/data.pod";

// Undoes a successful zorbel_open_bundle: frees the system cart and the three pods.
void close_bundle()
{
    vemo_destroy_zorbel_cart(zorbel_system_cart);
    zorbel_system_cart = nullptr;
    vemo_destroy_pod(pstate->data_pod);
    vemo_destroy_pod(pstate->gui_pod);
    vemo_destroy_pod(pstate->font_pod);
    // Nulled after freeing so a later open or null check never meets a freed pointer.
    pstate->data_pod = pstate->gui_pod = pstate->font_pod = nullptr;
    // the window's icon was a picture of the GUI pod
    window_icon_bmp = nullptr;
}

// A 160 x 205 picture of 32-bit pixels, pixel k made by pixel(k).
template <class F> void write_picture(const std::string &path, F pixel)
{
    // 160 x 205 is the picture size the cart-loading tests use for carts stored as pictures.
    vemo_bitmap *b = vemo_create_bitmap(160, 205, 32);
    // An ASSERT in a void helper returns from the helper only; the failure is still recorded
    // against the calling test.
    ASSERT_NE(b, nullptr);
    auto *p = (uint32_t *)b->pixels;
    for (int k = 0; k < 160 * 205; k++)
        p[k] = pixel(k);
    ASSERT_EQ(vemo_save_png(path.c_str(), b), 0);
    vemo_destroy_bitmap(b);
}

} // namespace

using Startup = ShellTest;

// The cases fix the mapping: 0 displays count as one (128 x 128), 3 across gives 384, 9 x 9 gives
// 1024 rather than 9 x 128 = 1152, a negative count gives 128, and tv_frame 1 with 3 x 4 gives 144
// x 136.
TEST_F(Startup, ScreenSizeFromTheDisplaySettings)
{
    struct Case {
        int tv_frame, displays_x, displays_y, w, h;
    };
    const Case cases[] = {
        {0, 0, 0, 128, 128},  {0, 3, 0, 384, 128}, {0, 9, 9, 1024, 1024},
        {0, -2, 2, 128, 256}, {1, 3, 4, 144, 136},
    };
    for (const Case &c : cases) {
        app.tv_frame = c.tv_frame;
        app.displays_x = c.displays_x;
        app.displays_y = c.displays_y;
        int w = 0, h = 0;
        zorbel_screen_size(&w, &h);
        EXPECT_EQ(w, c.w) << c.tv_frame << " " << c.displays_x << " " << c.displays_y;
        EXPECT_EQ(h, c.h) << c.tv_frame << " " << c.displays_x << " " << c.displays_y;
    }
}

// Success returns 0 with all three pods and the system cart in place; the palette, the glyph for
// 'A' and a nonzero first note show each part was read, not just allocated.
TEST_F(Startup, OpensTheBundle)
{
    ASSERT_EQ(zorbel_open_bundle(bundle_path), 0);
    ASSERT_NE(pstate->data_pod, nullptr);
    ASSERT_NE(pstate->gui_pod, nullptr);
    ASSERT_NE(pstate->font_pod, nullptr);
    EXPECT_NE(cpod_get_item(pstate->gui_pod, ZORBEL_GUI_PALETTE, VEMO_ITEM_PALETTE), nullptr);
    EXPECT_NE(cpod_get_item(pstate->font_pod, 'A', VEMO_ITEM_BITMAP), nullptr);
    ASSERT_NE(zorbel_system_cart, nullptr);
    EXPECT_NE(zorbel_system_cart->sfx[0].notes[0].volume, 0) << "the boot sound";

    // Its title names the window and the files the player writes.
    zorbel_app_ref_fields();
    // The title taken from the bundle both names the window and is the base of the names of files
    // the player writes.
    zorbel_apply_bundle_look();
    EXPECT_STREQ(vemo_state.window_title, "zorbel");
    EXPECT_STREQ(zorbel_cart_app_ref.output_file_name_base(), "zorbel");
    // Freed here so the globals are empty again for the following tests.
    close_bundle();
}

// A file that cannot be read as a pod at all (missing, or only the magic word) gives 1; a pod that
// loads but whose contents are spoilt gives 2.
TEST_F(Startup, RefusesAMissingOrDamagedBundle)
{
    write_file(dir_.file("not_a_pod.pod"), "CPOD but nothing else");
    EXPECT_EQ(zorbel_open_bundle(dir_.file("missing.pod").c_str()), 1);
    EXPECT_EQ(zorbel_open_bundle(dir_.file("not_a_pod.pod").c_str()), 1);

    struct Case {
        const char *what;
        std::function<void(vemo_pod *)> damage;
    };
    // Filling a stream item with 0xee keeps the pod readable but its contents unparseable; the
    // ASSERT inside the lambda leaves only the lambda.
    auto scramble = [](vemo_pod *pod, int slot) {
        auto *file = (vemo_stream *)cpod_get_item(pod, slot, VEMO_ITEM_STREAM);
        ASSERT_NE(file, nullptr);
        memset(file->data, 0xee, (size_t)file->size);
    };
    const Case cases[] = {
        {"damaged system cart",
         [scramble](vemo_pod *pod) { scramble(pod, ZORBEL_BUNDLE_SYSTEM_CART); }},
        {"damaged GUI pod", [scramble](vemo_pod *pod) { scramble(pod, ZORBEL_BUNDLE_GUI); }},
        {"damaged font pod", [scramble](vemo_pod *pod) { scramble(pod, ZORBEL_BUNDLE_FONT); }},
        {"no font pod",
         [](vemo_pod *pod) {
             // Along with the font pod, two more items are removed in this case.
             cpod_delete_item(pod, ZORBEL_BUNDLE_FONT);
             cpod_delete_item(pod, ZORBEL_BUNDLE_HEAD_CART);
             cpod_delete_item(pod, 4);
         }},
    };
    for (const Case &c : cases) {
        vemo_pod *pod = vemo_load_pod(bundle_path);
        ASSERT_NE(pod, nullptr);
        c.damage(pod);
        std::string path = dir_.file("damaged.pod");
        ASSERT_EQ(vemo_save_pod(path.c_str(), pod), 0);
        vemo_destroy_pod(pod);
        // A failed open must return 2 and leave the data pod, GUI pod and system cart null, so
        // nothing half-opened stays behind.
        EXPECT_EQ(zorbel_open_bundle(path.c_str()), 2) << c.what;
        EXPECT_EQ(pstate->data_pod, nullptr) << c.what;
        EXPECT_EQ(pstate->gui_pod, nullptr) << c.what;
        EXPECT_EQ(zorbel_system_cart, nullptr) << c.what;
    }
}

// tab_width in characters becomes pixels: 0 and 1 both give 4, 3 gives 12, and 7 gives 16 rather
// than 7 x 4 = 28.
TEST_F(Startup, MachineObjectsAndCodeTabs)
{
    struct Case {
        int tab_width, pixels;
    };
    const Case cases[] = {{0, 4}, {1, 4}, {3, 12}, {7, 16}};
    for (const Case &c : cases) {
        app.tab_width = c.tab_width;
        zorbel_create_code_tabs();
        ASSERT_NE(pstate->current_tab, nullptr);
        EXPECT_EQ(pstate->current_tab, pstate->code_tabs[0]);
        EXPECT_EQ(pstate->code_tabs[15]->tab_width, c.pixels) << c.tab_width;
        // Each tab must hold at least 65535 characters.
        EXPECT_GE(pstate->code_tabs[15]->capacity, 65535);
        // Every call to zorbel_create_code_tabs makes new tabs, so each case frees its own before
        // the next.
        for (vemo_ctext *&ct : pstate->code_tabs)
            vemo_destroy_ctext(ct);
    }

    zorbel_create_machine_objects();
    // Drawing starts on the first display page.
    EXPECT_EQ(pstate->draw_target, pstate->display_pages[0]);
    for (vemo_bitmap *b : {pstate->display_pages[3], pstate->composed_screen, app.video_frame}) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->w, 128);
        EXPECT_EQ(b->h, 128);
        EXPECT_EQ(b->bpp, 8);
    }
    EXPECT_EQ(pstate->tile_bitmap->w, 8);
    // Machine creation leaves exactly one entry in pitem.
    EXPECT_EQ(pitems, 1);
    // Everything created above is freed so later tests do not inherit it.
    for (vemo_bitmap *&b : pstate->display_pages)
        vemo_destroy_bitmap(b);
    vemo_destroy_bitmap(pstate->composed_screen);
    vemo_destroy_bitmap(app.video_frame);
    vemo_destroy_bitmap(pstate->pixel_bitmap);
    vemo_destroy_bitmap(pstate->tile_bitmap);
}

TEST_F(Startup, RebootKeepsTheFoldersAndTheCartData)
{
    zorbel_machine *m = pstate;
    std::string cdata = dir_.path() + "/";
    strcpy(m->root_path, "/srv/carts/");
    strcpy(m->cdata_path, cdata.c_str());
    strcpy(m->working_folder, "games/");
    strcpy(m->cart_path, "/srv/carts/games/old.zb");
    strcpy(m->cartdata_id, "old_game");
    m->cart_data[0] = 0x1234;
    // Dirty cart data is what reboot must write out; the check below expects 0x1234 saved as
    // "00001234" in cdata_path/old_game.zbd.txt.
    m->cart_data_dirty = 1;
    m->mode = ZORBEL_MODE_RUNNING;
    m->cart_runs = 1;
    m->pending_action = ZORBEL_PENDING_REBOOT;
    m->ram[ZORBEL_MEM_SCREEN] = 7;
    m->editor_state.brush = 99;
    m->live_cart = vemo_create_zorbel_cart();
    pitem[0].cart = vemo_create_zorbel_cart();

    // After the reboot, root and cdata paths survive, while the working folder, cart path, cart
    // data id, mode, pending action and screen memory go back to empty values.
    reboot_machine();
    // The editor state reboot left is copied, init_editor_state is run again and the two compared
    // byte for byte, so reboot must leave exactly the defaults.
    editor_state fresh = m->editor_state;
    init_editor_state();
    EXPECT_EQ(memcmp(&fresh, &m->editor_state, sizeof fresh), 0) << "the editors' defaults";
    EXPECT_NE(fresh.brush, 99);

    EXPECT_NE(read_file(cdata + "old_game.zbd.txt").find("00001234"), std::string::npos);
    EXPECT_STREQ(m->root_path, "/srv/carts/");
    EXPECT_EQ(std::string(m->cdata_path), cdata);
    EXPECT_STREQ(m->working_folder, "");
    EXPECT_STREQ(m->cart_path, "");
    EXPECT_STREQ(m->cartdata_id, "");
    EXPECT_EQ(m->mode, ZORBEL_MODE_STOPPED);
    EXPECT_EQ(m->pending_action, ZORBEL_PENDING_NONE);
    EXPECT_EQ(m->ram[ZORBEL_MEM_SCREEN], 0);
    EXPECT_NE(m->live_cart, nullptr);
    EXPECT_NE(pitem[0].cart, nullptr);
    // Two separate carts, so freeing both below never frees one twice.
    EXPECT_NE(m->live_cart, pitem[0].cart);
    // The hash of the fresh cart is 40 hex characters, the length of a SHA-1 digest.
    EXPECT_EQ(strlen(m->loaded_cart_hash), 40u);
    EXPECT_EQ(m->current_tab, m->code_tabs[0]);
    ASSERT_NE(m->code_tabs[15], nullptr);

    vemo_destroy_zorbel_cart(m->live_cart);
    vemo_destroy_zorbel_cart(pitem[0].cart);
    pitem[0].cart = nullptr;
    for (vemo_ctext *&ct : m->code_tabs)
        vemo_destroy_ctext(ct);
}

// The program itself: where the bundle is missing it says so and fails;
// with -x it names the cart it runs.
TEST_F(Startup, ProgramWithAndWithoutItsBundle)
{
    std::string env = "HOME='" + dir_.path() + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";
    std::string alone = dir_.file("zorbel_dyn");
    // A copy of the binary alone in the folder has no data.pod beside it; the message names the
    // bundle path next to that copy.
    ASSERT_EQ(std::system(("cp '" ZORBEL_BINARY_DIR "/zorbel_dyn' '" + alone + "'").c_str()), 0);
    child_run run = run_shell(env + "'" + alone + "' -x 2>/dev/null");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("couldn't load " + dir_.file("data.pod") + "\n"), std::string::npos)
        << run.out;

    // A cart that cannot be found still prints its RUNNING line first, then fails with status 1.
    run = run_shell(env + "'" ZORBEL_BINARY_DIR "/zorbel_dyn' -x game.zb 2>/dev/null");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "RUNNING: game.zb\ncould not load game.zb\n");

    // a cart that loads runs at once, and the player ends when it stops
    std::string game = dir_.file("hello.zb");
    write_file(game, "zorbel cartridge // x\nversion 27\n__lua__\nprint(\"hello\")\n");
    run = run_shell(env + "'" ZORBEL_BINARY_DIR "/zorbel_dyn' -x '" + game + "' 2>/dev/null");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "RUNNING: " + game + "\n");
}

// A picture bomb given as the cart, under any name, ends the run as a cart
// that cannot be loaded does, without the gigabytes that decoding it takes.
TEST_F(Startup, APictureBombFailsToLoadLikeAnyBadCart)
{
    // The picture claims 16384 x 16384 pixels; at 4 bytes each, decoding it would take 1 GiB.
    std::string bomb = png_bomb(16384, 16384);
    struct Case {
        const char *name;
        std::string bytes;
        const char *logged;
    };
    const Case cases[] = {
        {"bomb.png", bomb, "png cart of 16384 x 16384 refused"},
        {"bomb.zb", bomb, "png cart of 16384 x 16384 refused"},
        {"runs_on.png", png_overflowing(160, 205, 512u << 20), "png not loaded"},
    };
    std::string peak_file = dir_.file("peak");
    long peak_kib = 0;
    for (const Case &c : cases) {
        std::string path = dir_.file(c.name);
        write_file(path, c.bytes);
        // The peak of this run alone, measured by a small program of its own:
        // a child of this test program would start with its pages counted.
        child_run run = run_program({ZB_PEAK_MEMORY, peak_file, "env", "HOME=" + dir_.path(),
                                     "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "timeout",
                                     "300", ZORBEL_BINARY_DIR "/zorbel_dyn", "-x", path});
        EXPECT_EQ(run.status, 1) << c.name;
        // The leading "0" turns an empty or missing peak file into 0 instead of making stol throw.
        peak_kib = std::max(peak_kib, std::stol("0" + read_file(peak_file)));
        EXPECT_EQ(run.out, "RUNNING: " + path + "\ncould not load " + path + "\n");
        std::string log = read_file(dir_.file(".tovandel/zorbel/log.txt"));
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ":\n" << log;
    }
    EXPECT_GT(peak_kib, 0) << "the peak was measured";
    // 300 MiB is far below the 1 GiB a full decode of the bomb would need.
    EXPECT_LT(peak_kib, 300L * 1024) << "KiB at the peak of the largest run";
}

// -x runs the cart with its hash known (stat(103), and stat(106) mixing the
// parameter with it); -export loads the cart and ends without booting.
TEST_F(Startup, CommandLineRunsKnowTheCartHashAndExportEnds)
{
    std::string env = "HOME='" + dir_.path() +
                      "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 '" ZORBEL_BINARY_DIR
                      "/zorbel_dyn' ";
    std::string game = dir_.file("hash.zb");
    write_file(game, "zorbel cartridge // x\nversion 27\n__lua__\nprinth(stat(103)) "
                     "printh(stat(106))\n");
    child_run run = run_shell(env + "-x '" + game + "' -p level=3 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.out;

    vemo_zorbel_cart *cart = vemo_load_zorbel_cart(game.c_str());
    ASSERT_NE(cart, nullptr);
    char hash[41];
    hash_cart(cart, hash);
    vemo_destroy_zorbel_cart(cart);
    // stat(106) is expected to be the SHA-1 of the parameter text followed by the cart's hash.
    std::string mixed = std::string("level=3") + hash;
    char digest[41];
    vemo_sha1(mixed.c_str(), (int)mixed.size(), digest);
    EXPECT_EQ(strlen(hash), 40u);
    EXPECT_EQ(run.out, "RUNNING: " + game + "\n" + hash + "\n" + digest + "\n");

    struct Case {
        std::string words, printed;
        int status;
    };
    // -export works before or after the cart; with "-export nosuch.zb" that word is taken as the
    // export name, so no cart is left.
    const Case cases[] = {
        {"-export out.bin '" + game + "'", "", 0},
        {"'" + game + "' -export out.bin", "", 0},
        {"-export out.bin nosuch.zb", "could not load nosuch.zb\n", 1},
        {"-export nosuch.zb", "could not load: no cart was given\n", 1},
        {"-x", "RUNNING: \ncould not load: no cart was given\n", 1},
    };
    for (const Case &c : cases) {
        run = run_shell(env + c.words + " 2>/dev/null");
        EXPECT_EQ(run.status, c.status) << c.words;
        EXPECT_EQ(run.out, c.printed) << c.words;
    }
    // Standard error says what is missing, and what the word after -export is.
    run = run_shell(env + "-export game.lua");
    EXPECT_EQ(run.err, "zorbel: no cart was given: the word after -export is the export name; "
                       "name the cart too (zorbel -export NAME CART)\n");
    // A lone -x prints an empty RUNNING name on standard output and this hint on standard error.
    run = run_shell(env + "-x");
    EXPECT_EQ(run.err, "zorbel: no cart was given: name the cart to run (zorbel -x CART)\n");
}

// A cart that cannot be loaded: standard output says only "could not load",
// as always; standard error and the log say why.
TEST_F(Startup, WhyACartCouldNotBeLoaded)
{
    std::string env = "HOME='" + dir_.path() +
                      "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 '" ZORBEL_BINARY_DIR
                      "/zorbel_dyn' -x ";
    std::string folder = dir_.file("folder.zb");
    vemo_mkdir(folder.c_str());
    write_file(dir_.file("empty.zb"), "");
    write_file(dir_.file("noise.zb"), std::string("\x01\x7f junk \xfe\xff", 11));
    write_file(dir_.file("broken.zb"), "zorbel cartridge // x\n");
    write_file(dir_.file("newer.zb"), "zorbel cartridge // x\nversion 999\n__lua__\n");
    // Pictures of a cart's size that hold no cart: one colour, and noise.
    std::mt19937 rng(5);
    write_picture(dir_.file("flat.zb.png"), [](int) { return 0xff204060u; });
    write_picture(dir_.file("noise.zb.png"), [&](int) { return (uint32_t)rng(); });
    struct Case {
        std::string name, reason;
    };
    const Case cases[] = {
        {dir_.file("nosuch.zb"), "no such file"},
        {folder, "a folder, not a cart file"},
        {dir_.file("empty.zb"), "the file is empty"},
        {dir_.file("noise.zb"), "not a cart"},
        {dir_.file("newer.zb"), "a cart of a newer version than this player reads"},
        {dir_.file("flat.zb.png"), "a picture that holds no cart"},
        {dir_.file("noise.zb.png"), "a picture that holds no cart"},
    };
    for (const Case &c : cases) {
        child_run run = run_shell(env + "'" + c.name + "'");
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, "RUNNING: " + c.name + "\ncould not load " + c.name + "\n");
        const std::string &told = run.err;
        // Standard error carries "could not load NAME: reason", and the log holds "NAME: reason",
        // while standard output stays as it always was.
        EXPECT_NE(told.find("could not load " + c.name + ": " + c.reason), std::string::npos)
            << told;
        EXPECT_NE(log_text().find(c.name + ": " + c.reason), std::string::npos) << c.name;
    }
}
