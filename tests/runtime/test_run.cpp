#include <cstring>
#include <string>

#include "harness.h"
#include "lbudget.h"
#include "lua.h"
#include "zorbel_alloc.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_program.h"
#include "zorbel_run.h"

namespace
{

using RunTest = RunHarness;

// The host cap for one test.
struct HostCap {
    size_t saved = zorbel_script_host_cap;
    explicit HostCap(size_t cap)
    {
        zorbel_script_host_cap = cap;
    }
    ~HostCap()
    {
        zorbel_script_host_cap = saved;
    }
};

// Records every main-loop hook the frame calls, in order, into the global
// text `calls`; the hooks still do their work.
const char *const call_recorder =
    "calls=''\n"
    "local function rec(s) calls=calls..s..' ' end\n"
    "for _,n in ipairs({'_update_buttons','_startframe','_mark_cpu','_map_display',"
    "'_update_framerate','flip','_get_menu_item_selected'}) do\n"
    "  local f=_ENV[n] _ENV[n]=function(a) rec(n..'('..tostr(a)..')') return f(a) end\n"
    "end\n";

// The reboot double: how often it ran, and the action its first call queues.
int reboots;
int queued_by_reboot;

TEST_F(RunTest, RebootsGoToThePlayerAndOnlyALaterActionRunsInTheSamePass)
{
    struct {
        int action, queued;
        int reboots;
        bool fresh_state;
    } cases[] = {
        // the last one drops the cart's state
        {ZORBEL_PENDING_REBOOT, ZORBEL_PENDING_NONE, 1, false},
        {ZORBEL_PENDING_REBOOT_2, ZORBEL_PENDING_NONE, 1, false},
        {ZORBEL_PENDING_REBOOT, ZORBEL_PENDING_REBOOT_2, 2, false},
        {ZORBEL_PENDING_REBOOT_2, ZORBEL_PENDING_REBOOT, 1, false},
        {ZORBEL_PENDING_REBOOT_2, ZORBEL_PENDING_RUNTIME_ERROR, 1, false},
        {ZORBEL_PENDING_REBOOT, ZORBEL_PENDING_NEW_SCRIPT_STATE, 1, true},
    };
    zorbel_hook.player.reboot_machine = [] {
        if (reboots++ == 0)
            pstate->pending_action = queued_by_reboot;
    };
    set_tab(0, "kept=7");
    start();
    frame();
    for (const auto &c : cases) {
        reboots = 0;
        queued_by_reboot = c.queued;
        pstate->pending_action = c.action;
        frame();
        EXPECT_EQ(reboots, c.reboots) << c.action << " then " << c.queued;
        EXPECT_EQ(global_int("kept") != 7, c.fresh_state) << c.action << " then " << c.queued;
        EXPECT_EQ(pstate->pending_action, ZORBEL_PENDING_NONE);
    }
}

TEST_F(RunTest, FrameCallsInOrder)
{
    set_tab(0, std::string(call_recorder) +
                   "function tostr(a) if a==nil then return '' end return ''..a end\n"
                   "function _init() calls=calls..'init ' end\n"
                   "function _update() calls=calls..'update ' end\n"
                   "function _draw() calls=calls..'draw ' end\n");
    start();
    ASSERT_EQ(pstate->mode, ZORBEL_MODE_RUNNING)
        << (printed_texts().empty() ? "" : printed[0].text);
    frame();
    EXPECT_EQ(global_string("calls"), "init _update_buttons(2) _startframe() _mark_cpu(0) update "
                                      "_mark_cpu(1) _map_display(0) draw "
                                      "_map_display(0) _mark_cpu(2) _update_framerate() flip() ");
    frames(3);
    std::string calls = global_string("calls");
    std::string frame_calls =
        "_get_menu_item_selected(1) _get_menu_item_selected(2) _get_menu_item_selected(3) "
        "_get_menu_item_selected(4) _get_menu_item_selected(5) _update_buttons(2) "
        "_startframe() _mark_cpu(0) update _mark_cpu(1) _map_display(0) draw "
        "_map_display(0) _mark_cpu(2) _update_framerate() flip() ";
    size_t first = calls.find("flip() ") + 7;
    EXPECT_EQ(calls.substr(first), frame_calls + frame_calls + frame_calls);
    EXPECT_EQ(pstate->fps, 30);
    EXPECT_EQ(pstate->mainloop_kind, 2);
}

TEST_F(RunTest, Update60RunsAtSixty)
{
    set_tab(0, "n=0 function _update60() n=n+1 end");
    start();
    frames(5);
    EXPECT_EQ(pstate->fps, 60);
    EXPECT_EQ(pstate->target_fps, 60);
    EXPECT_EQ(global_int("n"), 5);
}

// Carts run by the main-loop script get the pause menu through flip().
TEST_F(RunTest, FlipRunsThePauseMenuUpdateOncePerFrame)
{
    static int updates;
    updates = 0;
    zorbel_hook.player.pause_menu_update = [] { updates++; };
    set_tab(0, "function _update() end");
    start();
    frames(3);
    EXPECT_EQ(pstate->mainloop_kind, 2);
    EXPECT_EQ(updates, 3);
}

TEST_F(RunTest, BusyLoopYieldsAtTheFrameBudget)
{
    struct {
        const char *code;
        int budget;
    } cases[] = {
        {"function _update() while true do end end", 279620},
        {"function _update60() while true do end end", 139810},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        set_tab(0, c.code);
        start();
        frames(3);
        EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
        EXPECT_EQ(cpu_cycles_slice_max, c.budget);
        // the check comes before each instruction's charge
        EXPECT_GT(cpu_cycles_slice, c.budget);
        EXPECT_LE(cpu_cycles_slice, c.budget + 8);
    }
}

TEST_F(RunTest, BudgetInterruptedCoroutineResumesNextSlice)
{
    // numbers stop at 32767: the work is 300000 inner passes
    set_tab(0, "co=cocreate(function() local n=0 for i=1,100 do for j=1,3000 do end n=n+1 end "
               "return n end)\n"
               "frames=0\n"
               "function _update() frames=frames+1\n"
               "  if not done then ok,done=coresume(co) end end");
    start();
    int n = 0;
    while (global_int("done") < 0 && n < 200) {
        frame();
        n++;
    }
    EXPECT_EQ(global_int("done"), 100);
    // one call of _update, continued over several slices
    EXPECT_GT(n, 2);
    EXPECT_EQ(global_int("frames"), 1);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
}

TEST_F(RunTest, GenuineYieldIsNotResumedByTheWrapper)
{
    set_tab(0, "co=cocreate(function() yield(1) yield(2) return 3 end)\n"
               "got=''\n"
               "function _update() local ok,v=coresume(co) if ok then got=got..v else got=got..'x' "
               "end end");
    start();
    frames(4);
    EXPECT_EQ(global_string("got"), "123x");
}

TEST_F(RunTest, OutOfMemoryStopsAndRecovers)
{
    set_tab(0, "t={} function _update() local u={} for i=1,10000 do u[i]={} end t[#t+1]=u end");
    start();
    frames(20);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
    std::vector<std::string> lines = printed_texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "out of memory");
    EXPECT_LT(pstate->script_memory, 0x100000);

    set_tab(0, "n=0 function _update() n=n+1 end");
    start();
    frames(3);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    EXPECT_EQ(global_int("n"), 3);
}

// The console's count charges long strings nothing, so a string bomb runs
// into the host cap instead of the limit between slices: the memory error
// ends the same way, with the cart's data saved on the way and a fresh state
// that the next run uses.
TEST_F(RunTest, StringBombsEndInOutOfMemory)
{
    static int32_t saved_word;
    zorbel_hook.cart.save_cart_data = [] {
        if (pstate->cart_data_dirty)
            saved_word = pstate->cart_data[0];
        pstate->cart_data_dirty = 0;
    };
    HostCap cap(16 << 20);
    const struct {
        const char *what, *code;
    } bombs[] = {
        {"doubling each frame", "n=0 s='x' function _update() n+=1 poke4(0x5e00,n) s=s..s end"},
        {"forty doublings at once", "poke4(0x5e00,40) s='x' for i=1,40 do s=s..s end"},
        {"long strings kept", "n=0 t={} s='x' for i=1,12 do s=s..s end\n"
                              "function _update() n+=1 poke4(0x5e00,n) "
                              "for i=1,100 do t[#t+1]=s..i end end"},
    };
    for (const auto &bomb : bombs) {
        SCOPED_TRACE(bomb.what);
        saved_word = 0;
        memset(pstate->cart_data, 0, sizeof pstate->cart_data);
        take_printed();
        set_tab(0, bomb.code);
        start();
        zorbel_runtime_line = 5; // as an earlier error left it
        for (int i = 0; i < 300 && pstate->mode == ZORBEL_MODE_RUNNING; i++)
            frame();
        EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
        std::vector<printed_line> lines = take_printed();
        int reports = 0;
        for (const printed_line &line : lines) {
            reports += line.text == "out of memory";
            EXPECT_EQ(line.text.find("runtime error line"), std::string::npos) << "a stale line";
        }
        EXPECT_EQ(reports, 1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().text, "out of memory");
        EXPECT_EQ(lines.back().colour, ZORBEL_PRINT_ERROR);
        EXPECT_NE(pstate->cart_data[0], 0);
        EXPECT_EQ(saved_word, pstate->cart_data[0]);
        ASSERT_NE(L0_cart, nullptr);
        EXPECT_LT(zorbel_script_host_bytes, zorbel_script_host_cap / 4) << "the strings are gone";

        set_tab(0, "n=0 function _update() n=n+1 end");
        start();
        frames(3);
        EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
        EXPECT_EQ(global_int("n"), 3);
    }
}

// No collection runs inside a slice, and the console's count charges long
// strings nothing: the old copies of a string built a character at a time
// pass the host cap within one frame while the cart holds little. The cap
// collects before it refuses, in a coroutine as in the program, and the
// cart runs on with everything it holds.
TEST_F(RunTest, GarbagePastTheHostCapIsCollectedWithinTheFrame)
{
    HostCap cap(16 << 20);
    const struct {
        const char *what, *build;
    } carts[] = {
        {"the program", "s='' for i=1,8000 do s=s..'a' end n=#s"},
        {"a coroutine", "c=cocreate(function() s='' for i=1,8000 do s=s..'a' end n=#s end)\n"
                        "coresume(c)"},
    };
    for (const auto &cart : carts) {
        SCOPED_TRACE(cart.what);
        take_printed();
        set_tab(0, std::string("t={} for i=1,100 do t[i]={i} end\n"
                               "function _init() ") +
                       cart.build +
                       " end\n"
                       "function _update() kept=0 for i=1,100 do\n"
                       "if (t[i][1]==i) kept+=1\n"
                       "end end");
        start();
        frames(2);
        EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
        EXPECT_TRUE(printed_texts().empty());
        EXPECT_EQ(global_int("n"), 8000);
        EXPECT_EQ(global_int("kept"), 100);
    }
}

// Making the script state, registering the API and compiling need memory
// too: wherever the host cap cuts a start short, it ends in "out of memory"
// with the machine stopped, and a start with room enough runs.
TEST_F(RunTest, StartsShortOfMemoryEndInOutOfMemory)
{
    set_tab(0, "n=0 function _update() n=n+1 end");
    HostCap guard(0);
    size_t cap = 0;
    for (;; cap += 512) {
        ASSERT_LT(cap, (size_t)16 << 20) << "the cart never ran";
        zorbel_script_host_cap = cap;
        take_printed();
        start();
        frame();
        if (pstate->mode == ZORBEL_MODE_RUNNING)
            break;
        std::vector<std::string> lines = printed_texts();
        ASSERT_FALSE(lines.empty()) << cap;
        ASSERT_EQ(lines.back(), "out of memory") << cap;
    }
    EXPECT_GT(cap, 0u);
    EXPECT_EQ(global_int("n"), 1);
}

TEST_F(RunTest, GarbagePastTheEscapeGetsExtraPassesInOneFrame)
{
    // no collection runs inside a slice: the garbage piles up past 2 MiB,
    // and the slice collects and resumes within the same host frame
    // at 15 frames a second one slice allocates past the escape
    set_tab(0, "n=0 function _mainloop() _set_fps(15) while true do\n"
               "for i=1,100 do local v={} for j=1,1000 do v[j]={1,2,3,4,5,6,7,8} end end n=n+1 "
               "flip() end end");
    start();
    frame();
    int before = pstate->slice_count;
    int n = global_int("n");
    frame();
    EXPECT_GT(pstate->slice_count - before, 1);
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_RUNNING);
    frames(20);
    EXPECT_GT(global_int("n"), n);
    EXPECT_LT(pstate->script_memory, 0x200000);
}

TEST_F(RunTest, LegacyListApi)
{
    set_tab(0, std::string(zorbel_legacy_api) +
                   "t={} add(t,1) add(t,2) add(t,3) del(t,2) c=count(t) s='' foreach(t,function(v) "
                   "s=s..v end)\n"
                   "a='' for v in all(t) do a=a..v end");
    start();
    frame();
    EXPECT_EQ(global_int("c"), 2);
    EXPECT_EQ(global_string("s"), "13");
    EXPECT_EQ(global_string("a"), "13");
    EXPECT_EQ(global_int("nd"), 0);
}

TEST_F(RunTest, CartDataSavedAtMostOnceASecond)
{
    static int saves;
    saves = 0;
    zorbel_hook.cart.save_cart_data = [] {
        saves++;
        pstate->cart_data_dirty = 0;
    };
    set_tab(0, "function _update() end");
    start();
    struct {
        unsigned ms;
        int dirty, saves_after;
    } steps[] = {{1000, 1, 0}, {1500, 1, 1}, {1700, 1, 1},
                 {2400, 1, 1}, {2501, 0, 2}, {4000, 0, 2}};
    for (const auto &s : steps) {
        set_time(s.ms);
        if (s.dirty)
            pstate->cart_data_dirty = 1;
        frame();
        EXPECT_EQ(saves, s.saves_after) << s.ms;
    }
}

TEST_F(RunTest, ProgramThatEndsStops)
{
    set_tab(0, "x=1");
    start();
    frame();
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
    EXPECT_EQ(zorbel_run_state.program_resumable, 0);
    EXPECT_EQ(global_int("x"), 1);
}

TEST_F(RunTest, SetFpsAcceptsOnlyKnownRates)
{
    set_tab(0, "function _mainloop() while true do _set_fps(rate) flip() end end");
    start();
    frame();
    struct {
        int rate, fps;
    } cases[] = {{15, 15}, {60, 60}, {0, 60}, {45, 60}, {-30, 60}, {30, 30}};
    for (const auto &c : cases) {
        lua_State *L = L0_command;
        lua_pushnumber(L, c.rate * 65536);
        lua_setglobal(L, "rate");
        frame();
        EXPECT_EQ(pstate->fps, c.fps) << c.rate;
    }
}

TEST(RunBudget, FrameBudgetsAndCharges)
{
    EXPECT_EQ(zorbel_frame_budget(30), 279620);
    EXPECT_EQ(zorbel_frame_budget(60), 139810);
    EXPECT_EQ(zorbel_frame_budget(15), 559240);
    EXPECT_EQ(zorbel_frame_budget(0), 0x44444);
    EXPECT_EQ(zorbel_frame_budget(-7), 0x44444);

    struct {
        int n, charged;
    } cases[] = {{0, 2}, {-5, 0}, {1, 2}, {100, 200}};
    for (const auto &c : cases) {
        lua_reset_cpu_cycles();
        pstate->cycles_since_flip = 0;
        spend_cpu(c.n);
        EXPECT_EQ(lua_get_cpu_cycles(), c.charged) << c.n;
        EXPECT_EQ(pstate->cycles_since_flip, c.charged) << c.n;
    }
    pstate->target_fps = 0;
    EXPECT_EQ(cycles_2_frame_capacity(0x44444), VEMO_FIX_ONE);
    pstate->skipped_frame_cycles = 0;
    EXPECT_EQ(zorbel_register_cycles_spent_in_skipped_frames(0x9000000), 0x8840000);
    EXPECT_EQ(zorbel_register_cycles_spent_in_skipped_frames(-3), -3);
    pstate->target_fps = 0;
    pstate->cycles_since_flip = 0;
}

} // namespace
