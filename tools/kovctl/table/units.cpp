#include "table/units.h"

#include <cctype>
#include <cmath>

#include "table/numbers.h"

namespace kovctl {

namespace {

// Read through std::optional, which cppcheck 2.10 does not follow.
struct Suffix {
    // cppcheck-suppress unusedStructMember
    Quantity quantity;
    // cppcheck-suppress unusedStructMember
    int exponent; // of the base unit
};

std::string Lower(std::string_view text) {
    std::string lower{text};
    for (char &c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// The micro sign as users type it: u, U+00B5 (micro sign), U+03BC (Greek
// mu), and on Windows the byte the ANSI code pages give it.
bool IsMicro(std::string_view prefix) {
#ifdef _WIN32
    if (prefix == "\xB5") {
        return true;
    }
#endif
    return prefix == "u" || prefix == "\xC2\xB5" || prefix == "\xCE\xBC";
}

// Hz in any case after an optional k or K (kilo) or M (mega); us (with u
// or either micro sign), ms and s; %. A lower-case m before Hz would be
// milli and is no frequency a module takes: it is refused by name.
std::optional<Suffix> ReadSuffix(std::string_view unit, bool &milliHertz) {
    milliHertz = false;
    if (unit == "%") {
        return Suffix{Quantity::DUTY, 0};
    }
    if (unit.size() >= 2 && Lower(unit.substr(unit.size() - 2)) == "hz") {
        const std::string_view prefix = unit.substr(0, unit.size() - 2);
        if (prefix.empty()) {
            return Suffix{Quantity::FREQUENCY, 0};
        }
        if (prefix == "k" || prefix == "K") {
            return Suffix{Quantity::FREQUENCY, 3};
        }
        if (prefix == "M") {
            return Suffix{Quantity::FREQUENCY, 6};
        }
        milliHertz = prefix == "m";
        return std::nullopt;
    }
    if (unit.ends_with('s')) {
        const std::string_view prefix = unit.substr(0, unit.size() - 1);
        if (prefix.empty()) {
            return Suffix{Quantity::TIME, 6};
        }
        if (prefix == "m") {
            return Suffix{Quantity::TIME, 3};
        }
        if (IsMicro(prefix)) {
            return Suffix{Quantity::TIME, 0};
        }
    }
    return std::nullopt;
}

bool IsUnitByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return std::isalpha(byte) != 0 || c == '%' || byte >= 0x80;
}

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

constexpr std::string_view UnitsOf(Quantity quantity) {
    switch (quantity) {
    case Quantity::FREQUENCY:
        return "Hz, kHz, MHz; any case of Hz, k or K";
    case Quantity::DUTY:
        return "%";
    case Quantity::TIME:
        break;
    }
    return "us, ms, s; u or the micro sign in us";
}

// A token split into its number and unit, the unit's quantity checked: the
// exact number and the power of ten that takes it into the operand's unit,
// or the reason it is refused.
struct Split {
    std::optional<ExactDecimal> exact;
    int shift = 0;
    std::string error;
};

Split SplitToken(std::string_view token, const OperandUnit &unit, std::string_view what) {
    const std::string operand = std::string{what};
    const std::string quoted = QuoteOperand(token);
    std::size_t start = token.size();
    while (start > 0 && IsUnitByte(token[start - 1])) {
        --start;
    }
    const std::string_view unitText = token.substr(start);
    bool milliHertz = false;
    const std::optional<Suffix> suffix = ReadSuffix(unitText, milliHertz);
    if (!suffix) {
        return {std::nullopt, 0,
                operand + ": unknown unit in " + quoted + " (" +
                    std::string{UnitsOf(unit.quantity)} + ")" +
                    (milliHertz ? "; m is milli, MHz is mega" : "")};
    }
    if (suffix->quantity != unit.quantity) {
        return {std::nullopt, 0,
                operand + " is " + std::string{QuantityName(unit.quantity)} + ", not " + quoted};
    }
    const std::string_view number = token.substr(0, start);
    // The number grammar's rules and words first (numbers.h); then the
    // exact value.
    std::string grammar;
    const auto checked = ParseDecimal(number, what, grammar);
    if (!checked) {
        return {std::nullopt, 0, grammar + " (before the unit " + std::string{unitText} + ")"};
    }
    if (*checked < 0) {
        return {std::nullopt, 0, operand + " cannot be negative, not " + quoted};
    }
    const auto exact = ReadExact(number);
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
    return IsUnitByte(token.back());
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
