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

// What a channel's record holds at the start of every test. The record is
// the library's and lives as long as the process; the exports are the only
// way to it, one field or two each.
struct ChannelSettings {
    int32_t countMode;
    uint32_t highMicroseconds; // prescaler 0 at these times
    uint32_t lowMicroseconds;
    uint32_t burstCount;
};
inline constexpr ChannelSettings FIXTURE_CHANNEL = {.countMode = KOV_VARNEL_COUNT_MODE_CONTINUOUS,
                                                    .highMicroseconds = 1000,
                                                    .lowMicroseconds = 1000,
                                                    .burstCount = 0};

// Brings channel's record to settings, enabled; the module sees it all.
inline void SetChannelTo(int32_t slot, int32_t channel, const ChannelSettings &settings) {
    ASSERT_EQ(kov_Varnel_SetPWMCountMode(slot, channel, settings.countMode), 0);
    ASSERT_EQ(kov_Varnel_PWMStart(slot, channel), 0);
    ASSERT_EQ(kov_Varnel_SetPWMDutyCount(slot, channel, settings.highMicroseconds,
                                         settings.lowMicroseconds),
              0);
    ASSERT_EQ(kov_Varnel_SetBurstCount(slot, channel, settings.burstCount), 0);
}

class PwmExportTest : public SimTest {
  protected:
    // Every channel of SLOT starts as FIXTURE_CHANNEL, enabled. The module
    // is then placed afresh, so it holds nothing yet.
    void SetUp() override {
        SimTest::SetUp();
        ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM);
        for (int32_t channel = 0; channel < 8; ++channel) {
            SetChannelTo(SLOT, channel, FIXTURE_CHANNEL);
            if (HasFatalFailure()) {
                return;
            }
        }
        ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM);
        ulvex_sim_place_module(ENCODER_SLOT, ULVEX_SIM_ENCODER);
        ClearTrace();
    }
};

} // namespace kov::test::pwm
