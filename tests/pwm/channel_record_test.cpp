// The channel record behind the exports: what each operation stores, what
// it keeps when the module refuses a write, and what a fresh record sends.
// The library never clears its table; these tests do, so that every case
// starts from the record a freshly loaded library has.
#include <cstring>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "channel_table.h"
#include "kov_Varnel.h"
#include "pwm_registers.h"
#include "pwm_trace.h"

namespace kov::pwm {

// Field by field: the record's padding bytes carry no value.
bool operator==(const PwmChannelState &a, const PwmChannelState &b) {
    return a.highCount == b.highCount && a.lowCount == b.lowCount && a.burstCount == b.burstCount &&
           a.prescaler == b.prescaler && a.enable == b.enable && a.countMode == b.countMode;
}

// The byte fields are converted to int because a stream would print them as characters.
std::ostream &operator<<(std::ostream &out, const PwmChannelState &s) {
    return out << "{counts " << s.highCount << "/" << s.lowCount << ", burst " << s.burstCount
               << ", prescaler " << int{s.prescaler} << ", enable " << int{s.enable} << ", mode "
               << int{s.countMode} << "}";
}

namespace {

using test::TraceIs;
using test::W;
using test::pwm::Check;
using test::pwm::ConfigCommit;
using test::pwm::CountsCommit;

constexpr int32_t SLOT = 6;
constexpr int32_t EMPTY_SLOT = 1;

// Gives each test a PWM module in SLOT and direct access to the library's own records. A test can
// therefore preset a record, call an export, and then compare what was stored with what reached
// the module.
class ChannelRecordTest : public test::SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM);
        // The table is global and outlives each test, so values left by one test would otherwise
        // show up in the next.
        std::memset(PwmChannelTable, 0, sizeof PwmChannelTable);
    }
    static PwmChannelState &Entry(int32_t slot, int32_t channel) {
        return PwmChannelTable[slot][channel];
    }
    // Counts only writes since the trace was last cleared, so a refused call may still make its
    // identification read.
    static size_t Writes() {
        size_t writes = 0;
        for (const test::Access &access : test::Trace()) {
            writes += access.kind == ULVEX_SIM_WRITE ? 1 : 0;
        }
        return writes;
    }
};

// 1000 Hz at 50 % gives 500 high and 500 low counts with prescaler 0. The configuration is
// committed before the counts, and it carries enable 0 because setting a duty does not start the
// channel.
TEST_F(ChannelRecordTest, AFreshRecordSendsAZeroConfiguration) {
    EXPECT_EQ(kov_Varnel_SetPWMDuty(SLOT, 0, 1000, 50), 0);
    EXPECT_TRUE(TraceIs(test::pwm::Join(
        {{Check(SLOT)}, ConfigCommit(SLOT, 0, 0x00), CountsCommit(SLOT, 0, 500, 500)})));
    EXPECT_EQ(Entry(SLOT, 0), (PwmChannelState{500, 500, 0, 0, 0, 0}));
}

struct Call {
    const char *what;
    std::function<int16_t()> call;
    int16_t status;
};

// The statuses separate the two arguments: a bad frequency or high time gives -5, a duty or low
// time that does not fit gives -6. At 0.1 Hz the period is 10000000 counts, so 10 % leaves a low
// time of 9000000, beyond the 8388609 that the count call already refuses.
TEST_F(ChannelRecordTest, RefusedRequestsStoreAndWriteNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Call calls[] = {
        {"Duty 0 Hz", [] { return kov_Varnel_SetPWMDuty(SLOT, 0, 0, 50); }, -5},
        {"Duty 101 %", [] { return kov_Varnel_SetPWMDuty(SLOT, 0, 1000, 101); }, -6},
        {"Deci 0 Hz", [] { return kov_Varnel_SetPWMDutyDeci(SLOT, 0, 0, 500); }, -5},
        {"Deci 0.1 Hz 10 %", [] { return kov_Varnel_SetPWMDutyDeci(SLOT, 0, 1, 100); }, -6},
        {"Float NaN Hz", [nan] { return kov_Varnel_SetPWMDutyFloat(SLOT, 0, nan, 50); }, -5},
        {"Float -1 %", [] { return kov_Varnel_SetPWMDutyFloat(SLOT, 0, 50, -1); }, -5},
        {"Float 101 %", [] { return kov_Varnel_SetPWMDutyFloat(SLOT, 0, 1000, 101); }, -6},
        {"Count high", [] { return kov_Varnel_SetPWMDutyCount(SLOT, 0, 8388609, 0); }, -5},
        {"Count low", [] { return kov_Varnel_SetPWMDutyCount(SLOT, 0, 1, 8388609); }, -6},
        {"Count slot 8", [] { return kov_Varnel_SetPWMDutyCount(8, 0, 1, 1); }, -2},
        {"Count channel 8", [] { return kov_Varnel_SetPWMDutyCount(SLOT, 8, 1, 1); }, -3},
        {"Duty empty slot", [] { return kov_Varnel_SetPWMDuty(EMPTY_SLOT, 0, 1000, 50); }, -1},
        {"Burst channel 8", [] { return kov_Varnel_SetBurstCount(SLOT, 8, 5); }, -3},
        {"Mode slot -1", [] { return kov_Varnel_SetPWMCountMode(-1, 0, 1); }, -2},
        {"Start empty slot", [] { return kov_Varnel_PWMStart(EMPTY_SLOT, 0); }, -1},
        {"Stop channel -1", [] { return kov_Varnel_PWMStop(SLOT, -1); }, -3},
        {"Sync empty slot", [] { return kov_Varnel_SetSyncChannel(EMPTY_SLOT, 0, 1); }, -1},
        {"Trigger mode 3", [] { return kov_Varnel_SetHardwareTrigChannel(SLOT, 0, 3); }, -1},
        {"Trigger mode -1", [] { return kov_Varnel_SetHardwareTrigChannel(SLOT, 0, -1); }, -1},
    };
    // Each field gets a value other than zero, so a store or a clear by a refused call would show.
    // The empty slot's record is filled too, as some calls name that slot.
    Entry(SLOT, 0) = {100, 200, 300, 1, 1, 1};
    Entry(EMPTY_SLOT, 0) = Entry(SLOT, 0);
    for (const Call &c : calls) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.status);
        EXPECT_EQ(Entry(SLOT, 0), (PwmChannelState{100, 200, 300, 1, 1, 1}));
        EXPECT_EQ(Entry(EMPTY_SLOT, 0), Entry(SLOT, 0));
        EXPECT_EQ(Writes(), 0u);
        // Without this, writes from one call would be counted against the next.
        test::ClearTrace();
    }
}

// The record is updated before the module is written, so a failed write still leaves the new
// settings stored. For 250000 and 750000 counts the prescaler is 4: dividing by 8 leaves 93750,
// too large for 16 bits, while dividing by 16 gives 15625 and 46875. For 2.5 Hz at 12.5 %, 50000
// and 350000 are divided by 8, giving 6250 and 43750 with prescaler 3.
TEST_F(ChannelRecordTest, RefusedWritesKeepTheNewSettings) {
    struct Case {
        const char *what;
        int32_t slot;
        std::function<int16_t()> call;
        int16_t status;
        PwmChannelState stored;
    };
    // Entry 2 starts as {100, 200, 300, prescaler 1, enable 0, mode 0}.
    const Case cases[] = {
        {"counts, empty slot",
         EMPTY_SLOT,
         [] { return kov_Varnel_SetPWMDutyCount(EMPTY_SLOT, 2, 250000, 750000); },
         -1,
         {15625, 46875, 300, 4, 0, 0}},
        {"counts",
         SLOT,
         [] { return kov_Varnel_SetPWMDutyCount(SLOT, 2, 250000, 750000); },
         -4,
         {15625, 46875, 300, 4, 0, 0}},
        {"float duty",
         SLOT,
         [] { return kov_Varnel_SetPWMDutyFloat(SLOT, 2, 2.5f, 12.5f); },
         -4,
         {6250, 43750, 300, 3, 0, 0}},
        {"burst",
         SLOT,
         [] { return kov_Varnel_SetBurstCount(SLOT, 2, 70000); },
         -4,
         {100, 200, 70000, 1, 0, 0}},
        {"burst mode",
         SLOT,
         [] { return kov_Varnel_SetPWMCountMode(SLOT, 2, 1); },
         -4,
         {100, 200, 1, 1, 0, 1}},
        {"start", SLOT, [] { return kov_Varnel_PWMStart(SLOT, 2); }, -1, {100, 200, 300, 1, 1, 0}},
        {"stop", SLOT, [] { return kov_Varnel_PWMStop(SLOT, 2); }, -4, {100, 200, 300, 1, 1, 0}},
        // These two ignore the refused configuration write.
        {"sync",
         SLOT,
         [] { return kov_Varnel_SetSyncChannel(SLOT, 2, 1); },
         0,
         {100, 200, 300, 1, 1, 0}},
        {"trigger",
         SLOT,
         [] { return kov_Varnel_SetHardwareTrigChannel(SLOT, 2, 2); },
         0,
         {100, 200, 300, 1, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same record, so a stored result depends on its own call alone.
        Entry(c.slot, 2) = {100, 200, 300, 1, 0, 0};
        // Makes the module in SLOT refuse channel selection until the setting returns to 0 below.
        // The empty slot's case fails earlier, at the module check.
        ulvex_sim_pwm_fail_select(SLOT, -1);
        EXPECT_EQ(c.call(), c.status);
        EXPECT_EQ(Entry(c.slot, 2), c.stored);
        ulvex_sim_pwm_fail_select(SLOT, 0);
    }
    // Nothing reached channel 2's registers.
    EXPECT_EQ(test::pwm::SimChannel(SLOT, 2).config, 0);
    // Still zero although the record holds new counts: record and module may differ after a
    // refused write.
    EXPECT_EQ(test::pwm::SimChannel(SLOT, 2).high_count, 0);
    // The bits did: sync group and trigger mode 2.
    EXPECT_EQ(test::pwm::SimMasks(SLOT).sync_mask, 0x04);
    // Channel 2 is bit 2, hence 0x04. These masks are written even though the configuration write
    // before them was refused.
    EXPECT_EQ(test::pwm::SimMasks(SLOT).trigger2_mask, 0x04);
}

// Stop commits two configurations, first with the enable bit (0x08) clear and then with it set.
// The record ends with enable 1 even though the channel was never started.
TEST_F(ChannelRecordTest, StoppingANeverStartedChannelLeavesItEnabled) {
    EXPECT_EQ(kov_Varnel_PWMStop(SLOT, 3), 0);
    EXPECT_TRUE(TraceIs(test::pwm::Join(
        {{Check(SLOT)}, ConfigCommit(SLOT, 3, 0x00), ConfigCommit(SLOT, 3, 0x08)})));
    EXPECT_EQ(Entry(SLOT, 3).enable, 1);
}

TEST_F(ChannelRecordTest, AnyNonZeroSyncFlagStoresEnableOne) {
    // 256 and the smallest integer have a zero low byte, so storing the flag cut to a byte would
    // leave enable at 0. The flag has to be tested as a whole.
    for (const int32_t flag : {1, 2, 256, -1, std::numeric_limits<int32_t>::min()}) {
        // Clears the 1 stored for the previous flag, which would otherwise satisfy the check
        // below.
        Entry(SLOT, 4).enable = 0;
        EXPECT_EQ(kov_Varnel_SetSyncChannel(SLOT, 4, flag), 0);
        EXPECT_EQ(Entry(SLOT, 4).enable, 1) << flag;
        EXPECT_EQ(test::pwm::SimChannel(SLOT, 4).config, 0x08) << flag;
    }
}

TEST_F(ChannelRecordTest, LeavingTheGroupOrDisarmingKeepsEnable) {
    // Both starting values are needed: one alone could not tell a kept enable from one forced to
    // that value.
    for (const uint8_t enable : {CHANNEL_DISABLED, CHANNEL_ENABLED}) {
        Entry(SLOT, 5).enable = enable;
        EXPECT_EQ(kov_Varnel_SetSyncChannel(SLOT, 5, 0), 0);
        EXPECT_EQ(kov_Varnel_SetHardwareTrigChannel(SLOT, 5, 0), 0);
        EXPECT_EQ(Entry(SLOT, 5).enable, enable);
        EXPECT_EQ(Writes(), 3u); // registers 2, 3 and 4; no configuration
        test::ClearTrace();
    }
}

// The low byte is stored, and the mode appears from bit 4 of the configuration, cut to eight bits:
// 257 is stored as 1 and sent as 0x10, -1 is stored as 0xFF and sent as 0xF0. The burst count is
// set to 1 only if the full argument equals 1, so 257 leaves it at 500.
TEST_F(ChannelRecordTest, CountModeStoresItsLowByteUnchecked) {
    struct Case {
        int32_t mode;
        uint8_t stored;
        uint32_t config; // with enable 0 and prescaler 0
        bool burstWritten;
    };
    const Case cases[] = {
        {0, 0, 0x00, false},   {1, 1, 0x10, true},      {2, 2, 0x20, false},
        {257, 1, 0x10, false}, {-1, 0xFF, 0xF0, false},
    };
    for (const Case &c : cases) {
        Entry(SLOT, 1) = {0, 0, 500, 0, 0, 0};
        EXPECT_EQ(kov_Varnel_SetPWMCountMode(SLOT, 1, c.mode), 0);
        EXPECT_EQ(Entry(SLOT, 1).countMode, c.stored) << c.mode;
        EXPECT_EQ(Entry(SLOT, 1).burstCount, c.burstWritten ? 1u : 500u) << c.mode;
        // For mode 1 the burst count is committed before the configuration, as 1 in register 12
        // and 0 in register 13, after a single module check.
        const test::pwm::Accesses burst =
            c.burstWritten ? test::pwm::Commit(SLOT, 1, {W(SLOT, 12, 1), W(SLOT, 13, 0)})
                           : test::pwm::Accesses{};
        EXPECT_TRUE(
            TraceIs(test::pwm::Join({{Check(SLOT)}, burst, ConfigCommit(SLOT, 1, c.config)})))
            << c.mode;
    }
}

TEST_F(ChannelRecordTest, InitLeavesTheTableAlone) {
    // Values other than zero in each field would reveal an initialisation that cleared the record.
    Entry(SLOT, 0) = {1, 2, 3, 4, 1, 1};
    EXPECT_EQ(kov_Varnel_Init(SLOT), 0);
    EXPECT_EQ(Entry(SLOT, 0), (PwmChannelState{1, 2, 3, 4, 1, 1}));
}

} // namespace
} // namespace kov::pwm
