/*
 * Checks how the line-status and index calls decode an axis's control register. A test loads a raw
 * register value or simulated line levels, calls the library, then compares the 0 or 1 outputs.
 * Most checks also compare the recorded accesses: identification read, slot-limit query, one
 * control read. The same expected trace follows two calls in a row, so a trace comparison has to
 * start from an empty trace again.
 */
#include <array>

#include <gtest/gtest.h>

#include "encoder_fixture.h"
#include "kov_Ostrin.h"

namespace kov::test {
namespace {

using LineStatusTest = EncoderTest;

using Lines = std::array<int32_t, 3>; // first, second, index

TEST_F(LineStatusTest, LinesAreBitsThreeToFiveOfOneControlRead) {
    struct Case {
        uint32_t reads;
        Lines lines;
    };
    for (int32_t axis = 0; axis < 3; ++axis) {
        // Bit 3 is first, bit 4 second, bit 5 index: 0x38 sets all three, and 0xC7 sets every
        // other bit of the low byte. 0x120 adds bit 8, which must not leak into a result.
        for (const Case &c : {Case{0x38, {1, 1, 1}}, Case{0x08, {1, 0, 0}}, Case{0x10, {0, 1, 0}},
                              Case{0x20, {0, 0, 1}}, Case{0xC7, {0, 0, 0}}, Case{0xDF, {1, 1, 0}},
                              Case{0x120, {0, 0, 1}}}) {
            SCOPED_TRACE(::testing::Message() << "axis " << axis << ", 0x" << std::hex << c.reads);
            ulvex_sim_set_register(SLOT, ControlReg(axis), c.reads);
            Lines lines = {UNTOUCHED, UNTOUCHED, UNTOUCHED};
            EXPECT_EQ(kov_Ostrin_GetLineStatus(SLOT, axis, &lines[0], &lines[1], &lines[2]),
                      KOV_OSTRIN_OK);
            EXPECT_EQ(lines, c.lines);
            EXPECT_TRUE(TraceIs({IdRead(), LimitQuery(), R(SLOT, ControlReg(axis), c.reads)}));

            int32_t index = UNTOUCHED;
            EXPECT_EQ(kov_Ostrin_GetIndex(SLOT, axis, &index), KOV_OSTRIN_OK);
            EXPECT_EQ(index, c.lines[2]);
            EXPECT_TRUE(TraceIs({IdRead(), LimitQuery(), R(SLOT, ControlReg(axis), c.reads)}));
        }
        ulvex_sim_clear_register(SLOT, ControlReg(axis));
    }
}

TEST_F(LineStatusTest, NullPointersAreSkippedAndTheOthersStillWritten) {
    // 0x28 sets bits 3 and 5 but not 4, so the second line must be written as 0 over the marker
    // value.
    ulvex_sim_set_register(SLOT, ControlReg(1), 0x28);
    int32_t second = UNTOUCHED;
    EXPECT_EQ(kov_Ostrin_GetLineStatus(SLOT, 1, nullptr, &second, nullptr), KOV_OSTRIN_OK);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(kov_Ostrin_GetLineStatus(SLOT, 1, nullptr, nullptr, nullptr), KOV_OSTRIN_OK);
    EXPECT_EQ(kov_Ostrin_GetIndex(SLOT, 1, nullptr), KOV_OSTRIN_OK);
    const Access control = R(SLOT, ControlReg(1), 0x28);
    EXPECT_TRUE(TraceIs({IdRead(), LimitQuery(), control, IdRead(), LimitQuery(), control, IdRead(),
                         LimitQuery(), control}));
}

TEST_F(LineStatusTest, FollowTheSimulatedLines) {
    ulvex_sim_encoder_set_lines(SLOT, 2,
                                ULVEX_SIM_ENCODER_LINE_FIRST | ULVEX_SIM_ENCODER_LINE_INDEX);
    Lines lines{};
    EXPECT_EQ(kov_Ostrin_GetLineStatus(SLOT, 2, &lines[0], &lines[1], &lines[2]), KOV_OSTRIN_OK);
    EXPECT_EQ(lines, (Lines{1, 0, 1}));
}

} // namespace
} // namespace kov::test
