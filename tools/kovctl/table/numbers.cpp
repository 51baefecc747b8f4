/*
 * Turns the words of a command line into numbers, or into a message saying why they are refused.
 * ParseWhole and ParseWholeUnsigned share ReadWhole, which splits a word into sign and magnitude
 * and turns to ReadExact for decimals such as 1e3; each then applies its own range. ParseDecimal
 * reads fractions as a double, and ParseSingle narrows that to a float. A refusal returns nullopt
 * and fills error, which a success leaves untouched.
 */
#include "table/numbers.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kovctl {

namespace {

constexpr std::string_view WHOLE_FORM = "a whole number (decimal, or hexadecimal after 0x)";
constexpr std::string_view DECIMAL_FORM = "a number (such as 25, 0.5, 0x1F or 1e-3)";

// The two faults lead to different messages: Form says what a number looks like, TooLarge names
// the range allowed.
enum class WholeFault { None, Form, TooLarge };

// The sign is kept apart so that one reader serves both the signed range, down to -2^63, and the
// full unsigned one. The magnitude counts only when fault is None.
struct Whole {
    WholeFault fault;
    bool negative;
    uint64_t magnitude;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal form: digits with an optional point, or a point and digits,
// then an optional exponent.
bool DecimalForm(std::string_view text) {
    std::size_t i = text.empty() || text.front() != '-' ? 0 : 1;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "-" do not.
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponent = 0;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++exponent;
        }
        // An exponent needs a digit of its own: "1e" and "1e+" are refused.
        if (exponent == 0) {
            return false;
        }
    }
    return i == text.size();
}

// A decimal text (no sign) of the decimal form that is exactly a whole
// number, as magnitude; TooLarge past 64 bits, Form when not whole.
Whole WholeOfDecimal(std::string_view text, Whole whole) {
    // DecimalForm is asked first because ReadExact does not insist on a digit and would take a
    // lone point as 0.
    const std::optional<ExactDecimal> exact = DecimalForm(text) ? ReadExact(text) : std::nullopt;
    if (!exact) {
        whole.fault = WholeFault::Form;
        return whole;
    }
    uint64_t magnitude = exact->digits;
    // A negative exponent is worked off by dropping trailing zeros. 1000.0 arrives as 10000 with
    // exponent -1 and gives 1000; 1.5 arrives as 15 with -1, and the remainder 5 shows that it is
    // not whole.
    for (int shift = exact->exponent; shift < 0; ++shift) {
        if (magnitude % 10 != 0) {
            whole.fault = WholeFault::Form;
            return whole;
        }
        magnitude /= 10;
    }
    for (int shift = exact->exponent; shift > 0 && magnitude != 0; --shift) {
        // Tested before multiplying, so the product cannot wrap. 1e19 still fits, but 1e20 is
        // stopped when 10^19 would be multiplied once more. A zero leaves the loop at once,
        // whatever its exponent.
        if (magnitude > UINT64_MAX / 10) {
            whole.fault = WholeFault::TooLarge;
            return whole;
        }
        magnitude *= 10;
    }
    whole.magnitude = magnitude;
    return whole;
}

Whole ReadWhole(std::string_view text) {
    Whole whole{WholeFault::None, false, 0};
    if (!text.empty() && text.front() == '-') {
        whole.negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    // More than two characters are required, so a bare "0x" stays decimal and is refused there as
    // a wrong form.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars would take a second sign; the grammar does not.
    if (text.empty() || std::isxdigit(static_cast<unsigned char>(text.front())) == 0) {
        whole.fault = WholeFault::Form;
        return whole;
    }
    const char *end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, whole.magnitude, base);
    // Stopping early in base 10 means that a point, an exponent or a stray character follows;
    // WholeOfDecimal reads the text again from its start and tells these apart.
    if (stop != end && base == 10) {
        // The same number written as a decimal, 1e3 or 1000.0, when it is whole.
        return WholeOfDecimal(text, whole);
    }
    if (stop != end) {
        // The form is judged before the size: an overflow is reported only if every character was
        // a digit of the base.
        whole.fault = WholeFault::Form;
    } else if (fault == std::errc::result_out_of_range) {
        whole.fault = WholeFault::TooLarge;
    }
    return whole;
}

// Takes the limits as text so that signed and unsigned callers can share it.
std::string Range(std::string_view what, std::string_view low, std::string_view high,
                  std::string_view text) {
    return std::string{what} + " must be from " + std::string{low} + " to " + std::string{high} +
           ", not " + QuoteOperand(text);
}

std::string Form(std::string_view what, std::string_view form, std::string_view text) {
    return std::string{what} + " must be " + std::string{form} + ", not " + QuoteOperand(text);
}

} // namespace

// Keeps a message short however long the operand is: past the limit, the text is cut and its full
// size is given after it.
std::string QuoteOperand(std::string_view text) {
    std::string quoted = "'";
    if (text.size() <= QUOTED_OPERAND_LIMIT) {
        quoted.append(text).append("'");
        return quoted;
    }
    quoted.append(text.substr(0, QUOTED_OPERAND_LIMIT))
        .append("...' (")
        .append(std::to_string(text.size()))
        .append(" characters)");
    return quoted;
}

// The value is digits times ten to the exponent, with no rounding: 2.50e3 gives 250 with exponent
// -2 + 3 = 1, which is 2500. A sign in front is refused, so the caller strips it first.
std::optional<ExactDecimal> ReadExact(std::string_view text) {
    // A number of 18 digits stays below 10^18, so collecting the digits cannot overflow 64 bits.
    constexpr std::size_t MAX_DIGITS = 18;
    constexpr int MAX_EXPONENT = 30;
    ExactDecimal exact;
    bool point = false;
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (IsDigit(c)) {
            // Leading zeros carry nothing; more than 18 digits are no exact count.
            if ((exact.digits != 0 || c != '0') && ++count > MAX_DIGITS) {
                return std::nullopt;
            }
            exact.digits = exact.digits * 10 + static_cast<uint64_t>(c - '0');
            // Zeros after the point lower the exponent even while they are not counted as digits:
            // 0.05 becomes 5 with exponent -2.
            exact.exponent -= point ? 1 : 0;
        } else {
            return std::nullopt;
        }
    }
    if (i < text.size()) {
        int scale = 0;
        const std::string_view rest = text.substr(i + 1);
        // The sign is removed by hand because from_chars does not accept a plus; it is applied
        // again when scale is added.
        const std::string_view digits =
            rest.starts_with('+') || rest.starts_with('-') ? rest.substr(1) : rest;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), scale);
        // The limit holds for both signs, since scale is compared before the minus is applied:
        // e-31 is refused just as e31 is.
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
            scale > MAX_EXPONENT) {
            return std::nullopt;
        }
        exact.exponent += rest.starts_with('-') ? -scale : scale;
    }
    return exact;
}

std::optional<int64_t> ParseWhole(std::string_view text, int64_t min, int64_t max,
                                  std::string_view what, std::string &error) {
    const Whole whole = ReadWhole(text);
    const WholeFault fault = whole.fault;
    if (fault == WholeFault::Form) {
        error = Form(what, WHOLE_FORM, text);
        return std::nullopt;
    }
    constexpr auto LARGEST = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // The negative side reaches one further: -9223372036854775808 is a valid int64_t, while the
    // same magnitude without the sign is not.
    const uint64_t limit = whole.negative ? LARGEST + 1 : LARGEST;
    // This has to come before the conversion below, which is right only for magnitudes that fit.
    if (fault == WholeFault::TooLarge || whole.magnitude > limit) {
        error = Range(what, std::to_string(min), std::to_string(max), text);
        return std::nullopt;
    }
    // Two's complement negation in unsigned arithmetic, so -2^63 fits.
    // cppcheck-suppress redundantAssignment ; a false finding of cppcheck 2.10
    const int64_t value = whole.negative ? static_cast<int64_t>(uint64_t{0} - whole.magnitude)
                                         : static_cast<int64_t>(whole.magnitude);
    if (value < min || value > max) {
        error = Range(what, std::to_string(min), std::to_string(max), text);
        return std::nullopt;
    }
    return value;
}

std::optional<uint64_t> ParseWholeUnsigned(std::string_view text, uint64_t max,
                                           std::string_view what, std::string &error) {
    const Whole whole = ReadWhole(text);
    const WholeFault fault = whole.fault;
    if (fault == WholeFault::Form) {
        error = Form(what, WHOLE_FORM, text);
        return std::nullopt;
    }
    // "-0" is accepted as 0; any other negative number is out of range, not badly formed.
    if (fault == WholeFault::TooLarge || whole.magnitude > max ||
        (whole.negative && whole.magnitude != 0)) {
        error = Range(what, "0", std::to_string(max), text);
        return std::nullopt;
    }
    return whole.magnitude;
}

// Asks about the form alone, so a number too large for 64 bits still counts. DecimalForm adds
// those that are not whole, such as 1.5 and .5.
bool LooksLikeNumber(std::string_view text) {
    return ReadWhole(text).fault != WholeFault::Form || DecimalForm(text);
}

std::optional<double> ParseDecimal(std::string_view text, std::string_view what,
                                   std::string &error) {
    const Whole whole = ReadWhole(text);
    const WholeFault fault = whole.fault;
    // Hexadecimal is settled here because from_chars for a double does not read the 0x prefix.
    // Decimal words go on below even when they are whole.
    if (fault == WholeFault::None && text.find_first_of("xX") != std::string_view::npos) {
        const auto size = static_cast<double>(whole.magnitude);
        return whole.negative ? -size : size;
    }
    if (!DecimalForm(text)) {
        error = Form(what, DECIMAL_FORM, text);
        return std::nullopt;
    }
    double value = 0.0;
    const char *end = text.data() + text.size();
    const auto [stop, parsed] = std::from_chars(text.data(), end, value);
    // Catches both ends, 1e400 and 1e-400, which is why the message speaks of the distance from 0
    // and not of a size.
    if (parsed == std::errc::result_out_of_range || !std::isfinite(value)) {
        error = std::string{what} + " has an exponent too far from 0 for any number here, not " +
                QuoteOperand(text);
        return std::nullopt;
    }
    if (parsed != std::errc{} || stop != end) {
        error = Form(what, DECIMAL_FORM, text);
        return std::nullopt;
    }
    return value;
}

std::optional<float> ParseSingle(std::string_view text, std::string_view what, std::string &error) {
    const std::optional<double> value = ParseDecimal(text, what, error);
    if (!value) {
        return std::nullopt;
    }
    const double size = std::fabs(*value);
    // Checked while still a double, because converting a value beyond the float range is
    // undefined.
    if (size > static_cast<double>(FLT_MAX)) {
        error = std::string{what} + " must be at most 3.4e38 in size (single precision), not " +
                QuoteOperand(text);
        return std::nullopt;
    }
    // Smaller values would lose precision as a float or turn into 0: 1e-50 is refused here instead
    // of silently becoming 0. A zero that was typed is let through.
    if (size != 0.0 && size < static_cast<double>(FLT_MIN)) {
        error = std::string{what} +
                " must be 0 or at least 1.2e-38 in size (single precision), not " +
                QuoteOperand(text);
        return std::nullopt;
    }
    return static_cast<float>(*value);
}

} // namespace kovctl
