// The planner asks the PWM library's timing code (kov_pwm_timing) and adds
// what the planned counts produce; none of the arithmetic is repeated here.
#include "kov_helpers.h"
#include "pwm_timing.h"

namespace {

// What the caller asked for, in Hz and percent whatever units the call used, so that Describe can
// set it against the result.
struct Request {
    double frequencyHz;
    double dutyPercent;
};

// A period of 0 gives 0 Hz instead of a division by zero.
double Frequency(uint64_t periodUs) {
    return periodUs == 0
               ? 0.0
               : static_cast<double>(kov::pwm::COUNTS_PER_SECOND) / static_cast<double>(periodUs);
}

double Duty(uint64_t highUs, uint64_t periodUs) {
    return periodUs == 0 ? 0.0
                         : 100.0 * static_cast<double>(highUs) / static_cast<double>(periodUs);
}

// Only bits 0-15 of a prescaled count reach the module: 65,536 and 0 are
// both written as 0, and each is lost under one reading of a 0.
constexpr uint32_t FULL_PAIR = 65536;
// Returns the flag for a count that the module sees as 0, and no flag for 1 to 65,535. A count of
// 65,536 gives fullAsNone, a count of 0 gives noneAsFull.
uint32_t ZeroPairs(uint32_t count, uint32_t fullAsNone, uint32_t noneAsFull) {
    return count == FULL_PAIR ? fullAsNone : count == 0 ? noneAsFull : 0;
}

// Fills the result in stages, starting from all zeros. A refused plan returns with its status,
// times and request only, so its counts and achieved values stay 0.
kov_timing_plan Describe(const kov::pwm::TimingPlan &plan, Request request) {
    kov_timing_plan out{};
    out.status = plan.status;
    out.high_us = plan.high;
    out.low_us = plan.low;
    out.requested_frequency_hz = request.frequencyHz;
    out.requested_duty_percent = request.dutyPercent;
    if (plan.status != kov::pwm::TIMING_OK) {
        return out;
    }
    out.prescaler = plan.prescaler;
    out.count_us = uint32_t{1} << plan.prescaler;
    out.high_count = plan.highCount;
    out.low_count = plan.lowCount;
    out.zero_pairs =
        ZeroPairs(plan.highCount, KOV_ZERO_PAIR_HIGH_FULL_AS_NONE,
                  KOV_ZERO_PAIR_HIGH_NONE_AS_FULL) |
        ZeroPairs(plan.lowCount, KOV_ZERO_PAIR_LOW_FULL_AS_NONE, KOV_ZERO_PAIR_LOW_NONE_AS_FULL);
    // The real times follow from the counts, not from the requested times, so rounding shows up.
    // With prescaler 3, counts of 1,000 and 3,000 stand for 8,000 us high in a period of 32,000
    // us, a duty of 25 %. The counts are widened first so that the shift works in 64 bits.
    const uint64_t highUs = uint64_t{plan.highCount} << plan.prescaler;
    const uint64_t periodUs = highUs + (uint64_t{plan.lowCount} << plan.prescaler);
    if (periodUs == 0) {
        return out;
    }
    out.achieved_period_us = static_cast<uint32_t>(periodUs);
    out.achieved_frequency_hz = Frequency(periodUs);
    out.achieved_duty_percent = Duty(highUs, periodUs);
    // Without a requested frequency there is nothing to divide by, and the errors stay 0. The
    // frequency error is relative to the request, but the duty error is a plain difference: 50 %
    // asked and 49 % achieved gives -1.
    if (request.frequencyHz != 0.0) {
        out.frequency_error_hz = out.achieved_frequency_hz - request.frequencyHz;
        out.frequency_error_percent = 100.0 * out.frequency_error_hz / request.frequencyHz;
        out.duty_error_percent = out.achieved_duty_percent - request.dutyPercent;
    }
    return out;
}

} // namespace

extern "C" {

// Here the request is derived from the two times: 250 us high and 750 us low ask for a 25 % duty.
// The sum is made in 64 bits because two 32-bit times can exceed 32 bits.
kov_timing_plan kov_plan_duty_count(uint32_t high_us, uint32_t low_us) {
    const uint64_t periodUs = uint64_t{high_us} + low_us;
    return Describe(kov::pwm::PlanDutyCount(high_us, low_us),
                    {Frequency(periodUs), Duty(high_us, periodUs)});
}

kov_timing_plan kov_plan_duty(uint32_t frequency_hz, uint32_t duty_percent) {
    return Describe(kov::pwm::PlanDuty(frequency_hz, duty_percent),
                    {static_cast<double>(frequency_hz), static_cast<double>(duty_percent)});
}

// The tenths are turned back for the report only, 505 becoming 50.5; the planner gets the integers
// as they came.
kov_timing_plan kov_plan_duty_deci(uint32_t frequency_tenths_hz, uint32_t duty_tenths_percent) {
    return Describe(kov::pwm::PlanDutyDeci(frequency_tenths_hz, duty_tenths_percent),
                    {frequency_tenths_hz / 10.0, duty_tenths_percent / 10.0});
}

kov_timing_plan kov_plan_duty_float(float frequency_hz, float duty_percent) {
    return Describe(kov::pwm::PlanDutyFloat(frequency_hz, duty_percent),
                    {static_cast<double>(frequency_hz), static_cast<double>(duty_percent)});
}

} // extern "C"
