// Units on operands: 1kHz, 2.5MHz, 25%, 250us, 1.5ms. A number with a unit
// is converted exactly into the unit the export takes (for duty-deci, 10Hz
// is 100 tenths); a plain number is the export's own unit, as before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovctl {

enum class Quantity { FREQUENCY, DUTY, TIME };

// The unit an operand is taken in: a quantity and the power of ten of its
// base unit (Hz, %, us) it counts, e.g. tenths of a hertz: FREQUENCY, -1.
struct OperandUnit {
    Quantity quantity;
    int exponent;
    std::string_view name;           // "whole hertz", said in a refusal
    std::string_view exactForm = {}; // the form that takes what this one cannot, if any
};

inline constexpr OperandUnit HERTZ{Quantity::FREQUENCY, 0, "hertz",
                                   "duty-deci (tenths) or duty-float"};
inline constexpr OperandUnit TENTHS_HERTZ{Quantity::FREQUENCY, -1, "tenths of a hertz",
                                          "duty-float"};
inline constexpr OperandUnit PERCENT{Quantity::DUTY, 0, "percent",
                                     "duty-deci (tenths) or duty-float"};
inline constexpr OperandUnit TENTHS_PERCENT{Quantity::DUTY, -1, "tenths of a percent",
                                            "duty-float"};
inline constexpr OperandUnit MICROSECONDS{Quantity::TIME, 0, "microseconds"};
inline constexpr OperandUnit MILLISECONDS{Quantity::TIME, 3, "milliseconds"};
inline constexpr OperandUnit SECONDS{Quantity::TIME, 6, "seconds"};

// Whether token is a number that ends in a unit (a letter or %): then it is
// read here.
bool HasUnit(std::string_view token);

// token (with a unit) in unit, exactly, and at most max; else nullopt and
// the reason in error, what naming the operand.
std::optional<uint64_t> ParseWithUnit(std::string_view token, const OperandUnit &unit, uint64_t max,
                                      std::string_view what, std::string &error);
// The same as a decimal number, for the float form (not necessarily whole).
std::optional<double> ParseWithUnitReal(std::string_view token, const OperandUnit &unit,
                                        std::string_view what, std::string &error);

} // namespace kovctl
