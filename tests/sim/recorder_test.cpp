// The record's ring kept in blocks: the newest entries in order across block
// boundaries, whatever the capacity, and a new start reading only its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "recorder.h"

namespace ulvex::sim {
namespace {

constexpr SignalTag TAG{2, ULVEX_SIM_SIGNAL_PWM_OUTPUT, 5};

// Adds entries numbered first to first + count - 1, each entry n at time
// n / 3 with value n.
void AddEntries(Recorder &record, uint64_t first, uint64_t count) {
    for (uint64_t n = first; n < first + count; ++n) {
        record.Add(n / 3, TAG, n, 0);
    }
}

// Every kept entry, read in one go.
std::vector<ulvex_sim_change> Kept(const Recorder &record) {
    std::vector<ulvex_sim_change> out(record.Info().capacity + 1);
    out.resize(record.Read(0, out.data(), out.size()));
    return out;
}

TEST(RecorderTest, TheNewestEntriesReadInOrderAcrossBlocksForAnyCapacity) {
    Recorder record;
    constexpr std::size_t BLOCK = Recorder::BLOCK_ENTRIES;
    for (const std::size_t capacity :
         {std::size_t{1}, BLOCK - 1, BLOCK, BLOCK + 1, 2 * BLOCK + BLOCK / 2, BLOCK + 1}) {
        // Starts with the capacity of the last keep its blocks: the record
        // holds the new entries alone all the same.
        for (const uint64_t added : {capacity - 1, 3 * capacity + 7}) {
            record.Start(0, capacity);
            AddEntries(record, 0, added);
            const ulvex_sim_record_info info = record.Info();
            const uint64_t first = added > capacity ? added - capacity : 0;
            ASSERT_EQ(info.next, added);
            ASSERT_EQ(info.first, first);
            const std::vector<ulvex_sim_change> kept = Kept(record);
            ASSERT_EQ(kept.size(), added - first) << capacity;
            for (std::size_t n = 0; n < kept.size(); ++n) {
                ASSERT_EQ(kept[n].sequence, first + n) << capacity;
                ASSERT_EQ(kept[n].value, static_cast<uint32_t>(first + n)) << capacity;
                ASSERT_EQ(kept[n].slot, TAG.slot);
            }
            // The first kept entry at or after a time, found across blocks.
            const uint64_t time = (first + added) / 2 / 3 + 1;
            ASSERT_EQ(record.Seek(time), std::min(added, std::max(first, time * 3))) << capacity;
        }
    }
}

} // namespace
} // namespace ulvex::sim
