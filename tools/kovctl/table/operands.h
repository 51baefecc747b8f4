// Operands that many rows share.
#pragma once

#include <cstdint>
#include <limits>

#include "table/command.h"

namespace kovctl {

inline constexpr int32_t HIGHEST_SLOT = 7;

inline constexpr Operand SLOT{.placeholder = "SLOT",
                              .what = "slot",
                              .type = OperandType::WHOLE,
                              .min = 0,
                              .max = HIGHEST_SLOT};

// A 32-bit integer, as the exports take it: their own checks answer one out
// of their range, and that answer is what a user may want to see.
inline constexpr Operand Int32(std::string_view placeholder, std::string_view what) {
    return {.placeholder = placeholder,
            .what = what,
            .type = OperandType::WHOLE,
            .min = std::numeric_limits<int32_t>::min(),
            .max = std::numeric_limits<int32_t>::max()};
}

inline constexpr Operand Uint32(std::string_view placeholder, std::string_view what,
                                const OperandUnit *unit = nullptr) {
    return {.placeholder = placeholder, .what = what, .type = OperandType::UNSIGNED, .unit = unit};
}

inline constexpr Operand Choice(std::string_view what, std::span<const NamedValue> choices,
                                bool allowNumber) {
    return {
        .what = what, .type = OperandType::CHOICE, .choices = choices, .allowNumber = allowNumber};
}

inline constexpr Operand CHANNEL = Int32("CHANNEL", "channel");
inline constexpr Operand AXIS = Int32("AXIS", "axis");

inline constexpr NamedValue ON_OFF[] = {{"on", 1}, {"off", 0}};

inline constexpr Operand ONLY_SLOT[] = {SLOT};
inline constexpr Operand SLOT_CHANNEL[] = {SLOT, CHANNEL};
inline constexpr Operand SLOT_AXIS[] = {SLOT, AXIS};

} // namespace kovctl
