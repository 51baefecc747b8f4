// The float form's inputs as whole tenths, with every input that the
// integer arithmetic cannot take turned into a status first.
#pragma once

#include <cmath>
#include <cstdint>

#include "pwm_timing.h"

namespace kov::pwm {

struct FrequencyTenths {
    int32_t status; // TIMING_OK or ERR_HIGH_COUNT
    uint32_t tenths;
};

struct DutyTenths {
    int32_t status; // TIMING_OK, ERR_HIGH_COUNT or ERR_LOW_COUNT
    uint32_t high;  // duty x 10, truncated: 0 to 1000
    uint32_t low;   // (100 - duty) x 10, truncated on its own: 0 to 1000
};

namespace float_tenths {

constexpr double TENTHS = 10.0;
constexpr double FULL_DUTY = 100.0;
constexpr double LOWEST_FREQUENCY_TENTHS = -2147483648.0; // -2^31
constexpr double FREQUENCY_TENTHS_LIMIT = 4294967296.0;   // 2^32
// From this magnitude on, duty x 10 and (100 - duty) x 10 are exact in
// double for every duty below 100.1, so no evaluation precision (x87's
// 64-bit mantissa included) can change them.
constexpr double EXACT_DUTY_FLOOR = 0x1p-18;
// Half the spacing of doubles just below 100: 100 - duty rounds to 100.0
// up to here, the tie included (100.0 is the even neighbour).
constexpr double ROUNDS_TO_FULL_DUTY = 0x1p-47;
constexpr uint32_t FULL_DUTY_TENTHS = 1000;

} // namespace float_tenths

// Frequency x 10 truncated toward zero, its low 32 bits. Zero (a frequency
// between -0.1 and 0.1 Hz) is refused, as it would be a divisor. Inline:
// the float form's conversions are most of what it costs beyond its port calls.
inline FrequencyTenths TruncateFrequencyTenths(float frequency) {
    using namespace float_tenths;
    if (!std::isfinite(frequency)) {
        return {ERR_HIGH_COUNT, 0};
    }
    // A float has 24 significant bits, so the product is exact.
    const double tenths = static_cast<double>(frequency) * TENTHS;
    if (tenths < LOWEST_FREQUENCY_TENTHS) {
        return {ERR_HIGH_COUNT, 0};
    }
    if (tenths >= FREQUENCY_TENTHS_LIMIT) {
        return {TIMING_OK, UINT32_MAX};
    }
    // In range for int64; a negative value keeps its low 32 bits.
    const auto truncated = static_cast<uint32_t>(static_cast<int64_t>(tenths));
    if (truncated == 0) {
        return {ERR_HIGH_COUNT, 0};
    }
    return {TIMING_OK, truncated};
}

inline DutyTenths TruncateDutyTenths(float duty) {
    using namespace float_tenths;
    if (!std::isfinite(duty)) {
        return {ERR_HIGH_COUNT, 0, 0};
    }
    const double value = duty;
    const double highTenths = value * TENTHS; // exact, as for the frequency
    if (highTenths <= -1.0) {
        return {ERR_HIGH_COUNT, 0, 0};
    }
    if (std::fabs(value) < EXACT_DUTY_FLOOR) {
        // Here double rounds 100 - duty: to 100.0, or for a positive duty
        // beyond the tie to a value below it whose product with 10 stays
        // below 1000. Deciding it here keeps x87 and SSE alike.
        return {TIMING_OK, 0,
                value > ROUNDS_TO_FULL_DUTY ? FULL_DUTY_TENTHS - 1 : FULL_DUTY_TENTHS};
    }
    const double lowTenths = (FULL_DUTY - value) * TENTHS;
    if (lowTenths <= -1.0) {
        return {ERR_LOW_COUNT, 0, 0};
    }
    // Both lie in (-1, 1001) now; truncation toward zero.
    return {TIMING_OK, static_cast<uint32_t>(highTenths), static_cast<uint32_t>(lowTenths)};
}

} // namespace kov::pwm
