// When each slot's module makes its next change on its own, and which comes
// first: the earliest time, and at one time the lower slot. A tournament
// over the slots keeps the earliest at the root, so that a module's new time
// costs one pass up three levels and finding the next costs nothing,
// whatever the other slots hold. Each module keeps the times of its own
// channels or axes and schedules the earliest of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace ulvex::sim {

inline constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();

class EventQueue {
  public:
    static constexpr std::size_t SLOTS = 8;
    static constexpr std::size_t LEVELS = 3; // below the root
    static_assert(SLOTS == std::size_t{1} << LEVELS);

    struct Event {
        int32_t slot;
        uint64_t time;
    };

    EventQueue() { Clear(); }

    // Replaces the time of slot's next change (NEVER: none); slot below SLOTS.
    void Schedule(int32_t slot, uint64_t time);
    uint64_t Pending(int32_t slot) const {
        return nodes_[SLOTS + static_cast<std::size_t>(slot)].time;
    }
    // The earliest change (time NEVER when there is none).
    Event Next() const { return {static_cast<int32_t>(nodes_[1].slot), nodes_[1].time}; }
    void Clear();

  private:
    // The earliest time below a node, and whose it is.
    struct Node {
        uint64_t time;
        uint32_t slot;
    };

    Node Match(std::size_t node) const {
        const Node &left = nodes_[2 * node];
        const Node &right = nodes_[2 * node + 1];
        // The lower slot wins a tie.
        return right.time < left.time ? right : left;
    }

    // nodes_[1] is the root, nodes_[SLOTS + n] slot n itself.
    std::array<Node, 2 * SLOTS> nodes_{};
};

} // namespace ulvex::sim
