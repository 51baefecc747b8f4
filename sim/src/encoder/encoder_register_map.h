// Register map of the simulated encoder module, the one its model and the
// trace decoder read. Kept apart from the driver's own map: the simulator is
// the oracle the driver is tested against.
#pragma once

#include <cstdint>
#include <string_view>

#include "ulvex_sim.h"

namespace ulvex::sim::encoder_map {

inline constexpr uint8_t MODULE_ID = ULVEX_SIM_ENCODER_MODULE_ID;
inline constexpr uint32_t AXIS_COUNT = 3;

// Read: identification (MODULE_ID). Writes are ignored.
inline constexpr uint32_t REG_ID = 0;
// Read: firmware version.
inline constexpr uint32_t REG_FIRMWARE = 16;

// Axis n owns the registers 5n+1 to 5n+5: its control byte, then its
// counter's four bytes, bits 0-7 first.
inline constexpr uint32_t FIRST_AXIS_REGISTER = 1;
inline constexpr uint32_t REGISTERS_PER_AXIS = 5;
inline constexpr uint32_t CONTROL_OFFSET = 0;
// Read: the latch's bits 8n to 8n+7 for byte n. A write to the first copies
// the counter into the latch; writes to the other three are ignored.
inline constexpr uint32_t COUNTER_OFFSET = 1;
inline constexpr uint32_t COUNTER_BYTES = 4;

// The control byte. Bits 0-2 are kept as written (bit 0 the XOR bit, bits
// 1-2 the counting mode); every write resets the counter. Bits 3, 4 and 5
// read the first, second and index lines; bits 6-7 read 0.
inline constexpr uint8_t CONFIG_BITS = 0x07;
inline constexpr uint8_t XOR_BIT = 0x01;
inline constexpr unsigned MODE_SHIFT = 1;
inline constexpr uint8_t MODE_BITS = 0x03;
inline constexpr unsigned LINES_SHIFT = 3;
inline constexpr uint8_t UNUSED_READ_BITS = 0xC0;
// The counting modes' names, by the value of bits 1-2.
inline constexpr std::string_view MODE_NAMES[] = {"Stop", "CW/CCW", "Pulse/Dir", "A/B Phase"};

// What a register with nothing to report reads.
inline constexpr uint8_t UNREAD = 0xFF;

} // namespace ulvex::sim::encoder_map
