#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "encoder_fixture.h"
#include "kov_Ostrin.h"

namespace kov::test {
namespace {

using CounterReadTest = EncoderTest;

// The accesses of a counter read of axis after the check: the latch write,
// then the four counter registers in ascending order.
std::vector<Access> CounterReadTrace(int32_t axis, uint32_t count) {
    std::vector<Access> trace = {IdRead(), LimitQuery(), W(SLOT, AxisReg(axis, 1), 0)};
    for (uint32_t byte = 0; byte < 4; ++byte) {
        trace.push_back(R(SLOT, AxisReg(axis, 1 + byte), (count >> (8 * byte)) & 0xFF));
    }
    return trace;
}

TEST_F(CounterReadTest, LatchesThenReadsTheFourBytesLowestFirst) {
    struct Case {
        int32_t axis;
        uint32_t count;
    };
    // Consecutive reads of one axis each make their own latch write.
    for (const Case c : {Case{0, 0x04030201}, Case{1, 0x00A5005A}, Case{2, 0x80000000},
                         Case{2, 0xFFFFFFFF}, Case{1, 0}}) {
        ulvex_sim_encoder_set_counter(SLOT, c.axis, c.count);
        uint32_t count = UNTOUCHED;
        EXPECT_EQ(kov_Ostrin_Read32BitEncoder(SLOT, c.axis, &count), KOV_OSTRIN_OK);
        EXPECT_EQ(count, c.count) << "axis " << c.axis;
        EXPECT_TRUE(TraceIs(CounterReadTrace(c.axis, c.count))) << "axis " << c.axis;
    }
}

TEST_F(CounterReadTest, RegistersGiveTheCountsBytesInOrder) {
    // Only the low byte of each read counts.
    for (uint32_t byte = 0; byte < 4; ++byte) {
        ulvex_sim_set_register(SLOT, AxisReg(0, 1 + byte), 0x100 + byte + 1);
    }
    uint32_t count = 0;
    EXPECT_EQ(kov_Ostrin_Read32BitEncoder(SLOT, 0, &count), KOV_OSTRIN_OK);
    const std::array<uint8_t, 4> bytes = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(std::memcmp(&count, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(count, 0x04030201u);
}

TEST_F(CounterReadTest, NullCountMakesTheSameAccesses) {
    ulvex_sim_encoder_set_counter(SLOT, 2, 0x1234);
    EXPECT_EQ(kov_Ostrin_Read32BitEncoder(SLOT, 2, nullptr), KOV_OSTRIN_OK);
    EXPECT_TRUE(TraceIs(CounterReadTrace(2, 0x1234)));
}

} // namespace
} // namespace kov::test
