/*
 * Calls ReadCounterBytes directly to see what it does to the caller's buffer: four bytes, lowest
 * first, on success, and none when the module check fails.
 */
#include <array>

#include <gtest/gtest.h>

#include "counter_read.h"
#include "encoder_fixture.h"
#include "status.h"

namespace kov::encoder {
namespace {

using test::SLOT;
// Differs from each byte of the count used below, so an overwritten element cannot pass for an
// untouched one.
constexpr uint8_t FILL = 0xEE;

using CounterBytesTest = test::EncoderTest;

TEST_F(CounterBytesTest, FillsExactlyFourBytes) {
    ulvex_sim_encoder_set_counter(SLOT, 1, 0xA1B2C3D4);
    std::array<uint8_t, 6> buffer;
    buffer.fill(FILL);
    EXPECT_EQ(ReadCounterBytes(SLOT, 1, buffer.data()), STATUS_OK);
    EXPECT_EQ(buffer, (std::array<uint8_t, 6>{0xD4, 0xC3, 0xB2, 0xA1, FILL, FILL}));
}

TEST_F(CounterBytesTest, FailedCheckLeavesTheBufferAlone) {
    std::array<uint8_t, 4> buffer;
    buffer.fill(FILL);
    EXPECT_EQ(ReadCounterBytes(SLOT, 3, buffer.data()), ERR_CHANNEL);
    EXPECT_EQ(buffer, (std::array<uint8_t, 4>{FILL, FILL, FILL, FILL}));
    EXPECT_TRUE(test::TraceIs({test::IdRead(), test::LimitQuery()}));
}

} // namespace
} // namespace kov::encoder
