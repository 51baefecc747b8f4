// The axis cache as the library is loaded: every entry zero. Its own program,
// so no other test has touched the cache before.
#include <gtest/gtest.h>

#include "encoder_fixture.h"
#include "kov_Ostrin.h"

namespace kov::test {
namespace {

using AxisConfigLoadTest = SimTest;

TEST_F(AxisConfigLoadTest, EveryEntryStartsWithModeStopAndXorZero) {
    for (int32_t slot = 0; slot < 8; ++slot) {
        ulvex_sim_place_module(slot, ULVEX_SIM_ENCODER);
    }
    // A set sends the other field from the cache; half the entries show their
    // mode, the other half their XOR bit.
    for (int32_t slot = 0; slot < 8; ++slot) {
        for (int32_t axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(::testing::Message() << "slot " << slot << " axis " << axis);
            const bool showMode = (slot * 3 + axis) % 2 == 0;
            ASSERT_EQ(showMode ? kov_Ostrin_SetXOR(slot, axis, 1)
                               : kov_Ostrin_SetMode(slot, axis, KOV_OSTRIN_MODE_PULSE_DIR),
                      KOV_OSTRIN_OK);
            EXPECT_EQ(Trace().at(4), W(slot, ControlReg(axis), showMode ? 0x01u : 0x04u));
            ClearTrace();
        }
    }
}

} // namespace
} // namespace kov::test
