// Fixture for tests of the exports through the shared library.
#pragma once

#include "kov_Varnel.h"
#include "pwm_trace.h"

namespace kov::test::pwm {

inline constexpr int32_t SLOT = 2;
inline constexpr int32_t EMPTY_SLOT = 4;
inline constexpr int32_t ENCODER_SLOT = 5;
// The configuration byte of a channel in the fixture's state: enabled,
// continuous, prescaler 0.
inline constexpr uint32_t ENABLED = 0x08;

class PwmExportTest : public SimTest {
  protected:
    // The library's channel record lives as long as the process, across
    // tests; every channel of SLOT is brought to one state first: enabled,
    // continuous, prescaler 0, counts 1000/1000, burst count 0. The module
    // is then placed afresh, so it holds nothing yet.
    void SetUp() override {
        SimTest::SetUp();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM);
        for (int32_t channel = 0; channel < 8; ++channel) {
            ASSERT_EQ(kov_Varnel_SetPWMCountMode(SLOT, channel, KOV_VARNEL_COUNT_MODE_CONTINUOUS),
                      0);
            ASSERT_EQ(kov_Varnel_PWMStart(SLOT, channel), 0);
            ASSERT_EQ(kov_Varnel_SetPWMDutyCount(SLOT, channel, 1000, 1000), 0);
            ASSERT_EQ(kov_Varnel_SetBurstCount(SLOT, channel, 0), 0);
        }
        ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM);
        ulvex_sim_place_module(ENCODER_SLOT, ULVEX_SIM_ENCODER);
        ClearTrace();
    }
};

} // namespace kov::test::pwm
