#pragma once

#include <cstdint>

namespace kov::pwm {

// out[i] = bit i of value, for i from 0 while i < count; count <= 0 writes nothing.
void SpreadBits(uint32_t value, int32_t count, int32_t *out);

} // namespace kov::pwm
