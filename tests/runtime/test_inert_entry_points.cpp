// Entry points kept for the editor and the tools, which the player never
// calls: they leave a running machine exactly as it was.
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "vemo_bitmap.h"
#include "zorbel_buttons.h"
#include "zorbel_console.h"
#include "zorbel_draw.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"

namespace
{

// What the machine holds that a drawing or display call could change.
struct machine_picture {
    std::vector<int> memory;
    std::vector<uint8_t> pages;
    vemo_bitmap *draw_target;
    std::vector<uint8_t> machine;
};

class InertEntryPoints : public RunHarness
{
  protected:
    machine_picture picture()
    {
        machine_picture p;
        for (int a = 0; a < 0x10000; a++)
            p.memory.push_back(peek(a));
        for (vemo_bitmap *page : pstate->display_pages)
            p.pages.insert(p.pages.end(), page->pixels,
                           page->pixels + ZORBEL_SCREEN_WIDTH * ZORBEL_SCREEN_HEIGHT);
        p.draw_target = pstate->draw_target;
        const uint8_t *bytes = (const uint8_t *)pstate;
        p.machine.assign(bytes, bytes + sizeof *pstate);
        return p;
    }
};

TEST_F(InertEntryPoints, LeaveTheMachineAsItWas)
{
    // a cart that drew something, left a camera and a palette, and moved
    // its drawing to another display page
    set_tab(0, "function _update() end cls(1) circfill(64,64,20,8) camera(3,4) pal(7,9) "
               "print('hello',10,10,7)");
    start();
    frame();
    ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    pstate->draw_display = 2;
    struct {
        const char *name;
        void (*call)();
    } cases[] = {
        {"store_draw_display", store_draw_display},
        {"draw_help_tip", draw_help_tip},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        machine_picture before = picture();
        c.call();
        machine_picture after = picture();
        EXPECT_EQ(after.memory, before.memory);
        EXPECT_EQ(after.pages, before.pages);
        EXPECT_EQ(after.draw_target, before.draw_target);
        EXPECT_EQ(after.machine, before.machine);
        EXPECT_TRUE(take_printed().empty());
    }
    // the cart goes on as before
    frame();
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
}

TEST_F(InertEntryPoints, LineCounterWritesLineToStandardOutput)
{
    testing::internal::CaptureStdout();
    line_counter();
    line_counter();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "lineline");
    EXPECT_TRUE(take_printed().empty());
}

} // namespace
