// The PWM output module as the driver sees it through its registers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "module.h"
#include "pwm_channel.h"
#include "ulvex_sim.h"

namespace ulvex::sim {

inline constexpr int32_t PWM_CHANNEL_COUNT = 8;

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

    int32_t Kind() const override { return KIND; }
    uint8_t Read(uint32_t reg) override;
    void Write(uint32_t reg, uint32_t value) override;
    void SetFirmwareVersion(uint8_t version) override { firmwareVersion_ = version; }

    void SetInputs(uint8_t lines) { inputLines_ = lines; }
    // count > 0: that many read-backs fail; -1: all until reset with 0.
    void FailSelect(int32_t count) { selectFailures_ = count; }

    static bool ValidChannel(int32_t channel) {
        return channel >= 0 && channel < PWM_CHANNEL_COUNT;
    }
    // channel must be valid.
    const PwmChannel &Channel(int32_t channel) const {
        return channels_[static_cast<std::size_t>(channel)];
    }
    const PwmModuleRegisters &Registers() const { return registers_; }

  private:
    // The channel that registers 8 to 15 reach: the selection must name
    // exactly one channel, else those writes go nowhere.
    std::optional<std::size_t> SelectedChannel() const;

    uint8_t firmwareVersion_ = 1;
    uint8_t inputLines_ = 0;
    int32_t selectFailures_ = 0;
    PwmModuleRegisters registers_;
    std::array<PwmChannel, PWM_CHANNEL_COUNT> channels_{};
};

} // namespace ulvex::sim
