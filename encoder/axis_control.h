// Reading an axis's control and status byte after the module check: the
// first step of every operation that looks at or rewrites that byte.
#pragma once

#include <cstdint>

namespace kov::encoder {

// Runs the module check for slot and axis; when it passes, reads register
// 5*axis+1 once into byte. Returns the check's status (byte untouched on failure).
int32_t ReadAxisControl(int32_t slot, int32_t axis, uint8_t &byte);

// Bit shift of byte, as 0 or 1.
constexpr int32_t BitOf(uint8_t byte, unsigned shift) {
    return static_cast<int32_t>((static_cast<uint32_t>(byte) >> shift) & 1u);
}

} // namespace kov::encoder
