// What the benchmark's port layer answers, by address alone: the PWM
// module's identification byte in slot 0, the encoder's in slot 1, the
// selection read-back that confirms channel 0, and 0 everywhere else. Fixed
// bytes, so every call takes the same path each time.
#pragma once

#include <cstdint>

#include "slot_address.h"
#include "ulvex_sim.h"

namespace kov::bench {

inline constexpr int32_t PWM_SLOT = 0;
inline constexpr int32_t ENCODER_SLOT = 1;
inline constexpr uint32_t PWM_BASE = SlotBaseAddress[PWM_SLOT];
inline constexpr uint32_t ENCODER_BASE = SlotBaseAddress[ENCODER_SLOT];
inline constexpr int32_t SLOT_LIMIT = 7;

constexpr int32_t NullRead(uint32_t address) {
    switch (address & 0x7FFu) { // the register within its slot
    case 0:
        return static_cast<int32_t>(address < ENCODER_BASE ? ULVEX_SIM_PWM_MODULE_ID
                                                           : ULVEX_SIM_ENCODER_MODULE_ID);
    case 5:
        return 0x01; // ChannelMask of channel 0
    default:
        return 0;
    }
}

} // namespace kov::bench
