#include "table/units.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include "table/numbers.h"

namespace kovctl {

namespace {

struct Suffix {
    std::string_view text;
    Quantity quantity;
    int exponent; // of the base unit
};

// Longest first, so that "ms" is not taken for "s".
constexpr std::array<Suffix, 7> SUFFIXES{{{"MHz", Quantity::FREQUENCY, 6},
                                          {"kHz", Quantity::FREQUENCY, 3},
                                          {"Hz", Quantity::FREQUENCY, 0},
                                          {"us", Quantity::TIME, 0},
                                          {"ms", Quantity::TIME, 3},
                                          {"%", Quantity::DUTY, 0},
                                          {"s", Quantity::TIME, 6}}};

constexpr std::string_view QuantityName(Quantity quantity) {
    switch (quantity) {
    case Quantity::FREQUENCY:
        return "a frequency (Hz, kHz, MHz)";
    case Quantity::DUTY:
        return "a duty (%)";
    case Quantity::TIME:
        break;
    }
    return "a time (us, ms, s)";
}

// A decimal number of the number grammar (numbers.h), held exactly as an
// integer and a power of ten: "2.50" is 250e-2, "1.5e3" is 15e2. No sign:
// units go on sizes.
struct Exact {
    uint64_t digits = 0;
    int exponent = 0;
};

std::optional<Exact> ExactDecimal(std::string_view text) {
    constexpr std::size_t MAX_DIGITS = 18;
    constexpr int MAX_EXPONENT = 30;
    Exact exact;
    bool point = false;
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            // Leading zeros carry nothing; more than 18 digits are no exact count.
            if ((exact.digits != 0 || c != '0') && ++count > MAX_DIGITS) {
                return std::nullopt;
            }
            exact.digits = exact.digits * 10 + static_cast<uint64_t>(c - '0');
            exact.exponent -= point ? 1 : 0;
        } else {
            return std::nullopt;
        }
    }
    if (i < text.size()) {
        int scale = 0;
        const std::string_view rest = text.substr(i + 1);
        const std::string_view digits =
            rest.starts_with('+') || rest.starts_with('-') ? rest.substr(1) : rest;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), scale);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
            scale > MAX_EXPONENT) {
            return std::nullopt;
        }
        exact.exponent += rest.starts_with('-') ? -scale : scale;
    }
    return exact;
}

const Suffix *FindSuffix(std::string_view token) {
    for (const Suffix &suffix : SUFFIXES) {
        if (token.size() > suffix.text.size() && token.ends_with(suffix.text)) {
            return &suffix;
        }
    }
    return nullptr;
}

// A token split into its number and unit, the unit's quantity checked: the
// exact number and the power of ten that takes it into the operand's unit,
// or the reason it is refused.
struct Split {
    std::optional<Exact> exact;
    int shift = 0;
    std::string error;
};

Split SplitToken(std::string_view token, const OperandUnit &unit, std::string_view what) {
    const std::string operand = std::string{what};
    const std::string quoted = "'" + std::string{token} + "'";
    const Suffix *suffix = FindSuffix(token);
    if (suffix == nullptr) {
        return {std::nullopt, 0,
                operand + ": unknown unit in " + quoted + " (Hz, kHz, MHz, %, us, ms, s)"};
    }
    if (suffix->quantity != unit.quantity) {
        return {std::nullopt, 0,
                operand + " is " + std::string{QuantityName(unit.quantity)} + ", not " + quoted};
    }
    const std::string_view number = token.substr(0, token.size() - suffix->text.size());
    // The number grammar's rules and words first (numbers.h); then the
    // exact value.
    std::string grammar;
    const auto checked = ParseDecimal(number, what, grammar);
    if (!checked) {
        return {std::nullopt, 0, grammar + " (before the unit " + std::string{suffix->text} + ")"};
    }
    if (*checked < 0) {
        return {std::nullopt, 0, operand + " cannot be negative, not " + quoted};
    }
    const auto exact = ExactDecimal(number);
    if (!exact) {
        return {std::nullopt, 0,
                operand + ": " + quoted +
                    " is no number with a unit (digits with one point at most and an exponent, "
                    "then the unit; at most 18 digits)"};
    }
    return {exact, exact->exponent + suffix->exponent - unit.exponent, {}};
}

} // namespace

bool HasUnit(std::string_view token) {
    if (token.starts_with("0x") || token.starts_with("0X")) {
        return false; // hexadecimal digits, not a unit
    }
    // A number first (a word such as "nan" is no number with a unit).
    const std::string_view number = token.starts_with('-') ? token.substr(1) : token;
    if (number.empty() ||
        (std::isdigit(static_cast<unsigned char>(number.front())) == 0 && number.front() != '.')) {
        return false;
    }
    return std::isalpha(static_cast<unsigned char>(token.back())) != 0 || token.back() == '%';
}

std::optional<uint64_t> ParseWithUnit(std::string_view token, const OperandUnit &unit, uint64_t max,
                                      std::string_view what, std::string &error) {
    const Split split = SplitToken(token, unit, what);
    if (!split.exact) {
        error = split.error;
        return std::nullopt;
    }
    int shift = split.shift;
    uint64_t value = split.exact->digits;
    const std::string tooLarge = std::string{what} + ": '" + std::string{token} +
                                 "' is more than " + std::to_string(max) + " " +
                                 std::string{unit.name};
    for (; shift > 0; --shift) {
        if (value > max / 10) {
            error = tooLarge;
            return std::nullopt;
        }
        value *= 10;
    }
    for (; shift < 0; ++shift) {
        if (value % 10 != 0) {
            error = std::string{what} + ": '" + std::string{token} + "' is not a whole number of " +
                    std::string{unit.name} +
                    (unit.exactForm.empty() ? std::string{}
                                            : "; " + std::string{unit.exactForm} + " takes it");
            return std::nullopt;
        }
        value /= 10;
    }
    if (value > max) {
        error = tooLarge;
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseWithUnitReal(std::string_view token, const OperandUnit &unit,
                                        std::string_view what, std::string &error) {
    const Split split = SplitToken(token, unit, what);
    if (!split.exact) {
        error = split.error;
        return std::nullopt;
    }
    const double value = static_cast<double>(split.exact->digits) * std::pow(10.0, split.shift);
    if (!std::isfinite(value) || value > 3.4e38) {
        error = std::string{what} + ": '" + std::string{token} + "' is too large";
        return std::nullopt;
    }
    return value;
}

} // namespace kovctl
