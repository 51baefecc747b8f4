// The planner against the PWM library: for many generated requests of each
// form, the status, prescaler and counts the planner gives are what
// kov_Varnel answers and writes to the simulated module.
#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "kov_Varnel.h"
#include "kov_helpers.h"
#include "sim_trace.h"
#include "ulvex_sim.h"

namespace {

constexpr int32_t SLOT = 3;
constexpr int CASES_PER_FORM = 1500;
// A prescaled count of 65,536 reaches the 16-bit register pair as 0.
constexpr uint32_t REGISTER_MASK = 0xFFFF;

class PlannerAgainstDriver : public kov::test::SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        ASSERT_EQ(ulvex_sim_place_module(SLOT, ULVEX_SIM_PWM), 0);
        // Keep the trace small: only the latched channel matters here.
        ulvex_sim_trace_set_capacity(1);
    }

    // Writes a marker timing first, so a refused request shows as unchanged.
    template <typename Apply> void Check(const kov_timing_plan &plan, Apply apply, int n) {
        const int32_t channel = n % 8;
        ASSERT_EQ(kov_Varnel_SetPWMDutyCount(SLOT, channel, 7, 9), 0);
        const int16_t status = apply(channel);
        ASSERT_EQ(status, plan.status) << "case " << n;
        ulvex_sim_pwm_channel latched{};
        ASSERT_EQ(ulvex_sim_pwm_get_channel(SLOT, channel, &latched), 0);
        if (status != 0) {
            EXPECT_EQ(latched.high_count, 7) << "case " << n;
            EXPECT_EQ(latched.low_count, 9) << "case " << n;
            EXPECT_EQ(latched.prescaler, 0) << "case " << n;
            return;
        }
        EXPECT_EQ(latched.prescaler, plan.prescaler) << "case " << n;
        EXPECT_EQ(latched.high_count, plan.high_count & REGISTER_MASK) << "case " << n;
        EXPECT_EQ(latched.low_count, plan.low_count & REGISTER_MASK) << "case " << n;
    }

    // Mostly spread over the whole range, often near a prescaler band edge
    // (65,536 x 2^k) or the limit.
    uint32_t Time() {
        const uint32_t pick = Draw(0, 3);
        if (pick == 0) {
            const uint32_t edge = uint32_t{0x10000} << Draw(0, 7);
            return edge - 2 + Draw(0, 4);
        }
        return Draw(0, 9'000'000);
    }

    // Whole numbers spread over every decade from 0 to top.
    uint32_t LogSpread(uint32_t top) {
        const double exponent =
            std::uniform_real_distribution<double>(0.0, std::log10(top))(random_);
        return static_cast<uint32_t>(std::pow(10.0, exponent)) - Draw(0, 1);
    }

    uint32_t Draw(uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random_);
    }

    float DrawFloat(float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random_);
    }

    std::mt19937 random_{20240607};
};

TEST_F(PlannerAgainstDriver, RawCounts) {
    for (int n = 0; n < CASES_PER_FORM; ++n) {
        const uint32_t high = Time();
        const uint32_t low = Time();
        Check(
            kov_plan_duty_count(high, low),
            [&](int32_t ch) { return kov_Varnel_SetPWMDutyCount(SLOT, ch, high, low); }, n);
    }
}

TEST_F(PlannerAgainstDriver, WholeHertzAndPercent) {
    for (int n = 0; n < CASES_PER_FORM; ++n) {
        const uint32_t frequency = LogSpread(2'000'000);
        const uint32_t duty = Draw(0, 105);
        Check(
            kov_plan_duty(frequency, duty),
            [&](int32_t ch) { return kov_Varnel_SetPWMDuty(SLOT, ch, frequency, duty); }, n);
    }
}

TEST_F(PlannerAgainstDriver, Tenths) {
    for (int n = 0; n < CASES_PER_FORM; ++n) {
        const uint32_t frequency = LogSpread(20'000'000);
        const uint32_t duty = Draw(0, 1010);
        Check(
            kov_plan_duty_deci(frequency, duty),
            [&](int32_t ch) { return kov_Varnel_SetPWMDutyDeci(SLOT, ch, frequency, duty); }, n);
    }
}

TEST_F(PlannerAgainstDriver, FloatingPoint) {
    for (int n = 0; n < CASES_PER_FORM; ++n) {
        // Negative, tiny, ordinary and huge frequencies; duties a little outside 0 to 100.
        const float magnitude = std::pow(10.0F, DrawFloat(-2.0F, 7.0F));
        const float frequency = Draw(0, 9) == 0 ? -magnitude : magnitude;
        const float duty = DrawFloat(-1.0F, 101.0F);
        Check(
            kov_plan_duty_float(frequency, duty),
            [&](int32_t ch) { return kov_Varnel_SetPWMDutyFloat(SLOT, ch, frequency, duty); }, n);
    }
}

TEST_F(PlannerAgainstDriver, CoversEveryPrescalerAndBothRefusals) {
    // The generated cases above must reach every band and both refusals;
    // this checks the generator, with the same draws as RawCounts.
    bool prescalers[8] = {};
    bool high = false;
    bool low = false;
    for (int n = 0; n < CASES_PER_FORM; ++n) {
        const kov_timing_plan plan = kov_plan_duty_count(Time(), Time());
        if (plan.status == 0) {
            prescalers[plan.prescaler] = true;
        }
        high = high || plan.status == KOV_VARNEL_ERR_HIGH_COUNT;
        low = low || plan.status == KOV_VARNEL_ERR_LOW_COUNT;
    }
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(prescalers[k]) << "prescaler " << k;
    }
    EXPECT_TRUE(high);
    EXPECT_TRUE(low);
}

TEST(PlannerValues, AchievedFrequencyAndDutyWithTheirError) {
    // 0.7 Hz as a float plans 0.6 Hz: 52,083 counts of 16 us each way.
    const kov_timing_plan plan = kov_plan_duty_float(0.7F, 50.0F);
    ASSERT_EQ(plan.status, 0);
    EXPECT_EQ(plan.prescaler, 4);
    EXPECT_EQ(plan.count_us, 16U);
    EXPECT_EQ(plan.achieved_period_us, 2U * 52'083U * 16U);
    EXPECT_NEAR(plan.achieved_frequency_hz, 1e6 / 1'666'656.0, 1e-9);
    EXPECT_NEAR(plan.frequency_error_hz, plan.achieved_frequency_hz - 0.7, 1e-6);
    EXPECT_DOUBLE_EQ(plan.achieved_duty_percent, 50.0);
    EXPECT_DOUBLE_EQ(plan.duty_error_percent, 0.0);

    // The count form's request is its own high and low time.
    const kov_timing_plan counts = kov_plan_duty_count(250'000, 750'000);
    EXPECT_DOUBLE_EQ(counts.requested_frequency_hz, 1.0);
    EXPECT_DOUBLE_EQ(counts.requested_duty_percent, 25.0);
    EXPECT_DOUBLE_EQ(counts.achieved_duty_percent, 25.0);

    // No period, no frequency; a refusal leaves the achieved side empty.
    EXPECT_EQ(kov_plan_duty(2'000'000, 50).achieved_period_us, 0U);
    const kov_timing_plan refused = kov_plan_duty(1000, 101);
    EXPECT_EQ(refused.status, KOV_VARNEL_ERR_LOW_COUNT);
    EXPECT_EQ(refused.achieved_frequency_hz, 0.0);
}

// A count pair written as 0 is flagged where one reading of a 0 by the
// module (0 us, or 65,536 counts) is not the time asked for.
TEST(PlannerValues, ZeroPairsThatMeanAnotherTime) {
    struct Case {
        uint32_t highUs;
        uint32_t lowUs;
        uint32_t zeroPairs;
    };
    const Case cases[] = {
        {.highUs = 500, .lowUs = 500, .zeroPairs = 0},
        {.highUs = 65536, .lowUs = 1000, .zeroPairs = KOV_ZERO_PAIR_HIGH_FULL_AS_NONE},
        {.highUs = 0, .lowUs = 1000, .zeroPairs = KOV_ZERO_PAIR_HIGH_NONE_AS_FULL},
        {.highUs = 1000, .lowUs = 0, .zeroPairs = KOV_ZERO_PAIR_LOW_NONE_AS_FULL},
        {.highUs = 8388608,
         .lowUs = 8388608,
         .zeroPairs = KOV_ZERO_PAIR_HIGH_FULL_AS_NONE | KOV_ZERO_PAIR_LOW_FULL_AS_NONE},
        // Prescaler 7 drops the low 100 us to 0 counts.
        {.highUs = 8388608,
         .lowUs = 100,
         .zeroPairs = KOV_ZERO_PAIR_HIGH_FULL_AS_NONE | KOV_ZERO_PAIR_LOW_NONE_AS_FULL},
        {.highUs = 8388609, .lowUs = 0, .zeroPairs = 0}, // refused: nothing written
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kov_plan_duty_count(c.highUs, c.lowUs).zero_pairs, c.zeroPairs)
            << c.highUs << " " << c.lowUs;
    }
}

} // namespace
