// Apply a timing, read the module back, apply it again: what the planner
// library plans is exactly what reaches the module, and applying the same
// timing twice changes nothing.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "pwm_export_test.h"
#include "pwm_timing.h"

namespace kov::test::pwm {
namespace {

using ApplyReadBackTest = PwmExportTest;

constexpr int32_t CH = 5;

struct Latched {
    uint16_t high, low;
    uint8_t prescaler;
    bool operator==(const Latched &) const = default;
};

Latched ReadBack() {
    const ulvex_sim_pwm_channel state = SimChannel(SLOT, CH);
    return {state.high_count, state.low_count, state.prescaler};
}

// Applies a request through the export and compares what the module latched
// with plan: the planned counts and prescaler, or nothing changed for a
// refused request. A second apply must repeat the first one's accesses.
void ApplyAndCompare(const char *what, const kov::pwm::TimingPlan &plan,
                     const std::function<int16_t()> &apply) {
    const Latched before = ReadBack();
    ASSERT_EQ(apply(), plan.status) << what;
    const Latched after = ReadBack();
    if (plan.status != kov::pwm::TIMING_OK) {
        ASSERT_EQ(after, before) << what;
        return;
    }
    const Latched planned{static_cast<uint16_t>(plan.highCount & 0xFFFF),
                          static_cast<uint16_t>(plan.lowCount & 0xFFFF), plan.prescaler};
    ASSERT_EQ(after, planned) << what;
    ClearTrace();
    ASSERT_EQ(apply(), 0) << what;
    const std::vector<Access> first = Trace();
    ClearTrace();
    ASSERT_EQ(apply(), 0) << what;
    ASSERT_EQ(Trace(), first) << what;
    ASSERT_EQ(ReadBack(), planned) << what;
    ClearTrace();
}

TEST_F(ApplyReadBackTest, HighAndLowTimes) {
    std::vector<uint32_t> times{0, 1, 999, 8388608, 8388609};
    for (uint32_t k = 0; k <= 7; ++k) {
        times.push_back((65536u << k) - 1);
        times.push_back(65536u << k);
        times.push_back((65536u << k) + 1);
    }
    for (const uint32_t high : times) {
        for (const uint32_t low : times) {
            ApplyAndCompare("count", kov::pwm::PlanDutyCount(high, low),
                            [=] { return kov_Varnel_SetPWMDutyCount(SLOT, CH, high, low); });
        }
    }
}

TEST_F(ApplyReadBackTest, WholeAndTenthFrequencies) {
    const uint32_t frequencies[] = {0,     1,      2,      3,       7,       10,      15,
                                    16,    31,     61,     62,      122,     999,     1000,
                                    12345, 500000, 500001, 1000000, 1000001, 20000000};
    for (const uint32_t f : frequencies) {
        for (uint32_t duty = 0; duty <= 102; duty += 3) {
            ApplyAndCompare("duty", kov::pwm::PlanDuty(f, duty),
                            [=] { return kov_Varnel_SetPWMDuty(SLOT, CH, f, duty); });
            const uint32_t tenths = duty * 10 + duty % 10;
            ApplyAndCompare("deci", kov::pwm::PlanDutyDeci(f, tenths),
                            [=] { return kov_Varnel_SetPWMDutyDeci(SLOT, CH, f, tenths); });
        }
    }
}

TEST_F(ApplyReadBackTest, FloatFrequencies) {
    const float duties[] = {-0.2f, -0.05f, 0.0f, 0.7f, 12.5f, 33.3f, 50.0f, 99.9f, 100.0f, 100.2f};
    for (float f = -2.0f; f < 3e6f; f = f < 0.05f ? f + 0.25f : f * 1.37f) {
        for (const float duty : duties) {
            ApplyAndCompare("float", kov::pwm::PlanDutyFloat(f, duty),
                            [=] { return kov_Varnel_SetPWMDutyFloat(SLOT, CH, f, duty); });
        }
    }
}

} // namespace
} // namespace kov::test::pwm
