/*
 * Exercises the fake platform, a table of function pointers from vemo_platform_fake whose behavior
 * comes from state the test writes through vemo_fake(). That state is shared and outlives a test,
 * so each test calls vemo_fake_reset first. The clock moves only through delay, the event queue
 * keeps the first VEMO_FAKE_EVENTS pushes and drops the rest, and key state, init results and
 * error text mirror fields the test sets.
 */
#include <gtest/gtest.h>

#include "platform/vemo_platform.h"
#include "platform/vemo_platform_fake.h"

TEST(FakePlatform, ClockMovesOnlyByDelay)
{
    vemo_fake_reset();
    const vemo_platform *p = vemo_platform_fake();
    EXPECT_EQ(p->get_ticks(), 0u);
    // delay adds to ticks instead of sleeping and counts its calls and total: 1000 + 5 + 10 =
    // 1015.
    vemo_fake()->ticks = 1000;
    p->delay(5);
    p->delay(10);
    EXPECT_EQ(p->get_ticks(), 1015u);
    EXPECT_EQ(vemo_fake()->delay_total, 15u);
    EXPECT_EQ(vemo_fake()->delay_calls, 2);
}

TEST(FakePlatform, EventsComeOutInOrderAndQueueIsBounded)
{
    vemo_fake_reset();
    const vemo_platform *p = vemo_platform_fake();
    // Ten more than the queue holds are pushed; the extras are dropped and the earliest are kept,
    // coming out with scancodes 0 upward.
    for (int i = 0; i < VEMO_FAKE_EVENTS + 10; i++)
        vemo_fake_push_key(VEMO_EVENT_KEY_DOWN, i, 0, 0);
    vemo_event ev;
    int n = 0;
    while (p->poll_event(&ev)) {
        EXPECT_EQ(ev.type, VEMO_EVENT_KEY_DOWN);
        EXPECT_EQ(ev.scancode, n);
        n++;
    }
    EXPECT_EQ(n, VEMO_FAKE_EVENTS);
    // Once drained, the queue accepts events again; poll_event returns 1 for each event and 0 when
    // the queue is empty.
    vemo_fake_push_quit();
    ASSERT_EQ(p->poll_event(&ev), 1);
    EXPECT_EQ(ev.type, VEMO_EVENT_QUIT);
    EXPECT_EQ(p->poll_event(&ev), 0);
}

TEST(FakePlatform, KeyStatesAndStartUpAreWhatTheTestSets)
{
    vemo_fake_reset();
    const vemo_platform *p = vemo_platform_fake();
    vemo_fake()->keys[20] = 1;
    // A left-control state satisfies the VEMO_KMOD_CTRL test, so that mask includes the left bit.
    vemo_fake()->mod_state = VEMO_KMOD_LCTRL;
    int n = 0;
    const uint8_t *keys = p->get_keyboard_state(&n);
    EXPECT_EQ(n, VEMO_NUM_SCANCODES);
    EXPECT_EQ(keys[20], 1);
    EXPECT_EQ(keys[21], 0);
    EXPECT_TRUE(p->get_mod_state() & VEMO_KMOD_CTRL);

    // The driver name is nullptr until init is given the video flag, and "dummy" after that.
    EXPECT_EQ(p->current_video_driver(), nullptr);
    EXPECT_EQ(p->init(VEMO_INIT_EVERYTHING & ~VEMO_INIT_VIDEO), 0);
    EXPECT_EQ(p->current_video_driver(), nullptr);
    EXPECT_EQ(p->init(VEMO_INIT_EVERYTHING), 0);
    EXPECT_STREQ(p->current_video_driver(), "dummy");
    // init_result forces init's return value; the failing init leaves error text that clear_error
    // empties.
    vemo_fake()->init_result = -1;
    EXPECT_EQ(p->init(0), -1);
    EXPECT_STRNE(p->get_error(), "");
    p->clear_error();
    EXPECT_STREQ(p->get_error(), "");
}
