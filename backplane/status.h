// Status codes shared by both libraries, and the 16-bit result form.
#pragma once

#include <cstdint>

namespace kov {

inline constexpr int32_t STATUS_OK = 0;
inline constexpr int32_t ERR_MODULE_ID = -1;
inline constexpr int32_t ERR_SLOT = -2;
inline constexpr int32_t ERR_CHANNEL = -3;

// Internal routines return 32-bit statuses; a 16-bit export returns the same
// small number (-2 stays -2, 0xFFFE). Every status and value fits.
constexpr int16_t ToResult16(int32_t status) {
    return static_cast<int16_t>(status);
}

} // namespace kov
