/*
 * Checks that each mode name starts its 32-byte field and that zero bytes fill the rest.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "encoder_registers.h"

namespace kov::encoder {
namespace {

TEST(EncoderModeNamesTest, EachNameIsZeroFilledToItsField) {
    const char *const names[] = {"Stop", "CW/CCW", "Pulse/Dir", "A/B Phase"};
    static_assert(sizeof(EncoderModeNames) == 4 * 32);
    for (int32_t mode = 0; mode < ENCODER_MODE_COUNT; ++mode) {
        const char *field = EncoderModeNames[mode];
        const std::size_t length = std::strlen(names[mode]);
        EXPECT_EQ(std::memcmp(field, names[mode], length), 0) << mode;
        // "Stop" has length 4, so bytes 4 to 31 must be zero, the terminator included.
        for (std::size_t i = length; i < 32; ++i) {
            EXPECT_EQ(field[i], '\0') << mode << " byte " << i;
        }
    }
}

} // namespace
} // namespace kov::encoder
