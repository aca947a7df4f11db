// The pause menu: its pages and rows, opening and suppression, moving and
// choosing, and its picture over the back page.
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "vemo_scancodes.h"
#include "vemo_sprite.h"
#include "vemo_text.h"
#include "zorbel_memmap.h"
#include "zorbel_pause_menu.h"
#include "zorbel_run_chain.h"

// Each test gets a 128 by 128 screen with the shell screens installed, an empty run chain and no
// quit request. The helpers reach every menu state through fake key states and host frames, as a
// player would.
class PauseMenu : public FrameTest
{
  protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // the one driver that changes modes: the window is really windowed
        vemo_fake()->video_driver = "x11";
        // The driver name is set before this call, so the screen opens under it; the full-screen
        // test relies on vemo_get_windowed() starting at 1.
        open_screen(128, 128);
        zorbel_install_shell_screens();
        // Breadcrumbs and a quit request left by an earlier test would add rows or end the loop,
        // so both start cleared.
        reset_run_chain();
        vemo_quit = 0;
    }
    void TearDown() override
    {
        // Clears every fake key, so a key left held when an assertion failed mid-tap does not
        // carry into the next test.
        memset(vemo_fake()->keys, 0, sizeof vemo_fake()->keys);
        vemo_quit = 0;
        reset_run_chain();
        FrameTest::TearDown();
    }
    std::vector<std::string> rows()
    {
        // The labels of the first paused_menu_count entries, in row order, as the last menu build
        // left them.
        std::vector<std::string> out;
        for (int i = 0; i < app.paused_menu_count; i++)
            out.push_back(paused_menu_item[i].label);
        return out;
    }
    // A key pressed for one host frame and then released for two.
    void tap(int scancode)
    {
        vemo_fake()->keys[scancode] = 1;
        host_frame(40, true);
        vemo_fake()->keys[scancode] = 0;
        // Once tap returns, the key has been seen up, so two taps in a row count as two presses;
        // SelectionWrapsBothWays moves two rows with two DOWN taps.
        host_frame(40, true);
        host_frame(40, true);
    }
    // A running cart that counts its frames in n and its new O presses in o,
    // and runs the callbacks of its menu items as the player's main loop does.
    void start_pressing_cart(const std::string &extra = "")
    {
        // extra is put before this code, so a menuitem() call in it runs before the main loop
        // starts polling items 1 to 5 after each flip().
        start_cart(extra + " n=0 o=0 function _mainloop() while true do "
                           "if btnp(4) then o=o+1 end n=n+1 flip() "
                           "for i=1,5 do if _get_menu_item_selected(i) then "
                           "_pausemenu[i].callback() end end end end");
        // Two host frames let the cart reach its main loop before its mode is checked.
        host_frame(40, true);
        host_frame(40, true);
        ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    }
    void open_menu()
    {
        tap(VEMO_SCANCODE_P);
        ASSERT_EQ(app.paused_menu_state, ZORBEL_MENU_MAIN);
    }
    // Moves the selection to the row with this label and chooses it with O.
    void choose(const std::string &label)
    {
        // Takes the last row whose label matches, then steps down to it; the O press is the Z key,
        // which the pressing cart also reads as btnp(4).
        std::vector<std::string> r = rows();
        int target = -1;
        for (size_t i = 0; i < r.size(); i++)
            if (r[i] == label)
                target = (int)i;
        ASSERT_GE(target, 0) << label;
        // Sixteen DOWN taps are enough to reach any row, since the selection wraps from the last
        // row to the first. For example, a target of 2 from row 0 takes two taps.
        for (int i = 0; i < 16 && app.paused_menu_selection != target; i++)
            tap(VEMO_SCANCODE_DOWN);
        ASSERT_EQ(app.paused_menu_selection, target) << label;
        tap(VEMO_SCANCODE_Z);
    }
    // The pressing cart's menu open on the options page, with the sound on
    // at volume.
    void open_options_with_sound(int volume)
    {
        start_pressing_cart();
        // Both the saved setting and the live volume are set, so the sound row and the unmute
        // value both start at this volume.
        cconfig.sound_volume = app.volume = volume;
        open_menu();
        choose("options");
    }
};

TEST_F(PauseMenu, MainPageRows)
{
    // cart_items go to menu_labels[1..5]. Empty labels give no row, and kept labels are cut to 16
    // characters. A breadcrumb adds its row before quit, and run_requested adds shutdown after it.
    struct Case {
        std::vector<std::string> cart_items; // labels of items 1..5
        const char *crumb;
        int run_requested;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, nullptr, 0, {"continue", "options", "reset cart", "quit"}},
        {{"", "sound test", "", "", "a label longer than sixteen"},
         nullptr,
         0,
         {"continue", "sound test", "a label longer t", "options", "reset cart", "quit"}},
        {{"1", "2", "3", "4", "5"},
         nullptr,
         0,
         {"continue", "1", "2", "3", "4", "5", "options", "reset cart", "quit"}},
        {{}, "back to menu", 0, {"continue", "options", "reset cart", "back to menu", "quit"}},
        {{}, nullptr, 1, {"continue", "options", "reset cart", "quit", "shutdown"}},
    };
    for (const Case &c : cases) {
        // Clears the labels, so items from the previous case do not stay.
        memset(pstate->menu_labels, 0, sizeof pstate->menu_labels);
        for (size_t i = 0; i < c.cart_items.size(); i++)
            strncpy(pstate->menu_labels[i + 1], c.cart_items[i].c_str(), 63);
        reset_run_chain();
        if (c.crumb) {
            ASSERT_EQ(add_run_chain_item("menu.zb", c.crumb, 0), 0);
        }
        app.run_requested = c.run_requested;
        // The page built is the one paused_menu_state names, so the main page is chosen before
        // building.
        app.paused_menu_state = ZORBEL_MENU_MAIN;
        // build_paused_menu returns the row count it built, which must agree with
        // paused_menu_count.
        EXPECT_EQ(build_paused_menu(), (int)c.expected.size());
        EXPECT_EQ(rows(), c.expected);
        // the label field beyond the kept 16 characters stays zero
        for (int i = 0; i < app.paused_menu_count; i++)
            for (int k = 16; k < ZORBEL_MENU_LABEL; k++)
                ASSERT_EQ(paused_menu_item[i].label[k], 0);
    }
}

TEST_F(PauseMenu, PauseButtonOpensUnlessTheCartSuppressesIt)
{
    start_pressing_cart();
    // a cart that writes 1 to 0x5f30 each frame never sees the menu
    zorbel_poke(pstate, pstate->live_cart, ZORBEL_REG_MENU_SUPPRESS, 1);
    tap(VEMO_SCANCODE_P);
    EXPECT_EQ(app.paused_menu_state, ZORBEL_MENU_CLOSED);
    EXPECT_EQ(zorbel_peek(pstate, pstate->live_cart, ZORBEL_REG_MENU_SUPPRESS), 0)
        << "the byte is reset";

    open_menu();
    EXPECT_EQ(rows(), (std::vector<std::string>{"continue", "options", "reset cart", "quit"}));
    EXPECT_EQ(app.paused_menu_selection, 0);
    // The cart's frame counter is read before and after five open-menu frames, which must leave it
    // unchanged.
    int n = cart_frames();
    for (int i = 0; i < 5; i++)
        host_frame(40, true);
    EXPECT_EQ(cart_frames(), n) << "the cart's slices stop while the menu is open";
}

TEST_F(PauseMenu, SelectionWrapsBothWays)
{
    start_pressing_cart();
    open_menu();
    tap(VEMO_SCANCODE_UP);
    // With four rows, up from row 0 wraps to row 3, and one down from row 3 wraps back to 0.
    EXPECT_EQ(app.paused_menu_selection, 3) << "up from the first row selects the last";
    tap(VEMO_SCANCODE_DOWN);
    EXPECT_EQ(app.paused_menu_selection, 0);
    tap(VEMO_SCANCODE_DOWN);
    tap(VEMO_SCANCODE_DOWN);
    EXPECT_EQ(app.paused_menu_selection, 2);
}

TEST_F(PauseMenu, ContinueClosesWithoutThePressReachingTheCart)
{
    start_pressing_cart();
    open_menu();
    // A queued devkit key, to show that closing the menu empties the cart's key queue.
    pstate->devkit_keys[0] = 'a';
    pstate->devkit_key_count = 1;
    int n = cart_frames();
    // Z is held, not tapped: the press chooses continue on row 0, and the cart must not count it
    // until Z has been released and pressed again.
    vemo_fake()->keys[VEMO_SCANCODE_Z] = 1;
    for (int i = 0; i < 4; i++)
        host_frame(40, true);
    EXPECT_EQ(app.paused_menu_state, ZORBEL_MENU_CLOSED);
    EXPECT_EQ(pstate->devkit_key_count, 0) << "closing drops the cart's keys";
    EXPECT_GT(cart_frames(), n);
    EXPECT_EQ(global_int("o"), 0) << "the held O is blocked until released";
    vemo_fake()->keys[VEMO_SCANCODE_Z] = 0;
    host_frame(40, true);
    tap(VEMO_SCANCODE_Z);
    EXPECT_EQ(global_int("o"), 1);
}

TEST_F(PauseMenu, MainPageActions)
{
    struct Case {
        const char *row;
        int closed, glitch, quit, followed; // followed: the breadcrumb was taken
    };
    const Case cases[] = {
        {"reset cart", 1, 1, 0, 0},
        {"quit", 0, 0, 1, 0},
        {"shutdown", 0, 0, 1, 0},
        {"back to menu", 1, 0, 0, 1},
    };
    // One cart runs through all the cases. Each case restores run_requested, a single breadcrumb
    // and vemo_quit, so the shutdown and back-to-menu rows exist and the earlier case's quit is
    // gone.
    start_pressing_cart();
    for (const Case &c : cases) {
        app.run_requested = 1;
        reset_run_chain();
        ASSERT_EQ(add_run_chain_item("menu.zb", "back to menu", 0), 0);
        vemo_quit = 0;
        open_menu();
        choose(c.row);
        EXPECT_EQ(app.paused_menu_state == ZORBEL_MENU_CLOSED, c.closed != 0) << c.row;
        EXPECT_EQ(pstate->reset_glitch_frames > 0, c.glitch != 0) << c.row;
        EXPECT_EQ(vemo_quit, c.quit) << c.row;
        // Taking the breadcrumb empties the run chain; every other row leaves its one item.
        EXPECT_EQ(run_chain_items == 0, c.followed != 0) << c.row;
        // back to a running cart with the menu closed
        pstate->reset_glitch_frames = 0;
        app.paused_menu_state = ZORBEL_MENU_CLOSED;
        host_frame(40, true);
    }
}

TEST_F(PauseMenu, CartItemRunsItsCallback)
{
    start_pressing_cart("picked=0 menuitem(2, 'pick me', function() picked=picked+1 end)");
    open_menu();
    // Row 0 is continue and item 2 is the only cart item, so its label is row 1.
    EXPECT_EQ(rows()[1], "pick me");
    choose("pick me");
    EXPECT_EQ(app.paused_menu_state, ZORBEL_MENU_CLOSED);
    // The callback runs in the cart's main loop, not in the menu, so frames must pass after
    // closing.
    for (int i = 0; i < 3; i++)
        host_frame(40, true);
    EXPECT_EQ(global_int("picked"), 1);
}

TEST_F(PauseMenu, OptionsPageKeepsOpenAndRelabels)
{
    open_options_with_sound(200);
    ASSERT_EQ(app.paused_menu_state, ZORBEL_MENU_OPTIONS);
    EXPECT_EQ(rows(), (std::vector<std::string>{"sound:on", "fullscreen:off", "controls", "back"}));
    choose("sound:on");
    EXPECT_EQ(app.paused_menu_state, ZORBEL_MENU_OPTIONS);
    // Muting sets the volume to 0 and keeps the page open. Choosing the row again restores 200,
    // the volume from before muting.
    EXPECT_EQ(cconfig.sound_volume, 0);
    EXPECT_EQ(rows()[0], "sound:off");
    choose("sound:off");
    EXPECT_EQ(cconfig.sound_volume, 200);
    EXPECT_EQ(rows()[0], "sound:on");

    choose("controls");
    EXPECT_EQ(app.paused_menu_state, ZORBEL_MENU_CONTROLS);
    // The controls picture is a page of its own; the host frame still returns true while it is
    // shown.
    EXPECT_TRUE(host_frame(40, true));
    tap(VEMO_SCANCODE_P);
    EXPECT_EQ(app.paused_menu_state, ZORBEL_MENU_CLOSED) << "pause closes the controls picture";

    open_menu();
    choose("options");
    choose("back");
    EXPECT_EQ(app.paused_menu_state, ZORBEL_MENU_MAIN);
    // Back returns to the main page with the selection reset to its first row.
    EXPECT_EQ(app.paused_menu_selection, 0);
    EXPECT_EQ(rows()[0], "continue");
}

// The label row of the options page as drawn, against the text drawn alone:
// nothing else on the dimmed box is in colour 7.
static void expect_row_text(int row, const char *label)
{
    // The row tops are those of a four-row page, like the options page. The selected row is drawn
    // one pixel further right. For example, row 1 unselected gives y = 57, text at y 58, and rows
    // 58 to 63 are checked across x 33 to 102.
    int y = 49 + 8 * row, x = app.paused_menu_selection == row ? 35 : 34;
    vemo_bitmap *expected = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    vemo_draw_text_ex(expected, label, pstate->font_pod, x, y + 1, VEMO_TEXT_ONE_COLOUR, 7);
    for (int py = y + 1; py < y + 7; py++)
        for (int px = 33; px < 103; px++)
            ASSERT_EQ(vemo_getpixel(vemo_back_page, px, py) == 7,
                      vemo_getpixel(expected, px, py) == 7)
                << label << " at " << px << "," << py;
    vemo_destroy_bitmap(expected);
}

TEST_F(PauseMenu, FullScreenRowShowsTheWindowsModeWhicheverWayItWasToggled)
{
    start_pressing_cart();
    open_menu();
    choose("options");
    ASSERT_EQ(vemo_get_windowed(), 1);
    EXPECT_EQ(rows()[1], "fullscreen:off");
    host_frame(40, true);
    expect_row_text(1, "fullscreen:off");

    struct Case {
        const char *how;
        int windowed;
    };
    // The cases alternate the mode, so each way of toggling is checked from both states.
    const Case cases[] = {{"menu row", 0}, {"F11", 1}, {"alt+return", 0}, {"menu row", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        std::string how = c.how;
        if (how == "menu row") {
            // The label changes with the mode, so the current one is looked up for each choice.
            choose(rows()[1]);
        } else if (how == "F11") {
            tap(VEMO_SCANCODE_F11);
        } else {
            // Alt+return needs the held keys, the modifier state and a pushed key-down event
            // together. All three are cleared on the next frame, so the chord toggles once.
            vemo_fake()->keys[VEMO_SCANCODE_LALT] = vemo_fake()->keys[VEMO_SCANCODE_RETURN] = 1;
            vemo_fake()->mod_state = VEMO_KMOD_LALT;
            vemo_fake_push_key(VEMO_EVENT_KEY_DOWN, VEMO_SCANCODE_RETURN, 13, VEMO_KMOD_LALT);
            host_frame(40, true);
            vemo_fake()->keys[VEMO_SCANCODE_LALT] = vemo_fake()->keys[VEMO_SCANCODE_RETURN] = 0;
            vemo_fake()->mod_state = 0;
            host_frame(40, true);
        }
        ASSERT_EQ(vemo_get_windowed(), c.windowed);
        EXPECT_EQ(app.paused_menu_state, ZORBEL_MENU_OPTIONS) << "the page stays open";
        const char *label = c.windowed ? "fullscreen:off" : "fullscreen:on";
        EXPECT_EQ(rows()[1], label);
        expect_row_text(1, label);
    }
}

// ctrl-m behind the open options page: the sound row reads what the sound
// is now, on the page as drawn, and the row is not chosen by the M key.
TEST_F(PauseMenu, SoundRowShowsTheSoundAfterCtrlM)
{
    open_options_with_sound(200);
    host_frame(40, true);
    expect_row_text(0, "sound:on");
    // Each ctrl-m flips the sound: 200 to 0, back to 200, then 0 again. The page must stay on
    // options and not take the M as a choice.
    for (int volume : {0, 200, 0}) {
        SCOPED_TRACE(volume);
        vemo_fake()->keys[VEMO_SCANCODE_LCTRL] = vemo_fake()->keys[VEMO_SCANCODE_M] = 1;
        vemo_fake()->mod_state = VEMO_KMOD_LCTRL;
        host_frame(40, true);
        vemo_fake()->keys[VEMO_SCANCODE_LCTRL] = vemo_fake()->keys[VEMO_SCANCODE_M] = 0;
        vemo_fake()->mod_state = 0;
        host_frame(40, true);
        ASSERT_EQ(cconfig.sound_volume, volume);
        EXPECT_EQ(app.paused_menu_state, ZORBEL_MENU_OPTIONS);
        const char *label = volume ? "sound:on" : "sound:off";
        EXPECT_EQ(rows()[0], label);
        expect_row_text(0, label);
    }
}

TEST_F(PauseMenu, DrawsTheBoxRowsAndPointer)
{
    start_pressing_cart();
    open_menu();
    // Selects row 1, so the pointer is drawn at row 1's top, y 57.
    tap(VEMO_SCANCODE_DOWN);
    host_frame(40, true);
    // 4 rows: h = 20, outline (24,44)-(103,83), row 1's top at 57
    EXPECT_EQ(back_pixel(24, 44), 7);
    EXPECT_EQ(back_pixel(103, 83), 7);
    EXPECT_EQ(back_pixel(60, 44), 7);
    auto *pointer =
        (vemo_bitmap *)cpod_get_item(pstate->gui_pod, ZORBEL_GUI_MENU_POINTER, VEMO_ITEM_BITMAP);
    ASSERT_NE(pointer, nullptr);
    vemo_bitmap *expected = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    // The pointer is drawn alone into a blank bitmap at the spot the menu uses. Only its inked
    // pixels are compared with the back page, and at least one must exist.
    vemo_draw_sprite(pointer, expected, 0, 0, 25, 57, 7, 7);
    int drawn = 0;
    for (int y = 57; y < 64; y++)
        for (int x = 25; x < 32; x++) {
            int p = (int)vemo_getpixel(expected, x, y);
            if (p) {
                EXPECT_EQ(back_pixel(x, y), p) << x << "," << y;
                drawn++;
            }
        }
    EXPECT_GT(drawn, 0);
    vemo_destroy_bitmap(expected);
}

TEST_F(PauseMenu, RuntimeOpensAndCountsRows)
{
    app.paused_menu_state = ZORBEL_MENU_MAIN;
    app.paused_menu_selection = 3;
    // Opening from the runtime hook resets a stale selection to 0 and builds the main page. That
    // page has four rows while no cart label is set.
    zorbel_hook.player.open_pause_menu();
    EXPECT_EQ(app.paused_menu_selection, 0);
    EXPECT_EQ(app.paused_menu_count, 4);
    strcpy(pstate->menu_labels[1], "x");
    // One cart label is enough for pause_menu_rows to count one more row.
    EXPECT_EQ(zorbel_hook.player.pause_menu_rows(), 5);
}

// The favourite row (which this build never offers) toggles the running
// cart in the favourites: a forum cart by its id, a local one by its path;
// its mark shows in its own colours only while the cart is a favourite.
TEST_F(PauseMenu, TheFavouriteRowTogglesTheRunningCart)
{
    // These are static so the capture-less lambdas below can reach them.
    static std::vector<std::string> toggled;
    static int favourite;
    toggled.clear();
    zorbel_shell_browser_hook.browse_toggle_favourite_ingame = [](const char *lid,
                                                                  const char *file) {
        toggled.push_back(std::string(lid) + "|" + file);
        return (browse_item *)nullptr;
    };
    zorbel_shell_browser_hook.is_favourite = [](const char *, const char *) { return favourite; };
    auto *mark =
        (vemo_bitmap *)cpod_get_item(pstate->gui_pod, ZORBEL_GUI_FAVOURITE, VEMO_ITEM_BITMAP);
    ASSERT_NE(mark, nullptr);
    start_pressing_cart();
    // Both the id and the path are set; forum_cart alone decides which one is passed to the
    // toggle, with the other left empty.
    snprintf(pstate->cart_id, sizeof pstate->cart_id, "jelpi");
    snprintf(pstate->relative_cart_path, sizeof pstate->relative_cart_path, "games/jelpi.zb");
    struct Case {
        int forum_cart, favourite;
        const char *toggled;
    };
    const Case cases[] = {{0, 0, "|games/jelpi.zb"}, {1, 1, "jelpi|"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.forum_cart);
        app.forum_cart = c.forum_cart;
        favourite = c.favourite;
        open_menu();
        // The test adds the row itself at the end of the main page, so its index is the last row.
        add_paused_menu_item("favourite", ZORBEL_ROW_FAVOURITE);
        int row = app.paused_menu_count - 1;
        choose("favourite");
        ASSERT_FALSE(toggled.empty());
        EXPECT_EQ(toggled.back(), c.toggled);
        EXPECT_EQ(app.paused_menu_state, ZORBEL_MENU_MAIN) << "the menu stays open";

        host_frame(40, true);
        // The row's top is 69 - h + 8 * row, with h = (n + 1) * 4. Four rows give 49 for row 0, as
        // in DrawsTheBoxRowsAndPointer; five rows put row 4 at 69 - 24 + 32 = 77.
        int n = app.paused_menu_count, h = (n + 1) * 4, y = 69 - h + 8 * row;
        int own = 0, inked = 0;
        for (int my = 0; my < mark->h; my++)
            for (int mx = 0; mx < mark->w; mx++) {
                int p = (int)vemo_getpixel(mark, mx, my);
                if (!p)
                    continue;
                inked++;
                int got = back_pixel(74 + mx, y + my);
                own += got == p;
                // When the cart is not a favourite, every inked pixel of the mark must show in
                // colour 13. When it is, every one must keep its own colour.
                if (!c.favourite) {
                    EXPECT_EQ(got, 13) << mx << "," << my;
                }
            }
        ASSERT_GT(inked, 0);
        if (c.favourite) {
            EXPECT_EQ(own, inked);
        }
        // Escape closes the menu, so the next case's open_menu starts again from the main page.
        tap(VEMO_SCANCODE_ESCAPE);
    }
    // Puts back a local cart for the tests that follow.
    app.forum_cart = 0;
}
