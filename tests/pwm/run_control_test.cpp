// Burst count, count mode, start and stop through the exports.
#include <functional>

#include <gtest/gtest.h>

#include "pwm_export_test.h"

namespace kov::test::pwm {
namespace {

using RunControlTest = PwmExportTest;

constexpr int32_t CH = 6;

// The two writes of a non-zero burst count. A count of 0 writes register 12 only and cannot be
// described with this helper.
Accesses BurstCommit(uint32_t low, uint32_t high) {
    return Commit(SLOT, CH, {W(SLOT, 12, low), W(SLOT, 13, high)});
}

TEST_F(RunControlTest, BurstCountGoesOutAsTwoBytes) {
    struct Case {
        uint32_t count;
        Accesses group;
        uint16_t latched;
    };
    const Case cases[] = {
        {500, {W(SLOT, 12, 0xF4), W(SLOT, 13, 0x01)}, 500},
        {1, {W(SLOT, 12, 0x01), W(SLOT, 13, 0x00)}, 1},
        {70000, {W(SLOT, 12, 0x70), W(SLOT, 13, 0x111)}, 70000 & 0xFFFF},
        // 0 goes out as 1, and register 13 keeps the 0x111 of the case before.
        {0, {W(SLOT, 12, 1)}, 0x1101},
    };
    // The cases must run in this order. The last one writes only the low byte, 0x01, and finds
    // 0x11 left in the high byte by 70000, which makes 0x1101.
    for (const Case &c : cases) {
        EXPECT_EQ(kov_Varnel_SetBurstCount(SLOT, CH, c.count), 0);
        EXPECT_TRUE(TraceIs(Join({{Check(SLOT)}, Commit(SLOT, CH, c.group)}))) << c.count;
        EXPECT_EQ(SimChannel(SLOT, CH).burst_count, c.latched) << c.count;
    }
}

TEST_F(RunControlTest, BurstModeResetsTheBurstCountFirst) {
    // A count other than 1 is stored first so that the reset can be seen. Selecting burst mode
    // writes a count of 1 and only then the configuration, so a caller has to set the mode before
    // the count it wants.
    ASSERT_EQ(kov_Varnel_SetBurstCount(SLOT, CH, 500), 0);
    ClearTrace();
    EXPECT_EQ(kov_Varnel_SetPWMCountMode(SLOT, CH, KOV_VARNEL_COUNT_MODE_BURST), 0);
    EXPECT_TRUE(TraceIs(Join({{Check(SLOT)}, BurstCommit(1, 0), ConfigCommit(SLOT, CH, 0x18)})));
    EXPECT_EQ(SimChannel(SLOT, CH).burst_count, 1);
    EXPECT_EQ(SimChannel(SLOT, CH).count_mode, 1);
    // In the other order the count stays.
    EXPECT_EQ(kov_Varnel_SetBurstCount(SLOT, CH, 500), 0);
    EXPECT_EQ(SimChannel(SLOT, CH).burst_count, 500);
}

TEST_F(RunControlTest, OtherModesWriteOnlyTheConfiguration) {
    struct Case {
        int32_t mode;
        uint32_t config;
    };
    // 2 lands on bit 5; 257 stores 1 but is not exactly 1, so no burst write.
    for (const Case &c : {Case{0, 0x08}, Case{2, 0x28}, Case{257, 0x18}}) {
        EXPECT_EQ(kov_Varnel_SetPWMCountMode(SLOT, CH, c.mode), 0);
        EXPECT_TRUE(TraceIs(Join({{Check(SLOT)}, ConfigCommit(SLOT, CH, c.config)}))) << c.mode;
    }
    // The module was placed afresh and none of these modes wrote a burst count, so it still holds
    // 0. Mode 257 would have made it 1 if the test for burst mode used the stored byte.
    EXPECT_EQ(SimChannel(SLOT, CH).burst_count, 0);
}

// A second start is not skipped because the channel is already enabled: both commits go out again
// and the module counts another start.
TEST_F(RunControlTest, StartEnablesThenStartsEveryTime) {
    for (uint32_t starts = 1; starts <= 2; ++starts) {
        EXPECT_EQ(kov_Varnel_PWMStart(SLOT, CH), 0);
        EXPECT_TRUE(
            TraceIs(Join({{Check(SLOT)}, ConfigCommit(SLOT, CH, ENABLED), StartCommit(SLOT, CH)})));
        EXPECT_EQ(SimChannel(SLOT, CH).starts, starts);
    }
}

// Stopping is a pulse on the enable bit, 0x00 and then 0x08, so the channel ends up enabled. It
// issues no start command.
TEST_F(RunControlTest, StopDropsTheEnableBitAndRaisesItAgain) {
    EXPECT_EQ(kov_Varnel_PWMStop(SLOT, CH), 0);
    EXPECT_TRUE(TraceIs(
        Join({{Check(SLOT)}, ConfigCommit(SLOT, CH, 0x00), ConfigCommit(SLOT, CH, ENABLED)})));
    EXPECT_EQ(SimChannel(SLOT, CH).enable, 1);
    EXPECT_EQ(SimChannel(SLOT, CH).starts, 0u);
}

TEST_F(RunControlTest, UnconfirmedSelectionStatuses) {
    struct Case {
        const char *what;
        std::function<int16_t()> call;
        bool secondFails;
        int16_t status;
        Accesses after; // after the leading check
    };
    // The rows share one record, so their order matters. The count mode rows fail, yet the record
    // keeps burst mode, which is why the later rows send 0x18 and 0x10 instead of 0x08 and 0x00.
    const Case cases[] = {
        {"burst count", [] { return kov_Varnel_SetBurstCount(SLOT, CH, 5); }, false, -4,
         FailedCommit(SLOT, CH)},
        {"burst mode, burst", [] { return kov_Varnel_SetPWMCountMode(SLOT, CH, 1); }, false, -4,
         FailedCommit(SLOT, CH)},
        {"burst mode, configuration", [] { return kov_Varnel_SetPWMCountMode(SLOT, CH, 1); }, true,
         -4, Join({BurstCommit(1, 0), FailedCommit(SLOT, CH)})},
        // Start answers -1 for any failed configuration write, not the -4.
        {"start, configuration", [] { return kov_Varnel_PWMStart(SLOT, CH); }, false, -1,
         FailedCommit(SLOT, CH)},
        {"start, start", [] { return kov_Varnel_PWMStart(SLOT, CH); }, true, -4,
         Join({ConfigCommit(SLOT, CH, 0x18), FailedCommit(SLOT, CH)})},
        // Stop makes its second write anyway and answers the first one's status.
        {"stop, first", [] { return kov_Varnel_PWMStop(SLOT, CH); }, false, -4,
         Join({FailedCommit(SLOT, CH), ConfigCommit(SLOT, CH, 0x18)})},
        {"stop, second", [] { return kov_Varnel_PWMStop(SLOT, CH); }, true, 0,
         Join({ConfigCommit(SLOT, CH, 0x10), FailedCommit(SLOT, CH)})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.secondFails) {
            FailSecondSelect(SLOT, CH);
        } else {
            ulvex_sim_pwm_fail_select(SLOT, 1);
        }
        EXPECT_EQ(c.call(), c.status);
        // Each of these exports checks the module once itself, before the check inside its first
        // commit.
        EXPECT_TRUE(TraceIs(Join({{Check(SLOT)}, c.after})));
    }
    // Neither failed start reached register 15: one ended at the configuration, the other at the
    // selection for the start itself.
    EXPECT_EQ(SimChannel(SLOT, CH).starts, 0u);
}

} // namespace
} // namespace kov::test::pwm
