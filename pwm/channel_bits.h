// One channel's bit in a mask register (sync group, trigger modes), and a
// register's bits one by one (digital inputs, sync group). The module keeps
// these masks and the library no copy of them.
#pragma once

#include <cstdint>

#include "port_io.h"
#include "pwm_registers.h"

namespace kov::pwm {

// Sets (on) or clears channel's bit in register reg: exactly one read and one
// write of reg, the other channels' bits written back as read. The write is
// made even when the bit already had the wanted value. slot and channel
// must be in range.
void WriteChannelBit(int32_t slot, RegisterIndex reg, int32_t channel, bool on);

// Bit channel of register reg. Inline: a read of the trigger mode is two of
// these and nothing else.
inline bool ReadChannelBit(int32_t slot, RegisterIndex reg, int32_t channel) {
    return (ReadRegister(slot, reg) & SetMaskOf(channel)) != 0;
}

// out[i] = bit i of value, for i from 0 while i < count; count <= 0 writes nothing.
// Inline: every caller passes 8, and the loop then unrolls into 8 stores.
inline void SpreadBits(uint32_t value, int32_t count, int32_t *out) {
    // Bits above 31 are 0; a wider count must not shift by 32 or more.
    for (int32_t i = 0; i < count; ++i) {
        out[i] = i < 32 ? static_cast<int32_t>((value >> i) & 1u) : 0;
    }
}

} // namespace kov::pwm
