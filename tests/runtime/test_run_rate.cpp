/*
 * Checks the frame-rate controller and the resource recorder against a machine fixture. Each case
 * writes the cpu and time marks, host rate history and run flags that update_frame_rate reads,
 * calls it once, then compares the fps it leaves and the event code it writes into the first
 * resource record. The back-off test swaps in the fake platform so the clock is a fixed tick
 * count. The last test fills the ring of resource records and draws the overlay.
 */
#include "machine_fixture.h"
#include "platform/vemo_platform_fake.h"
#include "vemo_config.h"
#include "vemo_input.h"
#include "vemo_video.h"
#include "zorbel_run.h"

namespace
{

class FrameRateTest : public MachineTest
{
  protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        // Every test starts from zeroed run state, since update_frame_rate and
        // record_resource_data both read and write its flags and history.
        memset(&zorbel_run_state, 0, sizeof zorbel_run_state);
    }
    void TearDown() override
    {
        // Cases change the window-active flag; clearing the run state and setting the flag back to
        // 1 keeps later tests from inheriting either.
        memset(&zorbel_run_state, 0, sizeof zorbel_run_state);
        vemo_system_active = 1;
        MachineTest::TearDown();
    }
};

TEST_F(FrameRateTest, DecisionTable)
{
    struct {
        const char *what;
        int fps, target, control, host_fps, load_cycles, flipped, time_backwards, active;
        int fps_after, event;
    } cases[] = {
        {"missed flip halves", 30, 30, 0, 0, 1000, 1, 0, 1, 15, 9},
        {"missed flip at 60", 60, 60, 0, 0, 1000, 1, 0, 1, 30, 9},
        {"slow host drops 60 to 30", 60, 60, 1, 50, 1000, 0, 0, 1, 30, 8},
        {"no host control keeps 60", 60, 60, 0, 50, 1000, 0, 0, 1, 60, 0},
        {"light load returns to target", 30, 60, 0, 0, 1000, 0, 0, 1, 60, 11},
        {"heavy load stays below target", 30, 60, 0, 0, 139810, 0, 0, 1, 30, 0},
        {"slow host keeps the lower rate", 15, 30, 1, 20, 1000, 0, 0, 1, 15, 2},
        {"clock went back: nothing", 30, 30, 0, 0, 1000, 1, 1, 1, 30, 0},
        // 10 ms between the marks: the slack is 11 with the foreground
        // sleep, 20 with the background one.
        {"active window: slack allows 60", 30, 60, 1, 60, 1000, 0, 0, 1, 60, 11},
        {"inactive window: slack keeps 30", 30, 60, 1, 60, 1000, 0, 0, 0, 30, 2},
    };
    // The two sleep settings decide the slack in the last two rows, so they are pinned here and
    // the saved configuration is put back after the loop.
    vemo_config saved = cconfig;
    cconfig.foreground_sleep_ms = 1;
    cconfig.background_sleep_ms = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        memset(&zorbel_run_state, 0, sizeof zorbel_run_state);
        m->fps = c.fps;
        m->target_fps = c.target;
        m->frame_load_previous = m->frame_load_last = 0;
        zorbel_run_state.host_framerate_control = c.control;
        zorbel_run_state.flipped = c.flipped;
        vemo_system_active = c.active;
        // Placing the last drop 10 seconds back keeps the two-second back-off out of every row.
        m->last_rate_drop_ms = vemo_get_time() - 10000;
        for (auto &h : m->host_fps_history)
            h = c.host_fps;
        // The load is cpu_marks[2] minus cpu_marks[0]. The heavy row's 139810 equals the frame
        // budget at 60 fps, so 30 cannot climb back to 60. Time marks of 10 and 20 give 10 ms
        // between them, while a first mark of 50 makes time run backwards.
        m->cpu_marks[0] = 100;
        m->cpu_marks[2] = 100 + c.load_cycles;
        m->time_marks[0] = c.time_backwards ? 50 : 10;
        m->time_marks[2] = 20;
        update_frame_rate();
        EXPECT_EQ(m->fps, c.fps_after);
        EXPECT_EQ(zorbel_run_state.resource_history[0][7], c.event);
    }
    cconfig = saved;
}

// A drop from 60 to 30 within two seconds of the last one, while the window
// is active, backs off one level more, up to 5 (stat(10) shows the level).
TEST_F(FrameRateTest, RepeatedDropsRaiseTheBackOffLevel)
{
    struct {
        int level, window_active, ms_since_drop;
        int level_after, event;
    } cases[] = {
        {0, 1, 1000, 1, 10}, {1, 1, 1000, 2, 10}, {2, 1, 1000, 3, 10},
        {3, 1, 1000, 4, 10}, {4, 1, 1000, 5, 10}, {5, 1, 1000, 5, 10},
        {3, 1, 1999, 4, 10}, {3, 1, 2000, 3, 8},  {3, 0, 1000, 3, 8},
    };
    const vemo_platform *platform = vemo_platform_get();
    vemo_fake_reset();
    vemo_platform_set(vemo_platform_fake());
    // The fake clock reads 100000 ms, so last_rate_drop_ms is 100000 minus ms_since_drop. At 1999
    // ms the level still rises; at 2000 ms it does not.
    vemo_fake()->ticks = 100000;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", window active "
                                        << c.window_active << ", " << c.ms_since_drop << " ms");
        memset(&zorbel_run_state, 0, sizeof zorbel_run_state);
        zorbel_run_state.host_framerate_control = 1;
        vemo_system_active = c.window_active;
        m->fps = m->target_fps = 60;
        m->frame_rate_level = c.level;
        for (auto &h : m->host_fps_history)
            h = 50;
        m->cpu_marks[0] = 100;
        m->cpu_marks[2] = 1100;
        m->time_marks[0] = 10;
        m->time_marks[2] = 20;
        m->last_rate_drop_ms = 100000 - c.ms_since_drop;
        update_frame_rate();
        EXPECT_EQ(m->fps, 30);
        EXPECT_EQ(m->frame_rate_level, c.level_after);
        EXPECT_EQ(zorbel_run_state.resource_history[0][7], c.event);
        // Each row drops from 60 to 30, so each one records the drop time, whether or not the
        // level rose.
        EXPECT_EQ(m->last_rate_drop_ms, 100000);
    }
    // The real platform goes back so that later tests read the real clock.
    vemo_platform_set(platform);
}

TEST_F(FrameRateTest, RecordsFillTheRingAndTheOverlayDraws)
{
    m->fps = m->target_fps = 30;
    m->script_memory = 0x300000;
    for (int i = 0; i < 70; i++)
        record_resource_data();
    // Seventy records into a ring of 64 wrap around, which leaves the write index at 6.
    EXPECT_EQ(zorbel_run_state.resource_index, 70 - 64);
    EXPECT_EQ(zorbel_run_state.resource_history[0][0], 0x200000 * 64);
    EXPECT_EQ(zorbel_run_state.resource_history[0][3], 6);
    // the record about to be filled starts empty
    EXPECT_EQ(zorbel_run_state.resource_history[6][0], 0);

    m->mode = ZORBEL_MODE_RUNNING;
    m->cart_runs = 1;
    draw_resource_data(m->draw_target);
    EXPECT_EQ(screen(59, 3), 0);
    EXPECT_EQ(m->draw_target->clip_x0, 0);
    // Zeroed so that the large figure set above does not carry on in m.
    m->script_memory = 0;
}

} // namespace
