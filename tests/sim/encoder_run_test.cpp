// An encoder move's edges made as one run against the same edges made one
// by one: the rules' run of edges, the move's stepping of edge times, and
// the module scheduling no edge while nothing watches them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "encoder_module.h"
#include "encoder_motion.h"
#include "encoder_rules.h"
#include "timeline.h"

namespace ulvex::sim {
namespace {

using encoder_rules::Mode;

constexpr Mode MODES[] = {Mode::Stop, Mode::CwCcw, Mode::PulseDir, Mode::AbPhase};

TEST(EncoderRunTest, ARunOfEdgesCountsAndLeavesTheLinesAsEdgesOneByOne) {
    for (const Mode form : {Mode::CwCcw, Mode::PulseDir, Mode::AbPhase}) {
        for (const Mode mode : MODES) {
            for (const bool xorBit : {false, true}) {
                for (const bool up : {false, true}) {
                    // Every start: lines set by hand, and a first edge of either parity.
                    for (uint8_t lines = 0; lines < 8; ++lines) {
                        for (const uint64_t first : {uint64_t{1}, uint64_t{2}, uint64_t{7}}) {
                            uint8_t stepped = lines;
                            uint32_t change = 0;
                            for (uint64_t count = 0; count <= 21; ++count) {
                                const encoder_rules::MotionRun run = encoder_rules::RunMotion(
                                    mode, xorBit, form, up, first, count, lines);
                                ASSERT_EQ(run.lines, stepped) << count;
                                ASSERT_EQ(run.change, change) << count;
                                const uint8_t after = encoder_rules::MotionEdgeLines(
                                    form, up, first + count, stepped);
                                change += static_cast<uint32_t>(
                                    encoder_rules::CountChange(mode, xorBit, stepped, after));
                                stepped = after;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(EncoderRunTest, ALongRunWrapsTheCountModulo2To32) {
    // 2^33 + 3 edges of A/B phase counted up: 2^33 + 3 counts, 3 modulo 2^32.
    const uint64_t edges = (uint64_t{1} << 33) + 3;
    const encoder_rules::MotionRun run =
        encoder_rules::RunMotion(Mode::AbPhase, false, Mode::AbPhase, true, 1, edges, 0);
    EXPECT_EQ(run.change, 3u);
    // Three quadrature states on from 00: 10, 11, 01.
    EXPECT_EQ(run.lines, encoder_rules::SECOND);
    // The same backwards with the XOR bit: counted up again.
    EXPECT_EQ(
        encoder_rules::RunMotion(Mode::AbPhase, true, Mode::AbPhase, false, 1, edges, 0).change,
        3u);
}

TEST(EncoderRunTest, SkippingToAnEdgeLeavesTheMoveAsTakingEachEdge) {
    std::mt19937 random(28);
    for (int move = 0; move < 200; ++move) {
        // Rates whose edges fall on whole microseconds, and any others.
        constexpr uint32_t ROUND_RATES[] = {1, 2, 3, 7, 400, 1000, 250000, 333333, 500000};
        const uint32_t rate =
            move % 2 == 0
                ? ROUND_RATES[static_cast<size_t>(move / 2) % std::size(ROUND_RATES)]
                : std::uniform_int_distribution<uint32_t>(1, EncoderMotion::MAX_RATE)(random);
        // Some long enough for a jump of 4 ms to land inside them.
        const int32_t most = move % 4 == 3 ? 20000 : 300;
        const int32_t steps = std::uniform_int_distribution<int32_t>(-most, most)(random) | 1;
        const uint64_t start = std::uniform_int_distribution<uint64_t>(0, 1u << 20)(random);
        const Mode form = MODES[1 + random() % 3];
        EncoderMotion stepped(start, steps, rate, form);
        EncoderMotion skipped(start, steps, rate, form);
        uint64_t time = start;
        while (stepped.NextEdgeTime() != NEVER) {
            // On to the next edge's time, or a microsecond short of it, or
            // anywhere up to a few edges on, or about 4 ms past it, where the
            // catch-up's arithmetic changes width.
            const uint64_t edge = stepped.NextEdgeTime();
            switch (random() % 4) {
            case 0:
                time = edge;
                break;
            case 1:
                time = std::max(time, edge - 1);
                break;
            case 2:
                time = edge + 3990 + random() % 20;
                break;
            default:
                time += std::uniform_int_distribution<uint64_t>(0, 3 * (edge - time))(random);
                break;
            }
            uint8_t lines = 0;
            while (stepped.NextEdgeTime() <= time) {
                lines = stepped.TakeEdge(lines);
            }
            ASSERT_EQ(skipped.EdgesBy(time), stepped.Made()) << time;
            skipped.SkipTo(skipped.EdgesBy(time));
            ASSERT_EQ(skipped.Made(), stepped.Made());
            ASSERT_EQ(skipped.NextEdgeTime(), stepped.NextEdgeTime());
        }
        EXPECT_EQ(skipped.EdgesBy(NEVER - 1), skipped.Made());
    }
}

TEST(EncoderRunTest, SkippingAroundFourThousandEdgesLeavesTheMoveAsTakingEachEdge) {
    // Skips of about 4,000 edges at once, where the skip's arithmetic
    // changes width, from edges made one by one and from the start.
    for (const uint32_t rate : {1u, 3u, 333333u, 500000u}) {
        for (const Mode form : {Mode::AbPhase, Mode::PulseDir}) {
            for (uint64_t ahead = 3995; ahead <= 4005; ++ahead) {
                for (const uint64_t from : {uint64_t{0}, uint64_t{7}}) {
                    EncoderMotion stepped(5, 6000, rate, form);
                    EncoderMotion skipped(5, 6000, rate, form);
                    uint8_t lines = 0;
                    for (uint64_t edge = 0; edge < from; ++edge) {
                        lines = stepped.TakeEdge(lines);
                        (void)skipped.TakeEdge(lines);
                    }
                    for (uint64_t edge = 0; edge < ahead; ++edge) {
                        lines = stepped.TakeEdge(lines);
                    }
                    skipped.SkipTo(stepped.Made());
                    ASSERT_EQ(skipped.NextEdgeTime(), stepped.NextEdgeTime())
                        << rate << " " << ahead;
                    (void)stepped.TakeEdge(lines);
                    (void)skipped.TakeEdge(lines);
                    ASSERT_EQ(skipped.NextEdgeTime(), stepped.NextEdgeTime())
                        << rate << " " << ahead;
                }
            }
        }
    }
}

TEST(EncoderRunTest, EdgeTimesStepToTheirClosedFormUpToTheEndOfTheClock) {
    // Edge k at start + ceil(k * 10^6 / eps), where the clock's end stops
    // it: moves across 2^64 - 2^32, into the end, and skips on the way.
    const uint64_t high = NEVER - 0xffffffffULL;
    for (const uint64_t start : {uint64_t{0}, high - 3000000, high - 7, NEVER - 2000000}) {
        for (const uint32_t rate : {1u, 3u, 7u, 333333u, 500000u}) {
            for (const Mode form : {Mode::AbPhase, Mode::CwCcw}) {
                EncoderMotion motion(start, 4000, rate, form);
                const uint64_t eps = uint64_t{rate} * encoder_rules::EdgesPerStep(form);
                uint8_t lines = 0;
                for (uint64_t k = 1; motion.NextEdgeTime() != NEVER; ++k) {
                    const uint64_t offset = (k * 1000000 + eps - 1) / eps;
                    const uint64_t expected =
                        offset > NEVER - 1 - start ? NEVER - 1 : start + offset;
                    ASSERT_EQ(motion.NextEdgeTime(), expected) << start << " " << rate << " " << k;
                    if (k % 97 == 0) {
                        motion.SkipTo(k + 5);
                        k += 5;
                    } else {
                        lines = motion.TakeEdge(lines);
                    }
                }
            }
        }
    }
}

TEST(EncoderRunTest, AMoveSchedulesItsEdgesOnlyWhileSomethingWatchesThem) {
    Timeline timeline;
    EncoderModule encoder;
    encoder.Attach(timeline, 0);
    encoder.Move(0, 1000, EncoderMotion::MAX_RATE);
    EXPECT_FALSE(timeline.NextDue(NEVER - 1).has_value());

    timeline.StartRecording(16);
    encoder.BeginAdvance();
    const auto edge = timeline.NextDue(NEVER - 1);
    ASSERT_TRUE(edge.has_value());
    EXPECT_EQ(edge->time, 2u); // 500,000 steps a second: an edge every 2 us

    timeline.StopRecording();
    encoder.BeginAdvance();
    EXPECT_FALSE(timeline.NextDue(NEVER - 1).has_value());
}

} // namespace
} // namespace ulvex::sim
