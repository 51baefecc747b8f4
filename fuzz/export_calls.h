// The exports of both driver libraries, each called with arguments decoded
// from the input and checked against the accesses it made.
#pragma once

#include <cstddef>

#include "input_reader.h"

namespace kov::fuzz {

using ExportCall = void (*)(InputReader &in);

extern const ExportCall PwmExportCalls[];
extern const size_t PWM_EXPORT_COUNT;
extern const ExportCall EncoderExportCalls[];
extern const size_t ENCODER_EXPORT_COUNT;

// Fill for out-parameters: a failed call must leave it as it is.
inline constexpr int32_t CANARY = 0x5A5A5A5A;

} // namespace kov::fuzz
