// Timing of one PWM channel: the high and low time of a period, or a
// frequency and a duty cycle, turned into the prescaler and the two counts
// that the module's registers take. Pure arithmetic with no module and no
// state: the driver plans with it before it writes a channel, and a tool on
// the application side can plan with the very same code.
//
// The module counts in microseconds divided by a power of two:
//  - Each count register pair holds 16 bits; a prescaler k (0 to 7) makes one
//    count last 2^k microseconds, so a time of up to 65,536 x 2^k fits.
//  - One prescaler serves both counts of a channel: the longer time chooses
//    it, and the shorter one loses its low k bits as well.
//  - The longest time is 8,388,608 microseconds (65,536 x 2^7).
//
// How requests are rounded:
//  - The period is 1,000,000 microseconds divided by the frequency, rounded
//    down; the high and low times are rounded down on their own, so together
//    they can fall one short of the period.
//  - Above 1,000,000 Hz the period is 0, and so are both counts.
//  - The float form works in tenths of a hertz and of a percent, each
//    truncated toward zero: 0.7 Hz as a float lies just below 0.7 and plans
//    0.6 Hz. Its products with 10 and 100 - duty are taken in double
//    precision, the same on every floating-point unit.
#pragma once

#include <cstdint>

namespace kov::pwm {

inline constexpr int32_t TIMING_OK = 0;
// The high time is above MAX_COUNT; the frequency and float forms also
// answer it for a frequency of 0 (a zero divisor), a float frequency or duty
// that is not finite, a float frequency below -214,748,364.8 Hz and a
// negative float duty.
inline constexpr int32_t ERR_HIGH_COUNT = -5;
// The low time is above MAX_COUNT, or the duty is above 100 %.
inline constexpr int32_t ERR_LOW_COUNT = -6;

inline constexpr uint32_t COUNTS_PER_SECOND = 1'000'000;
inline constexpr uint32_t MAX_COUNT = 0x800000;
// A prescaled count of 65,536 reaches the registers as 0.
inline constexpr uint32_t MAX_PRESCALED_COUNT = 0x10000;
inline constexpr uint8_t MAX_PRESCALER = 7;

struct TimingPlan {
    int32_t status; // TIMING_OK, ERR_HIGH_COUNT or ERR_LOW_COUNT
    // The high and low time in microseconds; 0 when the request was refused
    // before they were known (a frequency or duty out of range).
    uint32_t high;
    uint32_t low;
    // Only when status is TIMING_OK, else 0: what the channel receives.
    uint8_t prescaler;
    uint32_t highCount; // high >> prescaler, at most MAX_PRESCALED_COUNT
    uint32_t lowCount;  // low >> prescaler, at most MAX_PRESCALED_COUNT

    bool operator==(const TimingPlan &) const = default;
};

// The smallest k for which count (at most MAX_COUNT) is at most 65,536 x 2^k.
uint8_t PrescalerBand(uint32_t count);

// High and low time in microseconds.
TimingPlan PlanDutyCount(uint32_t high, uint32_t low);
// Frequency in hertz, duty in percent (0 to 100).
TimingPlan PlanDuty(uint32_t frequency, uint32_t duty);
// Frequency in tenths of a hertz, duty in tenths of a percent (0 to 1000).
TimingPlan PlanDutyDeci(uint32_t frequency, uint32_t duty);
// Frequency in hertz, duty in percent, truncated to tenths. A frequency
// whose tenths reach 2^32 plans as 0xFFFFFFFF tenths (period 0); a negative
// one from -214,748,364.8 Hz up keeps the low 32 bits of its tenths, so
// -1 Hz plans period 0.
TimingPlan PlanDutyFloat(float frequency, float duty);

} // namespace kov::pwm
