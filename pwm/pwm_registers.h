// Register map of the PWM output module, with its identity and the
// library's status codes. Registers 8 to 15 act on the channel last
// selected through register 7.
#pragma once

#include <array>
#include <cstdint>

#include "kov_Varnel.h"
#include "module_check.h"
#include "pwm_timing.h" // ERR_HIGH_COUNT and ERR_LOW_COUNT: the timing plan's refusals
#include "slot_address.h"
#include "status.h"

namespace kov::pwm {

inline constexpr int32_t CHANNEL_COUNT = KOV_VARNEL_CHANNEL_COUNT;
inline constexpr uint8_t PWM_MODULE_ID = 0x64;

// A count that the module takes as two registers, bits 0-7 first.
struct CountRegisters {
    RegisterIndex low;  // count & COUNT_LOW_BYTE_MASK
    RegisterIndex high; // count >> COUNT_HIGH_BYTE_SHIFT: the register keeps bits 8-15
};
inline constexpr uint32_t COUNT_LOW_BYTE_MASK = 0xFF;
inline constexpr unsigned COUNT_HIGH_BYTE_SHIFT = 8;

// The registers by index; where read and write mean different things, each
// has its own name.
//
// 0   read: identification (PWM_MODULE_ID). Write 0: initialise the module.
inline constexpr RegisterIndex REG_INIT = REG_IDENTIFICATION;
// 1   read: digital inputs, inverted: input n is on when bit n reads 0.
inline constexpr RegisterIndex REG_DIGITAL_INPUTS{1};
// 2   sync group, bit n for channel n, read back as written.
inline constexpr RegisterIndex REG_SYNC_GROUP{2};
// 3   channels armed for hardware-trigger mode 1, bit n for channel n.
inline constexpr RegisterIndex REG_TRIGGER_MODE1{3};
// 4   the same for trigger mode 2.
inline constexpr RegisterIndex REG_TRIGGER_MODE2{4};
// 5   read: the selection the module holds. Write SYNC_COMMAND: stop the sync group.
inline constexpr RegisterIndex REG_SELECT_READBACK{5};
inline constexpr RegisterIndex REG_SYNC_STOP{5};
// 6   read: firmware version. Write SYNC_COMMAND: start the sync group.
inline constexpr RegisterIndex REG_FIRMWARE_VERSION{6};
inline constexpr RegisterIndex REG_SYNC_START{6};
inline constexpr uint32_t SYNC_COMMAND = 1;
// 7   write: channel select, the ChannelMask of the channel that 8 to 15 reach.
inline constexpr RegisterIndex REG_CHANNEL_SELECT{7};
//
// 8 to 15 act on the selected channel and are never read.
// 8   high count, bits 0-7; 9 bits 8-15.
inline constexpr CountRegisters HIGH_COUNT_REGISTERS = {RegisterIndex{8}, RegisterIndex{9}};
// 10  low count, bits 0-7; 11 bits 8-15.
inline constexpr CountRegisters LOW_COUNT_REGISTERS = {RegisterIndex{10}, RegisterIndex{11}};
// 12  burst count, bits 0-7; 13 bits 8-15. A count of 0 goes to 12 alone, as
//     ZERO_BURST_LOW_BYTE.
inline constexpr CountRegisters BURST_COUNT_REGISTERS = {RegisterIndex{12}, RegisterIndex{13}};
inline constexpr uint32_t ZERO_BURST_LOW_BYTE = 1;
// 14  configuration:
//       bits 0-2  prescaler
//       bit 3     enable
//       bit 4     count mode, COUNT_MODE_CONTINUOUS or COUNT_MODE_BURST
inline constexpr RegisterIndex REG_CONFIG{14};
inline constexpr unsigned CONFIG_ENABLE_SHIFT = 3;
inline constexpr unsigned CONFIG_COUNT_MODE_SHIFT = 4;
inline constexpr uint8_t COUNT_MODE_CONTINUOUS = KOV_VARNEL_COUNT_MODE_CONTINUOUS;
inline constexpr uint8_t COUNT_MODE_BURST = KOV_VARNEL_COUNT_MODE_BURST;
// 15  write START_COMMAND: start the channel.
inline constexpr RegisterIndex REG_START{15};
inline constexpr uint32_t START_COMMAND = 0;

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

// The check of an operation that takes no channel: channel 0, which always
// passes the channel test.
inline int32_t CheckPwmSlot(int32_t slot) {
    return CheckPwmModule(slot, 0);
}

} // namespace kov
