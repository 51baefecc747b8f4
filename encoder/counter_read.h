#pragma once

#include <cstdint>

namespace kov::encoder {

// Latches the axis's counter and reads its four bytes, bits 0-7 first, into
// buffer[0..3]. Returns the module check's status; on failure nothing is
// latched and the buffer is untouched. A null buffer gets nothing, but the
// latch and the four reads are made all the same.
int32_t ReadCounterBytes(int32_t slot, int32_t axis, uint8_t *buffer);

} // namespace kov::encoder
