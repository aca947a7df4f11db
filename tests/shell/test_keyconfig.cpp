// The key configuration screen: capturing one key a slot, defaults,
// cancelling and keeping, and the list it draws.
#include <cstdio>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "platform/vemo_platform.h"
#include "vemo_scancodes.h"
#include "vemo_text.h"
#include "zorbel_keyconfig.h"
#include "zorbel_memmap.h"

namespace
{
// Ordinary scancodes for the tests; A and B are adjacent, so with both held A is the lower one,
// and Delete and Backspace are the two keys the screen turns into the default binding (0).
const int SC_A = 4, SC_B = 5, SC_DELETE = 76, SC_BACKSPACE = 42;

// Stands in for the platform's key naming so that drawn names are predictable. The result lives in
// one static buffer, so each call overwrites the text of the one before.
const char *fake_key_name(int scancode)
{
    static char name[16];
    snprintf(name, sizeof name, "Key%d", scancode);
    return name;
}
} // namespace

class KeyConfig : public FrameTest
{
  protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The shell screens are installed before the cart runs, so that the cart's keyconfig()
        // call finds the screen.
        zorbel_install_shell_screens();
        // The running platform table is copied into a fixture member with only the name callback
        // replaced. The copy must outlive every frame of the test, and TearDown puts the saved
        // table back.
        saved_ = vemo_platform_get();
        named_ = *saved_;
        named_.get_scancode_name = fake_key_name;
        vemo_platform_set(&named_);
        // Each slot starts as 100 + i, so a later check against 100 + i shows the old binding left
        // untouched; slot 3, for instance, is 103.
        for (int i = 0; i < ZORBEL_BUTTON_KEYS; i++)
            app.button_keys[i] = 100 + i;
        // a cart opens the screen, which shows once it has stopped
        start_cart("keyconfig()");
        // The cart needs a few frames to call keyconfig() and stop before the screen is showing;
        // OpensFromTheCart checks that state.
        for (int i = 0; i < 3; i++)
            host_frame(40, true);
    }
    void TearDown() override
    {
        // Keys left down would otherwise carry into the next test's frames.
        memset(vemo_fake()->keys, 0, sizeof vemo_fake()->keys);
        vemo_platform_set(saved_);
        // Several tests check vemo_quit, so it is reset here rather than left at 1 from
        // KeysOnTheScreen.
        vemo_quit = 0;
        FrameTest::TearDown();
    }
    // Each call sets exactly the given keys as down and all others up, then runs one host frame;
    // an empty list releases everything.
    void frame_with(const std::vector<int> &held)
    {
        memset(vemo_fake()->keys, 0, sizeof vemo_fake()->keys);
        for (int k : held)
            vemo_fake()->keys[k] = 1;
        host_frame(40, true);
    }
    // One key pressed and released for a slot.
    void bind(int scancode)
    {
        // The screen records a key on the frame it goes down, but it takes no further key until
        // every key is up, so each slot needs this press-then-release pair.
        frame_with({scancode});
        frame_with({});
    }
    // the fake platform with key names
    const vemo_platform *saved_ = nullptr;
    vemo_platform named_ = {};
};

TEST_F(KeyConfig, OpensFromTheCart)
{
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
    EXPECT_EQ(pstate->ui_mode, 1);
    EXPECT_EQ(key_index, 0);
    // Opening copies the current bindings into the backup; with slots preset to 100 + i, slot 3
    // holds 103.
    EXPECT_EQ(app.button_keys_backup[3], 103);
}

TEST_F(KeyConfig, OneKeyPerSlotAndOnlyAfterRelease)
{
    // Starts from a frame with nothing down, so that nothing counts as held over from SetUp.
    frame_with({});
    frame_with({SC_A, SC_B});
    EXPECT_EQ(zorbel_chosen_keys[0], SC_A) << "the lowest held key";
    EXPECT_EQ(key_index, 1);
    for (int i = 0; i < 3; i++)
        frame_with({SC_A, SC_B});
    EXPECT_EQ(key_index, 1) << "nothing more while keys are held";
    // Letting go of A alone is not enough; B is still down, so nothing is taken.
    frame_with({SC_B});
    EXPECT_EQ(key_index, 1);
    frame_with({});
    frame_with({SC_B});
    EXPECT_EQ(zorbel_chosen_keys[1], SC_B);
    EXPECT_EQ(key_index, 2);
}

TEST_F(KeyConfig, DeleteAndBackspaceChooseTheDefault)
{
    frame_with({});
    bind(SC_DELETE);
    bind(SC_BACKSPACE);
    bind(SC_A);
    EXPECT_EQ(zorbel_chosen_keys[0], 0);
    EXPECT_EQ(zorbel_chosen_keys[1], 0);
    EXPECT_EQ(zorbel_chosen_keys[2], SC_A);
}

TEST_F(KeyConfig, AllThirteenAreKeptPartialIsRestored)
{
    struct Case {
        int bound;
        bool kept;
    };
    // Binding all 13 slots keeps the new keys when the screen closes; binding only 5 puts every
    // slot back to its 100 + i value.
    for (const Case &c : {Case{13, true}, Case{5, false}}) {
        for (int i = 0; i < ZORBEL_BUTTON_KEYS; i++)
            app.button_keys[i] = 100 + i;
        keyconfig_init();
        frame_with({});
        // Two typed keys are left pending so the test can see whether finishing the last slot
        // empties the typed-key buffer.
        vemokey_buffer_pos = 2;
        for (int i = 0; i < c.bound; i++)
            bind(SC_A + i);
        EXPECT_EQ(vemokey_buffer_pos == 0, c.kept) << "typed keys dropped when all are set";
        if (c.kept) {
            bind(SC_A + 20);
            EXPECT_EQ(key_index, 13) << "nothing taken past the last slot";
        }
        // Closing either keeps the chosen codes or restores the backup, which the loop below tells
        // apart by the 4 + i or 100 + i values.
        keyconfig_close();
        for (int i = 0; i < ZORBEL_KEYCONFIG_SLOTS; i++)
            EXPECT_EQ(app.button_keys[i], c.kept ? SC_A + i : 100 + i) << c.bound << " " << i;
        // The pending count is cleared so the next case, and TearDown, start with an empty buffer.
        vemokey_buffer_pos = 0;
    }
}

TEST_F(KeyConfig, TypedKeysCancelOrClose)
{
    frame_with({});
    bind(SC_A);
    keyconfig_keypress('x');
    EXPECT_EQ(pstate->ui_mode, 1) << "only Escape cancels";
    // Escape cancels even though slot 0 already took A; the binding reverts to 100.
    keyconfig_keypress(VEMO_SCANCODE_ESCAPE);
    EXPECT_EQ(pstate->ui_mode, 0);
    EXPECT_EQ(app.button_keys[0], 100);

    keyconfig_init();
    pstate->ui_mode = 1;
    // With key_index at the slot count the screen is finished, and then any typed key closes it
    // rather than only Escape.
    key_index = ZORBEL_KEYCONFIG_SLOTS;
    keyconfig_keypress('x');
    EXPECT_EQ(pstate->ui_mode, 0);
    EXPECT_EQ(pstate->draw_state.cursor_y, 120);
}

TEST_F(KeyConfig, ListShowsKeyNamesAndDefaults)
{
    keyconfig_init();
    key_index = 0;
    // Slot 1 at 0 is drawn with its default name, and slot 2 at 300 is drawn as key255, as the
    // expected rows below show.
    app.button_keys[1] = 0;
    app.button_keys[2] = 300;
    app.button_keys[3] = SC_A;
    // Two screen-sized 8-bit bitmaps: one for the screen's drawing and one for a reference row
    // drawn by hand.
    vemo_bitmap *drawn = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    vemo_bitmap *want = vemo_create_bitmap(ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT, 8);
    keyconfig_draw(drawn);
    struct Case {
        int row;
        std::string text;
    };
    const Case cases[] = {
        {1, std::string(button_name[1]) + " : right"},
        {2, std::string(button_name[2]) + " : key255"},
        {3, std::string(button_name[3]) + " : key4"},
    };
    for (const Case &c : cases) {
        // Text rows are 6 pixels apart from y = 44, so row 1 sits at y = 50 and row 3 at y = 62,
        // which matches the layout test's boxes.
        int y = 44 + 6 * c.row;
        // The reference is filled with the panel colour 6 and gets the text in colour 5 at x = 10.
        // Only x 8 to 121 of the row's 6 lines are compared, which keeps the panel edges out of
        // the check.
        vemo_rectfill(want, 0, 0, 127, 127, 6);
        vemo_draw_text_ex(want, c.text.c_str(), pstate->font_pod, 10, y, VEMO_TEXT_ONE_COLOUR, 5);
        for (int yy = y; yy < y + 6; yy++)
            for (int x = 8; x < 122; x++)
                ASSERT_EQ(vemo_getpixel(drawn, x, yy), vemo_getpixel(want, x, yy))
                    << c.text << " at " << x << "," << yy;
    }
    // the current row has the bar
    EXPECT_EQ(vemo_getpixel(drawn, 7, 43), 14u);
    vemo_destroy_bitmap(drawn);
    vemo_destroy_bitmap(want);
}

// Keys pressed on the screen, player 0's own buttons among them (built-in and
// bound): none ends the program, and the new bindings come into force only
// as a whole. After Escape the stopped machine's button check is live again.
TEST_F(KeyConfig, KeysOnTheScreenNeverQuitAndBindOnlyWhenAllAreSet)
{
    // Thirteen keys that include player 0's built-in arrows, Z and X and the old bound keys 100 to
    // 105. Binding these must never act as a button press that ends the program.
    const int keys[ZORBEL_KEYCONFIG_SLOTS] = {VEMO_SCANCODE_LEFT,
                                              VEMO_SCANCODE_RIGHT,
                                              VEMO_SCANCODE_UP,
                                              VEMO_SCANCODE_DOWN,
                                              VEMO_SCANCODE_Z,
                                              VEMO_SCANCODE_X,
                                              100,
                                              101,
                                              102,
                                              103,
                                              104,
                                              105,
                                              VEMO_SCANCODE_RETURN};
    frame_with({});
    for (int i = 0; i < ZORBEL_KEYCONFIG_SLOTS; i++) {
        // Each key is held for two frames and then released, so a held key that a button check
        // could see as a press gets its chance to act.
        frame_with({keys[i]});
        frame_with({keys[i]});
        frame_with({});
        ASSERT_EQ(vemo_quit, 0) << "slot " << i;
        if (i < ZORBEL_KEYCONFIG_SLOTS - 1) {
            EXPECT_EQ(app.button_keys[i], 100 + i) << "not in force before all are set";
        }
    }
    EXPECT_EQ(key_index, ZORBEL_KEYCONFIG_SLOTS);
    for (int i = 0; i < ZORBEL_KEYCONFIG_SLOTS; i++)
        EXPECT_EQ(app.button_keys[i], keys[i]) << i;
    EXPECT_EQ(pstate->ui_mode, 1) << "the finished screen waits for Escape";

    // Escape is held together with LEFT, which is now slot 0's key. Closing on that frame must not
    // count the still-held LEFT as a new press afterwards.
    frame_with({VEMO_SCANCODE_ESCAPE, VEMO_SCANCODE_LEFT});
    frame_with({VEMO_SCANCODE_ESCAPE, VEMO_SCANCODE_LEFT});
    EXPECT_EQ(pstate->ui_mode, 0);
    EXPECT_EQ(pstate->draw_state.cursor_y, 120);
    EXPECT_EQ(vemo_quit, 0) << "a key held when the screen closes is no press";
    frame_with({});
    // After a full release, a fresh LEFT press reaches the stopped machine's button check, which
    // sets vemo_quit.
    frame_with({VEMO_SCANCODE_LEFT});
    frame_with({VEMO_SCANCODE_LEFT});
    EXPECT_EQ(vemo_quit, 1) << "player 0's left, now on its new key";
}

TEST_F(KeyConfig, EscapeCancelsAndIsNeverBound)
{
    struct Case {
        const char *what;
        std::vector<int> held; // with Escape
    };
    // Escape is held alone, with A, or with 100, which is player 0's old left binding.
    const Case cases[] = {
        {"alone", {}}, {"with a lower key", {SC_A}}, {"with player 0's left", {100}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        keyconfig_init();
        pstate->ui_mode = 1;
        frame_with({});
        // Slot 0 takes B, so any cancel has a changed slot to undo.
        bind(SC_B);
        std::vector<int> held = c.held;
        held.push_back(VEMO_SCANCODE_ESCAPE);
        // The frame that sees Escape closes the screen and takes nothing for slot 1, whatever else
        // is down.
        frame_with(held);
        EXPECT_EQ(key_index, 1) << "nothing taken for the second slot";
        EXPECT_EQ(pstate->ui_mode, 0);
        // A second frame with the same keys checks that the held key 100 does not reach the button
        // check as a press.
        frame_with(held);
        EXPECT_EQ(vemo_quit, 0);
        for (int i = 0; i < ZORBEL_KEYCONFIG_SLOTS; i++)
            EXPECT_EQ(app.button_keys[i], 100 + i) << i;
        // Everything is released so the next case starts with no key held.
        frame_with({});
    }
}

// The parts of the screen on the presented picture: each box holds only its
// background and, where there is text or a picture, its ink.
TEST_F(KeyConfig, ScreenLayoutAndColours)
{
    // An inclusive rectangle of the presented picture. Every pixel in it must be the paper colour
    // or the ink colour.
    struct Box {
        int x0, y0, x1, y1;
        int paper, ink; // ink -1: none
    };
    struct Case {
        int index;
        int picture;
        std::vector<Box> boxes;
    };
    const std::vector<Box> frame = {
        {0, 0, 127, 6, 7, 12},      // title bar and "player key config"
        {0, 7, 127, 7, 1, -1},      // the background around the boxes
        {0, 41, 3, 127, 1, -1},     // left of the list panel
        {124, 41, 127, 127, 1, -1}, // right of it
        {4, 125, 123, 127, 1, -1},  // below it
        {4, 41, 123, 41, 6, -1},    // the panel's top row
    };
    // Puts the frame boxes shared by every case in front of the case's own boxes.
    auto with = [&](std::vector<Box> more) {
        more.insert(more.begin(), frame.begin(), frame.end());
        return more;
    };
    // Slot indexes 0, 4 and 12 each show the bar on their row; for index 4 the text row is y = 44
    // + 24 = 68 and the bar spans 67 to 72. Index 13, the finished state, has no bar, and rows 0
    // and 12 are drawn plainly. Each case names its own picture item.
    const Case cases[] = {
        {0, 169,
         with({{60, 12, 127, 16, 1, 6},
               {60, 19, 127, 23, 1, 7},
               {60, 26, 127, 30, 1, 13},
               {60, 33, 127, 37, 1, 13},
               {4, 43, 123, 43, 6, 14}, // the bar of row 0 starts a row above it
               {7, 44, 120, 48, 14, 1},
               {10, 50, 123, 54, 6, 5}})},
        {4, 173, with({{7, 67, 120, 72, 14, 1}, {10, 62, 123, 66, 6, 5}})},
        {12, 175, with({{7, 115, 120, 120, 14, 1}, {10, 110, 123, 114, 6, 5}})},
        {13, 168,
         with({{60, 12, 127, 16, 1, 11},
               {60, 17, 127, 21, 1, -1},
               {60, 22, 127, 26, 1, 12},
               {60, 29, 127, 33, 1, 12},
               {10, 44, 123, 48, 6, 5},
               {10, 116, 123, 120, 6, 5}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        keyconfig_init();
        key_index = c.index;
        pstate->ui_mode = 1;
        // Draws a whole frame; back_pixel then reads the presented picture instead of the screen
        // memory.
        vemo_main_draw();
        for (const Box &b : c.boxes) {
            int inked = 0;
            for (int y = b.y0; y <= b.y1; y++)
                for (int x = b.x0; x <= b.x1; x++) {
                    int p = back_pixel(x, y);
                    ASSERT_TRUE(p == b.paper || p == b.ink)
                        << p << " at " << x << "," << y << " in box " << b.x0 << "," << b.y0;
                    inked += p == b.ink;
                }
            // Where a box expects ink, at least one pixel must carry it, so an empty box fails.
            if (b.ink >= 0) {
                EXPECT_GT(inked, 0) << "box " << b.x0 << "," << b.y0;
            }
        }
        // the picture at (6,8), at its own size
        auto *pic = (vemo_bitmap *)cpod_get_item(pstate->gui_pod, c.picture, VEMO_ITEM_BITMAP);
        ASSERT_NE(pic, nullptr);
        // Only non-zero picture pixels are compared, so pixels that are 0 in the picture are not
        // checked.
        for (int y = 0; y < pic->h; y++)
            for (int x = 0; x < pic->w; x++)
                if (pic->rows[y][x]) {
                    ASSERT_EQ(back_pixel(6 + x, 8 + y), pic->rows[y][x]) << x << "," << y;
                }
    }
}
