// One channel's bit in a mask register (sync group, trigger modes). The
// module keeps these masks and the library no copy of them.
#pragma once

#include <cstdint>

#include "port_io.h"
#include "pwm_registers.h"

namespace kov::pwm {

// Sets (on) or clears channel's bit in register reg: exactly one read and one
// write of reg, the other channels' bits written back as read. The write is
// made even when the bit already had the wanted value. slot and channel
// must be in range.
void WriteChannelBit(int32_t slot, uint32_t reg, int32_t channel, bool on);

// Bit channel of register reg. Inline: a read of the trigger mode is two of
// these and nothing else.
inline bool ReadChannelBit(int32_t slot, uint32_t reg, int32_t channel) {
    return (ReadRegister(slot, reg) & SetMaskOf(channel)) != 0;
}

} // namespace kov::pwm
