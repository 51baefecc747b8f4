// kovctl.exe's 64-bit tick count on Windows XP, from GetTickCount's 32 bits.
#include "tick_count.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

// Each row gives the last 64-bit count, the new 32-bit reading and the count expected. In the
// first wrap 0x10 is below 0xFFFFFFF0, so the upper half goes from 0 to 1; an equal reading must
// add no wrap.
TEST(TickCount, CarriesTheWrapOfTheLowHalf) {
    struct Case {
        const char *what;
        uint64_t last;
        uint32_t now;
        uint64_t expected;
    };
    constexpr uint64_t WRAP = uint64_t{1} << 32;
    const Case cases[] = {
        {"the first count", 0, 1234, 1234},
        {"time goes on", 1234, 5000, 5000},
        {"the same millisecond", 5000, 5000, 5000},
        {"the first wrap", 0xFFFFFFF0, 0x10, WRAP + 0x10},
        {"after a wrap", WRAP + 0x10, 0x20, WRAP + 0x20},
        {"a later wrap", 7 * WRAP + 0xFFFFFFFF, 0, 8 * WRAP},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kovctl::CarryTickCount(c.last, c.now), c.expected) << c.what;
    }
}

} // namespace
