#include "pwm_waveform.h"

#include "pwm_model_rules.h"

namespace ulvex::sim {

namespace {
// Far in virtual time an addition could wrap; the clock itself stops short
// of NEVER. A duration is at most a period, below 2^25 us, so only a time
// in the last 2^32 us before NEVER needs the full test: on 32-bit x86 the
// first is a test of the high word alone.
uint64_t Later(uint64_t now, uint32_t duration) {
    constexpr uint64_t NEAR_END = NEVER - UINT32_MAX;
    if (now >= NEAR_END && duration > NEVER - 1 - now) {
        return NEVER - 1;
    }
    return now + duration;
}
} // namespace

void PwmWaveform::Start(uint64_t now, const PwmChannel &latched) {
    if (!pwm_rules::StartAccepted(latched.Enable())) {
        return;
    }
    atStart_ = latched;
    burst_ = latched.CountMode() != 0;
    pulsesLeft_ = pwm_rules::BurstPulses(latched.burstCount);
    BeginPeriod(now, latched);
}

void PwmWaveform::Stop() {
    phase_ = Phase::Stopped;
    level_ = 0;
    next_ = NEVER;
    periodEnd_ = NEVER;
}

void PwmWaveform::Step(uint64_t now, const PwmChannel &latched) {
    if (phase_ == Phase::High && periodEnd_ > now) {
        phase_ = Phase::Low;
        level_ = 0;
        next_ = periodEnd_;
        return;
    }
    BeginPeriod(now, latched);
}

void PwmWaveform::RunUntil(uint64_t end, const PwmChannel &latched) {
    while (next_ <= end) {
        Step(next_, latched);
    }
}

void PwmWaveform::BeginPeriod(uint64_t now, const PwmChannel &latched) {
    // The counts and prescaler as latched now: each period takes them anew.
    const uint32_t high =
        pwm_rules::PhaseMicroseconds(latched.highCount, latched.Prescaler(), zero_);
    const uint32_t low = pwm_rules::PhaseMicroseconds(latched.lowCount, latched.Prescaler(), zero_);
    if (pwm_rules::StopsOnEmptyPeriod(high, low) || (burst_ && pulsesLeft_ == 0)) {
        Stop();
        return;
    }
    if (burst_) {
        --pulsesLeft_;
    }
    periodEnd_ = Later(now, high + low);
    if (high > 0) {
        phase_ = Phase::High;
        level_ = 1;
        next_ = Later(now, high);
    } else {
        phase_ = Phase::Low;
        level_ = 0;
        next_ = periodEnd_;
    }
}

} // namespace ulvex::sim
