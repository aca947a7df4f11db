/*
** The budget counters: folding a slice's overrun into whole budgets, the
** 64-bit total, refunds and the superyield request.
*/
#include <gtest/gtest.h>

#include "lbudget.h"

namespace
{

class Budget : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        lua_reset_cpu_cycles();
        lua_set_cpu_cycles_slice_max(ZB_DEFAULT_SLICE_MAX);
        lua_cpu_prepare_for_resume();
        lua_set_cpu_superyielded_coresume(0);
    }
    void TearDown() override
    {
        SetUp();
    }
};

TEST_F(Budget, DefaultIsOneFrameAt60Hz)
{
    EXPECT_EQ(cpu_cycles_slice_max, 139810);
    EXPECT_EQ(0x800000 / 60, 139810);
}

TEST_F(Budget, PrepareForSliceDropsOrFolds)
{
    struct Case {
        int32_t slice;
        int64_t cycles_after;
        int32_t slice_after;
    } cases[] = {
        {100, 0, 0},              /* under budget: dropped */
        {139810, 0, 0},           /* exactly the budget: dropped */
        {139811, 139810, 1},      /* one over */
        {300000, 279620, 20380},  /* two budgets move */
        {279620, 139810, 139810}, /* exactly two budgets: one moves */
        {-16, 0, 0},
    };
    for (const Case &c : cases) {
        lua_reset_cpu_cycles();
        cpu_cycles_slice = c.slice;
        lua_cpu_prepare_for_slice();
        EXPECT_EQ(cpu_cycles, c.cycles_after) << c.slice;
        EXPECT_EQ(cpu_cycles_slice, c.slice_after) << c.slice;
        EXPECT_EQ(lua_get_cpu_cycles(), c.cycles_after + c.slice_after) << c.slice;
    }
}

TEST_F(Budget, FoldingKeepsEarlierCycles)
{
    cpu_cycles = 1000;
    cpu_cycles_slice = 139811;
    lua_cpu_prepare_for_slice();
    EXPECT_EQ(cpu_cycles, 1000 + 139810);
    EXPECT_EQ(cpu_cycles_slice, 1);
}

/* the total keeps counting past 2^31 cycles (about four minutes of frames) */
TEST_F(Budget, TotalIsSixtyFourBits)
{
    lua_set_cpu_cycles_slice_max(0x800000 / 30);
    for (int frame = 0; frame < 1000; frame++) {
        cpu_cycles_slice = 0x800000 / 30 * 10 + 5; /* ten budgets and a bit each time */
        lua_cpu_prepare_for_slice();
    }
    EXPECT_GT(lua_get_cpu_cycles(), (int64_t)INT32_MAX);
    EXPECT_EQ(cpu_cycles, 1000LL * 10 * (0x800000 / 30));
}

TEST_F(Budget, AddRefundsAndReset)
{
    lua_add_cpu_cycles(100);
    lua_add_cpu_cycles(-116);
    EXPECT_EQ(cpu_cycles_slice, -16);
    EXPECT_EQ(lua_get_cpu_cycles(), -16);
    cpu_cycles = 5;
    lua_reset_cpu_cycles();
    EXPECT_EQ(lua_get_cpu_cycles(), 0);
}

TEST_F(Budget, SuperyieldRequest)
{
    lua_cpu_superyield();
    EXPECT_EQ(cpu_superyield, 1);
    EXPECT_EQ(lua_get_cpu_superyielded_coresume(), 1);
    lua_cpu_prepare_for_resume();
    EXPECT_EQ(cpu_superyield, 0);
    EXPECT_EQ(lua_get_cpu_superyielded_coresume(), 1); /* the wrapper clears it */
    lua_set_cpu_superyielded_coresume(0);
    EXPECT_EQ(lua_get_cpu_superyielded_coresume(), 0);
}

} // namespace
