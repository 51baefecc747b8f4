#include "float_tenths.h"
#include "pwm_timing.h"

namespace kov::pwm {

namespace {

constexpr uint32_t PERCENT = 100;
constexpr uint32_t TENTHS_OF_PERCENT = 1000;
// The period of f tenths of a hertz is this many microseconds divided by f.
constexpr uint32_t TENTH_HZ_PERIOD_DIVIDEND = COUNTS_PER_SECOND * 10;

TimingPlan Refused(int32_t status) {
    return {status, 0, 0, 0, 0, 0};
}

// high = period x highParts / whole and low = period x lowParts / whole,
// each rounded down. The products are 64-bit: at 0.1 Hz the period is
// 10,000,000 and a product reaches 10^10. Parts never exceed whole, so both
// results fit in 32 bits.
TimingPlan SplitPeriod(uint32_t period, uint32_t highParts, uint32_t lowParts, uint32_t whole) {
    const uint64_t high = uint64_t{period} * highParts / whole;
    const uint64_t low = uint64_t{period} * lowParts / whole;
    return PlanDutyCount(static_cast<uint32_t>(high), static_cast<uint32_t>(low));
}

} // namespace

TimingPlan PlanDuty(uint32_t frequency, uint32_t duty) {
    if (frequency == 0) {
        return Refused(ERR_HIGH_COUNT);
    }
    if (duty > PERCENT) {
        return Refused(ERR_LOW_COUNT);
    }
    return SplitPeriod(COUNTS_PER_SECOND / frequency, duty, PERCENT - duty, PERCENT);
}

TimingPlan PlanDutyDeci(uint32_t frequency, uint32_t duty) {
    if (frequency == 0) {
        return Refused(ERR_HIGH_COUNT);
    }
    if (duty > TENTHS_OF_PERCENT) {
        return Refused(ERR_LOW_COUNT);
    }
    return SplitPeriod(TENTH_HZ_PERIOD_DIVIDEND / frequency, duty, TENTHS_OF_PERCENT - duty,
                       TENTHS_OF_PERCENT);
}

TimingPlan PlanDutyFloat(float frequency, float duty) {
    const FrequencyTenths f = TruncateFrequencyTenths(frequency);
    if (f.status != TIMING_OK) {
        return Refused(f.status);
    }
    const DutyTenths d = TruncateDutyTenths(duty);
    if (d.status != TIMING_OK) {
        return Refused(d.status);
    }
    // The two tenths are truncated on their own, so they need not add up to 1000.
    return SplitPeriod(TENTH_HZ_PERIOD_DIVIDEND / f.tenths, d.high, d.low, TENTHS_OF_PERCENT);
}

} // namespace kov::pwm
