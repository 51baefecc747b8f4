// Register map of the 3-axis encoder counter module, with its identity,
// counting modes and the library's status codes.
//
// Axis n owns the five registers 5n+1 to 5n+5: its control and status byte,
// then its counter, bits 0-7 first. A write to the axis's first counter
// register latches the counter; the four counter registers then read the
// latched value, so a 32-bit count is read consistently one byte at a time.
// Every write of the control register resets the axis's counter, whatever
// the value.
#pragma once

#include <cstdint>

#include "kov_Ostrin.h"
#include "module_check.h"
#include "slot_address.h"
#include "status.h"

namespace kov::encoder {

inline constexpr int32_t AXIS_COUNT = KOV_OSTRIN_AXIS_COUNT;

// 0 (REG_IDENTIFICATION): identification, never written.
inline constexpr uint8_t ENCODER_MODULE_ID = 0x32;

inline constexpr uint32_t FIRST_AXIS_REGISTER = 1;
inline constexpr uint32_t REGISTERS_PER_AXIS = 5;
// Offsets inside an axis's block.
inline constexpr uint32_t AXIS_CONTROL_OFFSET = 0;
inline constexpr uint32_t AXIS_COUNTER_OFFSET = 1;
inline constexpr uint32_t COUNTER_BYTES = 4;

// axis must be 0 to 2: every caller has passed the module check.
constexpr RegisterIndex AxisRegister(int32_t axis, uint32_t offset) {
    return RegisterIndex{FIRST_AXIS_REGISTER + REGISTERS_PER_AXIS * static_cast<uint32_t>(axis) +
                         offset};
}

// Read: control and status byte. Write: control byte, bits 3-7 zero.
//   bit 0     XOR bit
//   bits 1-2  counting mode (EncoderMode)
//   bit 3     first input line (read only)
//   bit 4     second input line (read only)
//   bit 5     index line (read only)
constexpr RegisterIndex AxisControlRegister(int32_t axis) {
    return AxisRegister(axis, AXIS_CONTROL_OFFSET);
}
inline constexpr unsigned CONTROL_XOR_SHIFT = 0;
inline constexpr uint8_t CONTROL_XOR_MASK = 0x01;
inline constexpr unsigned CONTROL_MODE_SHIFT = 1;
inline constexpr uint8_t CONTROL_MODE_MASK = 0x03;
// The XOR bit and the mode: what a counter reset writes back unchanged.
inline constexpr uint8_t CONTROL_CONFIG_BITS = 0x07;
inline constexpr unsigned STATUS_FIRST_LINE_SHIFT = 3;
inline constexpr unsigned STATUS_SECOND_LINE_SHIFT = 4;
inline constexpr unsigned STATUS_INDEX_LINE_SHIFT = 5;

// Counting modes, bits 1-2 of the control byte, numbered as the public
// header numbers them.
enum EncoderMode : uint8_t {
    ENCODER_MODE_STOP = KOV_OSTRIN_MODE_STOP,
    ENCODER_MODE_CW_CCW = KOV_OSTRIN_MODE_CW_CCW,
    ENCODER_MODE_PULSE_DIR = KOV_OSTRIN_MODE_PULSE_DIR,
    ENCODER_MODE_AB_PHASE = KOV_OSTRIN_MODE_AB_PHASE,
};
inline constexpr int32_t ENCODER_MODE_COUNT = 4;

// In mode order, each name zero-filled to its field. The library carries the
// table as read-only data; no export reads it.
extern const char EncoderModeNames[ENCODER_MODE_COUNT][KOV_OSTRIN_MODE_NAME_SIZE];

// Counter bits 8*byte to 8*byte+7 (byte 0 to 3), from the latch.
constexpr RegisterIndex CounterByteRegister(int32_t axis, uint32_t byte) {
    return AxisRegister(axis, AXIS_COUNTER_OFFSET + byte);
}
// Writing this value to the first counter register latches the counter.
constexpr RegisterIndex CounterLatchRegister(int32_t axis) {
    return CounterByteRegister(axis, 0);
}
inline constexpr uint32_t COUNTER_LATCH = 0;

// Axis 2's counter bits 24-31 (from the latch) on read. Init tests it and,
// when it is not 0, writes it back with bit 0 clear; how the module answers
// that write is not known.
inline constexpr RegisterIndex REG_INIT{15};
static_assert(REG_INIT == CounterByteRegister(2, 3));
inline constexpr uint8_t INIT_KEEP_BITS = 0xFE;

// Firmware version byte, read only.
inline constexpr RegisterIndex REG_FIRMWARE_VERSION{16};

// A mode or XOR value out of range: the library's own status.
inline constexpr int32_t ERR_VALUE = KOV_OSTRIN_ERR_VALUE;
// The shared codes, as the public header spells them.
static_assert(KOV_OSTRIN_OK == STATUS_OK && KOV_OSTRIN_ERR_MODULE_ID == ERR_MODULE_ID &&
              KOV_OSTRIN_ERR_SLOT == ERR_SLOT && KOV_OSTRIN_ERR_CHANNEL == ERR_CHANNEL);

// The encoder library also asks the platform's slot limit.
inline constexpr ModuleCheckParams EncoderCheckParams = {ENCODER_MODULE_ID, AXIS_COUNT - 1,
                                                         &QuerySlotLimit};

} // namespace kov::encoder

namespace kov {

inline int32_t CheckEncoderModule(int32_t slot, int32_t axis) {
    return CheckModule(encoder::EncoderCheckParams, slot, axis);
}

} // namespace kov
