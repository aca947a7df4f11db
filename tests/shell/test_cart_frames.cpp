// Carts of the ordinary kind run through the player: _update and _draw once
// a cart frame, the picture composed onto the back page, and the runtime's
// requests for status messages and screenshots answered by the shell.
#include <algorithm>
#include <string>

#include <glob.h>

#include "frame_fixture.h"
#include "vemo_stream.h"
#include "zorbel_cart_hooks.h"
#include "zorbel_cstore.h"
#include "zorbel_memmap.h"
#include "zorbel_message.h"
#include "zorbel_working_cart.h"

using CartFrames = FrameTest;

// Each _update adds one to n and each _draw clears to colour n%16. The first 16 ms host frame must
// run exactly one cart frame. Each 34 ms host frame after that is due and runs one more, so when
// the count reaches n+1 the centre and the bottom-left pixel both hold (n+1)%16. For example,
// going from 15 cart frames to 16 gives colour 0.
TEST_F(CartFrames, UpdateAndDrawOnceACartFrame)
{
    start_cart("n=0 function _update() n=n+1 end function _draw() cls(n%16) end");
    host_frame(16);
    ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    EXPECT_EQ(pstate->mainloop_kind, 2);
    ASSERT_EQ(cart_frames(), 1);
    for (int i = 0; i < 20; i++) {
        int n = cart_frames();
        EXPECT_TRUE(host_frame(34)) << "a due frame is drawn";
        EXPECT_EQ(cart_frames(), n + 1);
        EXPECT_EQ(back_pixel(64, 64), (n + 1) % 16);
        EXPECT_EQ(back_pixel(0, 127), (n + 1) % 16) << "no stopped bar while it runs";
    }
}

TEST_F(CartFrames, ARuntimeErrorStopsTheCartAndShowsTheBar)
{
    // On the third _update the cart indexes a nil local. Five host frames are more than enough to
    // reach that frame.
    start_cart("n=0 function _update() n=n+1 if n==3 then local t=nil t.x=1 end end");
    for (int i = 0; i < 5; i++)
        host_frame(34);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
    // The count stays at 3 because no _update runs once the cart has stopped.
    EXPECT_EQ(cart_frames(), 3);
    // Colour 6 at the bottom-left is the stopped bar, the same check used after a failed load
    // below.
    EXPECT_EQ(back_pixel(0, 121), 6);
    bool reported = false;
    for (const printed_text &p : printed())
        reported |= p.text.find("attempt to index") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(CartFrames, CartRequestsForMessagesAndScreenshots)
{
    std::string shots = dir_.path() + "/shots";
    // Screenshots are written to a fresh subdirectory of the test directory, so the glob below
    // sees only this run's files.
    snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s", shots.c_str());
    zorbel_cart_formats_install(); // screenshots are written there
    vemo_fake()->ticks = 50000;
    // The global done makes the cart ask for exactly one screenshot, on its first _update.
    start_cart("function _update() if not done then extcmd('screen') done=true end end");
    host_frame(16);
    host_frame(34);
    EXPECT_STREQ(app.message, "saved screenshot to desktop");
    // The message must stay up for longer than the base display time.
    EXPECT_GT(app.message_end - app.message_start, ZORBEL_MESSAGE_BASE);
    glob_t found;
    // glob returns 0 only when at least one path matched, so a missing screenshot fails here
    // rather than at the count.
    ASSERT_EQ(glob((shots + "/*.png").c_str(), 0, nullptr, &found), 0);
    EXPECT_EQ(found.gl_pathc, 1u);
    globfree(&found);

    // The devkit notice of a cart named on the command line.
    snprintf(app.cart_name, sizeof app.cart_name, "game.zb");
    // The message is cleared so the check below sees only the notice raised by the second cart.
    app.message[0] = 0;
    start_cart("poke(0x5f2d,1) function _update() x=stat(32) end");
    host_frame(34);
    host_frame(34);
    EXPECT_STREQ(app.message, "devkit mouse enabled");
}

// A save the cart asks for that fails tells the user in the window (and on
// standard error) whichever file it was.
TEST_F(CartFrames, FailedSavesTheCartAsksForShowInTheWindow)
{
    // A desktop subdirectory, a gif_len of 1 and a cart data path ending in a slash give each of
    // the four saves a place to write, so only the armed fault can make them fail.
    snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s/shots", dir_.path().c_str());
    zorbel_cart_formats_install();
    zorbel_install_shell_screens();
    app.gif_len = 1;
    snprintf(pstate->cdata_path, sizeof pstate->cdata_path, "%s/", dir_.path().c_str());
    struct Case {
        const char *call, *message;
    };
    const Case cases[] = {
        {"extcmd('screen')", "** failed to save screenshot"},
        {"extcmd('video')", "** failed to save video"},
        {"cstore(0,0,16,'mine.zb')", "** failed to cstore"},
        {"cartdata('frames') dset(0,1) stop()", "** failed to save cart data"},
    };
    // The cart makes its call on the frame after the test sets a flag.
    const int flag = ZORBEL_MEM_USER;
    // Each case gets a fresh cart that polls the flag byte and, on seeing 1, clears it before
    // making its call. A flag back at 0 therefore shows the call was made.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        start_cart(std::string("function _update() if peek(") + std::to_string(flag) +
                   ")==1 then poke(" + std::to_string(flag) + ",0) " + c.call + " end end");
        host_frame(16);
        host_frame(34);
        // The two warm-up frames must leave the cart running before the flag is set, or the call
        // would never be reached.
        ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
        app.message[0] = 0;
        zorbel_poke(pstate, pstate->live_cart, flag, 1);
        testing::internal::CaptureStderr();
        // With vemo_fault_arm(1) in force the save is expected to fail. It is disarmed right
        // after, so the next case's warm-up frames run without it.
        vemo_fault_arm(1);
        // The loop stops on the frame the cart clears the flag, with 100 frames as a cap in case
        // the call never comes.
        for (int i = 0; i < 100 && zorbel_peek(pstate, pstate->live_cart, flag) == 1; i++)
            host_frame(34);
        vemo_fault_arm(0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(zorbel_peek(pstate, pstate->live_cart, flag), 0) << "the call was made";
        EXPECT_STREQ(app.message, c.message);
        EXPECT_NE(err.find("could not save "), std::string::npos);
        // Exactly one newline means the failure is reported once on standard error, not once per
        // layer that saw it.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// Carts that load other carts from the virtual disk, as the launcher does.
class CartLoads : public FrameTest
{
  protected:
    void SetUp() override
    {
        // The base fixture is set up first. Installing the cart formats and clearing the virtual
        // disk then give each test a disk holding only the carts it mounts.
        FrameTest::SetUp();
        zorbel_cart_formats_install();
        clear_embedded_carts();
    }
    void TearDown() override
    {
        // The disk is cleared again before the base teardown so no mounted cart carries over to a
        // later test.
        clear_embedded_carts();
        FrameTest::TearDown();
    }
    void mount(const char *name, const std::string &code)
    {
        // A blank cart gets the given source and is mounted under name. The temporary cart is
        // freed as soon as it is mounted.
        vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
        ASSERT_NE(cart, nullptr);
        snprintf(cart->code, VEMO_CART_CODE_SIZE, "%s", code.c_str());
        mount_embedded_cart(cart, name);
        vemo_destroy_zorbel_cart(cart);
    }
    int printed_count(const char *part)
    {
        // Each printed entry adds at most one, however many times part appears in it.
        int n = 0;
        for (const printed_text &p : printed())
            n += p.text.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(CartLoads, ALoadedCartThatDoesNotCompileStopsTheMachineWithItsReportAlone)
{
    struct Case {
        const char *what;
        std::string code;
        const char *report; // printed once
    };
    // 8193 tokens of "a", expected to be more than a cart may hold, so compiling reports "program
    // too large".
    std::string many_tokens;
    for (int i = 0; i < 8193; i++)
        many_tokens += "a ";
    const Case cases[] = {
        {"syntax error", "x = 1\ny = = 2\n", "syntax error line 2 (tab 0)"},
        {"unclosed block", "function f()\n x = 1\n", "unclosed function"},
        {"too many tokens", many_tokens, "program too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The disk and the printed log are reset for each case, so the once-only count below
        // covers only this case's load.
        clear_embedded_carts();
        mount("broken.zb", c.code);
        printed().clear();
        // The loader cart runs two frames normally and calls load on its third _update.
        start_cart("n=0 function _update() n=n+1 if n==3 then load('broken.zb') end end");
        host_frame(34);
        // The first host frame must leave the loader running, so a stop seen later comes from the
        // loaded cart.
        ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
        // past the load delay, when the new cart's slices would start
        for (int i = 0; i < 50; i++)
            host_frame(34);
        EXPECT_STREQ(pstate->cart_path, "broken.zb");
        EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
        // The compile report must appear exactly once. The absence of the call and runtime errors
        // shows the machine did not go on to run the broken cart's functions.
        EXPECT_EQ(printed_count(c.report), 1);
        EXPECT_EQ(printed_count("attempt to call"), 0);
        EXPECT_EQ(printed_count("runtime error"), 0);
        EXPECT_EQ(back_pixel(0, 121), 6) << "the stopped bar shows";
    }
}
