// The boot sequence: its frames, the boot text, the command-line cart, and
// its end: the bundle's carts mounted and the head cart run.
#include <cstdio>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "vemo_path.h"
#include "vemo_stream.h"
#include "vemo_text.h"
#include "zorbel_arguments.h"
#include "zorbel_boot.h"
#include "zorbel_cart_hooks.h"
#include "zorbel_cstore.h"
#include "zorbel_memmap.h"
#include "zorbel_working_cart.h"

// The fixture is FrameTest with the shell's screens and cart formats installed. Embedded carts are
// cleared before and after, so bundle carts mounted by one test do not show in the next.
class Boot : public FrameTest
{
  protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        zorbel_install_shell_screens();
        zorbel_cart_formats_install();
        clear_embedded_carts();
        // The printed log is cleared, so was_printed sees only this test's output.
        printed().clear();
    }
    void TearDown() override
    {
        clear_embedded_carts();
        FrameTest::TearDown();
    }
    // Host frames until the boot frame counter reaches frame (or the machine
    // leaves boot mode and runs).
    void run_to_frame(int frame)
    {
        // The loop stops after 400 host frames even if the counter never gets there, so a stalled
        // boot fails instead of hanging.
        for (int i = 0; i < 400 && pstate->frame_count < frame; i++)
            host_frame(34);
    }
    // One boot frame at a time, as the update calls it.
    void step_to(int frame)
    {
        // This calls move_boot directly and bumps the counter itself, with no host loop, so each
        // boot frame's drawing can be checked. From boot_init's -15 to 1, that is 16 calls.
        while (pstate->frame_count < frame) {
            move_boot();
            pstate->frame_count++;
        }
    }
    bool was_printed(const std::string &text, int colour = -1)
    {
        // A colour of -1 matches text printed in any colour.
        for (const printed_text &p : printed())
            if (p.text == text && (colour < 0 || p.colour == colour))
                return true;
        return false;
    }
    int page_pixel(int x, int y)
    {
        return (int)vemo_getpixel(pstate->display_pages[0], x, y);
    }
    std::string write_cart(const char *name, const char *code)
    {
        std::string path = dir_.file(name);
        // Writes a minimal cart, a header line, a version and a __lua__ section with the given
        // code. Tests use it for good and broken carts.
        write_file(path, std::string("zorbel cartridge // x\nversion 27\n__lua__\n") + code + "\n");
        return path;
    }
};

TEST_F(Boot, InitEntersBootMode)
{
    // Each piece of state is dirtied first, so the checks show that boot_init resets it.
    pstate->mode = ZORBEL_MODE_RUNNING;
    pstate->frame_count = 500;
    app.bios_running = 1;
    vemokey_buffer_pos = 3;
    vemo_state.sound_hold = 2;
    vemo_rectfill(pstate->display_pages[0], 0, 0, 127, 127, 5);
    boot_init();
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_BOOT);
    // The boot starts fifteen frames before frame 0.
    EXPECT_EQ(pstate->frame_count, -15);
    EXPECT_EQ(app.bios_running, 0);
    EXPECT_EQ(vemokey_buffer_pos, 0);
    EXPECT_EQ(vemo_state.sound_hold, 0);
    EXPECT_EQ(page_pixel(64, 64), 0);
    EXPECT_EQ(pstate->draw_state.pen_colour, 7);
    // the cross in sprite 0 of the loaded cart
    EXPECT_EQ(vemo_getpixel(pitem[0].cart->gfx, 2, 2), 7u);
    EXPECT_EQ(vemo_getpixel(pitem[0].cart->gfx, 5, 2), 7u);
    EXPECT_EQ(vemo_getpixel(pitem[0].cart->gfx, 3, 2), 0u);
}

TEST_F(Boot, AnimationFramesAndLogo)
{
    boot_init();
    // Stopping at -2 means the last move_boot ran with the counter at -3.
    step_to(-2);
    // frame -3: columns 2, 10, ... in colours 0..3 above row 32
    for (int y = 0; y < 32; y++)
        EXPECT_LE(page_pixel(2, y), 3);
    // After frame 0, grid pixels take (((x+y)>>3)&7)+6. For example, (16,2) gives 18>>3=2 and
    // colour 8, and (120,126) gives 246>>3=30, 30&7=6 and colour 12.
    step_to(1);
    struct Px {
        int x, y, colour;
    };
    for (const Px &p : {Px{0, 0, 6}, Px{8, 0, 7}, Px{16, 2, 8}, Px{120, 126, 12}})
        EXPECT_EQ(page_pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    step_to(4);
    for (int x = 2; x < 128; x += 4)
        EXPECT_GE(page_pixel(x, 3), 10) << x;
    step_to(6);
    // frame 5: odd columns take the colour on their right
    for (int x = 1; x < 127; x += 2)
        EXPECT_EQ(page_pixel(x, 3), page_pixel(x + 1, 3)) << x;
    // By frame 8, rows 1 and 3 are clear all the way across.
    step_to(9);
    for (int x = 0; x < 128; x++) {
        EXPECT_EQ(page_pixel(x, 1), 0);
        EXPECT_EQ(page_pixel(x, 3), 0);
    }
    step_to(12);
    int lit = 0;
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            lit += page_pixel(x, y) != 0;
    EXPECT_EQ(lit, 0) << "frame 11 clears";

    // The logo is drawn at (1,1) and compared pixel for pixel with the GUI pod's bitmap.
    step_to(27);
    auto *logo = (vemo_bitmap *)cpod_get_item(pstate->gui_pod, ZORBEL_GUI_LOGO, VEMO_ITEM_BITMAP);
    ASSERT_NE(logo, nullptr);
    for (int y = 0; y < ZORBEL_LOGO_H; y++)
        for (int x = 0; x < ZORBEL_LOGO_W; x++)
            ASSERT_EQ(page_pixel(x + 1, y + 1), (int)vemo_getpixel(logo, x, y)) << x << "," << y;
    EXPECT_EQ(pstate->draw_state.pen_colour, 6);
    // With no cart named, frame 36 prints the boot text and starts the boot text program, while
    // the machine stays in boot mode.
    step_to(37);
    EXPECT_TRUE(was_printed("booting cartridge..", ZORBEL_PRINT_TEXT));
    EXPECT_EQ(app.bios_running, 1) << "no cart named: the boot text program";
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_BOOT);
}

// Frame 0's grid covers every fourth column of every second row, and frame
// -3's random columns lie between, each in the colour band of its row.
TEST_F(Boot, NoiseGridsCoverExactlyTheirPixels)
{
    boot_init();
    step_to(1);
    // Every pixel falls in one of three classes: grid pixels, the random columns with x%8==2, or
    // unlit. A random pixel in row 40 has band 40>>5=1, so it must lie in 1..4.
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            int p = page_pixel(x, y);
            if (y % 2 == 0 && x % 4 == 0) {
                ASSERT_EQ(p, (((x + y) >> 3) & 7) + 6) << x << "," << y;
            } else if (x % 8 == 2) {
                ASSERT_GE(p, y >> 5) << x << "," << y;
                ASSERT_LE(p, (y >> 5) + 3) << x << "," << y;
            } else {
                ASSERT_EQ(p, 0) << x << "," << y;
            }
        }
}

// The boot screen as presented once frame 36 has run: the logo at (1,1) and
// under it one console line every 6 pixels from row 18: the version line in
// colour 6, the maker's notice in 13, an empty line, "booting cartridge.."
// in 6. Nothing else is lit.
TEST_F(Boot, BootTextScreenPixelForPixel)
{
    boot_init();
    run_to_frame(37);
    ASSERT_EQ(printed().size(), 7u);
    EXPECT_EQ(printed()[6].text, "booting cartridge..");
    // Presenting the frame composes the back buffer that back_pixel reads.
    vemo_main_draw();

    vemo_bitmap *want = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    auto *logo = (vemo_bitmap *)cpod_get_item(pstate->gui_pod, ZORBEL_GUI_LOGO, VEMO_ITEM_BITMAP);
    ASSERT_NE(logo, nullptr);
    vemo_blit(logo, want, 0, 0, 1, 1, ZORBEL_LOGO_W, ZORBEL_LOGO_H);
    struct Line {
        int index, y, colour;
    };
    for (const Line &l : {Line{3, 18, 6}, Line{4, 24, 13}, Line{6, 36, 6}})
        vemo_draw_text_ex(want, printed()[l.index].text.c_str(), pstate->font_pod, 0, l.y,
                          VEMO_TEXT_ONE_COLOUR, l.colour);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            ASSERT_EQ(back_pixel(x, y), (int)vemo_getpixel(want, x, y)) << x << "," << y;
    vemo_destroy_bitmap(want);
}

TEST_F(Boot, HeadCartRunsAtFrame76WithTheBundleMounted)
{
    boot_init();
    run_to_frame(76);
    // At frame 76 the machine is still booting; the switch to the head cart takes two more host
    // frames.
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_BOOT);
    host_frame(34);
    host_frame(34);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    EXPECT_TRUE(pstate->cart_runs);
    EXPECT_STREQ(pstate->cart_path, "launcher.zb");
    // both bundle carts are on the virtual disk under their item names
    for (const char *name : {"launcher.zb", "meteors.zb"}) {
        EXPECT_NE(get_embedded_cart_hash_for_filename(name, 0), nullptr) << name;
        vemo_stream *f = vemo_fopen_vdisk(name, "rb");
        EXPECT_NE(f, nullptr) << name;
        if (f)
            vemo_fclose(f);
    }
}

TEST_F(Boot, CommandLineCart)
{
    std::string good = write_cart("good.zb", "function _update() end");
    struct Case {
        const char *what;
        std::string name;
        int run_requested, browse;
        const char *line; // printed by frame 36
        int mode_at_70, runs_head, run_requested_after;
    };
    // A named cart without -run loads and stops. With -run it boots it. A missing cart reports the
    // failure, runs the head cart and clears run_requested. The kiosk case enters the browser and
    // stays stopped.
    const Case cases[] = {
        {"loads, no -run", good, 0, 0, nullptr, ZORBEL_MODE_STOPPED, 0, 0},
        {"loads, -run", good, 1, 0, "booting cartridge..", ZORBEL_MODE_BOOT, 1, 1},
        {"missing", dir_.file("gone.zb"), 1, 0, nullptr, ZORBEL_MODE_BOOT, 1, 0},
        {"none, -run", "", 1, 0, "no boot cartridge specified", ZORBEL_MODE_BOOT, 1, 0},
        {"kiosk", "", 0, 1, "booting browse..", ZORBEL_MODE_STOPPED, 0, 0},
    };
    // the kiosk boot enters the cart browser at frame 66, once
    static int entered_at;
    // The hook is a capture-free lambda, so it records the frame in a static.
    zorbel_shell_browser_hook.browse_enter = [] { entered_at = pstate->frame_count; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reboots and clears the bundle carts, the printed log and the boot flags, so
        // the cases do not affect each other.
        reboot_machine();
        clear_embedded_carts();
        printed().clear();
        entered_at = 0;
        snprintf(app.cart_name, sizeof app.cart_name, "%s", c.name.c_str());
        app.run_requested = c.run_requested;
        app.browse_at_boot = c.browse;
        app.cart_loaded = 0;
        run_to_frame(70);
        if (c.line) {
            EXPECT_TRUE(was_printed(c.line));
        }
        if (c.name == good && !c.run_requested) {
            EXPECT_TRUE(was_printed("loading " + good));
        }
        if (c.name == dir_.file("gone.zb")) {
            EXPECT_TRUE(was_printed("Could not load " + c.name));
        }
        EXPECT_EQ(app.run_requested, c.run_requested_after);
        EXPECT_EQ(pstate->mode, c.mode_at_70);
        EXPECT_EQ(entered_at, c.browse ? 66 : 0);
        if (c.browse) {
            EXPECT_EQ(pstate->ui_mode, 2);
        }
        // One host frame past 80 shows whether the head cart took over.
        run_to_frame(80);
        host_frame(34);
        EXPECT_EQ(strcmp(pstate->cart_path, "launcher.zb") == 0, c.runs_head != 0);
        if (c.name == good && !c.run_requested) {
            EXPECT_NE(strstr(pstate->cart_path, "good.zb"), nullptr) << "the cart stays loaded";
        }
    }
    // app keeps these fields after the test, so they are cleared so later tests do not boot this
    // cart.
    app.cart_name[0] = 0;
    app.run_requested = app.browse_at_boot = 0;
}

// -run with a cart path longer than the player keeps (from the length the
// machine holds on): the boot screen says the cart could not be loaded, as
// for any other, naming it by its end so the words stay on the screen; the
// reason goes to standard error; the head cart runs.
TEST_F(Boot, ACartPathTooLongToKeepCouldNotBeLoaded)
{
    // The lengths run from exactly cart_path's size to far beyond it.
    for (size_t length :
         {sizeof pstate->cart_path, (size_t)400, (size_t)800, (size_t)1022, (size_t)1110}) {
        SCOPED_TRACE(length);
        std::string path = dir_.path();
        // The path grows by "/folder" until within 20 of the length, then a run of 'c' and ".zb"
        // makes it exact.
        while (path.size() + 20 < length)
            path += "/folder";
        path += "/" + std::string(length - path.size() - 4, 'c') + ".zb";
        ASSERT_EQ(path.size(), length);
        char program[] = "zorbel", run[] = "-run";
        std::vector<char> word(path.begin(), path.end());
        word.push_back(0);
        char *argv[] = {program, run, word.data(), nullptr};
        reboot_machine();
        printed().clear();
        // The words are handled as from a real command line, "zorbel -run path".
        process_arguments(3, argv);
        testing::internal::CaptureStderr();
        run_to_frame(70);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "zorbel: could not load " + path + ": the path is too long\n");
        // The screen names the cart by "..." and its last 45 characters.
        EXPECT_TRUE(was_printed("Could not load ..." + path.substr(path.size() - 45)));
        EXPECT_FALSE(was_printed("no boot cartridge specified"));
        EXPECT_EQ(app.run_requested, 0);
        run_to_frame(80);
        host_frame(34);
        EXPECT_STREQ(pstate->cart_path, "launcher.zb");
    }
    app.cart_name[0] = 0;
}

TEST_F(Boot, WithoutAHeadCartTheBootScreenStays)
{
    // Deleting the head cart leaves the boot screen up unless a command-line cart is run.
    cpod_delete_item(pstate->data_pod, ZORBEL_BUNDLE_HEAD_CART);
    std::string good = write_cart("good.zb", "function _update() end");
    struct Case {
        std::string name;
        int run_requested, runs_at_86;
    };
    for (const Case &c : {Case{"", 0, 0}, Case{good, 1, 1}}) {
        reboot_machine();
        printed().clear();
        snprintf(app.cart_name, sizeof app.cart_name, "%s", c.name.c_str());
        app.run_requested = c.run_requested;
        app.cart_loaded = 0;
        run_to_frame(80);
        EXPECT_TRUE(was_printed("head cart not found\n"));
        EXPECT_EQ(pstate->mode, ZORBEL_MODE_BOOT);
        run_to_frame(90);
        host_frame(34);
        EXPECT_EQ(pstate->mode == ZORBEL_MODE_RUNNING, c.runs_at_86 != 0) << c.name;
    }
    app.cart_name[0] = 0;
    app.run_requested = 0;
}

// A command-line cart run from a bundle without a head cart that does not
// compile stops the machine with its report on the screen: the stopped bar
// shows, and the next press of a button ends the player, as after any error.
TEST_F(Boot, ACommandLineCartThatDoesNotCompileStopsTheMachine)
{
    cpod_delete_item(pstate->data_pod, ZORBEL_BUNDLE_HEAD_CART);
    std::string many_tokens;
    // 3000 repeats of "x=1 " are used to go past the program size limit.
    for (int i = 0; i < 3000; i++)
        many_tokens += "x=1 ";
    struct Case {
        std::string code, report;
    };
    const Case cases[] = {
        {"function _update()\nx = = 1\nend", "syntax error line 2 (tab 0)"},
        {many_tokens, "program too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report);
        std::string cart = write_cart("broken.zb", c.code.c_str());
        reboot_machine();
        printed().clear();
        snprintf(app.cart_name, sizeof app.cart_name, "%s", cart.c_str());
        app.run_requested = 1;
        app.cart_loaded = 0;
        run_to_frame(90);
        host_frame(34);
        EXPECT_TRUE(was_printed(c.report));
        ASSERT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
        vemo_main_draw();
        // The stopped bar lights the bottom-right pixel in colour 6.
        EXPECT_EQ(page_pixel(127, 127), 6) << "the stopped bar";

        // A frame with no button down does not end the player.
        host_frame(34, true);
        EXPECT_EQ(vemo_quit, 0);
        // The left key is held for two frames, then released; the player quits only after the
        // release frame.
        vemo_fake()->keys[VEMO_SCANCODE_LEFT] = 1;
        host_frame(34, true);
        host_frame(34, true);
        vemo_fake()->keys[VEMO_SCANCODE_LEFT] = 0;
        host_frame(34, true);
        EXPECT_EQ(vemo_quit, 1) << "a button press ends the player";
        vemo_quit = 0;
    }
    app.cart_name[0] = 0;
    app.run_requested = 0;
}

TEST_F(Boot, StorageWarningWhenTheCartFolderCannotBeMade)
{
    char carts[VEMO_PATH_SIZE];
    vemo_prefix_with_appdata_path("carts/", carts);
    std::string folder(carts);
    // This drops the trailing slash, so the folder's own name can be removed and replaced with a
    // file.
    folder.pop_back();
    rmdir(folder.c_str());
    write_file(folder, "in the way");
    boot_init();
    step_to(37);
    EXPECT_TRUE(was_printed("** warning: no permanent storage", ZORBEL_PRINT_ALERT));
    run_to_frame(80);
    host_frame(34);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING) << "the boot goes on";
    // The blocking file is removed, so later tests can make the carts folder.
    remove(folder.c_str());
}

TEST_F(Boot, ReadHex)
{
    struct Case {
        int c, v;
    };
    // Only lowercase hex digits are read; uppercase and other characters give 0.
    for (const Case &c : {Case{'0', 0}, Case{'9', 9}, Case{'a', 10}, Case{'f', 15}, Case{'A', 0},
                          Case{'g', 0}, Case{' ', 0}})
        EXPECT_EQ(boot_read_hex(c.c), c.v) << (char)c.c;
}

TEST_F(Boot, BiosProgramWaitsItsDelayThenStops)
{
    boot_init();
    run_bios_program();
    EXPECT_STREQ(prog, "type help for helpD9\n");
    int calls = 0;
    while (pstate->mode == ZORBEL_MODE_BOOT && calls < 50) {
        update_bios_program();
        calls++;
        if (calls == 1) {
            // "type help for help" is 18 glyphs, 4 pixels each, so the cursor is at 72.
            EXPECT_EQ(pstate->draw_state.cursor_x, 4 * 18) << "18 glyphs drawn";
        }
    }
    EXPECT_EQ(calls, 10) << "one step, then nine frames of delay";
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
    EXPECT_EQ(pstate->draw_state.cursor_x, 0);
    // Once stopped, a further update leaves the mode unchanged.
    update_bios_program();
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
}

TEST_F(Boot, RebootBootsAgain)
{
    boot_init();
    run_to_frame(80);
    host_frame(34);
    ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    // The pending reboot takes effect on the next host frame, which returns to boot mode with a
    // negative counter.
    pstate->pending_action = ZORBEL_PENDING_REBOOT;
    host_frame(34);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_BOOT);
    EXPECT_LT(pstate->frame_count, 0);
}
