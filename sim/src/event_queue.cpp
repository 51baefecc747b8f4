#include "event_queue.h"

namespace ulvex::sim {

void EventQueue::Schedule(int32_t slot, uint64_t time) {
    std::size_t node = SLOTS + static_cast<std::size_t>(slot);
    if (nodes_[node].time == time) {
        return;
    }
    nodes_[node].time = time;
    // Up to the first match that ends as it was: nothing above it changes.
    for (node /= 2; node >= 1; node /= 2) {
        const Node winner = Match(node);
        if (winner.time == nodes_[node].time && winner.slot == nodes_[node].slot) {
            return;
        }
        nodes_[node] = winner;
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
