// Where the slots lie in the SDK's address space: how the backplane finds
// the register an access reaches, and how the trace decoder names it.
#pragma once

#include <cstdint>
#include <optional>

#include "ulvex_sim.h"

namespace ulvex::sim {

inline constexpr int32_t SLOT_COUNT = ULVEX_SIM_SLOT_COUNT;
inline constexpr uint32_t FIRST_SLOT_ADDRESS = ULVEX_SIM_SLOT_BASE;
inline constexpr uint32_t SLOT_WINDOW = ULVEX_SIM_SLOT_SPAN;

struct SlotLocation {
    int32_t slot;
    uint32_t reg; // index inside the slot's window
};

// The slot and register of address; none for an address outside the slots.
constexpr std::optional<SlotLocation> LocateAddress(uint32_t address) {
    if (address < FIRST_SLOT_ADDRESS) {
        return std::nullopt;
    }
    const uint32_t offset = address - FIRST_SLOT_ADDRESS;
    const uint32_t slot = offset / SLOT_WINDOW;
    if (slot >= static_cast<uint32_t>(SLOT_COUNT)) {
        return std::nullopt;
    }
    return SlotLocation{static_cast<int32_t>(slot), offset % SLOT_WINDOW};
}

} // namespace ulvex::sim
