// Shared ground for the encoder library's tests: an encoder module in SLOT,
// and the accesses of a passed module check.
#pragma once

#include <cstdint>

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

class EncoderTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_ENCODER);
    }
};

} // namespace kov::test
