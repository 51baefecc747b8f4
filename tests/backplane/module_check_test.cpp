/*
 * Checks which error the two module checks return and which port accesses they make on the way.
 * The order under test is slot range, identification, slot limit for the encoder only, then
 * channel or axis. Each test sets up the simulated backplane, calls a check and compares the
 * trace, where R is a register read and L a slot-limit query. A trace that stops early proves that
 * later steps were not reached.
 */
#include <climits>

#include <gtest/gtest.h>

#include "encoder_registers.h"
#include "module_check.h"
#include "pwm_registers.h"
#include "sim_trace.h"
#include "status.h"

namespace kov::test {
namespace {

class ModuleCheckTest : public SimTest {};

TEST_F(ModuleCheckTest, SlotOutOfRangeTouchesNothing) {
    // A limit of 9 would admit slot 8, so its refusal must come from the fixed range.
    ulvex_sim_set_slot_limit(9);
    for (const int32_t slot : {-1, 8, 9, INT_MIN, INT_MAX}) {
        EXPECT_EQ(CheckPwmModule(slot, 0), ERR_SLOT) << slot;
        EXPECT_EQ(CheckEncoderModule(slot, 0), ERR_SLOT) << slot;
        EXPECT_TRUE(TraceIs({})) << slot;
    }
}

TEST_F(ModuleCheckTest, OnlyTheLowByteOfTheIdentificationCounts) {
    struct Case {
        uint32_t reads;
        int32_t status;
    };
    // 0x164 passes because its low byte is 0x64, while the trace still shows the whole value read.
    for (const Case c : {Case{0x64, STATUS_OK}, Case{0x164, STATUS_OK}, Case{0x65, ERR_MODULE_ID},
                         Case{0x00, ERR_MODULE_ID}, Case{0xFF, ERR_MODULE_ID}}) {
        ulvex_sim_set_register(2, 0, c.reads);
        EXPECT_EQ(CheckPwmModule(2, 0), c.status) << std::hex << c.reads;
        EXPECT_TRUE(TraceIs({R(2, 0, c.reads)})) << std::hex << c.reads;
    }
}

TEST_F(ModuleCheckTest, EachLibraryRejectsTheOtherModule) {
    ulvex_sim_place_module(1, ULVEX_SIM_ENCODER);
    ulvex_sim_place_module(2, ULVEX_SIM_PWM);
    // The slot holds a module, but it answers 0x32 where the PWM check wants 0x64.
    EXPECT_EQ(CheckPwmModule(1, 0), ERR_MODULE_ID);
    EXPECT_TRUE(TraceIs({R(1, 0, 0x32)}));
    // No slot-limit query once the identification fails.
    EXPECT_EQ(CheckEncoderModule(2, 0), ERR_MODULE_ID);
    EXPECT_TRUE(TraceIs({R(2, 0, 0x64)}));
}

TEST_F(ModuleCheckTest, ChannelAndAxisRangesComeLast) {
    ulvex_sim_place_module(0, ULVEX_SIM_PWM);
    ulvex_sim_place_module(1, ULVEX_SIM_ENCODER);
    struct Case {
        int32_t unit;
        int32_t pwm;
        int32_t encoder;
    };
    // Units 3 and 7 separate the two ranges: channels run from 0 to 7, axes from 0 to 2. The trace
    // is the same for bad units, which shows that the unit is tested after the port accesses.
    for (const Case c : {Case{-1, ERR_CHANNEL, ERR_CHANNEL}, Case{0, STATUS_OK, STATUS_OK},
                         Case{2, STATUS_OK, STATUS_OK}, Case{3, STATUS_OK, ERR_CHANNEL},
                         Case{7, STATUS_OK, ERR_CHANNEL}, Case{8, ERR_CHANNEL, ERR_CHANNEL},
                         Case{INT_MIN, ERR_CHANNEL, ERR_CHANNEL}}) {
        EXPECT_EQ(CheckPwmModule(0, c.unit), c.pwm) << c.unit;
        EXPECT_TRUE(TraceIs({R(0, 0, 0x64)})) << c.unit;
        EXPECT_EQ(CheckEncoderModule(1, c.unit), c.encoder) << c.unit;
        EXPECT_TRUE(TraceIs({R(1, 0, 0x32), L(7)})) << c.unit;
    }
}

TEST_F(ModuleCheckTest, FirstFailingTestDecides) {
    // Slot and channel are both wrong here, and the slot wins without any access.
    EXPECT_EQ(CheckPwmModule(9, 12), ERR_SLOT);
    EXPECT_TRUE(TraceIs({}));
    EXPECT_EQ(CheckPwmModule(4, 12), ERR_MODULE_ID); // empty slot
    EXPECT_TRUE(TraceIs({R(4, 0, 0xFF)}));
    // The trace has no L, so the encoder check stops at the identification too.
    EXPECT_EQ(CheckEncoderModule(4, 12), ERR_MODULE_ID);
    EXPECT_TRUE(TraceIs({R(4, 0, 0xFF)}));
}

// One encoder check: the limit the simulator reports, the slot tried, and the status and accesses
// expected.
struct SlotLimitCase {
    int32_t limit;
    int32_t slot;
    bool encoderPresent;
    int32_t status;
    std::vector<Access> trace;
};

class SlotLimitTest : public SimTest, public ::testing::WithParamInterface<SlotLimitCase> {};

TEST_P(SlotLimitTest, LimitIsAskedAfterAMatchingIdentification) {
    const SlotLimitCase &c = GetParam();
    ulvex_sim_set_slot_limit(c.limit);
    // Without an encoder the slot is left as the fixture set it up; one such case uses slot 8,
    // which is out of range.
    if (c.encoderPresent) {
        ulvex_sim_place_module(c.slot, ULVEX_SIM_ENCODER);
    }
    // Axis 0 is valid, so the status depends only on the slot, the identification and the limit.
    EXPECT_EQ(CheckEncoderModule(c.slot, 0), c.status);
    EXPECT_TRUE(TraceIs(c.trace));
}

// The limit is inclusive: with 3, slot 3 passes and slot 4 fails after the query. An empty slot 4
// fails before it. A limit of 9 does not open slot 8, and a negative limit refuses even slot 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotLimitTest,
    ::testing::Values(SlotLimitCase{3, 3, true, STATUS_OK, {R(3, 0, 0x32), L(3)}},
                      SlotLimitCase{3, 4, true, ERR_SLOT, {R(4, 0, 0x32), L(3)}},
                      SlotLimitCase{3, 4, false, ERR_MODULE_ID, {R(4, 0, 0xFF)}},
                      SlotLimitCase{9, 7, true, STATUS_OK, {R(7, 0, 0x32), L(9)}},
                      SlotLimitCase{9, 8, false, ERR_SLOT, {}},
                      SlotLimitCase{-1, 0, true, ERR_SLOT, {R(0, 0, 0x32), L(-1)}},
                      SlotLimitCase{INT_MIN, 0, true, ERR_SLOT, {R(0, 0, 0x32), L(INT_MIN)}}));

// Remembering the first result would drop the second read and query from the trace.
TEST_F(ModuleCheckTest, EveryRunReadsAgain) {
    ulvex_sim_place_module(6, ULVEX_SIM_ENCODER);
    EXPECT_EQ(CheckEncoderModule(6, 1), STATUS_OK);
    EXPECT_EQ(CheckEncoderModule(6, 1), STATUS_OK);
    EXPECT_TRUE(TraceIs({R(6, 0, 0x32), L(7), R(6, 0, 0x32), L(7)}));
}

} // namespace
} // namespace kov::test
