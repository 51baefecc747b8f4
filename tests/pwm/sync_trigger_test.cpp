// The sync group and the hardware trigger through the exports: one channel's
// bit at a time, by one read and one write of its mask register.
#include <array>

#include <gtest/gtest.h>

#include "pwm_export_test.h"

namespace kov::test::pwm {
namespace {

using SyncTriggerTest = PwmExportTest;

TEST_F(SyncTriggerTest, JoiningEnablesAndSetsTheBitLeavingClearsIt) {
    // Channels 0 and 2 join first, so the register holds 0x05 and a write that lost other members
    // would show. Joining with channel 3 adds 0x08 to make 0x0D, and channel 0 leaving takes away
    // 0x01. Only joining commits the channel's configuration.
    ASSERT_EQ(kov_Varnel_SetSyncChannel(SLOT, 0, 1), 0);
    ASSERT_EQ(kov_Varnel_SetSyncChannel(SLOT, 2, 1), 0);
    ClearTrace();

    EXPECT_EQ(kov_Varnel_SetSyncChannel(SLOT, 3, 1), 0);
    EXPECT_TRUE(TraceIs(Join(
        {{Check(SLOT)}, ConfigCommit(SLOT, 3, ENABLED), {R(SLOT, 2, 0x05), W(SLOT, 2, 0x0D)}})));
    EXPECT_EQ(kov_Varnel_SetSyncChannel(SLOT, 0, 0), 0);
    EXPECT_TRUE(TraceIs({Check(SLOT), R(SLOT, 2, 0x0D), W(SLOT, 2, 0x0C)}));
    // Leaving when not a member still reads and writes the register.
    EXPECT_EQ(kov_Varnel_SetSyncChannel(SLOT, 7, 0), 0);
    EXPECT_TRUE(TraceIs({Check(SLOT), R(SLOT, 2, 0x0C), W(SLOT, 2, 0x0C)}));
    EXPECT_EQ(SimMasks(SLOT).sync_mask, 0x0C);
}

TEST_F(SyncTriggerTest, GroupIsReadFromTheModule) {
    // Bits 0 and 7 are members; bit 8 belongs to no channel and must not appear in the flags. The
    // forced value also shows that the answer comes from the register and not from the library's
    // record.
    ulvex_sim_set_register(SLOT, 2, 0x181);
    std::array<int32_t, 8> flags{};
    EXPECT_EQ(kov_Varnel_GetSyncChannel(SLOT, flags.data()), 0);
    EXPECT_EQ(flags, (std::array<int32_t, 8>{1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(kov_Varnel_GetSyncChannel(SLOT, nullptr), 0);
    EXPECT_TRUE(TraceIs({Check(SLOT), R(SLOT, 2, 0x181), Check(SLOT), R(SLOT, 2, 0x181)}));
}

// No channel is selected for either command. Registers 5 and 6 mean something else when read: 5 is
// the selection read-back and 6 the firmware version.
TEST_F(SyncTriggerTest, StartAndStopWriteOneCommandEach) {
    EXPECT_EQ(kov_Varnel_SyncStart(SLOT), 0);
    EXPECT_TRUE(TraceIs({Check(SLOT), W(SLOT, 6, 1)}));
    EXPECT_EQ(kov_Varnel_SyncStop(SLOT), 0);
    EXPECT_TRUE(TraceIs({Check(SLOT), W(SLOT, 5, 1)}));
    const ulvex_sim_pwm_masks masks = SimMasks(SLOT);
    EXPECT_EQ(masks.sync_starts, 1u);
    EXPECT_EQ(masks.sync_stops, 1u);
}

TEST_F(SyncTriggerTest, TriggerModesMoveTheChannelsBitsOnly) {
    // Channels 0 and 7 are armed first, one in each mode, so that the steps on channel 3 must
    // carry their bits along.
    ASSERT_EQ(kov_Varnel_SetHardwareTrigChannel(SLOT, 0, 1), 0);
    ASSERT_EQ(kov_Varnel_SetHardwareTrigChannel(SLOT, 7, 2), 0);
    ClearTrace();
    struct Step {
        int32_t mode;
        Accesses masks; // the register 3 and 4 accesses
        int32_t reported;
    };
    // Mode 1 uses register 3 and mode 2 register 4. Each call rewrites both, register 3 first,
    // setting the channel's bit in one and clearing it in the other. Going from 1 to 2 therefore
    // turns 0x09 into 0x01 before 0x80 becomes 0x88. Mode 0 clears both bits.
    const Step steps[] = {
        {1, {R(SLOT, 3, 0x01), W(SLOT, 3, 0x09), R(SLOT, 4, 0x80), W(SLOT, 4, 0x80)}, 1},
        {2, {R(SLOT, 3, 0x09), W(SLOT, 3, 0x01), R(SLOT, 4, 0x80), W(SLOT, 4, 0x88)}, 2},
        {0, {R(SLOT, 3, 0x01), W(SLOT, 3, 0x01), R(SLOT, 4, 0x88), W(SLOT, 4, 0x80)}, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.mode);
        EXPECT_EQ(kov_Varnel_SetHardwareTrigChannel(SLOT, 3, s.mode), 0);
        // Arming writes the configuration first; disarming does not.
        const Accesses config = s.mode != 0 ? ConfigCommit(SLOT, 3, ENABLED) : Accesses{};
        EXPECT_TRUE(TraceIs(Join({{Check(SLOT)}, config, s.masks})));
        int32_t mode = 99;
        EXPECT_EQ(kov_Varnel_GetHardwareTrigChannel(SLOT, 3, &mode), 0);
        EXPECT_EQ(mode, s.reported);
        // The accesses of the mode query are not compared, so they are dropped before the next
        // step.
        ClearTrace();
    }
    const ulvex_sim_pwm_masks masks = SimMasks(SLOT);
    EXPECT_EQ(masks.trigger1_mask, 0x01);
    EXPECT_EQ(masks.trigger2_mask, 0x80);
    EXPECT_EQ(masks.sync_mask, 0x00);
}

TEST_F(SyncTriggerTest, UnknownTriggerModesAreRefusedAfterTheCheck) {
    // 256 would become 0, a valid mode, if it were cut to a byte before the test. The refusal
    // comes before any configuration or mask access.
    for (const int32_t mode : {3, -1, 256}) {
        EXPECT_EQ(kov_Varnel_SetHardwareTrigChannel(SLOT, 1, mode), -1) << mode;
        EXPECT_TRUE(TraceIs({Check(SLOT)})) << mode;
    }
}

TEST_F(SyncTriggerTest, BothTriggerBitsReadAsInvalid) {
    // Channel 2 has its bit in both registers and channel 5 only in register 3. The first is
    // reported as -1 in the status and in the mode, the second as mode 1. Without a mode pointer
    // the status still tells.
    ulvex_sim_set_register(SLOT, 3, 0x24);
    ulvex_sim_set_register(SLOT, 4, 0x04);
    int32_t mode = 99;
    EXPECT_EQ(kov_Varnel_GetHardwareTrigChannel(SLOT, 2, &mode), -1);
    EXPECT_EQ(mode, -1);
    EXPECT_EQ(kov_Varnel_GetHardwareTrigChannel(SLOT, 5, &mode), 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(kov_Varnel_GetHardwareTrigChannel(SLOT, 2, nullptr), -1);
    EXPECT_TRUE(
        TraceIs({Check(SLOT), R(SLOT, 3, 0x24), R(SLOT, 4, 0x04), Check(SLOT), R(SLOT, 3, 0x24),
                 R(SLOT, 4, 0x04), Check(SLOT), R(SLOT, 3, 0x24), R(SLOT, 4, 0x04)}));
}

// Joining and arming ignore the result of the configuration commit: the call answers 0 and channel
// 4 still gets its bit, 0x10.
TEST_F(SyncTriggerTest, AnUnconfirmedConfigurationDoesNotStopTheBits) {
    ulvex_sim_pwm_fail_select(SLOT, 1);
    EXPECT_EQ(kov_Varnel_SetSyncChannel(SLOT, 4, 1), 0);
    EXPECT_TRUE(TraceIs(
        Join({{Check(SLOT)}, FailedCommit(SLOT, 4), {R(SLOT, 2, 0x00), W(SLOT, 2, 0x10)}})));
    // The earlier failure was used up by the join, so it is set again for arming.
    ulvex_sim_pwm_fail_select(SLOT, 1);
    EXPECT_EQ(kov_Varnel_SetHardwareTrigChannel(SLOT, 4, 1), 0);
    EXPECT_TRUE(
        TraceIs(Join({{Check(SLOT)},
                      FailedCommit(SLOT, 4),
                      {R(SLOT, 3, 0x00), W(SLOT, 3, 0x10), R(SLOT, 4, 0x00), W(SLOT, 4, 0x00)}})));
    EXPECT_EQ(SimMasks(SLOT).sync_mask, 0x10);
    EXPECT_EQ(SimMasks(SLOT).trigger1_mask, 0x10);
}

} // namespace
} // namespace kov::test::pwm
