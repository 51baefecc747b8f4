/*
 * Plays one channel's output as a chain of timed changes. Start notes the burst settings and opens
 * a period; Step, made at the time in next_, either lowers the output or lets BeginPeriod plan the
 * following period or stop.
 */
#include "pwm_waveform.h"

#include "pwm_model_rules.h"

namespace ulvex::sim {

namespace {
// Far in virtual time an addition could wrap; the clock itself stops short of NEVER.
uint64_t Later(uint64_t now, uint64_t duration) {
    // Subtracting avoids a wrapping sum, provided now is below NEVER.
    return duration > NEVER - 1 - now ? NEVER - 1 : now + duration;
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
    // With a low time of 0 the period ends together with its high phase, so the next period begins
    // here without a low phase between.
    if (phase_ == Phase::High && periodEnd_ > now) {
        phase_ = Phase::Low;
        level_ = 0;
        next_ = periodEnd_;
        return;
    }
    BeginPeriod(now, latched);
}

void PwmWaveform::BeginPeriod(uint64_t now, const PwmChannel &latched) {
    const PwmChannel &timing = pwm_rules::COUNTS_TAKEN_PER_PERIOD ? latched : atStart_;
    const uint64_t high = pwm_rules::PhaseMicroseconds(timing.highCount, timing.Prescaler(), zero_);
    const uint64_t low = pwm_rules::PhaseMicroseconds(timing.lowCount, timing.Prescaler(), zero_);
    // A burst's last pulse keeps its whole period: the stop comes when a further period would
    // begin.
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
