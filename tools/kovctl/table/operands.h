// Operands that many rows share.
#pragma once

#include <cstdint>
#include <limits>

#include "table/command.h"

namespace kovctl {

inline constexpr int32_t HIGHEST_SLOT = 7;

// The statuses both drivers refuse a slot and a channel or axis with.
inline constexpr int32_t REFUSED_SLOT = -2;
inline constexpr int32_t REFUSED_CHANNEL = -3;

inline constexpr Operand SLOT{.placeholder = "SLOT",
                              .what = "slot",
                              .type = OperandType::WHOLE,
                              .refusedAs = REFUSED_SLOT,
                              .min = 0,
                              .max = HIGHEST_SLOT,
                              .accepts = "0 to 7, within the backplane's slot limit (kovctl "
                                         "scan shows it)"};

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

// operand, refused by the driver with status unless it is what accepts says.
inline constexpr Operand RuledBy(Operand operand, int32_t status, std::string_view accepts) {
    operand.refusedAs = status;
    operand.accepts = accepts;
    return operand;
}

inline constexpr Operand CHANNEL = RuledBy(Int32("CHANNEL", "channel"), REFUSED_CHANNEL, "0 to 7");
inline constexpr Operand AXIS = RuledBy(Int32("AXIS", "axis"), REFUSED_CHANNEL, "0 to 2");

inline constexpr NamedValue ON_OFF[] = {{"on", 1}, {"off", 0}};

inline constexpr Operand ONLY_SLOT[] = {SLOT};
inline constexpr Operand SLOT_CHANNEL[] = {SLOT, CHANNEL};
inline constexpr Operand SLOT_AXIS[] = {SLOT, AXIS};

} // namespace kovctl
