// The float form's inputs as whole tenths, with every input that the
// integer arithmetic cannot take turned into a status first.
#pragma once

#include <cstdint>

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

// Frequency x 10 truncated toward zero, its low 32 bits. Zero (a frequency
// between -0.1 and 0.1 Hz) is refused, as it would be a divisor.
FrequencyTenths TruncateFrequencyTenths(float frequency);

DutyTenths TruncateDutyTenths(float duty);

} // namespace kov::pwm
