/*
 * Checks that SpreadBits stores bit N of a value as 0 or 1 in element N, for exactly the requested
 * number of elements.
 */
#include <array>

#include <gtest/gtest.h>

#include "channel_bits.h"

namespace kov::pwm {
namespace {

constexpr int32_t UNTOUCHED = 7;

TEST(SpreadBitsTest, ElementNIsBitN) {
    // The ninth element is a guard: with a count of 8 it must keep its filler.
    std::array<int32_t, 9> out;
    out.fill(UNTOUCHED);
    SpreadBits(0x5A, 8, out.data());
    EXPECT_EQ(out, (std::array<int32_t, 9>{0, 1, 0, 1, 1, 0, 1, 0, UNTOUCHED}));
}

TEST(SpreadBitsTest, CountOfZeroOrLessWritesNothing) {
    for (const int32_t count : {0, -1}) {
        std::array<int32_t, 2> out{UNTOUCHED, UNTOUCHED};
        SpreadBits(0xFF, count, out.data());
        EXPECT_EQ(out, (std::array<int32_t, 2>{UNTOUCHED, UNTOUCHED})) << count;
    }
}

} // namespace
} // namespace kov::pwm
