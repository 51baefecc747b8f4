// One PWM channel's output over virtual time: whether it runs, where it is
// in its period and in its burst, and when its output changes next. It reads
// the channel's latched registers (PwmChannel) when the rules say so.
#pragma once

#include <cstdint>

#include "pwm_channel.h"
#include "pwm_model_rules.h"
#include "timeline.h"

namespace ulvex::sim {

class PwmWaveform {
  public:
    bool Running() const { return phase_ != Phase::Stopped; }
    // 1 while the output is high.
    uint8_t Level() const { return level_; }
    // When the output next changes (or a new period begins), or NEVER.
    uint64_t NextEvent() const { return next_; }

    // A start at now: ignored unless the channel is enabled, else a new
    // period (and burst) begins at once.
    void Start(uint64_t now, const PwmChannel &latched);
    // Output low until the next start.
    void Stop();
    // Makes the change due at now (now == NextEvent()). Inline: a module
    // makes each change in time order through it while something watches.
    void Step(uint64_t now, const PwmChannel &latched) {
        if (phase_ == Phase::High && periodEnd_ > now) {
            phase_ = Phase::Low;
            level_ = 0;
            next_ = periodEnd_;
            return;
        }
        BeginPeriod(now, latched);
    }
    // Makes every change due by end, one Step each at its own time, as long
    // as latched stays as it is meanwhile.
    void RunUntil(uint64_t end, const PwmChannel &latched);
    // What a count pair holding 0 lasts, from the next period on.
    void SetZeroPair(pwm_rules::ZeroPair zero) { zero_ = zero; }

  private:
    // Saves and loads the whole state of a session (session_state.cpp).
    friend class SessionCodec;
    enum class Phase { Stopped, High, Low };

    void BeginPeriod(uint64_t now, const PwmChannel &latched);
    // RunUntil's changes up to end, less than 2^30 us on, far from the end of
    // the clock, the period's end no more than a period after the next change.
    void RunShort(uint64_t end, const PwmChannel &latched);

    Phase phase_ = Phase::Stopped;
    uint8_t level_ = 0;
    uint64_t next_ = NEVER;
    uint64_t periodEnd_ = NEVER;
    bool burst_ = false;
    uint32_t pulsesLeft_ = 0;
    // The registers as latched at the last start. The model reads them no
    // more (each period takes the counts anew), but session files hold them.
    PwmChannel atStart_{};
    pwm_rules::ZeroPair zero_ = pwm_rules::ZeroPair::Empty;
};

} // namespace ulvex::sim
