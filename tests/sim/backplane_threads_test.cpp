// The simulated backplane driven from several threads at once: each port
// access and control call runs whole, and a reader following the trace sees
// every entry once, in order, or counts it as missed.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sdk_imports.h"
#include "sim_trace.h"

namespace kov::test {
namespace {

using BackplaneThreadsTest = SimTest;

constexpr int32_t WRITER_SLOTS[] = {0, 1, 3, 6};
constexpr int32_t CONTROL_SLOT = 7;
constexpr uint32_t WRITES_PER_SLOT = 20000;
constexpr uint32_t SYNC_MASK_REG = 2; // keeps the byte written; the trace keeps all 32 bits

struct StreamSeen {
    uint64_t entries = 0;
    uint64_t missed = 0;
    bool inOrder = true;
    bool whole = true;
};

// Reads the trace as it grows until stop is set and nothing is left.
StreamSeen FollowTrace(uint64_t cursor, const std::atomic<bool> &stop) {
    StreamSeen seen;
    std::vector<int64_t> last(ULVEX_SIM_SLOT_COUNT, -1);
    std::vector<ulvex_sim_access> chunk(97);
    for (;;) {
        const bool last_round = stop.load();
        uint64_t missed = 0;
        const size_t count = ulvex_sim_trace_read(&cursor, chunk.data(), chunk.size(), &missed);
        seen.missed += missed;
        seen.entries += count;
        for (size_t i = 0; i < count; ++i) {
            const ulvex_sim_access &entry = chunk[i];
            const uint32_t slot = (entry.address - 0x2000u) / 0x800u;
            const bool ours = entry.kind == ULVEX_SIM_WRITE && slot < ULVEX_SIM_SLOT_COUNT &&
                              entry.address == Address(static_cast<int32_t>(slot), SYNC_MASK_REG);
            if (!ours) {
                seen.whole = false;
                continue;
            }
            // A value seen twice, or an older one after a newer, is out of order.
            if (static_cast<int64_t>(entry.value) <= last[slot]) {
                seen.inOrder = false;
            }
            last[slot] = entry.value;
        }
        if (count == 0 && last_round) {
            return seen;
        }
    }
}

TEST_F(BackplaneThreadsTest, ConcurrentCallsRunWholeAndTheTraceReadsOnce) {
    for (const int32_t slot : WRITER_SLOTS) {
        ulvex_sim_place_module(slot, ULVEX_SIM_PWM);
    }
    // A small ring wraps often under the reader.
    ulvex_sim_trace_set_capacity(256);
    uint64_t cursor = UINT64_MAX;
    ulvex_sim_trace_read(&cursor, nullptr, 0, nullptr);

    std::atomic<bool> stop{false};
    StreamSeen seen;
    std::thread reader([&] { seen = FollowTrace(cursor, stop); });
    // Control calls on a slot of their own, and on the writers' modules
    // between their accesses; none of them makes a port access.
    std::thread control([&] {
        ulvex_sim_pwm_masks masks{};
        while (!stop.load()) {
            ulvex_sim_place_module(CONTROL_SLOT, ULVEX_SIM_ENCODER);
            ulvex_sim_encoder_move(CONTROL_SLOT, 0, 100, 100000);
            ulvex_sim_advance(10);
            ulvex_sim_pwm_get_masks(WRITER_SLOTS[0], &masks);
            ulvex_sim_pwm_set_inputs(WRITER_SLOTS[1], 0x5A);
            (void)ulvex_sim_trace_size();
            (void)ulvex_sim_trace_dropped();
            (void)ulvex_sim_trace_format(0, nullptr, 0);
        }
    });
    std::vector<std::thread> writers;
    for (const int32_t slot : WRITER_SLOTS) {
        writers.emplace_back([slot] {
            for (uint32_t value = 0; value < WRITES_PER_SLOT; ++value) {
                _kov_outp(Address(slot, SYNC_MASK_REG), value);
            }
        });
    }
    for (std::thread &writer : writers) {
        writer.join();
    }
    stop = true;
    control.join();
    reader.join();

    EXPECT_TRUE(seen.whole);
    EXPECT_TRUE(seen.inOrder);
    EXPECT_EQ(seen.entries + seen.missed, std::size(WRITER_SLOTS) * uint64_t{WRITES_PER_SLOT});
    for (const int32_t slot : WRITER_SLOTS) {
        ulvex_sim_pwm_masks masks{};
        ASSERT_EQ(ulvex_sim_pwm_get_masks(slot, &masks), 0);
        EXPECT_EQ(masks.sync_mask, (WRITES_PER_SLOT - 1) & 0xFFu) << "slot " << slot;
    }
    ulvex_sim_trace_set_capacity(ULVEX_SIM_TRACE_DEFAULT_CAPACITY);
}

} // namespace
} // namespace kov::test
