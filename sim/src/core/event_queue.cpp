#include "event_queue.h"

#include <algorithm>

namespace ulvex::sim {

void EventQueue::Schedule(int32_t slot, uint64_t time) {
    std::size_t node = SLOTS + static_cast<std::size_t>(slot);
    if (nodes_[node].time == time) {
        return;
    }
    nodes_[node].time = time;
    // The winner so far goes up in registers and meets each sibling's: no
    // load waits for a store of this pass, and nothing branches on the times
    // or on the side the slot lies on. Which side wins changes at every
    // step once several modules interleave: a branch on it missed its
    // guess, and reading the winner back from the side chosen (an address
    // made from the comparison) held up every pass.
    uint64_t winnerTime = time;
    auto winnerSlot = static_cast<uint32_t>(slot);
    for (std::size_t level = 0; level < LEVELS; ++level, node /= 2) {
        const Node &sibling = nodes_[node ^ 1];
        // At one time the lower slot wins: the sibling, if this is the
        // right child. The time is the earlier either way.
        const auto right = static_cast<uint32_t>(node & 1);
        const uint32_t taken = static_cast<uint32_t>(sibling.time < winnerTime) |
                               (static_cast<uint32_t>(sibling.time == winnerTime) & right);
        winnerSlot ^= (winnerSlot ^ sibling.slot) & (uint32_t{0} - taken);
        winnerTime = std::min(winnerTime, sibling.time);
        nodes_[node / 2].time = winnerTime;
        nodes_[node / 2].slot = winnerSlot;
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
