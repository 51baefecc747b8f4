// The timing plan on its own, linked without the driver or a module.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

#include "pwm_timing.h"

namespace kov::pwm {

std::ostream &operator<<(std::ostream &out, const TimingPlan &p) {
    return out << "{status " << p.status << ", high " << p.high << ", low " << p.low
               << ", prescaler " << int{p.prescaler} << ", counts " << p.highCount << "/"
               << p.lowCount << "}";
}

namespace {

constexpr TimingPlan Planned(uint32_t high, uint32_t low, uint8_t prescaler) {
    return {TIMING_OK, high, low, prescaler, high >> prescaler, low >> prescaler};
}
constexpr TimingPlan Refused(int32_t status) {
    return {status, 0, 0, 0, 0, 0};
}
// A time beyond the limit: the plan keeps the times it judged.
constexpr TimingPlan TooLong(int32_t status, uint32_t high, uint32_t low) {
    return {status, high, low, 0, 0, 0};
}

TEST(TimingTest, EachBandEndsAt65536TimesTwoToTheK) {
    EXPECT_EQ(PrescalerBand(0), 0);
    for (uint8_t k = 0; k <= MAX_PRESCALER; ++k) {
        const uint32_t edge = MAX_PRESCALED_COUNT << k;
        EXPECT_EQ(PrescalerBand(edge), k) << edge;
        if (k < MAX_PRESCALER) {
            EXPECT_EQ(PrescalerBand(edge + 1), k + 1) << edge + 1;
        }
    }
}

TEST(TimingTest, TimesShareTheLargerBand) {
    struct Case {
        uint32_t high, low;
        TimingPlan expected;
    };
    const Case cases[] = {
        {500, 1000, Planned(500, 1000, 0)},
        {65536, 65536, Planned(65536, 65536, 0)},
        {65537, 1, {TIMING_OK, 65537, 1, 1, 32768, 0}},
        {1, 65537, {TIMING_OK, 1, 65537, 1, 0, 32768}},
        {250000, 750000, {TIMING_OK, 250000, 750000, 4, 15625, 46875}},
        {8388608, 0, {TIMING_OK, 8388608, 0, 7, 65536, 0}},
        {1000, 8388608, {TIMING_OK, 1000, 8388608, 7, 7, 65536}},
        {8388609, 0, TooLong(ERR_HIGH_COUNT, 8388609, 0)},
        {1, 8388609, TooLong(ERR_LOW_COUNT, 1, 8388609)},
        {8388609, 8388609, TooLong(ERR_HIGH_COUNT, 8388609, 8388609)},
        {UINT32_MAX, UINT32_MAX, TooLong(ERR_HIGH_COUNT, UINT32_MAX, UINT32_MAX)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlanDutyCount(c.high, c.low), c.expected) << c.high << ", " << c.low;
    }
}

TEST(TimingTest, WholeHertzAndPercent) {
    struct Case {
        uint32_t frequency, duty;
        TimingPlan expected;
    };
    const Case cases[] = {
        {1000, 50, Planned(500, 500, 0)},
        {1, 25, Planned(250000, 750000, 4)},
        {1000, 0, Planned(0, 1000, 0)},
        {1000, 100, Planned(1000, 0, 0)},
        {3, 50, Planned(166666, 166666, 2)}, // high + low one short of the period
        {500001, 50, Planned(0, 0, 0)},      // period 1
        {2000000, 50, Planned(0, 0, 0)},     // period 0
        {UINT32_MAX, 100, Planned(0, 0, 0)},
        {0, 50, Refused(ERR_HIGH_COUNT)},
        {0, 101, Refused(ERR_HIGH_COUNT)}, // the frequency is judged first
        {1000, 101, Refused(ERR_LOW_COUNT)},
        // Period 0 would let a wrapped 100 - duty through as low 0.
        {2000000, 150, Refused(ERR_LOW_COUNT)},
        {1, UINT32_MAX, Refused(ERR_LOW_COUNT)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlanDuty(c.frequency, c.duty), c.expected) << c.frequency << " Hz, " << c.duty;
    }
}

TEST(TimingTest, TenthsOfHertzAndPercent) {
    struct Case {
        uint32_t frequency, duty;
        TimingPlan expected;
    };
    const Case cases[] = {
        {10, 500, Planned(500000, 500000, 3)},
        {2, 500, Planned(2500000, 2500000, 6)},
        // 0.1 Hz: the products reach 10^10 and need 64 bits.
        {1, 500, Planned(5000000, 5000000, 7)},
        {1, 162, Planned(1620000, 8380000, 7)},
        {1, 838, Planned(8380000, 1620000, 7)},
        {1, 100, TooLong(ERR_LOW_COUNT, 1000000, 9000000)},
        {1, 900, TooLong(ERR_HIGH_COUNT, 9000000, 1000000)},
        {10000, 333, Planned(333, 667, 0)},
        {10, 1000, Planned(1000000, 0, 4)},
        {0, 500, Refused(ERR_HIGH_COUNT)},
        {10, 1001, Refused(ERR_LOW_COUNT)},
        {20000000, 5000, Refused(ERR_LOW_COUNT)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlanDutyDeci(c.frequency, c.duty), c.expected)
            << c.frequency << " dHz, " << c.duty;
    }
}

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

TEST(TimingTest, FloatsTruncateToTenths) {
    struct Case {
        float frequency, duty;
        TimingPlan expected;
    };
    const Case cases[] = {
        {0.5f, 50.0f, Planned(1000000, 1000000, 4)},
        // Just below 0.7 as a float: 6 tenths, a 0.6 Hz period.
        {0.7f, 50.0f, Planned(833333, 833333, 4)},
        // d 332 and r 667 are truncated on their own: together 999.
        {1000.0f, 33.3f, Planned(332, 667, 0)},
        {2.5f, 12.5f, {TIMING_OK, 50000, 350000, 3, 6250, 43750}},
        {1000.0f, 0.7f, Planned(6, 993, 0)},
        {0.1f, 50.0f, Planned(5000000, 5000000, 7)}, // as deci 1 and 500
        // -10 tenths keep their low 32 bits: period 0.
        {-1.0f, 50.0f, Planned(0, 0, 0)},
        {-2e8f, 50.0f, Planned(0, 0, 0)},                // -2e9 tenths, within the low-32-bit rule
        {-214748368.0f, 50.0f, Refused(ERR_HIGH_COUNT)}, // the float next to -2^31 tenths
        {5e8f, 50.0f, Planned(0, 0, 0)},                 // tenths beyond 2^32 count as 0xFFFFFFFF
        {FLT_MAX, 50.0f, Planned(0, 0, 0)},
        {1000.0f, -0.05f, Planned(0, 1000, 0)},  // d truncates to 0, not below
        {1000.0f, 100.05f, Planned(1000, 0, 0)}, // r truncates to 0, not below
        {0.05f, 50.0f, Refused(ERR_HIGH_COUNT)}, // 0 tenths: no divisor
        {-0.05f, 50.0f, Refused(ERR_HIGH_COUNT)},
        {0.0f, 150.0f, Refused(ERR_HIGH_COUNT)}, // frequency before duty
        {-3e8f, 50.0f, Refused(ERR_HIGH_COUNT)}, // tenths below -2^31
        {NaN, 50.0f, Refused(ERR_HIGH_COUNT)},
        {Inf, 50.0f, Refused(ERR_HIGH_COUNT)},
        {-Inf, 50.0f, Refused(ERR_HIGH_COUNT)},
        {NaN, 150.0f, Refused(ERR_HIGH_COUNT)},
        {50.0f, NaN, Refused(ERR_HIGH_COUNT)},
        {50.0f, Inf, Refused(ERR_HIGH_COUNT)},
        {50.0f, -Inf, Refused(ERR_HIGH_COUNT)},
        {50.0f, -0.1f, Refused(ERR_HIGH_COUNT)}, // d = -1: negative duty
        {50.0f, -1e30f, Refused(ERR_HIGH_COUNT)},
        {1000.0f, 101.0f, Refused(ERR_LOW_COUNT)}, // r below 0
        {1000.0f, 1e30f, Refused(ERR_LOW_COUNT)},
        {0.1f, 10.0f, TooLong(ERR_LOW_COUNT, 1000000, 9000000)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlanDutyFloat(c.frequency, c.duty), c.expected)
            << c.frequency << " Hz, " << c.duty << " %";
    }
}

// Part of 100 - duty is lost to double rounding for the smallest duties; the
// plan decides those without the floating-point unit's help.
TEST(TimingTest, TinyDutiesRoundAsDoublePrecisionDoes) {
    struct Case {
        float duty;
        uint32_t low; // at 1000 Hz: r itself
    };
    const Case cases[] = {
        {0x1p-47f, 1000}, // the tie goes to 100.0
        {0x1.000002p-47f, 999}, {0x1p-48f, 1000}, {1e-30f, 1000},
        {-1e-30f, 1000},        {1e-7f, 999},     {0x1p-18f, 999},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlanDutyFloat(1000.0f, c.duty), Planned(0, c.low, 0)) << c.duty;
    }
}

// On a host that evaluates double in double (SSE), the plain formula is the
// reference: the plan must agree with it for every duty, tiny ones included.
TEST(TimingTest, FloatDutyMatchesPlainDoubleArithmetic) {
    if (FLT_EVAL_METHOD != 0) {
        GTEST_SKIP() << "the host evaluates double in wider precision";
    }
    const auto reference = [](float duty) {
        const double d = std::trunc(static_cast<double>(duty) * 10.0);
        const double r = std::trunc((100.0 - static_cast<double>(duty)) * 10.0);
        return PlanDutyCount(static_cast<uint32_t>(1000 * d / 1000),
                             static_cast<uint32_t>(1000 * r / 1000));
    };
    int checked = 0;
    for (float duty = 0x1p-60f; duty < 100.0f; duty *= 1.0001f + 0x1p-20f) {
        for (const float value : {duty, std::nextafter(duty, 0.0f), -duty / 1024}) {
            ASSERT_EQ(PlanDutyFloat(1000.0f, value), reference(value)) << std::hexfloat << value;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100000);
}

} // namespace
} // namespace kov::pwm
