// A 32-bit millisecond count that wraps (GetTickCount's, every 49.7 days)
// carried into 64 bits, for kovctl.exe on Windows XP (xp_tick_count.cpp).
#pragma once

#include <cstdint>

namespace kovctl {

// The 64-bit count for the 32-bit count now, given the last one given: a
// low half smaller than the last one's is a wrap. It holds while the counts
// asked for are less than 49.7 days apart.
constexpr uint64_t CarryTickCount(uint64_t last, uint32_t now) {
    uint64_t high = last & ~uint64_t{0xFFFFFFFF};
    if (now < static_cast<uint32_t>(last)) {
        high += uint64_t{1} << 32;
    }
    return high | now;
}

} // namespace kovctl
