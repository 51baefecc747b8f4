// The library's record of each channel. The configuration register packs
// prescaler, enable and count mode into one byte, and none of the channel
// registers can be read back, so every write goes out from this record:
// an operation changes its own fields and the others travel along unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pwm_registers.h"
#include "slot_address.h"

namespace kov::pwm {

inline constexpr uint8_t CHANNEL_DISABLED = 0;
inline constexpr uint8_t CHANNEL_ENABLED = 1;

struct PwmChannelState {
    uint32_t highCount;  // high time in prescaled counts, at most 65,536
    uint32_t lowCount;   // low time in prescaled counts, at most 65,536
    uint32_t burstCount; // pulses of a burst, stored whole
    uint8_t prescaler;   // 0 to 7: one count lasts 2^prescaler microseconds
    uint8_t enable;      // CHANNEL_DISABLED or CHANNEL_ENABLED
    uint8_t countMode;   // COUNT_MODE_CONTINUOUS or COUNT_MODE_BURST
};

// Zero at load and never cleared, by kov_Varnel_Init neither. A setting is
// stored before the module is written and kept when the write fails, so an
// entry holds what the library last asked the module to hold.
extern PwmChannelState PwmChannelTable[SLOT_COUNT][CHANNEL_COUNT];

// ERR_SLOT, then ERR_CHANNEL, for a number out of range; 0 otherwise.
// Touches no register.
int32_t CheckChannelRange(int32_t slot, int32_t channel);

// slot and channel must be in range.
inline PwmChannelState &ChannelEntry(int32_t slot, int32_t channel) {
    return PwmChannelTable[static_cast<std::size_t>(slot)][static_cast<std::size_t>(channel)];
}

} // namespace kov::pwm
