#include "event_queue.h"

namespace ulvex::sim {

void EventQueue::Schedule(int32_t slot, uint64_t time) {
    std::size_t node = SLOTS + static_cast<std::size_t>(slot);
    if (nodes_[node].time == time) {
        return;
    }
    nodes_[node].time = time;
    // Every match up to the root is played again, its winner picked by
    // index: three fixed steps without a branch on the times. Stopping at
    // the first match that ended as before branched on them, and that
    // branch missed its guess once several modules' changes interleave.
    // Field by field: a copy of the whole node in one wide load would wait
    // for the narrower store of the time just made below it.
    for (node /= 2; node >= 1; node /= 2) {
        const Node &winner = nodes_[Winner(node)];
        nodes_[node].time = winner.time;
        nodes_[node].slot = winner.slot;
    }
}

void EventQueue::Clear() {
    for (std::size_t slot = 0; slot < SLOTS; ++slot) {
        nodes_[SLOTS + slot] = {NEVER, static_cast<uint32_t>(slot)};
    }
    for (std::size_t node = SLOTS - 1; node >= 1; --node) {
        nodes_[node] = Match(node);
    }
}

} // namespace ulvex::sim
