/*
 * Changes one channel's bit by read-modify-write; the caller's slot lock must span both accesses.
 */
#include "channel_bits.h"

#include "port_io.h"
#include "pwm_registers.h"

namespace kov::pwm {

void WriteChannelBit(int32_t slot, RegisterIndex reg, int32_t channel, bool on) {
    const uint8_t mask = ReadRegister(slot, reg);
    // Clearing channel 2 in 0x05 gives 0x05 & 0xFB = 0x01.
    const uint8_t updated = on ? static_cast<uint8_t>(mask | SetMaskOf(channel))
                               : static_cast<uint8_t>(mask & ClearMaskOf(channel));
    WriteRegister(slot, reg, updated);
}

} // namespace kov::pwm
