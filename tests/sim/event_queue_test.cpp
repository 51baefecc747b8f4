// The order the modules' changes come in (also against a scan of the
// slots), the encoder's edge times as they are stepped on from edge to
// edge, and the numbers of the trace's words at the edges of their range.
#include <array>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "encoder_motion.h"
#include "event_queue.h"
#include "trace_decoder_modules.h"

namespace ulvex::sim {
namespace {

// The tests check simulated time at three places: the queue that picks the next slot to act, the
// motion that works out when each encoder edge falls, and the text writer that prints numbers.
// NEVER runs through the first two as the mark for nothing scheduled and no edge left. Expected
// answers are worked out independently, by a plain scan of the slots or by a division, and
// compared after each step. Drain turns a queue into an ordered list by repeatedly taking the next
// event and unscheduling its slot.
struct Scheduled {
    int32_t slot;
    uint64_t time;
};

// Takes every event out in order, as the backplane does.
std::vector<Scheduled> Drain(EventQueue &queue) {
    std::vector<Scheduled> order;
    for (EventQueue::Event event = queue.Next(); event.time != NEVER; event = queue.Next()) {
        order.push_back({event.slot, event.time});
        // Next only looks, so without unscheduling the slot here the loop would return the same
        // event forever.
        queue.Schedule(event.slot, NEVER);
    }
    return order;
}

TEST(EventQueueTest, EarliestFirstAndTheLowerSlotAtOneTime) {
    EventQueue queue;
    // An empty queue answers with the time NEVER, which is what ends the loop in Drain.
    EXPECT_EQ(queue.Next().time, NEVER);
    queue.Schedule(5, 30);
    queue.Schedule(7, 10);
    queue.Schedule(2, 30);
    queue.Schedule(0, 40);
    queue.Schedule(3, 20);
    queue.Schedule(3, 50);    // replaces 20
    queue.Schedule(0, NEVER); // unscheduled
    const std::vector<Scheduled> order = Drain(queue);
    // Stops the test on a wrong size, since the loop below indexes expected by the drained order's
    // length.
    ASSERT_EQ(order.size(), 4u);
    const Scheduled expected[] = {{.slot = 7, .time = 10},
                                  {.slot = 2, .time = 30},
                                  {.slot = 5, .time = 30},
                                  {.slot = 3, .time = 50}};
    for (std::size_t n = 0; n < order.size(); ++n) {
        EXPECT_EQ(order[n].slot, expected[n].slot) << "event " << n;
        EXPECT_EQ(order[n].time, expected[n].time) << "event " << n;
    }
}

TEST(EventQueueTest, ClearUnschedulesEverySlot) {
    EventQueue queue;
    for (int32_t slot = 0; slot < static_cast<int32_t>(EventQueue::SLOTS); ++slot) {
        // Times fall as slots rise, from 100 at slot 0 to 93 at slot 7, so the last slot must come
        // first and slot order alone cannot give the right answer.
        queue.Schedule(slot, 100 - static_cast<uint64_t>(slot));
    }
    EXPECT_EQ(queue.Next().slot, 7);
    queue.Clear();
    EXPECT_EQ(queue.Next().time, NEVER);
}

// Random schedules against a scan of every slot (the earliest time, at one
// time the lowest slot), with times drawn from a few so that ties are
// common, and from the clock's ends.
TEST(EventQueueTest, NextIsTheEarliestAndLowestSlotOfAScan) {
    EventQueue queue;
    std::array<uint64_t, EventQueue::SLOTS> times{};
    // Matches a new queue, in which no slot is scheduled; left at zero, the slots not yet drawn
    // would win the scan.
    times.fill(NEVER);
    std::mt19937 random(7);
    const uint64_t pool[] = {0, 1, 2, 3, 1000, NEVER - 2, NEVER - 1, NEVER};
    for (int step = 0; step < 20000; ++step) {
        const auto slot = static_cast<int32_t>(random() % EventQueue::SLOTS);
        // One draw in four is any 32-bit time; the others come from the pool, where NEVER
        // unschedules the slot.
        const uint64_t time = random() % 4 == 0 ? random() : pool[random() % std::size(pool)];
        queue.Schedule(slot, time);
        times[static_cast<std::size_t>(slot)] = time;
        std::size_t earliest = 0;
        for (std::size_t n = 1; n < times.size(); ++n) {
            // The strict comparison keeps the lower slot on a tie. With every slot at NEVER it
            // leaves slot 0, and the queue must name that slot too.
            earliest = times[n] < times[earliest] ? n : earliest;
        }
        const EventQueue::Event next = queue.Next();
        ASSERT_EQ(next.time, times[earliest]) << "step " << step;
        ASSERT_EQ(next.slot, static_cast<int32_t>(earliest)) << "step " << step;
        ASSERT_EQ(queue.Pending(slot), time) << "step " << step;
    }
}

// Edge k of a move at start falls at start + ceil(k * 10^6 / edges per
// second), computed here by division.
uint64_t EdgeTime(uint64_t start, uint64_t k, uint64_t edgesPerSecond) {
    // Adding the divisor less one rounds the division up. At 3 edges a second the first edge is at
    // 1000002 / 3 = 333334 and the third at exactly 1000000, so rounding never adds up from edge
    // to edge.
    return start + (k * 1000000 + edgesPerSecond - 1) / edgesPerSecond;
}

TEST(EncoderMotionTest, EdgeTimesAreCeilingsOfTheExactTimes) {
    struct Case {
        uint32_t rate;
        encoder_rules::Mode form;
        int32_t steps;
    };
    // Rates that divide a second evenly and rates that leave a remainder, in both directions. At
    // 333333 A/B steps a second the first edges come 4, 7 and 10 us after the start.
    const Case cases[] = {
        {.rate = 1, .form = encoder_rules::Mode::AbPhase, .steps = 3},
        {.rate = 3, .form = encoder_rules::Mode::AbPhase, .steps = 10},
        {.rate = 7, .form = encoder_rules::Mode::CwCcw, .steps = -9},
        {.rate = 333333, .form = encoder_rules::Mode::AbPhase, .steps = 1000},
        {.rate = 499999, .form = encoder_rules::Mode::PulseDir, .steps = 1000},
        {.rate = 500000, .form = encoder_rules::Mode::CwCcw, .steps = 1000},
        {.rate = 500000, .form = encoder_rules::Mode::AbPhase, .steps = -1000},
    };
    constexpr uint64_t start = 12345;
    for (const Case &c : cases) {
        EncoderMotion motion(start, c.steps, c.rate, c.form);
        const uint64_t edgesPerSecond = uint64_t{c.rate} * encoder_rules::EdgesPerStep(c.form);
        // A negative step count only reverses the direction; the number of edges comes from its
        // size.
        const uint64_t edges = static_cast<uint64_t>(c.steps < 0 ? -c.steps : c.steps) *
                               encoder_rules::EdgesPerStep(c.form);
        uint8_t lines = 0;
        for (uint64_t k = 1; k <= edges; ++k) {
            ASSERT_EQ(motion.NextEdgeTime(), EdgeTime(start, k, edgesPerSecond))
                << "rate " << c.rate << ", edge " << k;
            lines = motion.TakeEdge(lines);
        }
        // Once its last edge is taken, the move has to report that none is left.
        EXPECT_EQ(motion.NextEdgeTime(), NEVER) << "rate " << c.rate;
    }
}

TEST(EncoderMotionTest, AnEdgeBeyondTheClockStopsShortOfNever) {
    // At one step a second the first edge would fall a second after the start, past the end of the
    // 64-bit clock. It is held at NEVER - 1, because NEVER itself would read as a finished move.
    EncoderMotion motion(NEVER - 3, 2, 1, encoder_rules::Mode::AbPhase);
    EXPECT_EQ(motion.NextEdgeTime(), NEVER - 1);
}

TEST(TraceTextTest, NumbersAtTheEdgesOfTheirRange) {
    struct Case {
        const char *name;
        void (*put)(decode::Text &);
        const char *expected;
    };
    // Hex pads to two digits unless told otherwise and widens for larger values. A byte argument
    // over 0xFF shows its low eight bits, then the whole value passed: 0x1F4 gives 0xF4.
    const Case cases[] = {
        {.name = "0", .put = [](decode::Text &t) { t.Number(0); }, .expected = "0"},
        {.name = "64-bit",
         .put = [](decode::Text &t) { t.Number(NEVER); },
         .expected = "18446744073709551615"},
        {.name = "lowest",
         .put = [](decode::Text &t) { t.Signed(INT32_MIN); },
         .expected = "-2147483648"},
        {.name = "hex 0", .put = [](decode::Text &t) { t.Hex(0); }, .expected = "0x00"},
        {.name = "hex 4", .put = [](decode::Text &t) { t.Hex(0x3A, 4); }, .expected = "0x003A"},
        {.name = "hex 32-bit",
         .put = [](decode::Text &t) { t.Hex(0xFFFFFFFF); },
         .expected = "0xFFFFFFFF"},
        {.name = "byte passed",
         .put = [](decode::Text &t) { t.Byte(0x1F4); },
         .expected = "0xF4 (passed 0x1F4)"},
    };
    for (const Case &c : cases) {
        char line[decode::Text::CAPACITY];
        decode::Text text(line);
        c.put(text);
        EXPECT_EQ(text.View(), c.expected) << c.name;
    }
}

TEST(TraceTextTest, StopsAtItsCapacity) {
    char line[decode::Text::CAPACITY];
    decode::Text text(line);
    // Offers twice as many characters as fit; the number and the character put afterwards must not
    // move the size past the capacity either.
    for (std::size_t n = 0; n < decode::Text::CAPACITY; ++n) {
        text.Put("ab");
    }
    text.Number(7).Put('x');
    EXPECT_EQ(text.Size(), decode::Text::CAPACITY);
}

} // namespace
} // namespace ulvex::sim
