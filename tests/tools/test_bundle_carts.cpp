// The carts of data.pod run as the player would run them once mounted: the
// image loaded into the working cart, its code through the program assembly,
// then frame after frame.
#include <string>

#include "harness.h"
#include "vemo_bitmap.h"
#include "vemo_pod.h"
#include "vemo_podfile.h"
#include "vemo_stream.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_image.h"
#include "zorbel_machine.h"

namespace
{

// Buttons played by a script instead of the keyboard: the cart's btn and
// btnp answer from held(b, frame), counted by a wrapped _update.
const char scripted_buttons[] = "local frame=0\n"
                                "local function pressed(b) return held(b,frame) end\n"
                                "btn=pressed btnp=pressed\n"
                                "local update=_update\n"
                                "_update=function() frame=frame+1 update() end\n";

class BundleCart : public RunHarness
{
  protected:
    vemo_pod *bundle = nullptr;
    vemo_pod *font = nullptr;
    void SetUp() override
    {
        RunHarness::SetUp();
        bundle = vemo_load_pod(DATA_POD_PATH);
        ASSERT_NE(bundle, nullptr);
        vemo_stream *f = (vemo_stream *)cpod_get_item(bundle, 2, VEMO_ITEM_STREAM);
        ASSERT_NE(f, nullptr);
        f->position = 0;
        font = vemo_load_pod_file("font.pod", f);
        ASSERT_NE(font, nullptr);
        pstate->font_pod = font;
    }
    void TearDown() override
    {
        RunHarness::TearDown();
        vemo_destroy_pod(font);
        vemo_destroy_pod(bundle);
    }
    // Runs the cart of a slot with scripted buttons for n frames.
    void run_slot(int slot, const std::string &buttons, int n)
    {
        vemo_stream *item = (vemo_stream *)cpod_get_item(bundle, slot, VEMO_ITEM_STREAM);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->size, CART_IMAGE_SIZE);
        load_zorbel_cart_32k(pitem[0].cart, item->data);
        set_tab(0, pitem[0].cart->code);
        set_tab(1, buttons + "\n" + scripted_buttons);
        start();
        ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING) << error_text();
        frames(n);
        ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING) << error_text();
    }
    std::string error_text()
    {
        std::string all;
        for (const std::string &line : printed_texts())
            all += line + "\n";
        return all;
    }
    int pixel(int x, int y)
    {
        return pstate->display_pages[0]->rows[y][x];
    }
    int pixels_of(int colour)
    {
        int n = 0;
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                n += pixel(x, y) == colour;
        return n;
    }
};

TEST_F(BundleCart, LauncherListsItsCarts)
{
    // Down and up once each: the single entry stays selected.
    run_slot(3, "function held(b,f) return (b==3 and f==5) or (b==2 and f==9) end", 20);
    EXPECT_EQ(global_int("sel"), 1);
    EXPECT_EQ(pixel(64, 0), 12) << "title bar";
    EXPECT_EQ(pixel(64, 16), 13) << "the selected line";
    EXPECT_GT(pixels_of(7), 20) << "the cart titles";
}

TEST_F(BundleCart, LauncherCountsItsCartsInItsHeader)
{
    // every text the launcher draws, each followed by a bar
    run_slot(3,
             "function held() return false end\n"
             "local draw_text=print\n"
             "print=function(s,...) drawn=(drawn or '')..tostr(s)..'|' return draw_text(s,...) end",
             2);
    std::string drawn = global_string("drawn");
    EXPECT_NE(drawn.find("|1 cart|"), std::string::npos) << drawn;
}

// The scripted player steers under the oldest rock, so the outcome does not
// hang on where the random rocks fall.
const char chase[] = "function chase(b) local r=rocks[1] if not r then return false end "
                     "if b==1 then return r.x>px end if b==0 then return r.x<px end "
                     "return false end\n";

TEST_F(BundleCart, MeteorsScoresByShooting)
{
    run_slot(4,
             std::string(chase) + "function held(b,f) if b==4 then return f%4==0 end "
                                  "return chase(b) end",
             600);
    EXPECT_EQ(global_int("t"), 600);
    EXPECT_GT(global_int("score"), 0);
    EXPECT_GT(pixels_of(7), 10) << "score line and ship";
}

TEST_F(BundleCart, MeteorsEndsAndRestarts)
{
    // Meeting every rock without firing ends the game; x starts a new one.
    run_slot(4,
             std::string(chase) + "function held(b,f) if f>600 then return b==5 end "
                                  "return chase(b) end",
             600);
    EXPECT_EQ(global_int("lives"), 0);
    EXPECT_EQ(global_int("score"), 0);
    EXPECT_GT(pixels_of(8), 10) << "game over";
    frames(2);
    EXPECT_EQ(global_int("lives"), 3);
}

} // namespace
