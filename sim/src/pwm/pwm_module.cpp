/*
 * Turns register writes, trigger edges and the passing of virtual time into level changes on the
 * module's outputs. A write lands in the module-wide registers or, through the selection, in one
 * channel's latched state, from which that channel's waveform is started. Changes that fall due
 * later are made by RunEvents, or in one run by EndAdvance when nothing watches them. Whatever
 * starts, stops or steps a waveform must then show its output and schedule the next change, or
 * signals and schedule fall behind it. Register access also works before Attach: time then reads
 * 0, and signals and scheduling are skipped.
 */
#include "pwm_module.h"

#include <algorithm>
#include <bit>
#include <string>

#include "pwm_model_rules.h"
#include "pwm_register_map.h"

namespace ulvex::sim {

namespace {
using namespace pwm_map;

// Whether bit channel of a mask register is set.
bool InMask(uint8_t mask, std::size_t channel) {
    return ((static_cast<unsigned>(mask) >> channel) & 1u) != 0;
}
} // namespace

uint8_t PwmModule::Read(uint32_t reg) {
    switch (reg) {
    case REG_ID:
        return MODULE_ID;
    case REG_INPUTS:
        return static_cast<uint8_t>(~inputLines_);
    case REG_SYNC_GROUP:
        return registers_.syncMask;
    case REG_TRIGGER_MODE1:
        return registers_.trigger1Mask;
    case REG_TRIGGER_MODE2:
        return registers_.trigger2Mask;
    case REG_SELECT_READBACK:
        // Only the read-back is falsified: the selection itself stays, so channel writes still
        // reach the selected channel. A negative count is never stepped, so it lasts until it is
        // set anew.
        if (selectFailures_ != 0) {
            if (selectFailures_ > 0) {
                --selectFailures_;
            }
            return 0;
        }
        return registers_.selection;
    case REG_FIRMWARE:
        return firmwareVersion_;
    // The channel registers have no case above, so latched counts and configurations cannot be
    // read back.
    default:
        return UNREAD;
    }
}

void PwmModule::Write(uint32_t reg, uint32_t value) {
    const uint8_t byte = Low8(value);
    switch (reg) {
    case REG_INIT:
        Initialise();
        return;
    case REG_SYNC_GROUP:
        registers_.syncMask = byte;
        return;
    case REG_TRIGGER_MODE1:
        registers_.trigger1Mask = byte;
        return;
    case REG_TRIGGER_MODE2:
        registers_.trigger2Mask = byte;
        return;
    // Counted even when the sync mask is 0 and no channel stops.
    case REG_SYNC_STOP:
        ++registers_.syncStops;
        StopChannels(registers_.syncMask);
        return;
    case REG_SYNC_START:
        ++registers_.syncStarts;
        StartChannels(registers_.syncMask);
        return;
    case REG_SELECT:
        registers_.selection = byte;
        return;
    default:
        break;
    }
    // Unsigned, so a register below the first channel register wraps to a huge offset; it is used
    // only after the range test that follows.
    const uint32_t offset = reg - REG_FIRST_CHANNEL;
    if (reg < REG_FIRST_CHANNEL || offset >= PWM_CHANNEL_REGISTER_COUNT) {
        return;
    }
    if (const auto channel = SelectedChannel()) {
        WriteChannel(*channel, static_cast<PwmChannelRegister>(offset), byte);
    }
}

// The setting is held twice: the waveforms have their own, and TraceNote answers from the
// module's.
void PwmModule::SetZeroPair(pwm_rules::ZeroPair zero) {
    zero_ = zero;
    for (PwmWaveform &output : outputs_) {
        output.SetZeroPair(zero);
    }
}

int32_t PwmModule::TraceNote(uint32_t reg, uint32_t value) const {
    // The driver writes a pair's low byte, then its high byte: the high
    // byte's write is the one that leaves the pair as it stays.
    const uint32_t offset = reg - REG_FIRST_CHANNEL;
    const auto high = static_cast<uint32_t>(PwmChannelRegister::HighCountHigh);
    const auto low = static_cast<uint32_t>(PwmChannelRegister::LowCountHigh);
    const auto channel = SelectedChannel();
    if (reg < REG_FIRST_CHANNEL || (offset != high && offset != low) || !channel ||
        Low8(value) != 0) {
        return 0;
    }
    const PwmChannel &latched = channels_[*channel];
    const uint16_t pair = offset == high ? latched.highCount : latched.lowCount;
    // The high byte comes from the value being written and only the low byte from the latch, so
    // the answer is the same before and after that write. Writing 0 over a latched 0x012C leaves
    // 0x2C, so no note; over 0x0100 it leaves 0, which is noted.
    if ((pair & 0xFFu) != 0) {
        return 0;
    }
    return TRACE_NOTE_ZERO_PAIR | (zero_ == pwm_rules::ZeroPair::Full ? TRACE_NOTE_ZERO_FULL : 0);
}

void PwmModule::WriteChannel(std::size_t channel, PwmChannelRegister reg, uint8_t value) {
    PwmChannel &latched = channels_[channel];
    // Latched first, because the enable test and the start below read the channel's new state.
    latched.Latch(reg, value);
    if (reg == PwmChannelRegister::Config && pwm_rules::ConfigStops(latched.Enable())) {
        outputs_[channel].Stop();
    } else if (reg == PwmChannelRegister::Start) {
        outputs_[channel].Start(Now(), latched);
    } else {
        // Counts, and a configuration with enable set, move no output now, so signal and schedule
        // still hold.
        return;
    }
    ShowOutput(channel);
    Reschedule();
}

void PwmModule::Initialise() {
    // Stops every channel and keeps every register (pwm_model_rules.h).
    StopChannels(0xFF);
}

// Time stands still during the loop, so all channels in the mask start at the same instant: 0x05
// starts channels 0 and 2 together. One reschedule after the loop covers them all.
void PwmModule::StartChannels(uint8_t mask) {
    for (std::size_t channel = 0; channel < outputs_.size(); ++channel) {
        if (InMask(mask, channel)) {
            outputs_[channel].Start(Now(), channels_[channel]);
            ShowOutput(channel);
        }
    }
    Reschedule();
}

// Also runs from the destructor, where it still reaches the timeline, so an attached module must
// not outlive its timeline.
void PwmModule::StopChannels(uint8_t mask) {
    for (std::size_t channel = 0; channel < outputs_.size(); ++channel) {
        if (InMask(mask, channel)) {
            outputs_[channel].Stop();
            ShowOutput(channel);
        }
    }
    Reschedule();
}

void PwmModule::SetInputs(uint8_t lines) {
    inputLines_ = lines;
    for (std::size_t line = 0; line < inputSignals_.size(); ++line) {
        SetSignal(inputSignals_[line], InMask(lines, line) ? 1 : 0);
    }
}

void PwmModule::SetTrigger(bool level) {
    // A repeated level is no edge and must not restart armed channels.
    if (level == trigger_) {
        return;
    }
    trigger_ = level;
    SetSignal(triggerSignal_, level ? 1 : 0);
    uint8_t starting = 0;
    for (std::size_t channel = 0; channel < outputs_.size(); ++channel) {
        // With a mode 1 mask of 0x03 and a mode 2 mask of 0x02, a rising edge starts channels 0
        // and 1, a falling one only channel 1.
        if (pwm_rules::StartsOnTriggerEdge(InMask(registers_.trigger1Mask, channel),
                                           InMask(registers_.trigger2Mask, channel), level)) {
            starting = static_cast<uint8_t>(starting | (1u << channel));
        }
    }
    StartChannels(starting);
}

void PwmModule::Attach(Timeline &timeline, int32_t slot) {
    // Set before anything is shown, since SetSignal does nothing without a timeline.
    timeline_ = &timeline;
    slot_ = slot;
    const std::string scope = "slot" + std::to_string(slot) + "_pwm";
    for (std::size_t n = 0; n < outputSignals_.size(); ++n) {
        outputSignals_[n] =
            timeline.AddSignal(scope, "out" + std::to_string(n), 1, 0,
                               {slot, ULVEX_SIM_SIGNAL_PWM_OUTPUT, static_cast<int32_t>(n)});
    }
    for (std::size_t n = 0; n < inputSignals_.size(); ++n) {
        inputSignals_[n] =
            timeline.AddSignal(scope, "di" + std::to_string(n), 1, 0,
                               {slot, ULVEX_SIM_SIGNAL_PWM_INPUT, static_cast<int32_t>(n)});
    }
    triggerSignal_ =
        timeline.AddSignal(scope, "trigger", 1, 0, {slot, ULVEX_SIM_SIGNAL_PWM_TRIGGER, 0});
    // A module placed where another was starts from its own state.
    for (std::size_t n = 0; n < outputSignals_.size(); ++n) {
        ShowOutput(n);
    }
    SetInputs(inputLines_);
    SetSignal(triggerSignal_, trigger_ ? 1 : 0);
}

void PwmModule::RunEvents() {
    const uint64_t now = Now();
    // The due channels step, then the next change is the earliest of all.
#pragma GCC unroll 8
    for (std::size_t channel = 0; channel < outputs_.size(); ++channel) {
        if (outputs_[channel].NextEvent() <= now) {
            outputs_[channel].Step(now, channels_[channel]);
            ShowOutput(channel);
        }
    }
    // The timeline is used unchecked here, so this may run only after Attach.
    timeline_->Schedule(slot_, EarliestEvent());
}

void PwmModule::BeginAdvance() {
    if (RunsUnwatched()) {
        // Takes the slot out of the schedule for the length of the advance; the Reschedule in
        // EndAdvance puts it back.
        timeline_->Schedule(slot_, NEVER);
    }
}

void PwmModule::EndAdvance() {
    // Must come out as it did in BeginAdvance: if watching began in between, this return would
    // leave the slot scheduled for NEVER.
    if (!RunsUnwatched()) {
        return;
    }
    const uint64_t now = Now();
    for (std::size_t channel = 0; channel < outputs_.size(); ++channel) {
        if (outputs_[channel].NextEvent() <= now) {
            // Only the final level is shown. A channel with a 10 us period makes some 200 changes
            // in 1,000 us, yet sets its signal once.
            outputs_[channel].RunUntil(now, channels_[channel]);
            ShowOutput(channel);
        }
    }
    Reschedule();
}

void PwmModule::ShowOutput(std::size_t channel) {
    SetSignal(outputSignals_[channel], outputs_[channel].Level());
}

void PwmModule::Reschedule() {
    if (timeline_ != nullptr) {
        timeline_->Schedule(slot_, EarliestEvent());
    }
}

void PwmModule::SetSignal(SignalId id, uint32_t level) {
    if (timeline_ != nullptr) {
        timeline_->SetFitting(id, level);
    }
}

std::optional<std::size_t> PwmModule::SelectedChannel() const {
    // Exactly one bit, tested without a population count (a library call
    // on targets without the instruction).
    const unsigned selection = registers_.selection;
    // Clearing the lowest set bit leaves 0 if it was the only one: 0x04 & 0x03 is 0, so channel 2
    // is selected, while 0x06 & 0x05 is 0x04, so none is. A selection of 0 would pass that test
    // and is caught first.
    if (selection == 0 || (selection & (selection - 1)) != 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::countr_zero(registers_.selection));
}

} // namespace ulvex::sim
