// One channel of the simulated PWM module: what its registers 8 to 15 have
// latched. The module decodes the bus; this only keeps the channel's state.
#pragma once

#include <cstdint>

#include "pwm_register_map.h"

namespace ulvex::sim {

struct PwmChannel {
    // Each count is a pair of 8-bit registers: low byte, then high byte.
    uint16_t highCount = 0;
    uint16_t lowCount = 0;
    uint16_t burstCount = 0;
    // Bits 0-2 prescaler, bit 3 enable, bit 4 count mode; kept as written.
    uint8_t config = 0;
    uint32_t starts = 0;

    uint8_t Prescaler() const {
        return static_cast<uint8_t>(config & pwm_map::CONFIG_PRESCALER_MASK);
    }
    uint8_t Enable() const { return ConfigBit(pwm_map::CONFIG_ENABLE_BIT); }
    uint8_t CountMode() const { return ConfigBit(pwm_map::CONFIG_COUNT_MODE_BIT); }

    void Latch(PwmChannelRegister reg, uint8_t value) {
        switch (reg) {
        case PwmChannelRegister::HighCountLow:
            SetLowByte(highCount, value);
            break;
        case PwmChannelRegister::HighCountHigh:
            SetHighByte(highCount, value);
            break;
        case PwmChannelRegister::LowCountLow:
            SetLowByte(lowCount, value);
            break;
        case PwmChannelRegister::LowCountHigh:
            SetHighByte(lowCount, value);
            break;
        case PwmChannelRegister::BurstCountLow:
            SetLowByte(burstCount, value);
            break;
        case PwmChannelRegister::BurstCountHigh:
            SetHighByte(burstCount, value);
            break;
        case PwmChannelRegister::Config:
            config = value;
            break;
        case PwmChannelRegister::Start:
            ++starts;
            break;
        }
    }

  private:
    uint8_t ConfigBit(unsigned bit) const { return static_cast<uint8_t>((config >> bit) & 1u); }
    static void SetLowByte(uint16_t &pair, uint8_t value) {
        pair = static_cast<uint16_t>((pair & 0xFF00u) | value);
    }
    static void SetHighByte(uint16_t &pair, uint8_t value) {
        pair = static_cast<uint16_t>((pair & 0x00FFu) | (static_cast<uint32_t>(value) << 8));
    }
};

} // namespace ulvex::sim
