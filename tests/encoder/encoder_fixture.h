// Shared ground for the encoder library's tests: an encoder module in SLOT,
// and the accesses of a passed module check.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kov_Ostrin.h"
#include "sim_trace.h"

namespace kov::test {

inline constexpr int32_t SLOT = 3;
inline constexpr uint32_t ENCODER_ID = 0x32;
inline constexpr int32_t DEFAULT_SLOT_LIMIT = 7;
// What out-parameters hold before a call that must not write them.
inline constexpr int32_t UNTOUCHED = 0x5EED;

// The read of register 0 that a passed check makes, and its slot-limit query.
inline Access IdRead(int32_t slot = SLOT) {
    return R(slot, 0, ENCODER_ID);
}
inline Access LimitQuery(int32_t limit = DEFAULT_SLOT_LIMIT) {
    return L(limit);
}

// Register 5*axis+offset, the axis's block.
inline uint32_t AxisReg(int32_t axis, uint32_t offset) {
    return 5 * static_cast<uint32_t>(axis) + 1 + offset;
}
inline uint32_t ControlReg(int32_t axis) {
    return AxisReg(axis, 0);
}

// The accesses of a successful SetMode or SetXOR on axis of SLOT: three module
// checks, the control byte, then the counter reset's read and write-back of
// what it read with bits 3-7 cleared.
inline std::vector<Access> SetTrace(int32_t axis, uint32_t control, uint32_t readBack) {
    const uint32_t reg = ControlReg(axis);
    return {IdRead(),     LimitQuery(),           IdRead(),
            LimitQuery(), W(SLOT, reg, control),  IdRead(),
            LimitQuery(), R(SLOT, reg, readBack), W(SLOT, reg, readBack & 0x07)};
}

// Puts mode and xorInvert into the library's cache for axis of slot, the way
// an application would: by reading them from the module (scripted reads, so
// the simulated module keeps its own state). Clears the trace. Header-only, so
// it calls the exports of whichever copy of the library the test links.
inline void SeedCache(int32_t slot, int32_t axis, int32_t mode, int32_t xorInvert) {
    const auto control = static_cast<uint32_t>(mode << 1 | xorInvert);
    const std::array<uint32_t, 2> reads = {control, control};
    ulvex_sim_queue_reads(slot, ControlReg(axis), reads.data(), reads.size());
    int32_t value = 0;
    EXPECT_EQ(kov_Ostrin_GetMode(slot, axis, &value), KOV_OSTRIN_OK);
    EXPECT_EQ(kov_Ostrin_GetXOR(slot, axis, &value), KOV_OSTRIN_OK);
    ClearTrace();
}

class EncoderTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_ENCODER);
    }
};

} // namespace kov::test
