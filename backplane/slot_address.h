// Where a module's registers lie on the backplane.
#pragma once

#include <array>
#include <cstdint>

namespace kov {

inline constexpr int32_t SLOT_COUNT = 8;

// Each slot owns a 0x800-wide block of 8-bit registers.
inline constexpr std::array<uint32_t, SLOT_COUNT> SlotBaseAddress = {
    0x2000, 0x2800, 0x3000, 0x3800, 0x4000, 0x4800, 0x5000, 0x5800,
};

inline constexpr uint32_t RegisterStride = 1;

// slot must be 0 to 7: every caller has passed the slot test before.
constexpr uint32_t RegisterAddress(int32_t slot, uint32_t index) {
    return SlotBaseAddress[static_cast<std::size_t>(slot)] + index * RegisterStride;
}

} // namespace kov
