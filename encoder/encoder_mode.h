// Counting modes of an encoder axis (bits 1-2 of its control byte) and their
// display names.
#pragma once

#include <cstdint>

#include "kov_Ostrin.h"

namespace kov::encoder {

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

} // namespace kov::encoder
