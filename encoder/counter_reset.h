#pragma once

#include <cstdint>

namespace kov::encoder {

// Runs the module check, then resets the axis's counter by writing its
// control byte back with the configuration bits as read and bits 3-7 zero.
// Returns the check's status. The axis cache is not touched.
int32_t ResetCounter(int32_t slot, int32_t axis);

} // namespace kov::encoder
