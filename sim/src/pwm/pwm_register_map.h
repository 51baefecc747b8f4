// Register map of the simulated PWM module, the one its model and the trace
// decoder read. Kept apart from the driver's own map: the simulator is the
// oracle the driver is tested against.
#pragma once

#include <cstdint>

#include "ulvex_sim.h"

namespace ulvex::sim {

namespace pwm_map {

inline constexpr uint8_t MODULE_ID = ULVEX_SIM_PWM_MODULE_ID;
inline constexpr uint32_t CHANNEL_COUNT = ULVEX_SIM_PWM_CHANNEL_COUNT;

// Read: identification (MODULE_ID). Write: initialise the module.
inline constexpr uint32_t REG_ID = 0;
inline constexpr uint32_t REG_INIT = 0;
// Read: the digital inputs, inverted: input n is on while bit n reads 0.
inline constexpr uint32_t REG_INPUTS = 1;
// Channel n in bit n; kept as written and read back.
inline constexpr uint32_t REG_SYNC_GROUP = 2;
inline constexpr uint32_t REG_TRIGGER_MODE1 = 3;
inline constexpr uint32_t REG_TRIGGER_MODE2 = 4;
// Read: the selection. Write: stop the sync group.
inline constexpr uint32_t REG_SELECT_READBACK = 5;
inline constexpr uint32_t REG_SYNC_STOP = 5;
// Read: firmware version. Write: start the sync group.
inline constexpr uint32_t REG_FIRMWARE = 6;
inline constexpr uint32_t REG_SYNC_START = 6;
// The channel that registers 8 to 15 reach: exactly one bit set.
inline constexpr uint32_t REG_SELECT = 7;
// The selected channel's registers, 8 to 15 (PwmChannelRegister).
inline constexpr uint32_t REG_FIRST_CHANNEL = 8;
inline constexpr uint32_t REG_LAST_CHANNEL = 15;
// Register 14: bits 0-2 prescaler, bit 3 enable, bit 4 count mode (1 burst).
inline constexpr uint8_t CONFIG_PRESCALER_MASK = 0x07;
inline constexpr unsigned CONFIG_ENABLE_BIT = 3;
inline constexpr unsigned CONFIG_COUNT_MODE_BIT = 4;
// What a register with nothing to report reads.
inline constexpr uint8_t UNREAD = 0xFF;

} // namespace pwm_map

// Offsets of the per-channel registers from the first of them (register 8).
// Each count is a pair: low byte, then high byte.
enum class PwmChannelRegister : uint32_t {
    HighCountLow = 0,
    HighCountHigh = 1,
    LowCountLow = 2,
    LowCountHigh = 3,
    BurstCountLow = 4,
    BurstCountHigh = 5,
    Config = 6,
    Start = 7,
};

inline constexpr uint32_t PWM_CHANNEL_REGISTER_COUNT =
    pwm_map::REG_LAST_CHANNEL - pwm_map::REG_FIRST_CHANNEL + 1;

} // namespace ulvex::sim
