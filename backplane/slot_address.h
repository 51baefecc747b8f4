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

// A register's index inside its slot's block, written RegisterIndex{n}. A
// type of its own, so that a register and the value written to it cannot
// trade places in a call; an enumeration, so that it folds into the code as
// a plain number.
enum class RegisterIndex : uint32_t {};

// slot must be 0 to 7: every caller has passed the slot test before.
constexpr uint32_t RegisterAddress(int32_t slot, RegisterIndex index) {
    return SlotBaseAddress[static_cast<std::size_t>(slot)] +
           static_cast<uint32_t>(index) * RegisterStride;
}

} // namespace kov
