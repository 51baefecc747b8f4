#pragma once

#include <cstdint>

namespace kov::pwm {

// out[i] = bit i of value, for i from 0 while i < count; count <= 0 writes nothing.
// Inline: every caller passes 8, and the loop then unrolls into 8 stores.
inline void SpreadBits(uint32_t value, int32_t count, int32_t *out) {
    // Bits above 31 are 0; a wider count must not shift by 32 or more.
    for (int32_t i = 0; i < count; ++i) {
        out[i] = i < 32 ? static_cast<int32_t>((value >> i) & 1u) : 0;
    }
}

} // namespace kov::pwm
