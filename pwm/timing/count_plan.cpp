/*
 * Refuses times above MAX_COUNT, then scales both by one shared prescaler.
 */
#include <algorithm>

#include "pwm_timing.h"

namespace kov::pwm {

uint8_t PrescalerBand(uint32_t count) {
    uint8_t band = 0;
    // 65,536 stays in band 0 and 65,537 takes band 1.
    while (band < MAX_PRESCALER && count > (MAX_PRESCALED_COUNT << band)) {
        ++band;
    }
    return band;
}

TimingPlan PlanDutyCount(uint32_t high, uint32_t low) {
    TimingPlan plan{TIMING_OK, high, low, 0, 0, 0};
    // The high time is judged first: both too long answers ERR_HIGH_COUNT.
    if (high > MAX_COUNT) {
        plan.status = ERR_HIGH_COUNT;
        return plan;
    }
    if (low > MAX_COUNT) {
        plan.status = ERR_LOW_COUNT;
        return plan;
    }
    // The larger band keeps both counts within 65,536: 100,000 and 3 need bands 1 and 0, giving
    // 50,000 and 1.
    plan.prescaler = std::max(PrescalerBand(high), PrescalerBand(low));
    plan.highCount = high >> plan.prescaler;
    plan.lowCount = low >> plan.prescaler;
    return plan;
}

} // namespace kov::pwm
