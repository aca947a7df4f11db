// The key configuration screen: capturing one key a slot, defaults,
// cancelling and keeping, and the list it draws.
#include <cstdio>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "platform/vemo_platform.h"
#include "vemo_text.h"
#include "zorbel_keyconfig.h"
#include "zorbel_scancodes.h"

namespace
{
const int SC_A = 4, SC_B = 5, SC_DELETE = 76, SC_BACKSPACE = 42;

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
        zorbel_install_shell_screens();
        saved_ = vemo_platform_get();
        named_ = *saved_;
        named_.get_scancode_name = fake_key_name;
        vemo_platform_set(&named_);
        for (int i = 0; i < ZORBEL_BUTTON_KEYS; i++)
            app.button_keys[i] = 100 + i;
        // a cart opens the screen, which shows once it has stopped
        start_cart("keyconfig()");
        for (int i = 0; i < 3; i++)
            host_frame(40, true);
    }
    void TearDown() override
    {
        memset(vemo_fake()->keys, 0, sizeof vemo_fake()->keys);
        vemo_platform_set(saved_);
        vemo_quit = 0;
        FrameTest::TearDown();
    }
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
    EXPECT_EQ(app.button_keys_backup[3], 103);
}

TEST_F(KeyConfig, OneKeyPerSlotAndOnlyAfterRelease)
{
    frame_with({});
    frame_with({SC_A, SC_B});
    EXPECT_EQ(app.button_keys[0], SC_A) << "the lowest held key";
    EXPECT_EQ(key_index, 1);
    for (int i = 0; i < 3; i++)
        frame_with({SC_A, SC_B});
    EXPECT_EQ(key_index, 1) << "nothing more while keys are held";
    frame_with({SC_B});
    EXPECT_EQ(key_index, 1);
    frame_with({});
    frame_with({SC_B});
    EXPECT_EQ(app.button_keys[1], SC_B);
    EXPECT_EQ(key_index, 2);
}

TEST_F(KeyConfig, DeleteAndBackspaceChooseTheDefault)
{
    frame_with({});
    bind(SC_DELETE);
    bind(SC_BACKSPACE);
    bind(SC_A);
    EXPECT_EQ(app.button_keys[0], 0);
    EXPECT_EQ(app.button_keys[1], 0);
    EXPECT_EQ(app.button_keys[2], SC_A);
}

TEST_F(KeyConfig, AllThirteenAreKeptPartialIsRestored)
{
    struct Case {
        int bound;
        bool kept;
    };
    for (const Case &c : {Case{13, true}, Case{5, false}}) {
        for (int i = 0; i < ZORBEL_BUTTON_KEYS; i++)
            app.button_keys[i] = 100 + i;
        keyconfig_init();
        frame_with({});
        vemokey_buffer_pos = 2;
        for (int i = 0; i < c.bound; i++)
            bind(SC_A + i);
        EXPECT_EQ(vemokey_buffer_pos == 0, c.kept) << "typed keys dropped when all are set";
        if (c.kept) {
            bind(SC_A + 20);
            EXPECT_EQ(key_index, 13) << "nothing taken past the last slot";
        }
        keyconfig_close();
        for (int i = 0; i < ZORBEL_KEYCONFIG_SLOTS; i++)
            EXPECT_EQ(app.button_keys[i], c.kept ? SC_A + i : 100 + i) << c.bound << " " << i;
        vemokey_buffer_pos = 0;
    }
}

TEST_F(KeyConfig, TypedKeysCancelOrClose)
{
    frame_with({});
    bind(SC_A);
    keyconfig_keypress('x');
    EXPECT_EQ(pstate->ui_mode, 1) << "only Escape cancels";
    keyconfig_keypress(SCANCODE_ESCAPE);
    EXPECT_EQ(pstate->ui_mode, 0);
    EXPECT_EQ(app.button_keys[0], 100);

    keyconfig_init();
    pstate->ui_mode = 1;
    key_index = ZORBEL_KEYCONFIG_SLOTS;
    keyconfig_keypress('x');
    EXPECT_EQ(pstate->ui_mode, 0);
    EXPECT_EQ(pstate->draw_state.cursor_y, 120);
}

TEST_F(KeyConfig, ListShowsKeyNamesAndDefaults)
{
    keyconfig_init();
    key_index = 0;
    app.button_keys[1] = 0;
    app.button_keys[2] = 300;
    app.button_keys[3] = SC_A;
    vemo_bitmap *drawn = vemo_create_bitmap(128, 128, 8);
    vemo_bitmap *want = vemo_create_bitmap(128, 128, 8);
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
        int y = 44 + 6 * c.row;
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
