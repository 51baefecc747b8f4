#include "pwm_waveform.h"

#include <algorithm>

#include "pwm_model_rules.h"

namespace ulvex::sim {

namespace {
// Far in virtual time an addition could wrap; the clock itself stops short
// of NEVER. A duration is at most a period, below 2^25 us, so only a time
// in the last 2^32 us before NEVER needs the full test: on 32-bit x86 the
// first is a test of the high word alone. A change due at the clock's last
// microsecond makes the next one never: NEVER - 1 again would be due again
// at once, for ever.
uint64_t Later(uint64_t now, uint32_t duration) {
    constexpr uint64_t NEAR_END = NEVER - UINT32_MAX;
    if (now >= NEAR_END && duration > NEVER - 1 - now) {
        return now < NEVER - 1 ? NEVER - 1 : NEVER;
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

void PwmWaveform::RunUntil(uint64_t end, const PwmChannel &latched) {
    // The first change from any state (a session file's too); after it the
    // period's end lies at most one period after the next change.
    if (next_ <= end) {
        Step(next_, latched);
    }
    // A short run reaches no time near the end of the clock, where Later
    // stops short of NEVER; there each change takes the full Step.
    constexpr uint64_t SHORT_RUN = uint64_t{1} << 30;
    constexpr uint64_t SHORT_RUNS_END = NEVER - UINT32_MAX - SHORT_RUN;
    while (next_ <= end) {
        if (next_ >= SHORT_RUNS_END) {
            Step(next_, latched);
        } else {
            RunShort(end - next_ < SHORT_RUN ? end : next_ + SHORT_RUN, latched);
        }
    }
}

void PwmWaveform::RunShort(uint64_t end, const PwmChannel &latched) {
    // Step and BeginPeriod over times as 32-bit offsets from the next
    // change, with the counts taken once: they stay as latched meanwhile.
    // On 32-bit x86 each 64-bit time costs a register pair.
    const uint32_t high =
        pwm_rules::PhaseMicroseconds(latched.highCount, latched.Prescaler(), zero_);
    const uint32_t low = pwm_rules::PhaseMicroseconds(latched.lowCount, latched.Prescaler(), zero_);
    const bool empty = pwm_rules::StopsOnEmptyPeriod(high, low);
    const uint32_t period = high + low;
    const uint32_t first = high > 0 ? high : period;
    const Phase begins = high > 0 ? Phase::High : Phase::Low;
    // Periods left to begin: a continuous run never ends inside 2^30 us.
    uint32_t left = empty ? 0 : burst_ ? pulsesLeft_ : UINT32_MAX;

    const uint64_t base = next_;
    const auto last = static_cast<uint32_t>(end - base);
    uint32_t at = 0;
    auto periodEnd = static_cast<uint32_t>(periodEnd_ - base);
    Phase phase = phase_;
    do {
        if (phase == Phase::High && periodEnd > at) {
            phase = Phase::Low;
            at = periodEnd;
        } else if (left == 0) {
            break;
        } else {
            // At a period's start the run is where it was a period before:
            // the whole periods before last (and before the burst's last)
            // are passed over at once, so that a long run costs no more
            // than a short one. Once, as after it less than a period is left.
            if (last - at >= period) {
                const uint32_t whole = std::min(left - 1, (last - at) / period);
                at += whole * period;
                left -= whole;
            }
            --left;
            periodEnd = at + period;
            phase = begins;
            at += first;
        }
    } while (at <= last);
    if (burst_ && !empty) {
        pulsesLeft_ = left;
    }
    if (left == 0 && at <= last) {
        Stop();
        return;
    }
    phase_ = phase;
    level_ = phase == Phase::High ? 1 : 0;
    next_ = base + at;
    periodEnd_ = base + periodEnd;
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
