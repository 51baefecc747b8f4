// Register map of the PWM output module, with its identity and the
// library's status codes. Registers 8 to 15 act on the channel last
// selected through register 7.
#pragma once

#include <array>
#include <cstdint>

#include "kov_Varnel.h"
#include "module_check.h"
#include "pwm_timing.h" // ERR_HIGH_COUNT and ERR_LOW_COUNT: the timing plan's refusals
#include "status.h"

namespace kov::pwm {

inline constexpr int32_t CHANNEL_COUNT = KOV_VARNEL_CHANNEL_COUNT;

// 0: identification on read (PWM_MODULE_ID), initialise on write.
inline constexpr uint32_t REG_INIT = REG_IDENTIFICATION;
inline constexpr uint8_t PWM_MODULE_ID = 0x64;
// Digital inputs, inverted: input n is on when bit n reads 0.
inline constexpr uint32_t REG_DIGITAL_INPUTS = 1;
inline constexpr uint32_t REG_SYNC_GROUP = 2;
inline constexpr uint32_t REG_TRIGGER_MODE1 = 3;
inline constexpr uint32_t REG_TRIGGER_MODE2 = 4;
// Read: the selection the module holds. Write 1: stop the sync group.
inline constexpr uint32_t REG_SELECT_READBACK = 5;
inline constexpr uint32_t REG_SYNC_STOP = 5;
// Read: firmware version. Write 1: start the sync group.
inline constexpr uint32_t REG_FIRMWARE_VERSION = 6;
inline constexpr uint32_t REG_SYNC_START = 6;
inline constexpr uint32_t REG_CHANNEL_SELECT = 7;
// The count registers take a count as two bytes, bits 0-7 first.
inline constexpr uint32_t REG_HIGH_COUNT_LOW = 8;
inline constexpr uint32_t REG_HIGH_COUNT_HIGH = 9;
inline constexpr uint32_t REG_LOW_COUNT_LOW = 10;
inline constexpr uint32_t REG_LOW_COUNT_HIGH = 11;
inline constexpr uint32_t REG_BURST_COUNT_LOW = 12;
inline constexpr uint32_t REG_BURST_COUNT_HIGH = 13;
inline constexpr uint32_t COUNT_LOW_BYTE_MASK = 0xFF;
inline constexpr unsigned COUNT_HIGH_BYTE_SHIFT = 8;
// Sent to the low register alone in place of a burst count of 0.
inline constexpr uint32_t ZERO_BURST_LOW_BYTE = 1;
// Configuration: bits 0-2 prescaler, bit 3 enable, bit 4 count mode.
inline constexpr uint32_t REG_CONFIG = 14;
inline constexpr unsigned CONFIG_ENABLE_SHIFT = 3;
inline constexpr unsigned CONFIG_COUNT_MODE_SHIFT = 4;
inline constexpr uint8_t COUNT_MODE_CONTINUOUS = KOV_VARNEL_COUNT_MODE_CONTINUOUS;
inline constexpr uint8_t COUNT_MODE_BURST = KOV_VARNEL_COUNT_MODE_BURST;
// Write 0: start the selected channel.
inline constexpr uint32_t REG_START = 15;
inline constexpr uint32_t START_COMMAND = 0;
// Written to REG_SYNC_START or REG_SYNC_STOP.
inline constexpr uint32_t SYNC_COMMAND = 1;

inline constexpr std::array<uint8_t, CHANNEL_COUNT> ChannelMask = {
    0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80,
};

inline constexpr std::array<uint8_t, CHANNEL_COUNT> ChannelClearMask = {
    0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F,
};

// channel must be 0 to 7.
constexpr uint8_t SetMaskOf(int32_t channel) {
    return ChannelMask[static_cast<std::size_t>(channel)];
}
constexpr uint8_t ClearMaskOf(int32_t channel) {
    return ChannelClearMask[static_cast<std::size_t>(channel)];
}

// The module did not confirm a channel selection: the library's own status.
inline constexpr int32_t ERR_CHANNEL_SELECT = KOV_VARNEL_ERR_CHANNEL_SELECT;

// PWMStart after a failed configuration write, SetHardwareTrigChannel for an
// unknown mode and GetHardwareTrigChannel for both trigger bits set answer
// -1: the number of ERR_MODULE_ID, not a code of their own.
inline constexpr int32_t OPERATION_FAILED = -1;

// The shared codes and the timing plan's, as the public header spells them.
static_assert(ERR_MODULE_ID == KOV_VARNEL_ERR_MODULE_ID && ERR_SLOT == KOV_VARNEL_ERR_SLOT &&
              ERR_CHANNEL == KOV_VARNEL_ERR_CHANNEL &&
              ERR_HIGH_COUNT == KOV_VARNEL_ERR_HIGH_COUNT &&
              ERR_LOW_COUNT == KOV_VARNEL_ERR_LOW_COUNT);

// The PWM library never names the slot-limit query, so its binary does not
// import it.
inline constexpr ModuleCheckParams PwmCheckParams = {PWM_MODULE_ID, CHANNEL_COUNT - 1, nullptr};

} // namespace kov::pwm

namespace kov {

inline int32_t CheckPwmModule(int32_t slot, int32_t channel) {
    return CheckModule(pwm::PwmCheckParams, slot, channel);
}

} // namespace kov
