// The per-axis cache of counting mode and XOR bit, and the routines that
// read and write an axis's control register. Mode and XOR bit share that
// register, so whichever is set, the other goes to the module from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "encoder_registers.h"
#include "slot_address.h"

namespace kov::encoder {

struct AxisConfig {
    uint8_t mode;      // EncoderMode, 0 to 3
    uint8_t xorInvert; // 0 or 1
};

inline constexpr std::size_t AXIS_ENTRY_COUNT =
    static_cast<std::size_t>(SLOT_COUNT) * static_cast<std::size_t>(AXIS_COUNT);

// Slot by slot, entry slot * 3 + axis. Zero at load and never reset: an
// entry holds the last value set or read for each field.
extern std::array<AxisConfig, AXIS_ENTRY_COUNT> AxisConfigTable;

// slot and axis must have passed the module check. The index is formed in
// the table's own index type.
inline AxisConfig &AxisEntry(int32_t slot, int32_t axis) {
    return AxisConfigTable[static_cast<std::size_t>(slot) * static_cast<std::size_t>(AXIS_COUNT) +
                           static_cast<std::size_t>(axis)];
}

// The control byte for config: bits 3 to 7 zero.
constexpr uint8_t ControlByte(const AxisConfig &config) {
    return static_cast<uint8_t>(((config.mode & CONTROL_MODE_MASK) << CONTROL_MODE_SHIFT) |
                                ((config.xorInvert & CONTROL_XOR_MASK) << CONTROL_XOR_SHIFT));
}

// Bit shift of byte, as 0 or 1.
constexpr int32_t BitOf(uint8_t byte, unsigned shift) {
    return static_cast<int32_t>((static_cast<uint32_t>(byte) >> shift) & 1u);
}

// Runs the module check for slot and axis; when it passes, reads register
// 5*axis+1 once into byte. Returns the check's status (byte untouched on
// failure). The first step of every operation that looks at or rewrites
// the control byte.
int32_t ReadAxisControl(int32_t slot, int32_t axis, uint8_t &byte);

// Runs the module check, then resets the axis's counter by writing its
// control byte back with the configuration bits as read and bits 3-7 zero.
// Returns the check's status. The axis cache is not touched.
int32_t ResetCounter(int32_t slot, int32_t axis);

// Runs the module check, writes config's control byte to the axis (which
// resets its counter) and then runs ResetCounter. Returns the first failing
// check's status, else 0.
int32_t WriteAxisConfig(int32_t slot, int32_t axis, const AxisConfig *config);

} // namespace kov::encoder
