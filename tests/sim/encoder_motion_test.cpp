// The simulated encoder module counting motion over virtual time, read back
// through the encoder driver as an application does.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "kov_Ostrin.h"
#include "sim_trace.h"

namespace kov::test {
namespace {

constexpr int32_t SLOT = 4;
constexpr int32_t AXIS = 1;
constexpr uint8_t FIRST = ULVEX_SIM_ENCODER_LINE_FIRST;
constexpr uint8_t SECOND = ULVEX_SIM_ENCODER_LINE_SECOND;
constexpr uint8_t INDEX = ULVEX_SIM_ENCODER_LINE_INDEX;
constexpr int32_t STOP = KOV_OSTRIN_MODE_STOP;
constexpr int32_t CW_CCW = KOV_OSTRIN_MODE_CW_CCW;
constexpr int32_t PULSE_DIR = KOV_OSTRIN_MODE_PULSE_DIR;
constexpr int32_t AB = KOV_OSTRIN_MODE_AB_PHASE;

// A count as the 32-bit counter holds it.
constexpr uint32_t Count(int64_t value) {
    // The conversion to uint32_t is modulo 2^32, so a count below zero comes out as the counter
    // shows it: Count(-1) is 0xFFFFFFFF and Count(-7) is 0xFFFFFFF9.
    return static_cast<uint32_t>(value);
}

// Motion and line levels are set through the control API, while mode, count and line states mostly
// go through the driver. Time is virtual and passes when a test calls ulvex_sim_advance, so the
// expected counts are exact.
class EncoderMotionTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_ENCODER);
    }

    // Sets mode and XOR bit through the driver; both writes reset the counter.
    // Stop, which SetMode refuses, is cached by reading the fresh module.
    static void Configure(int32_t mode, int32_t xorInvert) {
        int32_t read = 0;
        if (mode == STOP) {
            // This read also confirms that the module really is in stop mode, which holds if it
            // was placed anew and not configured since. A failed ASSERT leaves this helper but not
            // the calling test.
            ASSERT_EQ(kov_Ostrin_GetMode(SLOT, AXIS, &read), KOV_OSTRIN_OK);
            ASSERT_EQ(read, STOP);
        } else {
            ASSERT_EQ(kov_Ostrin_SetMode(SLOT, AXIS, mode), KOV_OSTRIN_OK);
        }
        ASSERT_EQ(kov_Ostrin_SetXOR(SLOT, AXIS, xorInvert), KOV_OSTRIN_OK);
    }

    static uint32_t DriverCount() {
        // A recognisable start value makes a call that reports success without storing a count
        // show up as a wrong number.
        uint32_t count = 0xDEADBEEF;
        EXPECT_EQ(kov_Ostrin_Read32BitEncoder(SLOT, AXIS, &count), KOV_OSTRIN_OK);
        return count;
    }

    // Looks at the live count without a port access or a latch, so it can be compared with what
    // the driver reads.
    static uint32_t ModelCount() {
        uint32_t count = 0;
        EXPECT_EQ(ulvex_sim_encoder_get_counter(SLOT, AXIS, &count), 0);
        return count;
    }

    // The line states through the driver, as FIRST | SECOND | INDEX bits.
    static uint8_t DriverLines() {
        // With -1 as the start value, a line the driver failed to report would count as high and
        // break the comparisons with low lines.
        int32_t first = -1;
        int32_t second = -1;
        int32_t index = -1;
        EXPECT_EQ(kov_Ostrin_GetLineStatus(SLOT, AXIS, &first, &second, &index), KOV_OSTRIN_OK);
        return static_cast<uint8_t>((first != 0 ? FIRST : 0) | (second != 0 ? SECOND : 0) |
                                    (index != 0 ? INDEX : 0));
    }

    // Moves and lets the move finish.
    static void MoveAndWait(int32_t steps, uint32_t rate) {
        // The move refuses a rate of 0, and the failed assertion then returns before the division
        // below.
        ASSERT_EQ(ulvex_sim_encoder_move(SLOT, AXIS, steps, rate), 0);
        // The step count is widened before it is negated, because the negative of INT32_MIN does
        // not fit in 32 bits.
        const auto magnitude = static_cast<uint64_t>(steps < 0 ? -int64_t{steps} : steps);
        // The time is rounded up to whole microseconds so that the last edge is included: 1000
        // steps at 10000 per second take 100000 us, and one step at 3 per second takes (1000000 +
        // 2) / 3 = 333334 us.
        ulvex_sim_advance((magnitude * 1000000 + rate - 1) / rate);
    }
};

TEST_F(EncoderMotionTest, QuadratureForwardThenBackReadsTheNetCountReversedByXor) {
    for (const int32_t xorInvert : {0, 1}) {
        // The second round uses the same module; the control writes made here bring its counter
        // back to zero.
        Configure(AB, xorInvert);
        MoveAndWait(1000, 10000); // 100 ms
        EXPECT_EQ(DriverCount(), xorInvert == 0 ? 1000u : Count(-1000)) << xorInvert;
        MoveAndWait(-250, 10000);
        EXPECT_EQ(DriverCount(), xorInvert == 0 ? 750u : Count(-750)) << xorInvert;
    }
}

TEST_F(EncoderMotionTest, EveryStepCountsOneInTheModeItWasMadeIn) {
    struct Case {
        int32_t mode;
        int32_t steps;
        uint32_t counted; // with the XOR bit clear; set, it counts the other way
        uint8_t linesAfter;
    };
    // Seven steps are one full cycle of four A/B states and three more. Forward that goes FIRST,
    // both, SECOND; backward it goes SECOND, both, FIRST. In the pulse modes each step ends with
    // its pulse line low again, and the sign picks the pulse line in CW_CCW or the direction level
    // in PULSE_DIR.
    const std::vector<Case> cases = {
        {STOP, 7, 0, SECOND}, // A/B signals, 7 states on from 00
        {CW_CCW, 7, 7, 0},
        {CW_CCW, -7, Count(-7), 0},
        {PULSE_DIR, 7, 7, 0},
        {PULSE_DIR, -7, Count(-7), SECOND}, // the direction line stays up
        {AB, 7, 7, SECOND},
        {AB, -7, Count(-7), FIRST}, // 00 -> 01 -> 11 -> 10 ... seven states back
    };
    for (const Case &c : cases) {
        for (const int32_t xorInvert : {0, 1}) {
            // A fresh module starts each round with all lines low and in stop mode. The final line
            // states depend on the first, and Configure relies on the second for STOP.
            ulvex_sim_place_module(SLOT, ULVEX_SIM_ENCODER);
            Configure(c.mode, xorInvert);
            MoveAndWait(c.steps, 1000);
            // Unsigned subtraction gives the mirrored count modulo 2^32: 7 becomes 0xFFFFFFF9,
            // Count(-7) becomes 7, and 0 stays 0.
            const uint32_t expected = xorInvert == 0 ? c.counted : 0u - c.counted;
            EXPECT_EQ(DriverCount(), expected)
                << "mode " << c.mode << " steps " << c.steps << " xor " << xorInvert;
            // The same lines are expected in both rounds: the XOR bit turns the counting
            // direction, not the signals.
            EXPECT_EQ(DriverLines(), c.linesAfter) << "mode " << c.mode << " steps " << c.steps;
        }
    }
}

TEST_F(EncoderMotionTest, EdgesFallOnTheMicrosecondTheRateGives) {
    struct Case {
        int32_t mode;
        uint32_t rate;
        uint64_t firstEdge; // us after the start
        uint8_t linesThen;
        uint32_t countThen;
        uint64_t secondEdge;
    };
    // In AB mode each step is one edge, so at 1000 steps per second the edges fall at 1000 and
    // 2000 us. At 3 per second they are due at 333333.3 and 666666.7 us. A pulse step has two
    // edges, rising halfway and falling at its end, hence 500 and 1000 us.
    const std::vector<Case> cases = {
        {AB, 1000, 1000, FIRST, 1, 2000},
        {AB, 3, 333334, FIRST, 1, 666667}, // rounded up to whole microseconds
        {CW_CCW, 1000, 500, FIRST, 1, 1000},
        {PULSE_DIR, ULVEX_SIM_ENCODER_MAX_RATE, 1, FIRST, 1, 2},
    };
    for (const Case &c : cases) {
        ulvex_sim_reset();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_ENCODER);
        Configure(c.mode, 0);
        ulvex_sim_advance(123); // a move starts at the clock's present time
        ASSERT_EQ(ulvex_sim_encoder_move(SLOT, AXIS, 2, c.rate), 0);
        // Stops one microsecond short of the first edge, where nothing may have changed yet; the
        // single microsecond after it must bring the edge.
        ulvex_sim_advance(c.firstEdge - 1);
        EXPECT_EQ(ModelCount(), 0u) << c.mode << " at " << c.rate;
        EXPECT_EQ(DriverLines(), 0u) << c.mode << " at " << c.rate;
        ulvex_sim_advance(1);
        EXPECT_EQ(ModelCount(), c.countThen) << c.mode << " at " << c.rate;
        EXPECT_EQ(DriverLines(), c.linesThen) << c.mode << " at " << c.rate;
        // Again stops one microsecond short. With edges at 1 and 2 us this advances by 0, which is
        // correct as the next microsecond already brings the second edge.
        ulvex_sim_advance(c.secondEdge - c.firstEdge - 1);
        const uint32_t before = ModelCount();
        const uint8_t linesBefore = DriverLines();
        ulvex_sim_advance(1);
        // Either change will do: the second AB edge counts a step and moves a line, while the
        // falling edge of a pulse counts nothing and shows in the lines alone.
        EXPECT_TRUE(ModelCount() != before || DriverLines() != linesBefore)
            << c.mode << " at " << c.rate << ": no edge at " << c.secondEdge;
    }
}

TEST_F(EncoderMotionTest, DrivenLinesCountTheirEdgesByMode) {
    struct Case {
        int32_t mode;
        int32_t xorInvert;
        std::vector<uint8_t> lines; // driven one after the other, from all lines low
        uint32_t counted;
    };
    // In CW_CCW a rise of FIRST adds one and a rise of SECOND takes one away, so two pulses on
    // FIRST and one on SECOND leave 1. In PULSE_DIR raising SECOND counts nothing by itself, but a
    // rise of FIRST while SECOND is high counts down. In AB each change to a neighbouring state
    // counts one, so a full cycle gives 4 or -4.
    const std::vector<Case> cases = {
        {STOP, 0, {FIRST, 0, SECOND, FIRST | SECOND}, 0},
        {CW_CCW, 0, {FIRST, 0, FIRST, 0, SECOND, 0}, 1}, // rising edges only
        {CW_CCW, 0, {FIRST | SECOND, 0}, 0},             // up and down at once
        {PULSE_DIR, 0, {FIRST, 0, FIRST, 0}, 2},
        {PULSE_DIR, 0, {SECOND, FIRST | SECOND, SECOND}, Count(-1)},
        {PULSE_DIR, 0, {FIRST | SECOND}, Count(-1)}, // the direction as it stands after
        {AB, 0, {FIRST, FIRST | SECOND, SECOND, 0}, 4},
        {AB, 0, {SECOND, FIRST | SECOND, FIRST, 0}, Count(-4)},
        {AB, 0, {FIRST | SECOND, 0}, 0}, // both at once skip a state: nothing
        {AB, 0, {INDEX, 0, INDEX}, 0},   // the index line counts nothing
        {AB, 1, {FIRST, FIRST | SECOND, SECOND, 0}, Count(-4)},
        {CW_CCW, 1, {FIRST, 0}, Count(-1)},
    };
    for (const Case &c : cases) {
        // Placing the module again drives all lines low, the state from which every list of levels
        // starts; otherwise the first entry might be no edge at all.
        ulvex_sim_place_module(SLOT, ULVEX_SIM_ENCODER);
        Configure(c.mode, c.xorInvert);
        for (const uint8_t lines : c.lines) {
            ASSERT_EQ(ulvex_sim_encoder_set_lines(SLOT, AXIS, lines), 0);
        }
        EXPECT_EQ(DriverCount(), c.counted) << "mode " << c.mode << " xor " << c.xorInvert;
        EXPECT_EQ(DriverLines(), c.lines.back()) << "mode " << c.mode;
    }
}

TEST_F(EncoderMotionTest, TheCounterWrapsModulo2To32BothWays) {
    struct Case {
        int32_t mode;
        uint32_t start;
        int32_t steps;
        uint32_t counted;
    };
    // 0xFFFFFFF0 is 16 short of the wrap, so 32 steps end at 0x10. In the other direction 5 - 10 =
    // -5 is held as 0xFFFFFFFB.
    const std::vector<Case> cases = {
        {AB, 0xFFFFFFF0u, 32, 0x10},
        {AB, 5, -10, 0xFFFFFFFBu},
        {CW_CCW, 0xFFFFFFFFu, 1, 0},
        {PULSE_DIR, 0, -1, 0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        // The mode has to be set before the start count, since every control write resets the
        // counter.
        Configure(c.mode, 0);
        ASSERT_EQ(ulvex_sim_encoder_set_counter(SLOT, AXIS, c.start), 0);
        MoveAndWait(c.steps, 50000);
        EXPECT_EQ(DriverCount(), c.counted) << std::hex << c.start << " by " << std::dec << c.steps;
    }
}

// The mask names the lines to hold and levels gives the level of each. Counting follows the levels
// the module sees, so a held line makes no edges however the motion drives it.
TEST_F(EncoderMotionTest, AStuckLineHoldsItsLevelWhateverTheMotion) {
    struct Case {
        int32_t mode;
        uint8_t mask;
        uint8_t levels;
        int32_t steps;
        uint32_t counted;
        uint8_t linesAfter;
    };
    // With A held high, B's rise counts up and its fall counts down. The 100 steps are 25 full
    // cycles, so B's edges cancel and the one edge from sticking A remains. In CW_CCW the backward
    // pulses come on SECOND, so holding that line loses them while forward pulses on FIRST still
    // count.
    const std::vector<Case> cases = {
        // A held: B's edges alone go back and forth.
        {AB, FIRST, 0, 100, 0, 0},
        // Sticking A high is itself an edge (00 -> 10) and counts.
        {AB, FIRST, FIRST, 100, 1, FIRST},
        {CW_CCW, SECOND, 0, -10, 0, 0},
        {CW_CCW, SECOND, 0, 10, 10, 0},
        // A direction line stuck high turns every pulse into a count down.
        {PULSE_DIR, SECOND, SECOND, 10, Count(-10), SECOND},
        {AB, INDEX, INDEX, 4, 4, INDEX},
    };
    for (const Case &c : cases) {
        ulvex_sim_place_module(SLOT, ULVEX_SIM_ENCODER);
        Configure(c.mode, 0);
        // The lines are stuck after Configure, because the edge this may cause has to be counted
        // and a later control write would wipe it out.
        ASSERT_EQ(ulvex_sim_encoder_stick_lines(SLOT, AXIS, c.mask, c.levels), 0);
        MoveAndWait(c.steps, 1000);
        EXPECT_EQ(DriverCount(), c.counted) << "mode " << c.mode << " steps " << c.steps;
        EXPECT_EQ(DriverLines(), c.linesAfter) << "mode " << c.mode << " steps " << c.steps;
    }
}

TEST_F(EncoderMotionTest, FreedLinesFollowTheirDriveAgain) {
    Configure(AB, 0);
    ulvex_sim_encoder_set_lines(SLOT, AXIS, FIRST);
    ASSERT_EQ(ulvex_sim_encoder_stick_lines(SLOT, AXIS, FIRST | INDEX, 0), 0);
    // The index is driven high while it is held low. The driver keeps seeing 0, but the drive is
    // remembered and appears once the line is freed.
    ulvex_sim_encoder_set_index(SLOT, AXIS, 1);
    int32_t index = -1;
    ASSERT_EQ(kov_Ostrin_GetIndex(SLOT, AXIS, &index), KOV_OSTRIN_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(DriverLines(), 0u);
    // An empty mask frees all lines at once, and A and the index both return to the high level
    // they are driven to.
    ASSERT_EQ(ulvex_sim_encoder_stick_lines(SLOT, AXIS, 0, 0), 0);
    EXPECT_EQ(DriverLines(), FIRST | INDEX);
    // A rose when driven (up one), fell when stuck (down one), rose when freed.
    EXPECT_EQ(DriverCount(), 1u);
}

TEST_F(EncoderMotionTest, TheIndexLineMovesAloneAndCountsNothing) {
    Configure(AB, 0);
    // From 00, raising B alone is a step backward, which accounts for the -1 at the end.
    ulvex_sim_encoder_set_lines(SLOT, AXIS, SECOND);
    // set_index leaves the other two lines as they are, unlike set_lines, which sets all three.
    ASSERT_EQ(ulvex_sim_encoder_set_index(SLOT, AXIS, 1), 0);
    int32_t index = -1;
    ASSERT_EQ(kov_Ostrin_GetIndex(SLOT, AXIS, &index), KOV_OSTRIN_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(DriverLines(), SECOND | INDEX);
    ASSERT_EQ(ulvex_sim_encoder_set_index(SLOT, AXIS, 0), 0);
    EXPECT_EQ(DriverLines(), SECOND);
    EXPECT_EQ(DriverCount(), Count(-1)); // from B's own edge alone
}

TEST_F(EncoderMotionTest, ANewMoveReplacesTheOldAndZeroStepsStop) {
    Configure(AB, 0);
    ASSERT_EQ(ulvex_sim_encoder_move(SLOT, AXIS, 100, 1000), 0);
    // 50000 us at 1000 steps per second is half of the 100 steps.
    ulvex_sim_advance(50000);
    EXPECT_EQ(DriverCount(), 50u);
    // Zero steps cancel the remaining 50. The full second that follows would have been ample time
    // for them to appear.
    ASSERT_EQ(ulvex_sim_encoder_move(SLOT, AXIS, 0, 1000), 0);
    ulvex_sim_advance(1000000);
    EXPECT_EQ(DriverCount(), 50u);
    // The new move counts on from the present value, 50 - 20 = 30; stopping or starting a move
    // does not reset the counter.
    MoveAndWait(-20, 1000);
    EXPECT_EQ(DriverCount(), 30u);
}

TEST_F(EncoderMotionTest, ResettingTheCounterLeavesTheMoveRunning) {
    Configure(PULSE_DIR, 0);
    ASSERT_EQ(ulvex_sim_encoder_move(SLOT, AXIS, 100, 1000), 0);
    ulvex_sim_advance(40000);
    // 40 steps have been made by now. The reset clears them but not the move's progress, so the
    // 60000 us that follow bring exactly the other 60.
    ASSERT_EQ(kov_Ostrin_ResetEncoder(SLOT, AXIS), KOV_OSTRIN_OK);
    EXPECT_EQ(DriverCount(), 0u);
    ulvex_sim_advance(60000);
    EXPECT_EQ(DriverCount(), 60u);
}

TEST_F(EncoderMotionTest, BadArgumentsChangeNothing) {
    ulvex_sim_place_module(2, ULVEX_SIM_PWM);
    for (const int32_t slot : {2, 3, 8}) { // a PWM module, an empty slot, no slot
        EXPECT_EQ(ulvex_sim_encoder_move(slot, 0, 10, 1000), -1) << slot;
        EXPECT_EQ(ulvex_sim_encoder_set_index(slot, 0, 1), -1) << slot;
        EXPECT_EQ(ulvex_sim_encoder_stick_lines(slot, 0, FIRST, FIRST), -1) << slot;
    }
    for (const int32_t axis : {-1, 3}) {
        EXPECT_EQ(ulvex_sim_encoder_move(SLOT, axis, 10, 1000), -1) << axis;
        EXPECT_EQ(ulvex_sim_encoder_set_index(SLOT, axis, 1), -1) << axis;
        EXPECT_EQ(ulvex_sim_encoder_stick_lines(SLOT, axis, FIRST, FIRST), -1) << axis;
    }
    // These are the nearest refused rates on either side of the accepted range, 1 to
    // ULVEX_SIM_ENCODER_MAX_RATE.
    for (const uint32_t rate : {0u, ULVEX_SIM_ENCODER_MAX_RATE + 1}) {
        EXPECT_EQ(ulvex_sim_encoder_move(SLOT, AXIS, 10, rate), -1) << rate;
    }
    for (const int32_t level : {-1, 2}) {
        EXPECT_EQ(ulvex_sim_encoder_set_index(SLOT, AXIS, level), -1) << level;
    }
    EXPECT_EQ(ulvex_sim_encoder_stick_lines(SLOT, AXIS, 0x08, 0), -1);
    // levels may name only lines that are in the mask; SECOND is not held here, so the whole call
    // is refused and FIRST is not stuck either.
    EXPECT_EQ(ulvex_sim_encoder_stick_lines(SLOT, AXIS, FIRST, SECOND), -1);
    // A move started in spite of its refusal would need just 10 ms at 1000 steps per second, so
    // after a full second it would show in the count.
    ulvex_sim_advance(1000000);
    EXPECT_EQ(ModelCount(), 0u);
    EXPECT_EQ(DriverLines(), 0u);
}

} // namespace
} // namespace kov::test
