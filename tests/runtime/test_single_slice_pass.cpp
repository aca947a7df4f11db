// One pass of the slice on its own: the program resumed once, with the budget
// left as the caller set it and no second pass however much the allocator
// asks for a collection.
#include "harness.h"
#include "lbudget.h"
#include "lua.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_program.h"
#include "zorbel_run.h"

namespace
{

using SlicePass = RunHarness;

TEST_F(SlicePass, ResumesTheProgramOnceWhenItRuns)
{
    set_tab(0, "n=0 function _update() n+=1 end");
    start();
    frame();
    ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    struct {
        const char *what;
        int mode, view;
        int frames_run;
    } cases[] = {
        {"running", ZORBEL_MODE_RUNNING, 0, 1},
        {"stopped", ZORBEL_MODE_STOPPED, 0, 0},
        {"an editor view", ZORBEL_MODE_RUNNING, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pstate->mode = c.mode;
        pstate->view = c.view;
        int n = global_int("n"), slices = pstate->slice_count;
        pstate->escape_slice = 1;
        run_slice_section();
        EXPECT_EQ(pstate->slice_count, slices + 1);
        EXPECT_EQ(pstate->escape_slice, 0);
        EXPECT_EQ(global_int("n"), n + c.frames_run);
        EXPECT_EQ(pstate->mode, c.mode);
    }
}

TEST_F(SlicePass, LeavesTheBudgetAndRepeatsToTheCaller)
{
    // at 15 frames a second one frame of this cart allocates past the point
    // where the allocator asks the slice for a collection and another pass
    set_tab(0, "n=0 function _mainloop() _set_fps(15) while true do\n"
               "for i=1,100 do local v={} for j=1,1000 do v[j]={1,2,3,4,5,6,7,8} end end n=n+1 "
               "flip() end end");
    start();
    frame();
    frame();
    ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    const int budget = cpu_cycles_slice_max;
    for (int i = 0; i < 4; i++) {
        lua_set_cpu_cycles_slice_max(budget * 4);
        int slices = pstate->slice_count;
        run_slice_section();
        EXPECT_EQ(pstate->slice_count, slices + 1) << i;
        EXPECT_EQ(cpu_cycles_slice_max, budget * 4) << i;
    }
    // the whole slice sets the frame's budget again
    run_slice();
    EXPECT_EQ(cpu_cycles_slice_max, budget);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
}

TEST_F(SlicePass, AProgramThatEndsOrFailsIsStopped)
{
    struct {
        const char *code;
        const char *printed;
    } cases[] = {
        {"function _update() if go then x=1 stop_here() end end", "runtime error line 1 tab 0"},
        {"function _mainloop() while not go do flip() end end", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        set_tab(0, c.code);
        start();
        frame();
        ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
        take_printed();
        lua_State *cart = L0_command;
        lua_pushboolean(cart, 1);
        lua_setglobal(cart, "go");
        run_slice_section();
        EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
        std::vector<std::string> lines = printed_texts();
        if (c.printed) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0], c.printed);
        } else {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(zorbel_run_state.program_resumable, 0);
        }
    }
}

} // namespace
