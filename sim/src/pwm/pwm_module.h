// The PWM output module as the driver sees it through its registers, and the
// outputs it drives over virtual time (pwm_model_rules.h has the rules).
//
// Signals, in scope slot<n>_pwm: out0 to out7 (the channels' outputs), di0
// to di7 (the digital input lines) and trigger (the trigger input line).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "module.h"
#include "pwm_channel.h"
#include "pwm_model_rules.h"
#include "pwm_waveform.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

inline constexpr int32_t PWM_CHANNEL_COUNT = ULVEX_SIM_PWM_CHANNEL_COUNT;

// The module-wide registers: channel selection, sync group and trigger masks.
struct PwmModuleRegisters {
    uint8_t selection = 0;    // register 7
    uint8_t syncMask = 0;     // register 2
    uint8_t trigger1Mask = 0; // register 3
    uint8_t trigger2Mask = 0; // register 4
    uint32_t syncStarts = 0;  // writes to register 6
    uint32_t syncStops = 0;   // writes to register 5
};

class PwmModule final : public Module {
  public:
    static constexpr int32_t KIND = ULVEX_SIM_PWM;

    PwmModule() = default;
    PwmModule(const PwmModule &) = delete;
    PwmModule &operator=(const PwmModule &) = delete;
    // A module taken out of its slot drives its outputs no more.
    ~PwmModule() override { StopChannels(0xFF); }

    int32_t Kind() const override { return KIND; }
    uint8_t Read(uint32_t reg) override;
    void Write(uint32_t reg, uint32_t value) override;
    void SetFirmwareVersion(uint8_t version) override { firmwareVersion_ = version; }

    void Attach(Timeline &timeline, int32_t slot) override;
    void RunEvents() override;
    // While nothing watches the outputs change one by one, the module
    // schedules nothing during an advance and each channel makes its changes
    // due by the end as one run at its end: the channels do not depend on
    // each other, so the outputs, counts and states come out as change by
    // change, at a cost that does not depend on other modules' changes.
    void BeginAdvance() override;
    void EndAdvance() override;

    void SetInputs(uint8_t lines);
    uint8_t Inputs() const { return inputLines_; }
    // The trigger input line: its edges start the armed channels.
    void SetTrigger(bool level);
    // count > 0: that many read-backs fail; -1: all until reset with 0.
    void FailSelect(int32_t count) { selectFailures_ = count; }
    // What a high or low count pair holding 0 lasts (pwm_model_rules.h).
    void SetZeroPair(pwm_rules::ZeroPair zero);
    pwm_rules::ZeroPair ZeroPairReading() const { return zero_; }
    int32_t TraceNote(uint32_t reg, uint32_t value) const override;

    static bool ValidChannel(int32_t channel) {
        return channel >= 0 && channel < PWM_CHANNEL_COUNT;
    }
    // channel must be valid.
    const PwmChannel &Channel(int32_t channel) const {
        return channels_[static_cast<std::size_t>(channel)];
    }
    const PwmModuleRegisters &Registers() const { return registers_; }
    // channel must be valid.
    const PwmWaveform &Output(int32_t channel) const {
        return outputs_[static_cast<std::size_t>(channel)];
    }

  private:
    // Saves and loads the whole state of a session (session_state.cpp).
    friend class SessionCodec;
    // The channel that registers 8 to 15 reach: the selection must name
    // exactly one channel, else those writes go nowhere.
    std::optional<std::size_t> SelectedChannel() const;
    void WriteChannel(std::size_t channel, PwmChannelRegister reg, uint8_t value);
    void Initialise();
    // Starts or stops every channel whose bit is set in mask.
    void StartChannels(uint8_t mask);
    void StopChannels(uint8_t mask);
    // Brings channel's output signal to its waveform's level.
    void ShowOutput(std::size_t channel);
    // Schedules the earliest next change of the outputs; called after any
    // start, stop or step.
    void Reschedule();
    // The earliest of the channels' next changes, pairwise three levels
    // deep: the time just stepped waits for three comparisons, not seven.
    uint64_t EarliestEvent() const {
        static_assert(PWM_CHANNEL_COUNT == 8);
        const auto at = [this](std::size_t channel) { return outputs_[channel].NextEvent(); };
        const uint64_t low = std::min(std::min(at(0), at(1)), std::min(at(2), at(3)));
        const uint64_t high = std::min(std::min(at(4), at(5)), std::min(at(6), at(7)));
        return std::min(low, high);
    }
    bool RunsUnwatched() const { return timeline_ != nullptr && !timeline_->ChangesWatched(); }
    uint64_t Now() const { return timeline_ != nullptr ? timeline_->Now() : 0; }
    // Every signal of the module is a line: level is 0 or 1.
    void SetSignal(SignalId id, uint32_t level);

    uint8_t firmwareVersion_ = 1;
    uint8_t inputLines_ = 0;
    int32_t selectFailures_ = 0;
    PwmModuleRegisters registers_;
    std::array<PwmChannel, PWM_CHANNEL_COUNT> channels_{};
    std::array<PwmWaveform, PWM_CHANNEL_COUNT> outputs_{};
    bool trigger_ = false;
    pwm_rules::ZeroPair zero_ = pwm_rules::ZeroPair::Empty;

    Timeline *timeline_ = nullptr;
    int32_t slot_ = 0;
    std::array<SignalId, PWM_CHANNEL_COUNT> outputSignals_{};
    std::array<SignalId, PWM_CHANNEL_COUNT> inputSignals_{};
    SignalId triggerSignal_ = 0;
};

} // namespace ulvex::sim
